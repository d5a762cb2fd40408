#include "app/model/session/TerminalSession.h"

#include "app/model/L10n.h"
#include "common/Log.h"
#include "runtime-core/agents/TerminalAgentScreenRules.h"
#include "runtime-core/text/UnicodeText.h"

#include <cstdlib>
#include <stdexcept>

namespace corvane {

namespace {

// A local shell told to install no hooks reports no prompts (bash and zsh take a non-empty
// value as the request, fish any): its start-up report is the only one it sends.
bool reportsPrompts(const TerminalLaunchConfiguration& launch)
{
    if (!launch.isLocalShell())
        return true;
    constexpr const char* variable = "CORVANE_DISABLE_SHELL_INTEGRATION";
    if (const auto profile = launch.localProfile()) {
        if (const auto found = profile->environment.find(variable); found != profile->environment.end())
            return found->second.empty();
    }
    const char* value = std::getenv(variable);
    return !value || value[0] == '\0';
}

} // namespace

std::shared_ptr<TerminalSession> TerminalSession::make(MainQueue& main, std::int64_t sequence,
                                                       TerminalLaunchConfiguration launch, Uuid id,
                                                       TerminalHostControllerFactory makeController)
{
    auto* session = new TerminalSession(main, sequence, std::move(launch), id, std::move(makeController));
    // The last reference may go on another thread; the teardown always runs on the main thread.
    return std::shared_ptr<TerminalSession>(session, [&main](TerminalSession* s) {
        if (main.isCurrent())
            delete s;
        else
            main.post([s] { delete s; });
    });
}

TerminalSession::TerminalSession(MainQueue& main, std::int64_t sequence, TerminalLaunchConfiguration launch, Uuid id,
                                 TerminalHostControllerFactory makeController)
    : id(id), sequence(sequence), createdAt(Date::now()), launchConfiguration(std::move(launch)),
      title(objectWillChange, launchConfiguration.isSSH()
                                  ? *launchConfiguration.sshDisplayName()
                                  : L10n::format("tab.default_title", {static_cast<std::int64_t>(sequence)})),
      currentDirectory(objectWillChange, launchConfiguration.startDirectory()),
      state(objectWillChange, State::makeRunning()), activeRecordingStartedAt(objectWillChange, std::nullopt),
      isPlayingShortcut(objectWillChange, false), fileTransferStatus(objectWillChange, std::nullopt),
      sessionTunnelStatus(objectWillChange, std::nullopt), hasUnreadAttention(objectWillChange, false),
      runtimeInfo(objectWillChange, std::nullopt), runtimeConnectionIssue(objectWillChange, std::nullopt),
      runtimeSessionWasReopened(objectWillChange, false), runtimeRestoreHidden(objectWillChange, false),
      executionContext(objectWillChange,
                       TerminalExecutionContext::make(launchConfiguration, launchConfiguration.startDirectory(),
                                                      std::nullopt, std::nullopt, createdAt)),
      aiLease(objectWillChange, std::nullopt), agentStatus(objectWillChange, std::nullopt),
      foregroundProcessName(objectWillChange, std::nullopt), main_(main), makeController_(std::move(makeController)),
      commands_(id, nullptr, trackerHooks())
{
    state.bind([this](const State& previous) { handleStateChange(previous); });
}

TerminalSession::~TerminalSession() = default;

TerminalCommandTracker::Hooks TerminalSession::trackerHooks()
{
    TerminalCommandTracker::Hooks hooks;
    hooks.now = [] { return Date::now(); };
    hooks.currentDirectory = [this] { return currentDirectory.get(); };
    hooks.executionContext = [this] { return std::optional<TerminalExecutionContext>(executionContext.get()); };
    hooks.refreshExecutionContext = [this](bool forgetReportedContext) {
        if (forgetReportedContext)
            latestReportedContext.reset();
        executionContext.set(TerminalExecutionContext::make(launchConfiguration, currentDirectory.get(), shellName(),
                                                            latestReportedContext, Date::now()));
    };
    hooks.observeShellCommandAgent = [this](const std::string& command, const Uuid& runID) {
        observeShellCommand(command, runID);
    };
    hooks.endObservedRun = [this](const Uuid& runID, Date now) {
        updateAgentStatus([&](TerminalAgentMonitor& monitor) { monitor.endObservedRun(runID, now); });
    };
    hooks.reportCommandFinished = [this](const TerminalCommandBlock& block) {
        if (auto reporter = attentionReporter.lock())
            reporter->report(*this, {.kind = TerminalAttentionEventKind::commandFinished, .block = block});
    };
    hooks.commandCompletionHandler = [this](const TerminalCommandBlock& block) {
        if (commandCompletionHandler)
            commandCompletionHandler(*this, block);
    };
    hooks.isPlayingShortcut = [this] { return isPlayingShortcut.get(); };
    hooks.recordShortcutInput = [this](std::string_view bytes, bool echoEnabled, Date) {
        recordShortcutInput(bytes, echoEnabled);
    };
    hooks.applyReportedContext = [this](const TerminalShellReportedContext& report) { applyReportedContext(report); };
    hooks.startupCommandsFinished = [this] { performPendingContextAction(); };
    return hooks;
}

void TerminalSession::applyReportedContext(const TerminalShellReportedContext& report)
{
    if (report.isEmpty())
        return;
    latestReportedContext = report;
    if (report.workingDirectory && text::isValidUtf8(*report.workingDirectory)) {
        const auto directory = text::trimmed(*report.workingDirectory);
        if (!directory.empty())
            currentDirectory.set(std::string(directory));
    }
    if (report.shell) {
        // Rebuilds the execution context itself.
        commands_.shellDetected(*report.shell);
    } else {
        executionContext.set(TerminalExecutionContext::make(launchConfiguration, currentDirectory.get(), shellName(),
                                                            latestReportedContext, Date::now()));
    }
    performPendingContextAction();
}

std::string TerminalSession::shellQuoted(std::string_view text)
{
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

std::string TerminalSession::sudoCommandText(const std::string& command, const TerminalExecutionContext& context)
{
    std::string inner = command;
    if (const auto directory = context.normalizedWorkingDirectory())
        inner = "cd -- " + shellQuoted(*directory) + " && " + command;
    return "sudo -iu " + shellQuoted(context.normalizedUser().value_or("")) + " sh -lc " + shellQuoted(inner) + "\r";
}

void TerminalSession::queueContextCommand(std::string command, TerminalExecutionContext context)
{
    pendingContextAction = PendingContextAction{std::move(command), std::move(context), false};
    controller().startWhenReady();
    performPendingContextAction();
}

void TerminalSession::queueContextShortcut(TerminalShortcut shortcut, TerminalExecutionContext context)
{
    pendingContextAction = PendingContextAction{{}, std::move(context), false, std::move(shortcut)};
    controller().startWhenReady();
    performPendingContextAction();
}

void TerminalSession::performPendingContextAction()
{
    // Not before the first prompt: the start-up file's report comes while the terminal still
    // echoes, and the line editor would draw the line a second time.
    if (!commands_.didFinishStartupCommands() || !latestReportedContext || !pendingContextAction)
        return;
    if (!commands_.hasReachedPrompt() && reportsPrompts(launchConfiguration))
        return;
    const auto& report = *latestReportedContext;
    auto action = *pendingContextAction;
    if (!action.context.matches(launchConfiguration))
        return;
    const auto user = action.context.normalizedUser();
    if (report.user && user && std::string(text::trimmed(*report.user)) != *user) {
        pendingContextAction.reset();
        // Recorded keys cannot be wrapped for another user: the shortcut is not played.
        if (action.shortcut)
            controller().beep();
        else
            controller().sendInput(sudoCommandText(action.command, action.context));
        return;
    }
    const bool satisfied = action.context.isSatisfied(report);
    const auto directory = action.context.normalizedWorkingDirectory();
    if (!satisfied && directory && !action.didRequestDirectory) {
        action.didRequestDirectory = true;
        pendingContextAction = action;
        controller().sendInput("cd -- " + shellQuoted(*directory) + "\r");
        return;
    }
    if (!satisfied)
        return;
    pendingContextAction.reset();
    if (action.shortcut)
        playShortcut(*action.shortcut);
    else
        controller().sendInput(action.command + "\r");
}

std::optional<std::size_t> TerminalSession::activeCommandBlockIndex() const
{
    const auto& active = activeCommandBlockID();
    if (!active)
        return std::nullopt;
    const auto& blocks = commandBlocks();
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].id == *active)
            return i;
    }
    return std::nullopt;
}

void TerminalSession::setEventStore(const std::shared_ptr<TerminalSessionEventStore>& store)
{
    eventStore_ = store;
    commands_.setEventStore(store.get());
}

void TerminalSession::publish(TerminalSessionEventKind kind, TerminalSessionEventFields fields)
{
    if (auto store = eventStore_.lock())
        store->publish(id, kind, Date::now(), std::move(fields));
    else
        commands_.setEventStore(nullptr); // the registry is gone
}

TerminalHostControlling& TerminalSession::controller()
{
    if (!controller_) {
        if (!makeController_)
            throw std::logic_error("terminal session has no host controller factory");
        controller_ = makeController_(weak_from_this());
    }
    return *controller_;
}

void TerminalSession::startProcessIfNeeded() { controller().startWhenReady(); }

bool TerminalSession::isProcessRunning() const { return controller_ && controller_->isProcessRunning(); }

bool TerminalSession::hasForegroundProcess() const { return controller_ && controller_->hasForegroundProcess(); }

bool TerminalSession::canReconnectSSH() const
{
    if (!launchConfiguration.isSSH())
        return false;
    if (runtimeConnectionIssue.get() == TerminalRuntimePresentationIssue::sessionEnded)
        return false;
    if (!state.get().isExited())
        return false;
    return !controller_ || !controller_->isProcessRunning();
}

void TerminalSession::reconnectSSH()
{
    if (canReconnectSSH())
        controller().reconnectSSH();
}

void TerminalSession::setUnreadAttention(bool unread)
{
    if (hasUnreadAttention.get() != unread)
        hasUnreadAttention.set(unread);
}

void TerminalSession::markAttentionViewed()
{
    if (auto store = attentionStore.lock())
        store->markViewed(id, Date::now());
}

void TerminalSession::reportBell()
{
    if (auto reporter = attentionReporter.lock())
        reporter->report(*this, {.kind = TerminalAttentionEventKind::bell});
}

void TerminalSession::reportProcessExit(std::optional<std::int32_t> code)
{
    if (auto reporter = attentionReporter.lock())
        reporter->report(*this, {.kind = TerminalAttentionEventKind::processExited, .exitCode = code});
}

bool TerminalSession::canStartSessionTunnel() const
{
    if (state.get().isExited())
        return false;
    if (const auto& tunnel = sessionTunnelStatus.get(); tunnel && isActive(tunnel->phase))
        return false;
    if (const auto& transfer = fileTransferStatus.get(); transfer && transfer->isActive())
        return false;
    return true;
}

void TerminalSession::startSessionTunnel(const SessionTunnelConfiguration& configuration)
{
    if (aiLease.get())
        throw Failure<TerminalAIControlError>(TerminalAIControlError::busy);
    if (!canStartSessionTunnel()) {
        if (const auto& tunnel = sessionTunnelStatus.get(); tunnel && isActive(tunnel->phase))
            throw Failure<SessionTunnelStartError>(SessionTunnelStartError::tunnelAlreadyActive);
        if (const auto& transfer = fileTransferStatus.get(); transfer && transfer->isActive())
            throw Failure<SessionTunnelStartError>(SessionTunnelStartError::fileTransferActive);
        throw Failure<SessionTunnelStartError>(SessionTunnelStartError::processUnavailable);
    }
    controller().startWhenReady();
    const auto valid = configuration.validated();
    controller().startSessionTunnel(valid);
}

void TerminalSession::stopSessionTunnel() { controller().stopSessionTunnel(); }

std::optional<TerminalRuntimeOutputCursor> TerminalSession::runtimeRenderedCursor() const
{
    if (controller_) {
        if (auto cursor = controller_->runtimeRenderedCursor())
            return cursor;
    }
    return runtimeRenderedCursorToRestore;
}

void TerminalSession::close()
{
    if (sessionWasClosed)
        return;
    sessionWasClosed = true;
    nativeAgentContext.invalidate();
    markAgentExited(true);
    releaseAIControl("tab_closed");
    (void)stopShortcutRecording();
    // The controller is made here if needed, so the daemon ends a session it holds for this tab.
    if (makeController_)
        controller().terminate(false);
    // A copy: the registry's handler clears the member while it runs.
    if (auto closed = onSessionClosed)
        closed(id);
}

void TerminalSession::detachViewer()
{
    (void)stopShortcutRecording();
    if (aiArchive) {
        try {
            aiArchive->flush();
            aiArchive->append("viewer_detached", std::nullopt);
        } catch (const std::exception&) {
            systemLog("Corvane could not flush detached input archive");
        }
    }
    if (controller_)
        controller_->terminate(true);
}

} // namespace corvane
