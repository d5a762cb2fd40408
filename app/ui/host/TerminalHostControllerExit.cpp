// The end of a tab's process: exit detection, the common exit handling, and for SSH tabs the
// connection diagnostics and the reconnects.

#include "app/ui/host/TerminalHostController.h"

#include "app/features/host/TerminalPreferenceSignature.h"
#include "app/features/ssh/SSHConfigMaterializer.h"
#include "app/features/ssh/SSHRouteDiagnostics.h"
#include "app/model/L10n.h"
#include "app/model/preferences/TerminalKeyBinding.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/session/TerminalSession.h"
#include "app/ui/host/FocusableLocalProcessTerminalView.h"
#include "app/ui/shortcuts/KeyEventTranslation.h"
#include "common/Date.h"
#include "common/Utf8.h"

#include <cstdio>

namespace corvane::ui {

namespace {

// Control characters other than tab and line feed, shown as \u{XXXX}.
std::string escapedControlText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t' && c != '\n') || byte == 0x7f) {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "\\u{%04X}", byte);
            out += buffer;
        } else {
            out += c;
        }
    }
    return out;
}

// The terminal's line feed does not return the carriage.
std::string terminalLines(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (const char c : text) {
        // "a\nb" becomes "a\r\nb", so the second line starts in the first column and not below the
        // end of the first.
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

} // namespace

bool TerminalHostController::isSSHTab() const
{
    // A session that is already gone counts as not SSH, so callers take the common road.
    auto session = session_.lock();
    return session && session->launchConfiguration.isSSH();
}

// Writes to the screen only; the process never receives this text. Just the line feeds are
// converted, so a caller whose text may hold other control characters must escape them first. The
// leading line feed is for notices that may follow a half-written line.
void TerminalHostController::feedNotice(const std::string& text, bool leadingLineFeed)
{
    if (view_)
        view_->feed(std::string(leadingLineFeed ? "\r\n" : "") + terminalLines(text) + "\r\n");
}

// Entry for an ended process. Other tabs go straight to handleProcessExit; SSH tabs first let the
// view reset itself and reach it through finishSSHExitCleanup. A report from a view that is no
// longer the tab's own is dropped.
void TerminalHostController::processTerminated(const FocusableLocalProcessTerminalView* source,
                                               std::optional<std::int32_t> status)
{
    if (!source || source != view_ || view_->isProcessRunning())
        return;
    // With a daemon session the view's word is not enough: the session info must say that the
    // process ended, and for SSH its output must be on the screen. Otherwise this call does
    // nothing and a later one has to report the exit.
    if (runtime_ && runtime_->handle()) {
        const auto& handle = *runtime_->handle();
        const auto& info = handle.info();
        if (!info || info->running || !hasRenderedAllRuntimeOutput(handle, *info))
            return;
    }
    if (isSSHTab()) {
        // One exit is handled once per connection attempt: the pending flag bars a second report
        // while the reset is waiting, the finished attempt's ID bars it afterwards.
        if (terminated_ || sshExitCleanupPending_ || sshFinishedAttemptID_ == sshAttemptID_)
            return;
        sshExitCleanupPending_ = true;
        const Uuid attempt = sshAttemptID_;
        std::weak_ptr<bool> alive = alive_;
        // The attempt is captured by value, so once a new connection has taken another ID this
        // reset no longer applies. Both functions hold a bare this and must therefore look at
        // alive before any member.
        view_->scheduleExitReset(
            [this, alive, attempt] { return alive.lock() && !terminated_ && sshAttemptID_ == attempt; },
            [this, alive, attempt, status] {
                if (alive.lock())
                    finishSSHExitCleanup(attempt, status);
            });
        return;
    }
    handleProcessExit(status);
}

// Can be called again and again while a session runs; it does nothing until the exit is known and,
// for SSH, rendered. A handle that is not the runtime's present one is ignored, so an old session
// cannot end a new one.
void TerminalHostController::checkRuntimeExit(const std::shared_ptr<TerminalRuntimeSessionHandle>& handle)
{
    if (!handle || !runtime_ || runtime_->handle() != handle || runtimeExitWasReported_)
        return;
    const auto& info = handle->info();
    if (!info || info->running || !hasRenderedAllRuntimeOutput(*handle, *info))
        return;
    // Set before the exit is handled: the handling can end in reconnectSSHManually, which takes a
    // false flag to mean that the exit is still coming and would only queue itself again.
    runtimeExitWasReported_ = true;
    processTerminated(view_, info->exitStatus);
}

bool TerminalHostController::hasRenderedAllRuntimeOutput(const TerminalRuntimeSessionHandle& handle,
                                                         const TerminalRuntimeSessionInfo& info) const
{
    // The reason for an SSH exit is read from its output, so the last bytes must have arrived
    // before it is judged. Other tabs need no such text; their notice waits for the output in
    // feedExitNoticeWhenIdle.
    if (!isSSHTab())
        return true;
    const auto& cursor = handle.renderedCursor();
    // Offsets compare only within one generation. With an output offset of 500 a cursor at 480 is
    // still behind, one at 500 is done, and one from another generation never counts.
    return cursor && cursor->generation == info.generation && cursor->offset >= info.outputOffset;
}

// Can run twice for one exit. The first pass may ask the shared master and return with the cleanup
// still pending; the answer calls it again, and the stored state then lets it go on to the end.
void TerminalHostController::finishSSHExitCleanup(Uuid attemptID, std::optional<std::int32_t> status)
{
    // A session that ended through a shared master says nothing of why; the master's state does.
    auto session = session_.lock();
    const auto* profile = session ? activeSSHProfile() : nullptr;
    // A missing status also differs from 0 and so counts as a failure here; only a reported 0
    // skips the question.
    if (!sshSharedMasterState_ && profile && status != 0
        && SSHDisconnectReasonClassifier::endedThroughSharedConnection(sshDiagnosticBuffer_.exitClassificationText())) {
        std::weak_ptr<bool> alive = alive_;
        askSSHMaster(*profile, [this, alive, attemptID, status](std::optional<bool> running) {
            if (!alive.lock())
                return;
            // No answer is stored as notAsked and not left empty, because an empty state would
            // make the second pass ask again without end.
            sshSharedMasterState_ = !running   ? SSHSharedMasterState::notAsked
                                    : *running ? SSHSharedMasterState::running
                                               : SSHSharedMasterState::gone;
            // The tab may have closed or begun another attempt while the master was asked. Then
            // only the pending flag is cleared, and this exit changes nothing else.
            if (terminated_ || sshAttemptID_ != attemptID) {
                sshExitCleanupPending_ = false;
                return;
            }
            finishSSHExitCleanup(attemptID, status);
        });
        return;
    }
    // Both are set before handleProcessExit: a waiting manual reconnect would otherwise find the
    // cleanup still pending and put itself off again, and a repeated exit report would be handled
    // twice.
    sshExitCleanupPending_ = false;
    sshFinishedAttemptID_ = attemptID;
    if (environment_.preferences && view_) {
        // Remote programs may have changed the cursor; the surface is rebuilt for the next session.
        view_->setCursorStyle(
            terminalCursorStyle(environment_.preferences->cursorShape(), environment_.preferences->cursorBlink()));
        view_->update();
        if (view_->isGlRendererActive()) {
            view_->setGlScaleFactorOverride(1.0);
            view_->setGlScaleFactorOverride(std::nullopt);
        }
    }
    // The diagnosis gathered by observeSSHOutput is printed only now, below the ended connection's
    // output. On the alternate buffer it is held back and stays stored until resetSSHDiagnostics
    // drops it. The exchange empties it so that it appears once, and the escaping shows control
    // characters where the terminal would otherwise act on them.
    if (!sshExitCleanupPending_ && view_ && !view_->isProcessRunning() && pendingSSHDiagnosticMessage_) {
        const auto state = view_->inputStateSnapshot();
        if (!state || !state->isAlternateBuffer)
            feedNotice(escapedControlText(*std::exchange(pendingSSHDiagnosticMessage_, std::nullopt)), true);
    }
    handleProcessExit(status);
}

// The order is the rule here: first everything that depended on the process is ended, then a
// manual reconnect is tried, then an automatic one, and only if neither follows is the session
// marked as exited.
void TerminalHostController::handleProcessExit(std::optional<std::int32_t> status)
{
    endSessionTunnel(L10n::string("session_tunnel.error.process_terminated"));
    if (zmodem_)
        zmodem_->processEnded();
    auto session = session_.lock();
    if (session) {
        session->releaseAIControl("process_exited");
        // The history is refreshed before the active command is finished, so that the command is
        // closed with the text the process left last. Without a runtime the transcript is empty.
        const std::string text = runtime_ ? runtime_->refreshHistoryText() : std::string();
        session->commands().finishActiveCommand(status, TerminalCommandCompletionSource::processExit,
                                                TerminalTranscript::ofTerminal(text));
    }
    // The user's own reconnect goes before the automatic one, so the two never both start. The
    // flag is cleared first because reconnectSSHManually may set it again.
    if (pendingManualSSHReconnect_) {
        pendingManualSSHReconnect_ = false;
        reconnectSSHManually();
        return;
    }
    // True means that a retry is waiting and the session already counts as running; marking it
    // exited here would contradict that.
    if (scheduleSSHReconnectIfNeeded(status))
        return;
    if (session = session_.lock(); session) {
        // The state must be set before the notice: feedExitNoticeWhenIdle gives up when the
        // session is not exited.
        session->state.set(TerminalSession::State::exited(status));
        session->reportProcessExit(status);
        showExitNotice(*session, status);
    }
}

void TerminalHostController::showExitNotice(const TerminalSession& session, std::optional<std::int32_t> status)
{
    // SSH tabs explain their end themselves and offer the reconnect.
    if (!view_ || terminated_ || session.launchConfiguration.isSSH())
        return;
    std::string text = status ? L10n::format("tab.process_exited.status", {std::int64_t{*status}})
                              : L10n::string("tab.process_exited");
    // A session that is only attached to cannot be restarted from here, so it gets the bare end
    // line. The same flag later opens the way in canRestartExitedProcess.
    exitNoticeShown_ = !session.runtimeAttachOnly;
    if (exitNoticeShown_) {
        // The close shortcut is named only when preferences exist and its text parses; otherwise
        // the notice offers the restart alone.
        std::optional<TerminalKeyBinding> close;
        if (environment_.preferences)
            close = TerminalKeyBinding::parse(
                environment_.preferences->appShortcut(TerminalAppShortcutAction::closeTab));
        text += "\n"
                + (close ? L10n::format("tab.process_exited.restart_or_close", {shortcutText(*close).toStdString()})
                         : L10n::string("tab.process_exited.restart"));
    }
    feedExitNoticeWhenIdle(text, session.processRunID, 0);
}

// Calls itself by timer until the screen is quiet. Each round checks the tab and the run ID
// afresh, so a notice for an earlier run is dropped once the process has been restarted.
void TerminalHostController::feedExitNoticeWhenIdle(const std::string& text, const Uuid& run, int attempt)
{
    auto session = session_.lock();
    if (!view_ || terminated_ || !session || session->processRunID != run || !session->state().isExited())
        return;
    // After the ended process's output is on the screen (a reattached tab's replay comes late),
    // so it stays below it.
    bool rendered = true;
    // Without a daemon session, or without info about it, there is nothing to compare and the
    // output counts as rendered.
    if (runtime_ && runtime_->handle()) {
        const auto& handle = *runtime_->handle();
        const auto& info = handle.info();
        const auto& cursor = handle.renderedCursor();
        rendered = !info || (cursor && cursor->generation == info->generation && cursor->offset >= info->outputOffset);
    }
    // 200 rounds of 0.05 seconds make about ten seconds. After that the notice is written even if
    // output is still outstanding, so the user is not left without one.
    if ((!rendered || view_->pendingFeedByteCount() > 0 || view_->isReplayingHistoricalOutput()) && attempt < 200) {
        std::weak_ptr<bool> alive = alive_;
        environment_.main.postAfter(0.05, [this, alive, text, run, attempt] {
            if (alive.lock())
                feedExitNoticeWhenIdle(text, run, attempt + 1);
        });
        return;
    }
    // Below what the process left, with the cursor hidden: nothing reads input now.
    feedNotice(text, true);
    // restartExitedProcess sends the matching ?25h; without it the next process would start with
    // an invisible cursor.
    view_->feed("\x1b[?25l");
}

bool TerminalHostController::canRestartExitedProcess() const
{
    auto session = session_.lock();
    // The flag is set when the notice is planned, so a restart is possible before the text is on
    // the screen. SSH tabs are excluded because they start again through reconnectSSHManually,
    // which also resets their diagnostics.
    return exitNoticeShown_ && !terminated_ && session && !session->launchConfiguration.isSSH()
           && !session->runtimeAttachOnly && session->state().isExited() && !(view_ && view_->isProcessRunning());
}

void TerminalHostController::restartExitedProcess()
{
    auto session = session_.lock();
    // prepareRuntimeRestart comes last because it changes state: it notes the expected restart or
    // reports a connection issue, and neither may happen for a tab that cannot restart.
    if (!canRestartExitedProcess() || !prepareRuntimeRestart())
        return;
    exitNoticeShown_ = false;
    if (view_)
        view_->feed("\x1b[?25h\r\n");
    // Leaving the exited state also stops an exit notice that is still waiting on its timer.
    session->state.set(TerminalSession::State::makeRunning());
    started_ = false;
    pendingStart_ = true;
    scheduleStartWhenStable();
}

// Returns true only when a retry has been put on the timer. On false the caller marks the session
// as exited, and any notice about the reason has been written here by then.
bool TerminalHostController::scheduleSSHReconnectIfNeeded(std::optional<std::int32_t> status)
{
    auto session = session_.lock();
    const auto* stored = session ? activeSSHProfile() : nullptr;
    if (terminated_ || !stored)
        return false;
    // The reconnect policy as saved now: an edit since the connection began counts.
    std::optional<SSHConnectionProfile> saved;
    if (environment_.savedSSHProfile)
        saved = environment_.savedSSHProfile(stored->id);
    // The saved profile decides when the lookup finds one; otherwise the session's own profile is
    // used.
    const auto profile = (saved ? *saved : *stored).normalized();
    const double now = monotonicSeconds();
    // A connection that lasted more than a minute begins a new series of attempts.
    if (sshLastStartUptime_ > 0 && now - sshLastStartUptime_ > sshConnectionSeriesSeconds) {
        sshReconnectAttemptCount_ = 0;
        emittedSSHDiagnosticKinds_.clear();
    }
    auto reason = SSHDisconnectReasonClassifier::classify(
        latestSSHConnectionIssueKind_, status, sshDiagnosticBuffer_.exitClassificationText(),
        sshSharedMasterState_.value_or(SSHSharedMasterState::notAsked));
    auto decision = SSHReconnectPolicy::decision(profile, latestSSHConnectionIssueKind_, status,
                                                 sshReconnectAttemptCount_, reason);
    // Refused on the first try of a series: nothing listens there, which no network drop explains
    // and waiting seconds rarely mends. Refusals while reconnecting after a drop are retried.
    if (latestSSHConnectionIssueKind_ == SSHConnectionIssueKind::connectionRefused && sshReconnectAttemptCount_ == 0
        && status != 0) {
        reason = SSHDisconnectReasonKind::unknownFailure;
        // Only a decision to reconnect is overruled. The other decisions go on to the switch, now
        // with the reason unknownFailure.
        if (decision.kind == SSHAutomaticReconnectDecision::Kind::reconnect) {
            feedNotice(L10n::format("ssh.reconnect.stopped_with_reason", {title(reason)}), true);
            return false;
        }
    }
    switch (decision.kind) {
    case SSHAutomaticReconnectDecision::Kind::reconnect: {
        // The policy above was asked with the count before this one: for the first retry it sees
        // 0, and the notice then says 1.
        const int attempt = ++sshReconnectAttemptCount_;
        feedNotice(L10n::format("ssh.reconnect.scheduled_with_reason",
                                {title(reason), std::int64_t{attempt}, profile.automaticReconnectAttempts,
                                 std::int64_t{decision.delaySeconds}}),
                   true);
        // The session stays running through the wait, so the tab does not look ended between two
        // attempts.
        session->state.set(TerminalSession::State::makeRunning());
        // The timer is never taken back; it is outdated by the token. If it was armed with 4 and
        // cancelSSHReconnect has made that 5, the callback returns without doing anything.
        const auto token = ++sshReconnectToken_;
        sshReconnectScheduled_ = true;
        std::weak_ptr<bool> alive = alive_;
        environment_.main.postAfter(decision.delaySeconds, [this, alive, token, attempt] {
            if (!alive.lock() || token != sshReconnectToken_)
                return;
            sshReconnectScheduled_ = false;
            performSSHReconnectAttempt(attempt);
        });
        return true;
    }
    case SSHAutomaticReconnectDecision::Kind::exhausted:
        feedNotice(L10n::format("ssh.reconnect.exhausted_with_reason", {title(reason)}), true);
        return false;
    case SSHAutomaticReconnectDecision::Kind::suppress:
        // The stop is explained only to users who had reconnects switched on and whose connection
        // failed for a reason that forbids them. An exit with status 0 ends silently.
        if (profile.automaticReconnectEnabled && profile.automaticReconnectAttempts > 0 && status != 0
            && !allowsAutomaticReconnect(reason))
            feedNotice(L10n::format("ssh.reconnect.stopped_with_reason", {title(reason)}), true);
        return false;
    }
    return false;
}

void TerminalHostController::cancelSSHReconnect()
{
    ++sshReconnectToken_;
    sshReconnectScheduled_ = false;
}

void TerminalHostController::performSSHReconnectAttempt(int attempt)
{
    // A process may have been started, or the tab closed, during the delay; the attempt is then
    // dropped without a notice.
    if (terminated_ || !isSSHTab() || (view_ && view_->isProcessRunning()))
        return;
    feedNotice(L10n::format("ssh.reconnect.attempting", {std::int64_t{attempt}}), false);
    if (!prepareRuntimeRestart())
        return;
    started_ = false;
    pendingStart_ = false;
    // Emptied before the start, so that the new connection is not judged by the previous one's
    // output. The attempt count is kept, and with it the list of failures already explained.
    resetSSHDiagnostics();
    startWhenReady();
}

// Runs before each reconnect, manual or automatic. The shared master's state goes too, so that
// finishSSHExitCleanup can ask anew when the next attempt ends.
void TerminalHostController::resetSSHDiagnostics()
{
    sshDiagnosticBuffer_ = SSHConnectionOutputLog();
    pendingSSHDiagnosticMessage_.reset();
    latestSSHConnectionIssueKind_.reset();
    sshSharedMasterState_.reset();
    // Automatic attempts of one series explain each kind of failure once.
    if (sshReconnectAttemptCount_ == 0)
        emittedSSHDiagnosticKinds_.clear();
}

// Decides whether a new process may take the old one's place. Without a daemon session nothing
// stands in the way. With one, its exit must be known: if the info is missing or says running, the
// session is shown as disconnected and the caller must stop.
bool TerminalHostController::prepareRuntimeRestart()
{
    if (!runtime_ || !runtime_->handle())
        return true;
    auto session = session_.lock();
    const auto& info = runtime_->handle()->info();
    if (!info || info->running) {
        if (session)
            session->runtimeConnectionIssue.set(TerminalRuntimePresentationIssue::disconnected);
        return false;
    }
    runtimeRestartExpected_ = info;
    return true;
}

void TerminalHostController::reconnectSSHManually()
{
    auto session = session_.lock();
    if (terminated_ || !session || !session->launchConfiguration.isSSH())
        return;
    if ((view_ && view_->isProcessRunning()) || !prepareRuntimeRestart())
        return;
    if (sshExitCleanupPending_ || (runtime_ && runtime_->handle() && !runtimeExitWasReported_)) {
        // The old process's exit is still on its way; its handling reconnects.
        pendingManualSSHReconnect_ = true;
        // handleProcessExit takes this up when the exit arrives.
        return;
    }
    // A retry still waiting on the timer would otherwise start a second connection after this one.
    cancelSSHReconnect();
    // Must come before resetSSHDiagnostics, which forgets the explained failures only at a count
    // of 0; a manual reconnect thus explains them afresh.
    sshReconnectAttemptCount_ = 0;
    session->state.set(TerminalSession::State::makeRunning());
    feedNotice(L10n::string("ssh.reconnect.manual_start"), true);
    started_ = false;
    pendingStart_ = true;
    resetSSHDiagnostics();
    scheduleStartWhenStable();
}

void TerminalHostController::observeSSHOutput(std::string_view chunk)
{
    auto session = session_.lock();
    const auto* stored = session ? activeSSHProfile() : nullptr;
    // A chunk that is not valid UTF-8 as a whole is skipped and does not enter the log.
    if (!stored || chunk.empty() || !isValidUtf8(chunk))
        return;
    sshDiagnosticBuffer_.append(chunk);
    // The collected text is searched, not the chunk alone, so a marker or an error message split
    // over two chunks can still be found.
    const std::string text = sshDiagnosticBuffer_.classificationText();
    if (!sshLoggedIn_ && text.find(SSHConfigMaterializer::connectedMarker) != std::string::npos)
        sshSessionStarted();
    const auto kind = SSHConnectionIssueClassifier::classify(text);
    if (!kind)
        return;
    // Recorded even when this kind has been explained before, because the reconnect decision after
    // the exit reads it.
    latestSSHConnectionIssueKind_ = kind;
    if (!emittedSSHDiagnosticKinds_.insert(std::string(toString(*kind))).second)
        return;
    const auto profile = stored->normalized();
    std::vector<std::string> lines;
    if (auto context = SSHRouteDiagnosticAnalyzer::analyze(profile, text))
        lines.push_back(context->message());
    lines.push_back(suggestion(*kind));
    if (auto guide = SSHRouteProbeGuideBuilder::failureGuide(profile, *kind))
        lines.push_back(guide->text());
    if (auto guidance = SSHConnectionIssueRepairGuide::guidance(*kind, profile, text))
        lines.push_back(*guidance);
    std::string details;
    for (const auto& line : lines)
        details += (details.empty() ? "" : "\n") + line;
    // Only stored here; finishSSHExitCleanup prints it when the process has ended. A later failure
    // of another kind replaces a message that has not been shown yet.
    pendingSSHDiagnosticMessage_ = L10n::format("ssh.diagnostic.message", {title(*kind), summary(*kind), details});
}

} // namespace corvane::ui
