#include "app/ui/host/TerminalHostController.h"

#include "Vorlith/view/TerminalView.h"
#include "app/features/shell/LocalShellLaunch.h"
#include "app/model/L10n.h"
#include "app/model/preferences/TerminalFontResolver.h"
#include "app/model/session/TerminalSession.h"
#include "app/platform/XdgPaths.h"
#include "app/ui/SkinStyle.h"
#include "runtime-core/codec/Failure.h"

#include <QClipboard>
#include <QFont>
#include <QGuiApplication>

#include <algorithm>

namespace corvane::ui {

// The view as the runtime road's screen: output is fed into the view's terminal.
class TerminalHostController::Screen final : public TerminalHostScreen {
public:
    explicit Screen(QPointer<vorlith::TerminalView> view) : view_(std::move(view)) {}

    void commit(std::string_view bytes) override
    {
        if (view_)
            view_->feed(bytes);
    }
    std::string historyText() override
    {
        if (!view_)
            return {};
        const auto data = view_->bufferContentsData(vorlith::Terminal::BufferKind::active, vorlith::TextEncoding::utf8);
        return data ? std::string(data->begin(), data->end()) : std::string();
    }

private:
    QPointer<vorlith::TerminalView> view_;
};

// The view's host: grid size, titles, directory and clipboard reach the tab.
class TerminalHostController::Delegate final : public vorlith::TerminalViewDelegate {
public:
    explicit Delegate(TerminalHostController& owner) : owner_(owner) {}

    void sizeChanged(vorlith::TerminalView&, int64_t cols, int64_t rows) override
    {
        if (owner_.runtime_ && owner_.runtime_->handle() && cols > 0 && rows > 0)
            owner_.runtime_->handle()->resize(cols, rows);
    }
    void setTerminalTitle(vorlith::TerminalView&, const std::string& title) override
    {
        if (auto session = owner_.session_.lock())
            session->title.set(title);
    }
    void hostCurrentDirectoryUpdated(vorlith::TerminalView&, const std::optional<std::string>& directory) override
    {
        auto session = owner_.session_.lock();
        if (session && directory && session->currentDirectory() != directory)
            session->currentDirectory.set(directory);
    }
    void send(vorlith::TerminalView&, std::span<const uint8_t> data) override
    {
        owner_.sendInput(std::string(data.begin(), data.end()));
    }
    void requestOpenLink(vorlith::TerminalView&, const std::string&, const std::map<std::string, std::string>&) override
    {}
    void clipboardCopy(vorlith::TerminalView&, const std::vector<uint8_t>& content) override
    {
        QGuiApplication::clipboard()->setText(
            QString::fromUtf8(reinterpret_cast<const char*>(content.data()), static_cast<qsizetype>(content.size())));
    }

private:
    TerminalHostController& owner_;
};

TerminalHostController::TerminalHostController(const TerminalHostEnvironment& environment,
                                               std::weak_ptr<TerminalSession> session)
    : environment_(environment), session_(std::move(session))
{}

TerminalHostController::~TerminalHostController()
{
    *alive_ = false;
    if (runtime_)
        runtime_->detach();
    runtime_.reset();
    if (view_) {
        view_->stopUserInterface();
        view_->setTerminalDelegate({});
        view_->inputSender()->setDeliver(nullptr);
        view_->hide();
        view_->setParent(nullptr);
        view_->deleteLater();
    }
}

vorlith::TerminalView* TerminalHostController::view()
{
    if (view_ || terminated_)
        return view_;
    vorlith::TerminalOptions options;
    if (environment_.preferences)
        options.scrollback = std::max<std::int64_t>(0, environment_.preferences->scrollbackLines());
    view_ = new vorlith::TerminalView(nullptr, std::nullopt, options);
    view_->setFocusPolicy(Qt::StrongFocus);
    delegate_ = std::make_shared<Delegate>(*this);
    view_->setTerminalDelegate(delegate_);
    // Typed bytes and the terminal's replies may come from any thread; the runtime road is
    // the main thread's.
    MainQueue* main = &environment_.main;
    QPointer<vorlith::TerminalView> guard = view_;
    view_->inputSender()->setDeliver([this, main, guard](std::vector<uint8_t> bytes) {
        auto deliver = [this, guard, bytes = std::move(bytes)] {
            if (guard)
                sendInput(std::string(bytes.begin(), bytes.end()));
        };
        if (main->isCurrent())
            deliver();
        else
            main->post(std::move(deliver));
    });
    screen_ = std::make_shared<Screen>(view_);
    applyAppearance();
    if (environment_.preferences) {
        skinChanges_ = environment_.preferences->skin.changes().connect([this](const TerminalVisualSkin&) {
            environment_.main.post([guard = view_, this] {
                if (guard)
                    applyAppearance();
            });
        });
    }
    return view_;
}

bool TerminalHostController::runtimeAcceptsInput() const
{
    if (!runtime_ || !runtime_->handle() || runtime_->exitReported())
        return false;
    const auto& handle = *runtime_->handle();
    return handle.connected() && handle.info() && handle.info()->running;
}

void TerminalHostController::sendInput(std::string bytes)
{
    // What is typed before the shell's session is up waits for it, as a terminal's
    // type-ahead does.
    if (!runtimeAcceptsInput() || !typeAhead_.empty()) {
        if (terminated_ || (runtime_ && runtime_->exitReported()))
            return;
        if (typeAhead_.size() + bytes.size() > maximumTypeAhead)
            return;
        typeAhead_ += bytes;
        scheduleTypeAheadFlush();
        return;
    }
    if (runtime_)
        runtime_->sendInput(std::move(bytes));
}

void TerminalHostController::scheduleTypeAheadFlush()
{
    if (flushScheduled_)
        return;
    flushScheduled_ = true;
    std::weak_ptr<bool> alive = alive_;
    environment_.main.postAfter(typeAheadRetryInterval, [this, alive] {
        if (!alive.lock())
            return;
        flushScheduled_ = false;
        if (typeAhead_.empty() || terminated_)
            return;
        if (!runtimeAcceptsInput()) {
            if (!runtime_ || !runtime_->exitReported())
                scheduleTypeAheadFlush();
            return;
        }
        runtime_->sendInput(std::exchange(typeAhead_, {}));
    });
}

void TerminalHostController::applyAppearance()
{
    if (!view_ || !environment_.preferences)
        return;
    const auto& preferences = *environment_.preferences;
    const auto skin = preferences.skin();
    const auto font = TerminalFontResolver::resolve(preferences.fontFamily(), preferences.fallbackFontFamilies(),
                                                    preferences.fontSize());
    QFont qfont(QString::fromStdString(font.primary.family));
    qfont.setPointSizeF(std::clamp(font.size, 4.0, 96.0));
    qfont.setStyleHint(QFont::Monospace);
    view_->setFont(qfont);
    view_->setNativeForegroundColor(qColor(skin.terminalForegroundColor()));
    view_->setNativeBackgroundColor(qColor(skin.terminalBackgroundColor()));
}

std::optional<TerminalRuntimeLaunch> TerminalHostController::launch()
{
    auto session = session_.lock();
    if (!session || !session->launchConfiguration.isLocalShell())
        return std::nullopt;
    std::int64_t columns = 80, rows = 24;
    if (view_) {
        const auto grid = view_->dimensions();
        if (grid.cols > 0 && grid.rows > 0) {
            columns = grid.cols;
            rows = grid.rows;
        }
    }
    std::string directory = session->currentDirectory().value_or(
        session->launchConfiguration.startDirectory().value_or(xdg::homeDirectory()));
    if (directory.empty())
        directory = xdg::homeDirectory();
    const auto descriptor = LocalShellLaunch::localShellDescriptor(session->launchConfiguration.localProfile());
    return descriptor.runtimeLaunch(directory, columns, rows);
}

void TerminalHostController::startWhenReady()
{
    if (started_ || terminated_)
        return;
    auto session = session_.lock();
    if (!session)
        return;
    (void)view();
    auto launched = launch();
    if (!launched) {
        // Only local shells are launched from here; an SSH tab can still attach to the
        // daemon session it had.
        if (!session->runtimeRequiresExisting && !session->runtimeGenerationToRestore) {
            if (view_)
                view_->feed(L10n::string("ssh.launch_unavailable") + "\r\n");
            return;
        }
        launched = TerminalRuntimeLaunch(LocalShellLaunch::loginShellPath(), xdg::homeDirectory());
    }
    started_ = true;
    runtime_ = TerminalHostRuntime::make(environment_.main, session_, screen_, environment_.runtimeRoot,
                                         environment_.helperExecutable);
    const bool reattaching = session->runtimeRequiresExisting || session->runtimeGenerationToRestore.has_value();
    if (reattaching) {
        // The daemon replays only the tail of what the program wrote; a full-screen program
        // draws its whole screen again when its size changes, so it gets one change.
        std::weak_ptr<bool> alive = alive_;
        runtimeInfoChanges_ = session->runtimeInfo.changes().connect(
            [this, alive](const std::optional<TerminalRuntimeSessionInfo>& info) {
                if (!info || redrawRequested_)
                    return;
                redrawRequested_ = true;
                environment_.main.post([this, alive] {
                    if (alive.lock())
                        requestProgramRedraw();
                });
            });
    }
    runtime_->startRuntimeSession(std::move(*launched));
}

void TerminalHostController::requestProgramRedraw()
{
    if (!view_ || !runtime_ || !runtime_->handle())
        return;
    const auto grid = view_->dimensions();
    if (grid.cols <= 0 || grid.rows <= 1)
        return;
    runtime_->handle()->resize(grid.cols, grid.rows - 1);
    std::weak_ptr<bool> alive = alive_;
    environment_.main.postAfter(redrawSizeHoldSeconds, [this, alive] {
        if (!alive.lock() || !view_ || !runtime_ || !runtime_->handle())
            return;
        const auto now = view_->dimensions();
        if (now.cols > 0 && now.rows > 0)
            runtime_->handle()->resize(now.cols, now.rows);
    });
}

void TerminalHostController::terminate(bool preserveRuntimeSession)
{
    if (terminated_)
        return;
    terminated_ = true;
    if (runtime_) {
        if (preserveRuntimeSession)
            runtime_->detach();
        else
            runtime_->close();
    }
    if (view_)
        view_->stopUserInterface();
}

bool TerminalHostController::isProcessRunning() const
{
    if (!runtime_ || !runtime_->handle() || runtime_->exitReported())
        return false;
    const auto& info = runtime_->handle()->info();
    return info && info->running;
}

bool TerminalHostController::hasForegroundProcess() const
{
    const auto session = session_.lock();
    return session && isProcessRunning() && session->activeCommandBlockID().has_value();
}

std::optional<TerminalRuntimeOutputCursor> TerminalHostController::runtimeRenderedCursor() const
{
    if (!runtime_ || !runtime_->handle())
        return std::nullopt;
    return runtime_->handle()->renderedCursor();
}

void TerminalHostController::reconnectSSH()
{
    auto session = session_.lock();
    if (!runtime_ || !session || !session->launchConfiguration.isSSH())
        return;
    if (auto launched = launch())
        runtime_->startRuntimeSession(std::move(*launched),
                                      runtime_->handle() ? runtime_->handle()->info() : std::nullopt);
}

void TerminalHostController::reconnectRuntime()
{
    if (runtime_ && runtime_->handle())
        runtime_->handle()->reconnect();
}

void TerminalHostController::startSessionTunnel(const SessionTunnelConfiguration&)
{
    fail(SessionTunnelStartError::processUnavailable);
}

void TerminalHostController::stopSessionTunnel() {}

void TerminalHostController::refreshAgentState(Date) {}

TerminalHostController* hostController(TerminalSession& session)
{
    return dynamic_cast<TerminalHostController*>(&session.controller());
}

} // namespace corvane::ui
