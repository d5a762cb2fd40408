#pragma once

#include "Vorlith/terminal/TerminalOptions.h"
#include "app/features/host/TerminalHostRuntime.h"
#include "app/features/host/TerminalPreferenceSignature.h"
#include "app/features/host/TerminalStartupCommands.h"
#include "app/features/host/TerminalStartupWatch.h"
#include "app/features/tunnel/SessionTunnelBridge.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/features/ssh/SSHConnectionIssue.h"
#include "app/features/zmodem/TerminalZModemTransfer.h"
#include "app/model/session/TerminalHostControlling.h"
#include "app/runtime/TerminalToolError.h"
#include "runtime-core/agents/TerminalAgentKind.h"
#include "common/MainQueue.h"

#include <QPointer>
#include <QWidget>

#include <functional>

#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace vorlith {
class TerminalOscObservation;
class TerminalView;
} // namespace vorlith

namespace corvane {
struct TerminalProfile;
}

namespace corvane::ui {

class ClipboardAccessPrompt;
class FocusableLocalProcessTerminalView;
class TerminalHostContainer;

// What every tab's host controller of one application shares.
struct TerminalHostEnvironment {
    MainQueue& main;
    std::string runtimeRoot;
    std::string helperExecutable;
    TerminalPreferences* preferences = nullptr;
    // The saved SSH host of this id as it stands now; none when it is no longer saved. An SSH
    // tab connects (and reconnects) with it, so edits reach open tabs.
    std::function<std::optional<SSHConnectionProfile>(const Uuid&)> savedSSHProfile{};
};

// A tab's host controller with its terminal view: the view shows what the tab's daemon
// session writes and sends what is typed to it. The view is made on first use and belongs
// to the controller; whoever shows it only borrows it. Main thread only.
class TerminalHostController final : public TerminalHostControlling {
public:
    TerminalHostController(const TerminalHostEnvironment& environment, std::weak_ptr<TerminalSession> session);
    ~TerminalHostController() override;
    TerminalHostController(const TerminalHostController&) = delete;
    TerminalHostController& operator=(const TerminalHostController&) = delete;

    [[nodiscard]] vorlith::TerminalView* view();
    [[nodiscard]] FocusableLocalProcessTerminalView* terminalView();
    // The root of the tab's views (glass, tint, margins, terminal): what a window shows.
    [[nodiscard]] TerminalHostContainer* container();
    [[nodiscard]] const std::shared_ptr<TerminalHostRuntime>& runtime() const { return runtime_; }

    void startWhenReady() override;
    void terminate(bool preserveRuntimeSession) override;
    [[nodiscard]] bool isProcessRunning() const override;
    [[nodiscard]] bool hasForegroundProcess() const override;
    // The view's local echo: the tab's view never echoes itself; the pty does.
    [[nodiscard]] bool isEchoEnabled() const { return false; }
    [[nodiscard]] std::optional<TerminalRuntimeOutputCursor> runtimeRenderedCursor() const override;
    void reconnectSSH() override;
    void reconnectRuntime() override;
    void startSessionTunnel(const SessionTunnelConfiguration& configuration) override;
    void stopSessionTunnel() override;
    void beginZModemUpload(const std::vector<std::string>& files) override;
    void beginZModemDownload(const std::string& remotePath, const std::string& destination) override;
    void cancelFileTransfer() override;
    [[nodiscard]] const TerminalZModemTransfer& fileTransfer() const { return *zmodem_; }
    // The files for an upload that a remote rz asked for; unset: the open panel. Empty: cancelled.
    std::function<std::vector<std::string>()> chooseAutomaticUploadFiles{};
    void refreshAgentState(Date now) override;
    // The session's foreground program from the daemon's last foreground-process report.
    void refreshForegroundProcessName();
    [[nodiscard]] TerminalHostToolStatus toolStatus() const override;
    [[nodiscard]] TerminalHostToolScreen toolScreen(std::size_t historyLimit) override;
    [[nodiscard]] std::shared_ptr<TerminalRuntimeSessionHandle> runtimeHandle() const override;

    // The end of the tab's process, as the view or the daemon reports it: handled once per
    // start, after the ended process's output is on the screen.
    void processTerminated(const FocusableLocalProcessTerminalView* source, std::optional<std::int32_t> status);
    void checkRuntimeExit(const std::shared_ptr<TerminalRuntimeSessionHandle>& handle);
    // Whether the tab's runtime session may be started again; records what the restart needs.
    [[nodiscard]] bool prepareRuntimeRestart();
    // An SSH tab's output, read for connection issues before it reaches the screen.
    void observeSSHOutput(std::string_view chunk);
    void resetSSHDiagnostics();
    // The user's reconnect of an SSH tab; waits for an exit still being handled.
    void reconnectSSHManually();
    // A local tab whose process ended starts it again in place (Return in the ended tab).
    [[nodiscard]] bool canRestartExitedProcess() const;
    void restartExitedProcess();
    [[nodiscard]] int sshReconnectAttemptCount() const { return sshReconnectAttemptCount_; }
    [[nodiscard]] bool isSSHReconnectScheduled() const { return sshReconnectScheduled_; }
    [[nodiscard]] const std::optional<std::string>& pendingSSHDiagnosticMessage() const
    {
        return pendingSSHDiagnosticMessage_;
    }
    static constexpr double sshConnectionSeriesSeconds = 60;

    // The agent program running in the foreground of a local tab whose agent the daemon does not
    // follow, at most once a second; the session's agent monitor observes it, or loses it.
    void sampleForegroundAgent(Date now);
    // The agent kind whose name is the last path component of a process name.
    [[nodiscard]] static std::optional<TerminalAgentKind> agentKindForProcessName(std::string_view name);
    static constexpr double agentSampleInterval = 1;

    // A start that waits until the view has been in a window of at least 120 by 80 points at
    // one size for 0.25 s; any other start cancels it.
    void startWhenStable();
    // Arms that check again (the view entered a window or changed size).
    void scheduleStartWhenStable();
    [[nodiscard]] bool isStartPending() const { return pendingStart_; }
    [[nodiscard]] bool didStart() const { return started_; }
    static constexpr double stableStartDelay = 0.25;
    // The executable of a launch that may only attach; the daemon never spawns it.
    static constexpr std::string_view attachExistingOnlyExecutable = "/corvane-attach-existing-only";
    static constexpr int minimumStartWidth = 120;
    static constexpr int minimumStartHeight = 80;

    // Prepares and starts a local tab off screen, in a 900 by 560 window, so that its shell is
    // up with the grid of that size before the tab is shown; refused once started or prepared.
    void prewarm();
    // Takes the view out of the off-screen window for whoever shows it next.
    void releasePrewarmWindow();
    [[nodiscard]] bool wasPrewarmed() const { return wasPrewarmed_; }
    [[nodiscard]] QWidget* prewarmWindow() const { return prewarmWindow_.get(); }

    // The launch the tab's daemon session is created with, at the view's current grid size.
    [[nodiscard]] std::optional<TerminalRuntimeLaunch> launch();

    // Typed bytes for the tab's shell; held until its session accepts input.
    void sendInput(std::string bytes) override;
    // The terminal's own answer to the tab's program: straight to its session, never typed.
    void sendReply(std::string bytes);
    void beep() override;

    // The directory the tab's shell is in, as an existing directory; none when unknown.
    [[nodiscard]] std::optional<std::string> currentDirectory() const;

    // Preferences onto the view: scrollback on every call; colours, font, cursor and options
    // only when one of them changed since the last call.
    void applyPreferences(const TerminalPreferences& preferences);
    [[nodiscard]] const std::optional<TerminalPreferenceSignature>& lastAppliedPreferences() const
    {
        return lastAppliedPreferences_;
    }
    // The margin left and right of the terminal, in points, for the current font and width.
    [[nodiscard]] double terminalMargin() const;

    // Input of tools and AI agents. The errors: the lease's and the input queue's, and the
    // tool errors of the tab. The completion gets none on success.
    using InputError = TerminalToolInputError;
    using InputCompletion = TerminalToolInputCompletion;
    // Sends a tool's bytes under the tab's AI control lease; every outcome reaches `completion`.
    void submitToolInput(std::string bytes, std::optional<std::string> owner, InputCompletion completion) override;
    // The daemon session's road for AI input. Throws Failure<TerminalAIControlError> or
    // Failure<TerminalToolError>; otherwise the outcome reaches `completion` (or, without one,
    // the pending observer) and `finalAction` runs after it.
    void sendRuntimeToolInput(std::string bytes, std::optional<std::string> owner, InputCompletion completion = nullptr,
                              std::function<void()> finalAction = nullptr);
    // The road of a tab without a daemon session; throws like sendRuntimeToolInput.
    void sendToolInput(std::string bytes, const std::optional<std::string>& owner);
    // Gets the outcome of the next runtime tool input sent without a completion of its own.
    void setPendingRuntimeToolInputObserver(InputCompletion observer);
    // The report of a tool's click at a 1-based cell in the program's mouse mode. Throws
    // Failure<TerminalToolError> when the program takes no reports or the cell cannot be carried.
    [[nodiscard]] std::string toolMouseReport(TerminalToolMouseButton button, std::int64_t column,
                                              std::int64_t row) override;
    // A mouse report a tool made, sent under the lease; every outcome reaches `completion`.
    void submitToolMouseEvent(std::string report, std::string owner, InputCompletion completion) override;
    // One gallery message to the program: the frames in order, none of other input between
    // them. False when it could not start; `abort` runs once when it stops before its end.
    bool sendGalleryFrames(std::vector<std::string> frames, std::string validationText,
                           std::function<void()> abort = nullptr);
    // The view's paste: an image on the clipboard goes to a program that joined the gallery,
    // once the user agreed to send it images. Always false: the text paste follows.
    bool pasteGalleryImage();
    void deleteGalleryItem(const std::string& itemID);
    // Asks whether pasted images may go to the program that joined the tab's gallery; unset
    // asks with a modal alert.
    std::function<bool(TerminalSession&)> confirmGalleryPaste{};
    // The wire code of the last refused input to the daemon session.
    [[nodiscard]] std::optional<std::string> runtimeInputErrorCode() const;

    // The tab's running session tunnel, if any; it owns the tab's output while it lives.
    [[nodiscard]] const std::shared_ptr<SessionTunnelBridge>& activeSessionTunnel() const
    {
        return activeSessionTunnel_;
    }
    // The launch argument that runs tunnels without a remote side, for interface tests.
    static constexpr std::string_view sessionTunnelFixtureArgument = "-ui-testing-session-tunnel-fixture";
    // The fixture's token: 27 lower-case letters.
    static constexpr std::string_view sessionTunnelFixtureToken = "uitestingtunnelfixturetoken";
    // Bytes of tunnel traffic on their way into the tab's process before the tunnel's local
    // connections wait.
    static constexpr std::size_t sessionTunnelRemoteWindow = 512 * 1024;
    // How long a detach waits for the tunnel's last bytes to reach the daemon.
    static constexpr double sessionTunnelDetachTimeout = 3;

    // Shows or hides the tab's views; true when the tab just became visible or moved to
    // another window while active.
    bool applyActiveState(bool active);

    // The start-up watch: true while the cover hides the shell's first output.
    [[nodiscard]] bool isStartupWatchRunning() const { return startupWatch_.isRunning(); }
    [[nodiscard]] int startupRedrawCount() const { return startupWatch_.redrawCount(); }
    [[nodiscard]] const std::string& typeAhead() const { return typeAhead_; }

    static constexpr std::size_t maximumTypeAhead = 64 * 1024;
    static constexpr double typeAheadRetryInterval = 0.05;
    static constexpr double redrawSizeHoldSeconds = 0.1;

    // The questions of this tab's programs about the clipboards.
    [[nodiscard]] ClipboardAccessPrompt& clipboardPrompt();

private:
    class Screen;
    class TerminalDelegateRouter;

    [[nodiscard]] bool runtimeAcceptsInput() const;
    // The tab's banner tells of input the runtime queue refused, or that the type-ahead had no
    // room for.
    void reportRefusedInput(std::size_t length);
    void reportTypeAheadOverflow(std::size_t length);
    [[nodiscard]] bool sessionTunnelActive() const;
    [[nodiscard]] bool fileTransferBusy() const;
    [[nodiscard]] bool approveRuntimeMouseEvent(const std::optional<std::string>& owner);
    void completeRuntimeToolInput(const std::optional<TerminalRuntimeClientError>& error,
                                  const InputCompletion& completion, const std::function<void()>& finalAction);
    void announceActiveSize();
    struct GalleryMessage;
    void observeGalleryFrames();
    void installPreviewHooks();
    [[nodiscard]] bool askGalleryPasteConsent(TerminalSession& session);
    void continueGalleryFrames(const std::shared_ptr<GalleryMessage>& message, std::size_t sent,
                               const std::optional<TerminalRuntimeClientError>& error);
    [[nodiscard]] bool enqueueGalleryFrame(const std::shared_ptr<GalleryMessage>& message, std::size_t index,
                                           bool atFront);
    [[nodiscard]] bool viewMeetsStartSize() const;
    void beginStartupWatch();
    void scheduleStartupPromptPoll(double delay);
    void pollStartupPrompt();
    void endStartupWatch();
    [[nodiscard]] std::string screenText();
    void sendFormFeed();
    void runtimeReady();
    // `then` runs after the last command instead of marking the start-up commands finished.
    void runStartupCommands(std::vector<std::string> commands, std::set<std::size_t> hooks = {},
                            std::function<void()> then = {});
    void runSSHStartupCommands();
    void awaitRemotePrompt(const Uuid& attempt, double since, double deadline);
    void awaitRemoteShellReport(const Uuid& attempt, double deadline);
    // The bootstrap, once it runs, waits for the number of rows the echo of the lines typed
    // before it took; the host's own commands follow that answer (or its deadline).
    void awaitEchoErase(const Uuid& attempt, double deadline, std::vector<std::string> commands);
    void answerEchoErase();
    void sendBuiltInHook(const std::string& bytes);
    // An SSH tab's start-up list waits until the client has logged in; the connection reports
    // it or a master connection it shares is up.
    void sshSessionStarted();
    void checkSSHMaster(std::uint64_t token);
    // This tab no longer counts among its host's open tabs; `closed`: the tab was closed (not
    // left to the daemon), and the host's last tab stops the shared master's forwards.
    void releaseSSHHost(bool closed);
    // The SSH host of the current attempt; null for a local tab.
    [[nodiscard]] const SSHConnectionProfile* activeSSHProfile() const;
    // Runs `ssh -O check` for the tab's profile; `answer` gets whether a master is up, none when
    // the check could not run or did not answer.
    void askSSHMaster(const SSHConnectionProfile& profile, std::function<void(std::optional<bool>)> answer);
    void markStartupCommandsFinished();
    [[nodiscard]] TerminalInputGate::Hooks gateHooks();
    void scheduleTypeAheadFlush();
    void requestProgramRedraw();
    [[nodiscard]] bool hasRenderedAllRuntimeOutput(const TerminalRuntimeSessionHandle& handle,
                                                   const TerminalRuntimeSessionInfo& info) const;
    void finishSSHExitCleanup(Uuid attemptID, std::optional<std::int32_t> status);
    void handleProcessExit(std::optional<std::int32_t> status);
    bool scheduleSSHReconnectIfNeeded(std::optional<std::int32_t> status);
    void performSSHReconnectAttempt(int attempt);
    void cancelSSHReconnect();
    void feedNotice(const std::string& text, bool leadingLineFeed);
    void showExitNotice(const TerminalSession& session, std::optional<std::int32_t> status);
    void feedExitNoticeWhenIdle(const std::string& text, const Uuid& run, int attempt);
    [[nodiscard]] std::unique_ptr<TerminalZModemTransfer> makeFileTransfer();
    [[nodiscard]] std::vector<std::string> presentUploadPanel();
    [[nodiscard]] bool takeFileTransferOutput(std::string_view chunk, std::optional<std::uint64_t> offset);
    [[nodiscard]] bool isSSHTab() const;
    // Session tunnel.
    struct TunnelOutbox;
    [[nodiscard]] static bool isSessionTunnelFixture();
    void sessionTunnelStatusChanged(const Uuid& id, const SessionTunnelStatus& status);
    void sessionTunnelFinished(const Uuid& id, const SessionTunnelConfiguration& configuration, bool fixture,
                               const std::optional<std::string>& error);
    void flushTunnelOutbox(const Uuid& id);
    void endSessionTunnel(std::optional<std::string> error);
    // Before the tab lets its daemon session go with a tunnel running: the bytes still on
    // their way and a "shutdown" frame reach the session, so the helper ends and the shell
    // gets its terminal back.
    void shutDownSessionTunnelForDetach();
    // The tunnel took `size` bytes at stream offset `offset`: its span of the output grows.
    void noteSessionTunnelOutput(std::uint64_t offset, std::string_view bytes);

    TerminalHostEnvironment environment_;
    std::weak_ptr<TerminalSession> session_;
    QPointer<FocusableLocalProcessTerminalView> view_;
    QPointer<TerminalHostContainer> container_;
    std::shared_ptr<Screen> screen_;
    std::shared_ptr<TerminalDelegateRouter> delegate_;
    std::unique_ptr<ClipboardAccessPrompt> clipboardPrompt_;
    std::shared_ptr<TerminalHostRuntime> runtime_;
    std::shared_ptr<vorlith::TerminalOscObservation> galleryObservation_;
    Signal<>::Connection preferenceChanges_;
    bool preferencesPosted_ = false;
    std::optional<TerminalPreferenceSignature> lastAppliedPreferences_{};
    bool didConfigureGl_ = false; // GL configured during the current opaque period
    std::optional<vorlith::TerminalColorScheme> appliedColorScheme_{};
    TerminalStartupWatch startupWatch_{};
    std::uint64_t startupPollToken_ = 0;
    bool didReceiveProcessInput_ = false;
    std::shared_ptr<TerminalStartupCommands::Target> startupTarget_{};
    Signal<const std::optional<TerminalRuntimeSessionInfo>&>::Connection runtimeInfoChanges_;
    bool redrawRequested_ = false;
    std::string typeAhead_;
    bool flushScheduled_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool started_ = false;
    // Why the last launch could not be made (an SSH configuration that could not be written).
    std::optional<std::string> launchError_;
    bool terminated_ = false;
    InputCompletion pendingRuntimeToolInputObserver_{};
    QPointer<QWidget> lastActiveWindow_{};
    std::uint64_t activationToken_ = 0;
    bool pendingStart_ = false;
    std::uint64_t pendingStartToken_ = 0;
    bool wasPrewarmed_ = false;
    std::unique_ptr<QWidget> prewarmWindow_;
    std::optional<std::int32_t> agentForegroundPID_;
    Uuid agentForegroundRunID_ = Uuid::random();
    double lastAgentSampleUptime_ = -std::numeric_limits<double>::infinity();

    // Process exit and SSH reconnect.
    bool runtimeExitWasReported_ = false;
    // The ended process's notice is on the screen and Return starts it again.
    bool exitNoticeShown_ = false;
    std::optional<TerminalRuntimeSessionInfo> runtimeRestartExpected_;
    SSHConnectionOutputLog sshDiagnosticBuffer_;
    std::optional<std::string> pendingSSHDiagnosticMessage_;
    std::set<std::string> emittedSSHDiagnosticKinds_;
    std::optional<SSHConnectionIssueKind> latestSSHConnectionIssueKind_;
    // The host the last SSH start connected with: the saved one then, else the tab's own.
    std::optional<SSHConnectionProfile> launchedSSHProfile_;
    // The id of the saved host this tab counts for among the open tabs; none once released.
    std::optional<std::string> countedSSHHost_;
    // What the ended attempt's shared master was found in; asked once per exit.
    std::optional<SSHSharedMasterState> sshSharedMasterState_;
    int sshReconnectAttemptCount_ = 0;
    double sshLastStartUptime_ = 0;
    bool sshReconnectScheduled_ = false;
    std::uint64_t sshReconnectToken_ = 0;
    Uuid sshAttemptID_ = Uuid::random();
    std::optional<Uuid> sshFinishedAttemptID_;
    bool sshExitCleanupPending_ = false;
    bool pendingManualSSHReconnect_ = false;
    bool sshLoggedIn_ = false;
    std::uint64_t sshLoginToken_ = 0;
    bool pendingSSHStartup_ = false;
    // The remote shell's report of itself in this attempt, and how long its hooks wait for it.
    std::optional<std::string> remoteShellReport_;
    static constexpr double remoteShellReportWaitSeconds = 5.0;
    // The report line waits for the remote greeting and prompt: output after the login, or this
    // long without any, then quiet for a moment; never longer than the wait.
    double lastLiveOutputUptime_ = 0;
    static constexpr double remotePromptQuietSeconds = 0.25;
    static constexpr double remotePromptSilentSeconds = 1.5;
    static constexpr double remotePromptWaitSeconds = 5.0;
    // The lines whose echo the running script erases once told how many rows it took; the
    // answer is given only after the script was typed and before its own wait ends. The script
    // says it waits with the context marker (the bootstrap) or the shell marker (the erase-only
    // script of an untracked shell).
    struct EchoErase {
        enum class Marker { context, shell };
        Uuid attempt;
        std::vector<std::string> typed;
        Marker marker = Marker::context;
        bool bootstrapTyped = false;
    };
    std::optional<EchoErase> echoErase_;
    static constexpr double echoEraseWaitSeconds = 8.0;
    static constexpr std::int64_t echoEraseHistoryRows = 200;

    // Session tunnel: the bridge, the identity its handlers carry, and its bytes on their way
    // into the process.
    std::shared_ptr<SessionTunnelBridge> activeSessionTunnel_;
    std::optional<Uuid> activeSessionTunnelID_;
    std::shared_ptr<TunnelOutbox> tunnelOutbox_;
    bool sessionTunnelSpanOpen_ = false; // the active tunnel's span is the session's last
    bool sessionTunnelLineEnded_ = true; // the last byte it took ended a line

    // ZModem file transfer; made with the controller.
    std::unique_ptr<TerminalZModemTransfer> zmodem_;
};

// The host controller of a session made by the application, or null.
[[nodiscard]] TerminalHostController* hostController(TerminalSession& session);

} // namespace corvane::ui
