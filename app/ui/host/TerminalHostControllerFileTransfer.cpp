// The tab's ZModem transfers: the transfer is wired to the tab's session, input roads, output
// stage and screen here.
#include "app/ui/host/TerminalHostController.h"

#include "app/model/L10n.h"
#include "app/model/session/TerminalSession.h"
#include "app/ui/host/FocusableLocalProcessTerminalView.h"

#include <QFileDialog>
#include <QPointer>

namespace corvane::ui {

// The transfer knows nothing of the controller except these hooks. Each holds a bare this beside
// the weak alive token and checks the token first, so a call that arrives after the controller is
// gone does nothing or gives an empty answer.
std::unique_ptr<TerminalZModemTransfer> TerminalHostController::makeFileTransfer()
{
    std::weak_ptr<bool> alive = alive_;
    TerminalZModemTransfer::Hooks hooks;
    hooks.publishStatus = [this, alive](const TerminalFileTransferStatus& status) {
        if (!alive.lock())
            return;
        if (auto session = session_.lock())
            session->fileTransferStatus.set(status);
    };
    hooks.aiLeaseHeld = [this, alive] {
        auto session = alive.lock() ? session_.lock() : nullptr;
        return session && session->aiLease().has_value();
    };
    hooks.sessionTunnelActive = [this, alive] { return alive.lock() && sessionTunnelActive(); };
    hooks.processAvailable = [this, alive] { return alive.lock() && started_ && isProcessRunning(); };
    hooks.type = [this, alive](std::string bytes) {
        if (alive.lock())
            sendInput(std::move(bytes));
    };
    hooks.sendToBackend = [this, alive](std::string bytes, std::function<void()> done) {
        if (alive.lock() && runtime_)
            runtime_->sendToBackend(std::move(bytes), std::move(done));
        else if (done)
            done();
    };
    hooks.feedNotice = [this, alive](const std::string& text) {
        if (alive.lock())
            feedNotice(text, true);
    };
    // The way back for output that takeFileTransferOutput had withheld from the screen: the bytes
    // return to the runtime together with their offset.
    hooks.releaseOutput = [this, alive](std::string_view bytes, std::optional<std::uint64_t> offset) {
        if (alive.lock() && runtime_)
            runtime_->releaseTakenOutput(bytes, offset);
    };
    hooks.chooseUploadFiles = [this, alive] {
        if (!alive.lock())
            return std::vector<std::string>();
        // A chooser that has been set replaces the dialog.
        if (chooseAutomaticUploadFiles)
            return chooseAutomaticUploadFiles();
        return presentUploadPanel();
    };
    return std::make_unique<TerminalZModemTransfer>(environment_.main, std::move(hooks));
}

std::vector<std::string> TerminalHostController::presentUploadPanel()
{
    // On the heap: the window it sits on may close while it runs its own loop.
    QPointer<QFileDialog> panel = new QFileDialog(
        view_ ? view_->window() : nullptr, QString::fromStdString(L10n::string("file_transfer.upload.panel_title")));
    panel->setFileMode(QFileDialog::ExistingFiles);
    panel->setLabelText(QFileDialog::Accept, QString::fromStdString(L10n::string("file_transfer.upload")));
    const bool accepted = panel->exec() == QDialog::Accepted;
    std::vector<std::string> files;
    // If the window was closed meanwhile, it has deleted the panel with it and the pointer is
    // null. Neither the selection nor deleteLater may be touched then, and the result is empty,
    // just as after a cancel.
    if (!panel)
        return files;
    if (accepted)
        for (const auto& file : panel->selectedFiles())
            files.push_back(file.toStdString());
    panel->deleteLater();
    return files;
}

// True means that the transfer has taken the chunk; on false the chunk is left to the caller.
// takeOutput is asked last because it may keep the bytes, which must not happen while a session
// tunnel is active.
bool TerminalHostController::takeFileTransferOutput(std::string_view chunk, std::optional<std::uint64_t> offset)
{
    if (!zmodem_ || sessionTunnelActive() || !zmodem_->takeOutput(chunk, offset))
        return false;
    // The connection diagnostics read every byte, also those the transfer takes.
    observeSSHOutput(chunk);
    return true;
}

void TerminalHostController::beginZModemUpload(const std::vector<std::string>& files)
{
    zmodem_->beginZModemUpload(files);
}

void TerminalHostController::beginZModemDownload(const std::string& remotePath, const std::string& destination)
{
    zmodem_->beginZModemDownload(remotePath, destination);
}

void TerminalHostController::cancelFileTransfer() { zmodem_->cancelFileTransfer(); }

} // namespace corvane::ui
