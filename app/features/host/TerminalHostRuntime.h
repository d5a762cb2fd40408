#pragma once

#include "app/features/host/TerminalHostScreen.h"
#include "app/features/host/TerminalInputGate.h"
#include "app/features/host/TerminalShellEventQueue.h"
#include "app/model/session/TerminalCommandTracker.h"
#include "app/runtime/TerminalRuntimeInputQueue.h"
#include "app/runtime/TerminalRuntimeSessionHandle.h"
#include "common/MainQueue.h"
#include "runtime-core/shell/TerminalShellIntegrationParser.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

class TerminalSession;

// The runtime road of a tab's host controller, without its view: binds the tab to its daemon
// session (create, restart or attach), sends input through the runtime input queue and the
// input gate, and routes output to the screen, reading shell-integration markers on the way
// into the session's command blocks. Main thread only; always held by shared_ptr. Callbacks
// hold it weakly and check that their handle is still the current one.
class TerminalHostRuntime final : public std::enable_shared_from_this<TerminalHostRuntime> {
public:
    static constexpr double outputSnapshotThrottleInterval = 0.25;
    static constexpr double backgroundOutputSnapshotInterval = 1.0;
    // The command tracker reads the tab's last rows only: enough for its longest look back.
    static constexpr std::size_t transcriptMinimumBytes = TerminalCommandTracker::maxHistorySearchCharacters;
    static constexpr std::int64_t transcriptMaximumRows = 5000;
    // The most output left unfed on the screen before the next batch is taken from the daemon.
    static constexpr std::size_t outputBacklogBytes = 262'144;

    // What the controller hears of its session; each is optional and called on the main thread.
    struct Events {
        // The first output of a session whose terminal the daemon created anew (once per start).
        std::function<void()> ready{};
        // The session started on a terminal that was already running in the daemon, or a
        // restored tab's terminal was created anew: nothing is to be typed into it.
        std::function<void()> attachedExisting{};
        // A live slice reached the screen.
        std::function<void()> liveOutput{};
        // Whether a queued mouse report of `owner` may go out now.
        std::function<bool(const std::optional<std::string>& owner)> approveMouseEvent{};
        // The reminder policy to give the daemon session; none keeps the session's own.
        std::function<std::optional<TerminalReminderPolicy>()> reminderPolicy{};
        // Whether the tab's terminal is on the screen; a hidden one publishes output snapshots
        // less often. None counts as shown.
        std::function<bool()> isShown{};
        // An output snapshot was published to the session.
        std::function<void()> snapshotPublished{};
        // The handle published a session description. When set, the owner handles the
        // process's end; otherwise the session is marked exited here.
        std::function<void(const std::shared_ptr<TerminalRuntimeSessionHandle>&)> stateChanged{};
        // The handle's rendered cursor moved.
        std::function<void(const std::shared_ptr<TerminalRuntimeSessionHandle>&)> outputRendered{};
        // A shell-integration event read from live output.
        std::function<void(const TerminalShellIntegrationEvent&)> shellEvent{};
        // The same event once the output in front of its marker is on the screen, and no more.
        std::function<void(const TerminalShellIntegrationEvent&)> shellEventShown{};
        // Offered every slice of live output first, with its stream offset when known; true takes
        // it whole (an active session tunnel, a file transfer's bytes): then neither the marker
        // parser nor the screen sees it.
        std::function<bool(std::string_view bytes, std::optional<std::uint64_t> offset)> takeLiveOutput{};
        // The view's grid (columns, rows) once it sits in a window big enough to have a real
        // one; none before. The first running state report brings the daemon's terminal to it.
        std::function<std::optional<std::pair<std::int64_t, std::int64_t>>()> viewGrid{};
    };
    Events events{};

    // `main` must outlive the runtime.
    [[nodiscard]] static std::shared_ptr<TerminalHostRuntime>
    make(MainQueue& main, std::weak_ptr<TerminalSession> session, std::shared_ptr<TerminalHostScreen> screen,
         std::string runtimeRoot, std::string helperExecutable, TerminalInputGate::Hooks gateHooks = {});
    ~TerminalHostRuntime();
    TerminalHostRuntime(const TerminalHostRuntime&) = delete;
    TerminalHostRuntime& operator=(const TerminalHostRuntime&) = delete;

    // Creates the daemon session, restarts `existing`, or attaches when the session must
    // already exist (a restored tab). Replaces any earlier handle and queue.
    void startRuntimeSession(TerminalRuntimeLaunch launch,
                             std::optional<TerminalRuntimeSessionInfo> existing = std::nullopt);
    // The user's reconnect: the handle that knows its session subscribes again (and, when that
    // fails too, the tab attaches afresh, which tells a session the daemon lost from one it
    // still runs); without session information the last launch starts again.
    void reconnect();
    // Queues input; false when the queue refuses it at once.
    // `hook` marks a built-in SSH tracking hook.
    bool sendInput(std::string bytes, TerminalRuntimeInputSource source = TerminalRuntimeInputSource::human,
                   std::optional<std::string> owner = std::nullopt, bool hook = false);
    // The terminal's answer to the program: on the input queue behind everything given before
    // it, past the gate, command tracking and shortcut recording. What the reply policy allows
    // reaches the program whoever holds the tab's control; any other answer (clipboard
    // contents, keyboard flags, image errors) goes as the person's input under the control as
    // it stands, so an agent's lease refuses it. False when the session takes no input.
    bool sendReply(std::string bytes);
    // Raw protocol bytes (a file transfer's data) straight to the session's terminal, past the
    // input queue and the gate: written in order, one request at a time; a chunk the daemon
    // has no room for yet goes again shortly. Dropped once the session takes no input.
    // `done` runs once the bytes are written or dropped.
    void sendToBackend(std::string bytes, std::function<void()> done = nullptr);
    static constexpr double backendRetryInterval = 0.01;
    // Live output that was taken and turned out to be the shell's: read for markers and shown,
    // as if it came now.
    void releaseTakenOutput(std::string_view bytes, std::optional<std::uint64_t> offset);

    // Stops the I/O; the daemon keeps the shell (detach) or ends it (close).
    void detach();
    void close();

    // Records a refused queued input: its wire code, and the session's issue.
    void recordInputFailure(const TerminalRuntimeClientError& error);
    // The wire code of the last refused input; cleared when an input commits.
    [[nodiscard]] const std::optional<std::string>& inputErrorCode() const { return inputErrorCode_; }
    // The pty's foreground process group as the daemon last reported it.
    [[nodiscard]] const std::optional<std::int32_t>& foregroundPID() const { return foregroundPID_; }
    [[nodiscard]] const std::shared_ptr<TerminalRuntimeInputQueue>& inputQueue() const { return inputQueue_; }

    [[nodiscard]] TerminalInputGate& gate() { return gate_; }
    [[nodiscard]] const std::shared_ptr<TerminalRuntimeSessionHandle>& handle() const { return handle_; }
    [[nodiscard]] std::int64_t contentRevision() const { return contentRevision_; }
    [[nodiscard]] const std::optional<std::string>& cachedHistoryText() const { return cachedHistoryText_; }
    // The cached text of the tab; computed, kept and counted as a new content revision when
    // the cache is empty.
    [[nodiscard]] const std::string& historyTextForTools();
    // Takes the tab's text afresh into the cache, as a new content revision.
    const std::string& refreshHistoryText();
    // Set once the session's process has exited.
    [[nodiscard]] bool exitReported() const { return exitReported_; }

private:
    TerminalHostRuntime(MainQueue& main, std::weak_ptr<TerminalSession> session,
                        std::shared_ptr<TerminalHostScreen> screen, std::string runtimeRoot,
                        std::string helperExecutable, TerminalInputGate::Hooks gateHooks);

    void stopHandle(bool closeSession);
    // The replay of an attached session's journal at the size its terminal has in the daemon,
    // up to the journal's end at attach; then the screen's own grid.
    void holdGridForReplay(const TerminalRuntimeSessionInfo& info);
    void releaseGridAfter(const std::optional<TerminalRuntimeOutputCursor>& cursor);
    using Grid = std::pair<std::int64_t, std::int64_t>;
    // Where in a held batch of `size` bytes from stream offset `first` the grid its output was
    // written for changes, by the session's kept grids, and to what.
    [[nodiscard]] std::vector<std::pair<std::size_t, Grid>> heldGridChanges(std::uint64_t first, std::size_t size,
                                                                            const Uuid& generation);
    void holdGridAfterCommitted(Grid grid);
    // Where in the batch from `first` on replayed restarts lie that the screen has not shown yet.
    [[nodiscard]] std::vector<std::size_t> unshownRestarts(std::uint64_t first, std::size_t size,
                                                           const Uuid& generation);
    void releaseGrid();
    void applyState(const std::shared_ptr<TerminalRuntimeSessionHandle>& handle, const TerminalRuntimeSessionInfo& info,
                    bool wasRestore);
    void receiveOutput(const TerminalRuntimeResponse& response, std::int64_t historicalByteCount);
    void routeLiveOutput(std::string_view bytes, std::optional<std::uint64_t> offset);
    // When the daemon saw the shell print the marker, when it says.
    [[nodiscard]] std::optional<Date> reportedTime(const TerminalShellIntegrationEvent& event,
                                                   std::uint64_t markerOffset) const;
    void outputCommitted();
    void scheduleOutputSnapshot();
    void publishOutputSnapshot();
    // The tab's text for the command tracker, from its last rows.
    [[nodiscard]] TerminalTranscript transcript();
    void applyShellEvents(std::vector<TerminalShellEventQueue::Entry> events, const TerminalTranscript& transcript);
    void inputCommitted(const std::string& bytes, TerminalRuntimeInputSource source,
                        const TerminalRuntimeResponse& response);
    void inputFailed();
    void inputIssueCleared();
    void pumpBackend();
    void scheduleBackendRetry();
    void backendWritten(const TerminalRuntimeResult<TerminalRuntimeResponse>& result);
    void finishBackendBytes(std::size_t written);
    void dropBackendBytes();
    // The daemon's side of the tab's attention: who owns which items, read marks passed on,
    // and the item lists its answers carry taken into the window's store.
    void setUpAttention(TerminalSession& session, const std::shared_ptr<TerminalRuntimeSessionHandle>& handle);
    void adoptAttention(const TerminalRuntimeResponse& response);

    MainQueue& main_;
    std::weak_ptr<TerminalSession> session_;
    std::shared_ptr<TerminalHostScreen> screen_;
    std::string runtimeRoot_;
    std::string helperExecutable_;
    TerminalInputGate gate_;

    void handleFailure(const TerminalRuntimeClientError& error);
    void reattachAfterFailedReconnect();

    std::shared_ptr<TerminalRuntimeSessionHandle> handle_;
    std::shared_ptr<TerminalRuntimeInputQueue> inputQueue_;
    std::optional<TerminalRuntimeLaunch> lastLaunch_;
    bool initialSizeApplied_ = false;
    // While the replay is held at the daemon's terminal size: the journal offset it ends at.
    std::optional<std::uint64_t> gridHeldUntil_;
    bool gridHeld_ = false;
    std::pair<std::int64_t, std::int64_t> heldGrid_{};
    std::uint64_t gridHoldToken_ = 0;
    bool manualReconnect_ = false;
    bool didStart_ = false;
    bool startedReported_ = false;
    // The generation the running start replaces, for a restart of an exited session.
    std::optional<Uuid> restartedFrom_{};
    // The latest restart the screen shows, as it happened or replayed.
    std::optional<TerminalRuntimeOutputCursor> restartShown_{};
    bool readyReported_ = false;
    bool startupCommandsRan_ = false;
    bool exitReported_ = false;
    bool lastApprovedEcho_ = true;
    bool isTerminating_ = false;

    TerminalShellIntegrationParser parser_;
    TerminalShellEventQueue shellEvents_;
    bool snapshotScheduled_ = false;
    std::uint64_t snapshotToken_ = 0;
    double lastOutputSnapshotUptime_ = 0;
    std::optional<std::string> cachedHistoryText_;
    std::string transcriptText_; // the rows of the last transcript, as read
    std::uint64_t transcriptDroppedCharacters_ = 0;
    std::int64_t contentRevision_ = 0;
    std::optional<std::string> inputErrorCode_;
    std::optional<std::int32_t> foregroundPID_;
    // The daemon's newest command records, as its last output batch reported them: when the
    // shell printed the markers of that batch.
    std::vector<TerminalRuntimeCommandInfo> reportedCommands_;
    // While input is on its way: the tab's text as it stood at stream offset `end` (after a
    // slice of output, or when the input was sent) and when, so that a typed line starts where
    // the daemon wrote it even when its output reached the screen before the reply.
    struct HeldText {
        std::uint64_t end = 0;
        Date at{};
        std::shared_ptr<std::optional<TerminalTranscript>> text;
    };
    std::vector<HeldText> heldTexts_;
    std::size_t inputsInFlight_ = 0;
    static constexpr std::size_t maximumHeldTexts = 64;
    void holdText(std::uint64_t end);
    // Output comes with its stream offsets and the daemon names commands by them.
    [[nodiscard]] bool locatesOutput() const;
    std::string backendPending_;
    std::size_t backendInFlight_ = 0; // the bytes at the front of backendPending_ being written
    std::uint64_t backendGeneration_ = 0;
    // Per send, its bytes not yet written and what runs when they are.
    std::deque<std::pair<std::size_t, std::function<void()>>> backendDone_;
};

} // namespace corvane
