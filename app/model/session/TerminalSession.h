#pragma once

#include "app/features/gallery/TerminalGalleryState.h"
#include "app/model/preferences/Setting.h"
#include "app/model/session/TerminalCommandTracker.h"
#include "app/model/session/TerminalExecutionContext.h"
#include "app/model/session/TerminalHiddenOutput.h"
#include "app/model/session/TerminalOutputGrid.h"
#include "app/model/session/TerminalHostControlling.h"
#include "app/model/session/TerminalLaunchConfiguration.h"
#include "app/model/session/TerminalSessionServices.h"
#include "app/model/shortcuts/TerminalShortcutRecorder.h"
#include "app/runtime/TerminalRuntimeClientError.h"
#include "app/runtime/TerminalRuntimeIssueBanner.h"
#include "app/runtime/TerminalRuntimePresentationIssue.h"
#include "common/MainQueue.h"
#include "common/Signal.h"
#include "runtime-core/agents/TerminalAgentMonitor.h"
#include "runtime-core/attention/TerminalAttentionStore.h"
#include "runtime-core/commands/TerminalNativeAgentContext.h"
#include "runtime-core/events/TerminalSessionEventStore.h"
#include "runtime-core/journal/TerminalRuntimeOutputCursor.h"
#include "runtime-core/protocol/TerminalRuntimeAction.h"
#include "runtime-core/protocol/TerminalRuntimeSessionInfo.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// One terminal tab of the main window or of a detached panel: what it runs, what its views
// show, the record of its commands, its binding to its daemon session and its agent status.
// It owns its host controller, made on first use. Main thread only; made by the workspace's
// session factory, always held by shared_ptr. Dropping the last reference tears it down on
// the main thread; it does not close the tab (whoever drops it calls close() or detachViewer()).
class TerminalSession : public std::enable_shared_from_this<TerminalSession> {
public:
    // The process state: running, or exited with the code when one is known.
    struct State {
        bool running = true;
        std::optional<std::int32_t> exitCode{};

        [[nodiscard]] static State makeRunning() { return {}; }
        [[nodiscard]] static State exited(std::optional<std::int32_t> code = std::nullopt) { return {false, code}; }
        [[nodiscard]] bool isExited() const { return !running; }
        bool operator==(const State&) const = default;
    };

    // The owner the application leases a daemon session under for its own AI input.
    struct AssistantControl {
        std::string owner;
        bool madeHere = false;
    };

    static constexpr std::size_t maxCommandBlocks = TerminalCommandTracker::maxCommandBlocks;
    static constexpr std::size_t maxCommandOutputTailCharacters = TerminalCommandTracker::maxCommandOutputTailCharacters;
    static constexpr std::size_t maxOutputSummaryScanCharacters = TerminalCommandTracker::maxOutputSummaryScanCharacters;
    static constexpr std::size_t maxHistorySearchCharacters = TerminalCommandTracker::maxHistorySearchCharacters;

    // `main` must outlive the session; `makeController` builds its host controller on first use.
    [[nodiscard]] static std::shared_ptr<TerminalSession> make(MainQueue& main, std::int64_t sequence,
                                                               TerminalLaunchConfiguration launch, Uuid id,
                                                               TerminalHostControllerFactory makeController);
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // Fixed.
    const Uuid id;
    const std::int64_t sequence;
    const Date createdAt;
    const TerminalLaunchConfiguration launchConfiguration;
    // The tab's image gallery, for its whole life.
    TerminalGalleryState gallery{};
    TerminalNativeAgentContext nativeAgentContext{};

    // Announced before any published property changes.
    Signal<> objectWillChange;

    // Published.
    Setting<std::string> title;
    Setting<std::optional<std::string>> currentDirectory;
    // Every write runs the state change handling, also when the value is the same.
    Setting<State> state;
    Setting<std::optional<Date>> activeRecordingStartedAt;
    Setting<bool> isPlayingShortcut;
    Setting<std::optional<TerminalFileTransferStatus>> fileTransferStatus;
    Setting<std::optional<SessionTunnelStatus>> sessionTunnelStatus;
    Setting<bool> hasUnreadAttention;
    Setting<std::optional<TerminalRuntimeSessionInfo>> runtimeInfo;
    Setting<std::optional<TerminalRuntimePresentationIssue>> runtimeConnectionIssue;
    Setting<bool> runtimeSessionWasReopened;
    Setting<bool> runtimeRestoreHidden;
    Setting<TerminalExecutionContext> executionContext;
    Setting<std::optional<TerminalAILease>> aiLease;
    Setting<std::optional<TerminalAgentSnapshot>> agentStatus;
    // The program that owns the terminal when it is not the tab's own process (a job the shell
    // started), as the host's foreground-process reports name it; none otherwise.
    Setting<std::optional<std::string>> foregroundProcessName;

    // The command record (kept by the tracker, published through its signals).
    [[nodiscard]] TerminalCommandTracker& commands() { return commands_; }
    [[nodiscard]] const TerminalCommandTracker& commands() const { return commands_; }
    [[nodiscard]] const std::vector<TerminalCommandBlock>& commandBlocks() const { return commands_.commandBlocks(); }
    [[nodiscard]] const std::string& historySearchSnapshot() const { return commands_.historySearchSnapshot(); }
    [[nodiscard]] const std::optional<std::string>& shellName() const { return commands_.shellName(); }
    [[nodiscard]] const std::optional<Uuid>& activeCommandBlockID() const { return commands_.activeCommandBlockID(); }
    // Position in `commandBlocks` of the block with the active id.
    [[nodiscard]] std::optional<std::size_t> activeCommandBlockIndex() const;

    // Plain fields.
    Uuid processRunID = Uuid::random();
    std::weak_ptr<TerminalAttentionStore> attentionStore{};
    bool runtimeRestoresLocalShell = false;
    std::function<void()> onNewLocalTerminal{};
    // After this tab's Reconnect of a lost daemon: the other tabs that lost it try too.
    std::function<void()> onRuntimeReconnect{};
    bool runtimeOwnsAgent = false;
    bool runtimeOwnsTerminalAttention = false;
    std::optional<Uuid> runtimeGenerationToRestore{};
    bool runtimeAttachOnly = false;
    std::optional<std::string> runtimeRecoveryRoot{};
    std::optional<TerminalRuntimeOutputCursor> runtimeRenderedCursorToRestore{};
    // What of the output stream a session tunnel took, kept out of a replay.
    std::vector<TerminalHiddenOutputSpan> runtimeHiddenOutput{};
    // The last span is a tunnel's that still runs: a record taken now leaves its tail open.
    bool runtimeHiddenOutputOpen = false;
    // The grids the session's terminal had in the daemon, oldest first, carried over a restart.
    std::vector<TerminalOutputGrid> runtimeOutputGrids{};
    // Where in the daemon's stream an ended process gave way to a new one, oldest first.
    std::vector<TerminalRuntimeOutputCursor> runtimeRestarts{};
    static constexpr std::size_t maximumRuntimeRestarts = 64;
    bool runtimeRequiresExisting = false;
    std::optional<Uuid> runtimePendingCreationEpoch{};
    // Asks for an immediate save of the recovery record; the error refuses a daemon session's creation.
    std::function<std::optional<TerminalRuntimeClientError>()> onRuntimeCreationChanged{};
    std::function<void()> onRuntimeIdentityChanged{};
    std::function<void()> onRuntimeOutputRendered{};
    std::function<void()> onPaneFocus{};
    TerminalAgentMonitor agentMonitor{};
    std::function<void(const Uuid&)> onSessionClosed{};
    bool sessionWasClosed = false;
    std::int64_t lastOutputRevision = 0;
    std::unique_ptr<TerminalAIArchiving> aiArchive{};
    TerminalAIArchiveFactory aiArchives{};
    bool aiRequiresTakeover = false;
    // Owners whose lease on this tab has ended, newest last: each needs a new takeover before
    // its input reaches the tab again. Other senders find the tab as before any takeover.
    std::vector<std::string> aiEndedLeaseOwners{};
    std::optional<std::string> assistantLeaseOwner{};
    std::optional<TerminalShellReportedContext> latestReportedContext{};
    std::weak_ptr<TerminalAttentionReporting> attentionReporter{};
    std::function<void(TerminalSession&, const TerminalCommandBlock&)> commandCompletionHandler{};

    // The registry's event log; without one no session event is published.
    [[nodiscard]] std::shared_ptr<TerminalSessionEventStore> eventStore() const { return eventStore_.lock(); }
    void setEventStore(const std::shared_ptr<TerminalSessionEventStore>& store);
    // The main queue the session was made with; it outlives the session.
    [[nodiscard]] MainQueue& mainQueue() const { return main_; }

    // Host controller.
    [[nodiscard]] bool didCreateController() const { return controller_ != nullptr; }
    TerminalHostControlling& controller();
    void startProcessIfNeeded();
    [[nodiscard]] bool isProcessRunning() const;
    [[nodiscard]] bool hasForegroundProcess() const;
    [[nodiscard]] bool canReconnectSSH() const;
    void reconnectSSH();
    [[nodiscard]] TerminalEnvironmentKind environmentKind() const { return launchConfiguration.environmentKind(); }
    [[nodiscard]] SSHSafetyConfirmationPolicy safetyPolicy() const { return launchConfiguration.safetyPolicy(); }

    // AI control lease. The operations throw Failure<TerminalAIControlError> (and where said
    // Failure<TerminalToolError>). A tab without a daemon session keeps and expires its lease
    // here; a daemon session's lease follows the daemon's state reports. `archiveDirectory`
    // none is the folder of `aiArchives`.
    //
    // Whether input of `owner` (none: input that names no owner) may reach the tab now: owned
    // while another owner's lease runs, retake without a lease for an owner whose lease here
    // has ended.
    // A daemon session under a lease but without archive (attached again) opens one here.
    void requireAIControl(const std::optional<std::string>& owner,
                          const std::optional<std::string>& archiveDirectory = std::nullopt);
    // requireAIControl as a yes or no.
    [[nodiscard]] bool tryRequireAIControl(const std::optional<std::string>& owner) noexcept;
    // requireAIControl, and then the lease must exist and be the owner's (retake).
    void requireAIControlLease(const std::optional<std::string>& owner);
    // Whether `owner` held a lease here that has ended, so its input needs a new takeover.
    [[nodiscard]] bool aiTakeoverRequiredFor(const std::optional<std::string>& owner) const;
    // Takes (or, for the same owner, refreshes) the lease of a tab without a daemon session:
    // busy for a daemon session or while a shortcut, tunnel or file transfer holds the
    // terminal; owned while another owner's lease runs; Failure<TerminalToolError> when the
    // process is not running. Marks the tab as needing a takeover from now on.
    void takeOverAIControl(const std::string& owner, Date now,
                           const std::optional<std::string>& archiveDirectory = std::nullopt);
    // Extends the owner's local lease to its full duration from `now` (retake otherwise).
    void renewAIControl(const std::string& owner, Date now);
    // Ends a local lease that has run out ("lease_expired").
    void expireAIControlIfNeeded(Date now);
    // Ends control for `reason`: through the daemon for a daemon session (except when the tab
    // or its terminal closed or its process exited), else at once. Never fails.
    void releaseAIControl(std::string_view reason);
    // Ends control here at once: the archive ends with `reason`, the lease is dropped.
    void clearAIControl(std::string_view reason);
    // (Re)arms the check that ends a local lease once its duration has passed.
    void scheduleAIExpiry();
    [[nodiscard]] bool hasPendingAIExpiry() const { return aiExpiryTask_ != nullptr; }
    // `owner` holds the lease again (or is to): its ended lease no longer counts.
    void forgetEndedLease(const std::string& owner);
    // The owner under which the application's own AI input goes to the tab: the current
    // lease's foreign owner, `existingOwner`, or a new "assistant-" owner (made here). For a
    // daemon session the lease is asked for at once; `acquired` hears the daemon's answer
    // (at once when nothing was asked).
    AssistantControl acquireAssistantControl(const std::optional<std::string>& existingOwner, Date now,
                                             TerminalToolInputCompletion acquired = nullptr);
    // Runs acquire, renew or release of `owner` for the tab, locally or through its daemon
    // session. The outcome reaches `completion` once, on the main thread; without one a
    // failure marks the tab's input as rejected.
    void applyAIControlAction(TerminalRuntimeAction action, const std::optional<std::string>& owner,
                              TerminalToolInputCompletion completion = nullptr,
                              const std::optional<std::string>& archiveDirectory = std::nullopt);
    // A shortcut plays, a session tunnel runs or a file transfer is active.
    [[nodiscard]] bool isTerminalOccupied() const;
    // Input sent under AI control, with the terminal's echo mode, for the open archive.
    void recordAIInput(std::string_view bytes, bool echoEnabled);

    // The newest command block's id when it still runs, started through shell integration and
    // launches an agent of `kind`.
    [[nodiscard]] std::optional<Uuid> runningAgentCommandID(TerminalAgentKind kind) const;
    // Agent evidence of a tab whose agent state the application keeps (a local shell the
    // daemon does not report on): a shell command that starts an agent, and the foreground
    // process (none: not an agent) with the bottom of its screen.
    void observeShellCommand(const std::string& command, const Uuid& runID);
    void observeForegroundAgent(std::optional<TerminalAgentKind> kind, const Uuid& runID,
                                std::optional<std::string> screenText);
    // An agent's own binding and reports; both throw Failure<TerminalAgentReportError>
    // (unavailable once the tab's process is no longer running).
    TerminalAgentGrant bindAgent(TerminalAgentKind kind, Date now);
    void reportAgent(const TerminalAgentReport& report, Date now);

    // Attention.
    void setUnreadAttention(bool unread);
    void markAttentionViewed();
    void beginProcessRun() { processRunID = Uuid::random(); }
    void reportBell();
    void reportProcessExit(std::optional<std::int32_t> code);

    // Shortcut recording. Starting does nothing while the tab records already; input reaches
    // the recorder as the runtime writes it, except while a shortcut plays. Stopping drops the
    // recorder and answers the shortcut, none when nothing was recorded; without a title it is
    // named after the time of day.
    void startShortcutRecording();
    void recordShortcutInput(std::string_view bytes, std::optional<bool> echoEnabled);
    std::optional<TerminalShortcut> stopShortcutRecording(std::optional<std::string> title = std::nullopt);
    [[nodiscard]] bool isRecordingShortcut() const { return recorder_ != nullptr; }

    // Replays the shortcut's events with their pauses as tool input of nobody. Nothing happens,
    // and nothing is reported, while an AI agent holds the tab's lease, the tab is not running,
    // the shortcut has no events, the tab records or another shortcut plays. Protected events
    // play their secrets, each looked up once per run.
    void playShortcut(const TerminalShortcut& shortcut);

    // Session tunnel. startSessionTunnel throws Failure<TerminalAIControlError> (busy),
    // Failure<SessionTunnelStartError>, Failure<SessionTunnelConfigurationError> or the controller's error.
    [[nodiscard]] bool canStartSessionTunnel() const;
    void startSessionTunnel(const SessionTunnelConfiguration& configuration);
    void stopSessionTunnel();

    [[nodiscard]] std::optional<TerminalRuntimeOutputCursor> runtimeRenderedCursor() const;

    // Ends the tab for good (once).
    void close();
    // The application stops showing the tab; the daemon keeps its shell.
    void detachViewer();

    // Titles.
    [[nodiscard]] std::string defaultTitle() const;
    [[nodiscard]] std::string displayTitle() const;
    [[nodiscard]] std::optional<std::string> displaySubtitle() const;
    [[nodiscard]] std::string stateLabel() const;
    [[nodiscard]] std::string resolvedTitle() const;
    [[nodiscard]] std::string directoryDisplayName() const;

    // The shell's context report: kept, its directory and shell taken over, the execution
    // context rebuilt. An empty report changes nothing.
    void applyReportedContext(const TerminalShellReportedContext& report);

    // Context actions: a command line typed, or a shortcut played, once the shell reports the
    // context's directory and user. A new queue call replaces the pending one. The action waits
    // for the start-up commands and a launch that matches the context; one change of directory
    // is typed when the shell is elsewhere. When the shell runs as another user a command is
    // wrapped in a switch of user, and a shortcut is dropped with a beep.
    struct PendingContextAction {
        std::string command{};
        TerminalExecutionContext context{};
        bool didRequestDirectory = false;
        // Set: the action plays this shortcut instead of typing `command`.
        std::optional<TerminalShortcut> shortcut{};
        bool operator==(const PendingContextAction&) const = default;
    };
    std::optional<PendingContextAction> pendingContextAction{};
    void queueContextCommand(std::string command, TerminalExecutionContext context);
    void queueContextShortcut(TerminalShortcut shortcut, TerminalExecutionContext context);
    void performPendingContextAction();
    // "sudo -iu 'user' sh -lc '<cd -- 'dir' && >command'" and a carriage return.
    [[nodiscard]] static std::string sudoCommandText(const std::string& command,
                                                     const TerminalExecutionContext& context);
    // The text in single quotes, each single quote written as '\''.
    [[nodiscard]] static std::string shellQuoted(std::string_view text);

    // Runtime binding: one state report of the tab's daemon session.
    void applyRuntimeInfo(const TerminalRuntimeSessionInfo& info);
    void noteOutputRevision(std::int64_t revision);
    void refreshAgentState();
    // Ends a locally monitored agent snapshot whose expiry time has passed; an agent state the
    // daemon owns is left as the daemon published it.
    void expireAgent(Date now);
    // The host controller's side of a daemon-session creation: stores the epoch (none: the
    // creation was withdrawn) and asks for the immediate save; on its failure both fields
    // get their earlier values back and the failure is returned.
    [[nodiscard]] std::optional<TerminalRuntimeClientError> runtimeCreationWillBegin(std::optional<Uuid> epoch,
                                                                                     bool startRequiresExisting);
    // The daemon's session of `generation` goes on with the output of `earlier`, at its offsets,
    // the new process's from `offset` on.
    void continueRuntimeOutput(const Uuid& earlier, const Uuid& generation, std::uint64_t offset);
    // The daemon session has started or attached.
    void runtimeSessionStarted(const TerminalRuntimeSessionInfo& info, const std::vector<std::string>& features,
                               bool wasRestore, bool createdNewPTY);

    // Agent status.
    void markAgentExited(bool close);
    // Runs `mutation` on the agent monitor; a throwing mutation changes nothing visible.
    template <class Mutation>
    auto updateAgentStatus(Mutation&& mutation) -> decltype(mutation(std::declval<TerminalAgentMonitor&>()))
    {
        auto previous = agentStatus.get();
        if constexpr (std::is_void_v<decltype(mutation(agentMonitor))>) {
            mutation(agentMonitor);
            publishAgentStatus(previous);
        } else {
            auto result = mutation(agentMonitor);
            publishAgentStatus(previous);
            return result;
        }
    }

private:
    TerminalSession(MainQueue& main, std::int64_t sequence, TerminalLaunchConfiguration launch, Uuid id,
                    TerminalHostControllerFactory makeController);

    void handleStateChange(const State& previous);
    // Follows the daemon's control state of one report.
    void applyRuntimeControl(const TerminalRuntimeSessionInfo& info);
    [[nodiscard]] bool hasRuntimeHandle();
    [[nodiscard]] std::unique_ptr<TerminalAIArchiving> openAIArchive(const std::optional<std::string>& directory);
    void publishAgentStatus(const std::optional<TerminalAgentSnapshot>& previous);
    void publish(TerminalSessionEventKind kind, TerminalSessionEventFields fields = {});
    [[nodiscard]] TerminalCommandTracker::Hooks trackerHooks();

    MainQueue& main_;
    TerminalHostControllerFactory makeController_;
    std::unique_ptr<TerminalHostControlling> controller_;
    std::unique_ptr<TerminalShortcutRecorder> recorder_;
    std::weak_ptr<TerminalSessionEventStore> eventStore_;
    TerminalCommandTracker commands_;
    std::shared_ptr<bool> aiExpiryTask_;
};

// The session as its runtime issue banner sees it.
class TerminalSessionIssueSubject final : public TerminalRuntimeIssueSubject {
public:
    explicit TerminalSessionIssueSubject(TerminalSession& session) : session_(session) {}
    std::optional<TerminalRuntimePresentationIssue> runtimeConnectionIssue() const override
    {
        return session_.runtimeConnectionIssue();
    }
    void setRuntimeConnectionIssue(std::optional<TerminalRuntimePresentationIssue> issue) override
    {
        session_.runtimeConnectionIssue.set(issue);
    }
    bool runtimeSessionWasReopened() const override { return session_.runtimeSessionWasReopened(); }
    void setRuntimeSessionWasReopened(bool reopened) override { session_.runtimeSessionWasReopened.set(reopened); }
    std::function<void()> onNewLocalTerminal() const override { return session_.onNewLocalTerminal; }
    void reconnectRuntime() override
    {
        const bool lost = session_.runtimeConnectionIssue() == TerminalRuntimePresentationIssue::disconnected;
        session_.controller().reconnectRuntime();
        if (lost && session_.onRuntimeReconnect)
            session_.onRuntimeReconnect();
    }

private:
    TerminalSession& session_;
};

// Tab title rules shared with the tool bridge: the first "user@host" in a text, and whether
// it names the login user on this machine.
[[nodiscard]] std::optional<std::string> userAtHost(std::string_view text);
[[nodiscard]] bool isLocalUserAtHost(std::string_view userAtHost);
// The same against a given login name and set of short local host names.
[[nodiscard]] bool isLocalUserAtHost(std::string_view userAtHost, std::string_view loginName,
                                     const std::vector<std::string>& localHostNames);
// A host name lower-cased, ".local" removed, cut at its first dot.
[[nodiscard]] std::string shortHostName(std::string_view host);

} // namespace corvane
