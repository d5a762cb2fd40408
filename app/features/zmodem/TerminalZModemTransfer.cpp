#include "app/features/zmodem/TerminalZModemTransfer.h"

#include "app/features/shell/TerminalShellArgumentEscaper.h"
#include "app/features/zmodem/ZModemBridgeProcess.h"
#include "app/features/zmodem/ZModemDownloadPlan.h"
#include "app/features/zmodem/ZModemLocalTool.h"
#include "app/model/L10n.h"

#include <utility>
#include <cstdio>
#include <cstdlib>
#include "common/Date.h"

namespace corvane {

namespace {

using Kind = TerminalFileTransferKind;
using Status = TerminalFileTransferStatus;

// The marker as typed: two single-quoted pieces that the shell joins into one word.
std::string typedMarker(std::string_view marker)
{
    const auto half = marker.size() / 2;
    return std::string(marker.substr(0, half)) + "''" + std::string(marker.substr(half));
}

std::string cancelledText() { return L10n::string("file_transfer.error.cancelled"); }

// lrzsz reports its file names and counts on a pipe only when asked twice to be verbose.
constexpr std::string_view progressVerbosity = "-vv";

} // namespace

TerminalZModemTransfer::TerminalZModemTransfer(MainQueue& main, Hooks hooks)
    : TerminalZModemTransfer(main, std::move(hooks), Timing{})
{}

TerminalZModemTransfer::TerminalZModemTransfer(MainQueue& main, Hooks hooks, Timing timing)
    : main_(main), hooks_(std::move(hooks)), timing_(timing)
{}

TerminalZModemTransfer::~TerminalZModemTransfer()
{
    *alive_ = false;
    resetFileTransferState();
}

std::string TerminalZModemTransfer::uploadProbeCommand()
{
    return "if command -v rz >/dev/null 2>&1; then printf '\\n" + typedMarker(uploadReadyMarker)
           + "\\n'; rz -E; else printf '\\n" + typedMarker(uploadMissingMarker) + "\\n'; fi\n";
}

std::string TerminalZModemTransfer::downloadProbeCommand(std::string_view trimmedRemotePath)
{
    return "if command -v sz >/dev/null 2>&1; then printf '\\n" + typedMarker(downloadReadyMarker) + "\\n'; sz -e -- "
           + TerminalShellArgumentEscaper::singleQuoted(trimmedRemotePath) + "; else printf '\\n"
           + typedMarker(downloadMissingMarker) + "\\n'; fi\n";
}

void TerminalZModemTransfer::publish(const Status& status) const
{
    if (hooks_.publishStatus)
        hooks_.publishStatus(status);
}

void TerminalZModemTransfer::feed(const std::string& text) const
{
    if (hooks_.feedNotice)
        hooks_.feedNotice(text);
}

void TerminalZModemTransfer::typeText(std::string bytes) const
{
    if (hooks_.type)
        hooks_.type(std::move(bytes));
}

std::optional<std::string> TerminalZModemTransfer::localTool(std::string_view name) const
{
    return hooks_.findLocalTool ? hooks_.findLocalTool(name) : ZModemLocalTool::find(name);
}

bool TerminalZModemTransfer::admits(Kind kind) const
{
    if (is(hooks_.aiLeaseHeld))
        return false; // an agent holds the tab: nothing changes
    if (is(hooks_.sessionTunnelActive)) {
        publish(Status::failed(kind, L10n::string("session_tunnel.error.file_transfer_during_tunnel")));
        return false;
    }
    if (!is(hooks_.processAvailable)) {
        publish(Status::failed(kind, L10n::string("file_transfer.error.process_unavailable")));
        return false;
    }
    return true;
}

void TerminalZModemTransfer::beginZModemUpload(const std::vector<std::string>& files)
{
    if (!admits(Kind::upload))
        return;
    if (files.empty()) {
        publish(Status::failed(Kind::upload, L10n::string("file_transfer.error.no_file")));
        return;
    }
    const auto tool = localTool("sz");
    if (!tool) {
        reportMissingLocalTool(Kind::upload, "sz");
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    startRemoteProbe(Kind::upload, uploadProbeCommand(),
                     [this, alive, tool = *tool, files](std::string initialRemoteBytes) {
                         if (alive.lock())
                             startLocalUpload(std::move(initialRemoteBytes), tool, files);
                     });
}

void TerminalZModemTransfer::startRemoteProbe(Kind kind, std::string command,
                                              PendingZModemProbe::StartLocalTransfer start,
                                              std::shared_ptr<ZModemDownloadPlan> plan)
{
    resetFileTransferState();
    if (kind == Kind::upload)
        pendingZModemProbe_.emplace(kind, uploadReadyMarker, uploadMissingMarker, std::move(start));
    else
        pendingZModemProbe_.emplace(kind, downloadReadyMarker, downloadMissingMarker, std::move(start));
    pendingPlan_ = std::move(plan);
    publish(Status::checkingRemote(kind));
    typeText(std::move(command));
    scheduleRemoteProbeTimeout(pendingZModemProbe_->id());
}

void TerminalZModemTransfer::beginZModemDownload(std::string_view remotePath, const std::string& destination)
{
    if (!admits(Kind::download))
        return;
    const auto trimmed = TerminalShellArgumentEscaper::trimmedText(remotePath);
    if (trimmed.empty()) {
        publish(Status::failed(Kind::download, L10n::string("file_transfer.error.no_remote_path")));
        return;
    }
    const auto tool = localTool("rz");
    if (!tool) {
        reportMissingLocalTool(Kind::download, "rz");
        return;
    }
    std::shared_ptr<ZModemDownloadPlan> plan;
    try {
        plan = std::make_shared<ZModemDownloadPlan>(trimmed, destination);
    } catch (const std::exception& error) {
        publish(Status::failed(Kind::download, error.what()));
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    // Restricted (-R) in the plan's private folder: the remote side chooses the name it sends.
    StartedTool started{.executable = *tool,
                        .arguments = {"-E", "-R", std::string(progressVerbosity)},
                        .workingFolder = plan->temporaryDirectory(),
                        .plan = plan};
    startRemoteProbe(
        Kind::download, downloadProbeCommand(trimmed),
        [this, alive, started = std::move(started)](std::string initialRemoteBytes) {
            if (alive.lock())
                startLocalTransfer(Kind::download, std::move(initialRemoteBytes), started);
        },
        std::move(plan));
}

void TerminalZModemTransfer::reportMissingLocalTool(Kind kind, std::string_view toolName)
{
    const auto reason = L10n::format("file_transfer.error.local_tool_missing", {std::string(toolName)});
    publish(Status::failed(kind, reason));
    feed(reason + "\n" + L10n::string("file_transfer.local_install"));
}

void TerminalZModemTransfer::dropRemoteProbe()
{
    pendingZModemProbe_.reset();
    if (auto plan = std::exchange(pendingPlan_, nullptr))
        plan->cleanUp();
}

void TerminalZModemTransfer::resetFileTransferState()
{
    dropRemoteProbe();
    isAwaitingAutomaticUploadSelection_ = false;
    automaticUploadRemoteBytes_.clear();
    automaticZModemUploadDetector_.reset();
    activeZModemTransferToken_.reset();
    outputAfterSession_.clear();
    // The old tool's abort sequence still reaches the remote side; its exit is ignored.
    if (auto bridge = std::exchange(activeZModemTransfer_, nullptr))
        bridge->cancel(ZModemBridgeEndReason::userCancelled);
    if (auto plan = std::exchange(activePlan_, nullptr))
        plan->cleanUp();
}

void TerminalZModemTransfer::scheduleRemoteProbeTimeout(const Uuid& probeID)
{
    std::weak_ptr<bool> alive = alive_;
    main_.postAfter(timing_.remoteProbeTimeout, [this, alive, probeID] {
        if (alive.lock())
            remoteProbeTimedOut(probeID);
    });
}

void TerminalZModemTransfer::remoteProbeTimedOut(const Uuid& probeID)
{
    if (!pendingZModemProbe_ || pendingZModemProbe_->id() != probeID)
        return;
    const auto kind = pendingZModemProbe_->kind();
    dropRemoteProbe();
    publish(Status::failed(kind, L10n::string("file_transfer.error.remote_probe_timeout")));
}

bool TerminalZModemTransfer::takeOutput(std::string_view chunk, std::optional<std::uint64_t> offset)
{
    if (activeZModemTransfer_) {
        if (localSessionEnded_)
            takeOutputAfterSessionEnd(chunk, offset);
        else
            activeZModemTransfer_->write(std::string(chunk));
        return true;
    }
    if (isAwaitingAutomaticUploadSelection_) {
        automaticUploadRemoteBytes_.append(chunk);
        return true;
    }
    if (!pendingZModemProbe_) {
        auto request = automaticZModemUploadDetector_.consume(chunk);
        if (!request)
            return false;
        beginAutomaticUpload(std::move(*request));
        return true;
    }
    auto result = pendingZModemProbe_->consume(chunk);
    if (!result)
        return true;
    const auto kind = pendingZModemProbe_->kind();
    const auto start = pendingZModemProbe_->startLocalTransfer();
    pendingZModemProbe_.reset();
    if (auto* ready = std::get_if<PendingZModemProbe::Ready>(&*result)) {
        pendingPlan_.reset(); // the start owns it now
        if (start)
            start(std::move(ready->initialRemoteBytes));
        return true;
    }
    if (auto plan = std::exchange(pendingPlan_, nullptr))
        plan->cleanUp();
    const auto reason = L10n::format("file_transfer.error.remote_tool_missing",
                                     {std::string(kind == Kind::upload ? "rz" : "sz")});
    publish(Status::failed(kind, reason));
    feed(reason + "\n" + L10n::string("file_transfer.remote_install"));
    return true;
}

void TerminalZModemTransfer::startLocalUpload(std::string initialRemoteBytes, const std::string& tool,
                                              const std::vector<std::string>& files)
{
    // Every control byte escaped (-e): on its way up, a line end followed by ~ would be read as
    // an escape by an ssh client between the tab and the remote rz.
    StartedTool started{.executable = tool, .arguments = {"-b", "-e", std::string(progressVerbosity)}};
    started.arguments.insert(started.arguments.end(), files.begin(), files.end());
    startLocalTransfer(Kind::upload, std::move(initialRemoteBytes), std::move(started));
}

void TerminalZModemTransfer::startLocalTransfer(Kind kind, std::string initialRemoteBytes, StartedTool tool)
{
    const auto token = Uuid::random();
    std::weak_ptr<bool> alive = alive_;
    MainQueue* main = &main_;
    // Set once the bridge exists: passed-on output lets its tool write more.
    auto slot = std::make_shared<std::weak_ptr<ZModemBridgeProcess>>();
    std::shared_ptr<ZModemBridgeProcess> bridge;
    try {
        bridge = ZModemBridgeProcess::make(
            tool.executable, tool.arguments, tool.workingFolder,
            [this, main, alive, slot](std::string bytes) {
                main->post([this, alive, slot, bytes = std::move(bytes)]() mutable {
                    if (alive.lock())
                        forwardTransferOutput(std::move(bytes), slot);
                    else if (auto source = slot->lock())
                        source->outputDelivered(bytes.size());
                });
            },
            [this, main, alive, token, kind](TerminalFileTransferProgress progress) {
                main->post([this, alive, token, kind, progress = std::move(progress)] {
                    if (alive.lock())
                        applyTransferProgress(token, kind, progress);
                });
            },
            timing_.idleTimeout,
            [this, main, alive, token, kind, plan = tool.plan](std::int32_t status, ZModemBridgeEndReason reason) {
                main->post([this, alive, token, kind, plan, status, reason] {
                    if (alive.lock() && activeZModemTransferToken_ == token)
                        finishFileTransfer(kind, status, reason, plan);
                });
            });
    } catch (const std::exception& error) {
        if (tool.plan)
            tool.plan->cleanUp();
        publish(Status::failed(kind, error.what()));
        return;
    }
    *slot = bridge;
    activeZModemTransfer_ = bridge;
    activeZModemTransferToken_ = token;
    activeKind_ = kind;
    localSessionEnded_ = false;
    overAndOutReceived_ = 0;
    outputAfterSession_.clear();
    activePlan_ = tool.plan;
    publish(Status::transferring(kind));
    if (!initialRemoteBytes.empty())
        bridge->write(std::move(initialRemoteBytes));
}

void TerminalZModemTransfer::beginAutomaticUpload(std::string remoteBytes)
{
    isAwaitingAutomaticUploadSelection_ = true;
    automaticUploadRemoteBytes_ = std::move(remoteBytes);
    publish(Status::checkingRemote(Kind::upload));
    std::weak_ptr<bool> alive = alive_;
    main_.post([this, alive] {
        if (alive.lock())
            presentAutomaticUploadPanel();
    });
}

void TerminalZModemTransfer::presentAutomaticUploadPanel()
{
    if (!isAwaitingAutomaticUploadSelection_)
        return;
    const auto tool = localTool("sz");
    if (!tool) {
        abortAutomaticUpload(L10n::format("file_transfer.error.local_tool_missing", {std::string("sz")}));
        return;
    }
    // The panel runs its own loop: the tab may be cancelled, reset or gone when it returns.
    std::weak_ptr<bool> alive = alive_;
    const auto choose = hooks_.chooseUploadFiles;
    const auto files = choose ? choose() : std::vector<std::string>();
    if (!alive.lock() || !isAwaitingAutomaticUploadSelection_)
        return;
    if (files.empty()) {
        abortAutomaticUpload(cancelledText());
        return;
    }
    isAwaitingAutomaticUploadSelection_ = false;
    auto held = std::exchange(automaticUploadRemoteBytes_, {});
    automaticZModemUploadDetector_.reset();
    startLocalUpload(std::move(held), *tool, files);
}

void TerminalZModemTransfer::abortAutomaticUpload(const std::string& reason)
{
    isAwaitingAutomaticUploadSelection_ = false;
    automaticUploadRemoteBytes_.clear();
    automaticZModemUploadDetector_.reset();
    typeText(ZModemBridgeProcess::cancelSequence());
    publish(Status::failed(Kind::upload, reason));
    feed(reason);
}

void TerminalZModemTransfer::forwardTransferOutput(std::string bytes, const BridgeSlot& source)
{
    const auto size = bytes.size();
    auto delivered = [source, size] {
        if (auto bridge = source->lock())
            bridge->outputDelivered(size);
    };
    bool forward = is(hooks_.processAvailable) && hooks_.sendToBackend;
    if (activeZModemTransfer_ && activeZModemTransfer_ == source->lock() && activeKind_ == Kind::download) {
        // After its answer to the session end, rz only repeats it: the shell would take it
        // for typed input.
        if (localSessionEnded_)
            forward = false;
        else
            localSessionEnded_ = bytes.find(sessionEndHeader) != std::string::npos;
    }
    if (forward)
        hooks_.sendToBackend(std::move(bytes), std::move(delivered));
    else
        delivered();
}

void TerminalZModemTransfer::takeOutputAfterSessionEnd(std::string_view chunk, std::optional<std::uint64_t> offset)
{
    std::size_t used = 0;
    if (outputAfterSession_.empty()) {
        while (used < chunk.size() && overAndOutReceived_ < overAndOut.size() && chunk[used] == 'O') {
            ++used;
            ++overAndOutReceived_;
        }
        if (used > 0)
            activeZModemTransfer_->write(std::string(chunk.substr(0, used)));
        if (used == chunk.size())
            return;
        // The shell speaks again while rz still waits: the remote sz's over-and-out was lost
        // on its way; rz gets it all the same, and ends.
        if (overAndOutReceived_ < overAndOut.size()) {
            activeZModemTransfer_->write(std::string(overAndOut.substr(overAndOutReceived_)));
            overAndOutReceived_ = overAndOut.size();
        }
        outputAfterSessionOffset_ = offset ? std::optional(*offset + used) : std::nullopt;
    }
    const auto rest = chunk.substr(used);
    outputAfterSession_.append(
        rest.substr(0, maxReleasedOutput - std::min(maxReleasedOutput, outputAfterSession_.size())));
}

void TerminalZModemTransfer::applyTransferProgress(const Uuid& token, Kind kind,
                                                   const TerminalFileTransferProgress& progress)
{
    if (activeZModemTransferToken_ == token)
        publish(Status::transferring(kind, progress));
}

void TerminalZModemTransfer::finishFileTransfer(Kind kind, std::int32_t status, ZModemBridgeEndReason reason,
                                                const std::shared_ptr<ZModemDownloadPlan>& plan)
{
    activeZModemTransfer_.reset();
    activeZModemTransferToken_.reset();
    activePlan_.reset();
    auto released = std::exchange(outputAfterSession_, {});
    if (reason == ZModemBridgeEndReason::userCancelled) {
        const auto text = cancelledText();
        publish(Status::failed(kind, text));
        feed(text);
    } else if (reason == ZModemBridgeEndReason::timedOut) {
        const auto text = L10n::format("file_transfer.error.stalled", {static_cast<std::int64_t>(timing_.idleTimeout)});
        publish(Status::failed(kind, text));
        feed(text);
    } else if (status != 0) {
        publish(Status::failed(kind, L10n::format("file_transfer.error.local_exit", {std::int64_t{status}})));
    } else {
        bool moved = true;
        if (plan) {
            try {
                plan->finish();
            } catch (const std::exception& error) {
                moved = false;
                publish(Status::failed(kind, error.what()));
            }
        }
        if (moved) {
            publish(Status::completed(kind));
            feed(L10n::string(kind == Kind::upload ? "file_transfer.upload.completed"
                                                   : "file_transfer.download.completed"));
        }
    }
    if (plan)
        plan->cleanUp();
    if (!released.empty() && hooks_.releaseOutput)
        hooks_.releaseOutput(released, outputAfterSessionOffset_);
}

void TerminalZModemTransfer::cancelFileTransfer()
{
    if (isAwaitingAutomaticUploadSelection_) {
        abortAutomaticUpload(cancelledText());
        return;
    }
    if (pendingZModemProbe_) {
        const auto kind = pendingZModemProbe_->kind();
        dropRemoteProbe();
        publish(Status::failed(kind, cancelledText()));
    }
    if (activeZModemTransfer_)
        activeZModemTransfer_->cancel(ZModemBridgeEndReason::userCancelled);
}

void TerminalZModemTransfer::cancelRemoteProbe()
{
    if (!pendingZModemProbe_)
        return;
    const auto kind = pendingZModemProbe_->kind();
    dropRemoteProbe();
    publish(Status::failed(kind, cancelledText()));
}

void TerminalZModemTransfer::processEnded()
{
    const bool probing = pendingZModemProbe_.has_value();
    const bool transferring = activeZModemTransfer_ != nullptr;
    const auto kind = probing ? pendingZModemProbe_->kind() : Kind::upload;
    const auto transferKind = activeKind_;
    resetFileTransferState();
    if (probing || transferring)
        publish(Status::failed(probing ? kind : transferKind, L10n::string("file_transfer.error.process_unavailable")));
}

} // namespace corvane
