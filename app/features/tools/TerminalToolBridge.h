#pragma once

#include "app/features/tools/TerminalShortcutAutomationReply.h"
#include "app/features/tools/TerminalToolLocation.h"
#include "app/features/tools/TerminalToolRequest.h"
#include "app/features/tools/TerminalToolResponse.h"
#include "app/features/tools/TerminalToolStateWriteThrottle.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "common/Date.h"
#include "common/MainQueue.h"
#include "common/SerialQueue.h"
#include "common/Uuid.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvane {

class TerminalPreferences;

// The services of other modules that answer some of the bridge's actions. Each gets the
// request, the current snapshot sequence and, where it protects something, a check that
// answers whether the caller may write (and audits the decision). A service not installed
// answers "not available".
struct TerminalToolServices {
    using Authorize = std::function<bool()>;
    using Service = std::function<TerminalToolResponse(const TerminalToolRequest& request,
                                                       std::int64_t snapshotSequence, const Authorize& authorize)>;

    // bind_agent, bind_native_agent, report_agent_state, get_agent_state, read_session_events
    Service agents{};
    // project_layout
    Service projects{};
    // list_attention, acknowledge_attention
    Service attention{};
    // preview (behind the write gate; no check of its own)
    Service preview{};
    // start_session_tunnel, stop_session_tunnel (behind the write gate)
    Service sessionTunnels{};
};

// The application's side of the file-based tool bridge: on a repeating main-thread tick it
// publishes runtime.json, prunes uncollected responses, ages agents and waits, answers the
// request files in `requests` and rewrites state.json when it changed. Main thread only;
// only the finished bytes of the two published files go to the state-write queue.
class TerminalToolBridge final : public std::enable_shared_from_this<TerminalToolBridge> {
public:
    static constexpr double tickInterval = 0.35;
    static constexpr double runtimeWriteInterval = 1.0;
    static constexpr double responsePruneInterval = 30;
    static constexpr std::size_t maxHistoryCharacters = 240000;
    // How long a shortcut playback may wait for the user's confirmation.
    static constexpr double shortcutReplyTimeout = 45;

    // `root` is the tool folder; none takes the default one. Touches nothing on disk.
    explicit TerminalToolBridge(MainQueue& main, std::optional<std::string> root = std::nullopt);
    TerminalToolBridge(MainQueue& main, TerminalToolLocation location);
    TerminalToolBridge(const TerminalToolBridge&) = delete;
    TerminalToolBridge& operator=(const TerminalToolBridge&) = delete;

    // The process-wide bridge over the default tool folder, made on first use.
    [[nodiscard]] static const std::shared_ptr<TerminalToolBridge>& shared(MainQueue& main);

    [[nodiscard]] const TerminalToolLocation& location() const { return location_; }
    [[nodiscard]] std::int64_t snapshotSequence() const { return snapshotSequence_; }
    [[nodiscard]] bool isRunning() const { return timerRunning_; }
    // The workspace the bridge serves; none before attach or once it is gone.
    [[nodiscard]] std::shared_ptr<TerminalWorkspace> workspace() const { return workspace_.lock(); }
    TerminalToolServices services{};

    // Binds the bridge to a workspace (and the preferences it reads), then starts it; a
    // further call rebinds it and writes the state again, keeping the one timer.
    void attach(const std::shared_ptr<TerminalWorkspace>& workspace,
                const std::shared_ptr<TerminalPreferences>& preferences = nullptr);
    // Prepares the folders, publishes a first state and starts the tick.
    void start();
    // Ends the tick; a later start begins a new one.
    void stop();
    // The work of one timer firing.
    void tick();

    // Answers every request file present; returns how many were handled.
    std::int64_t processRequests();
    // Writes one response file; failures are logged.
    void writeResponse(const TerminalToolResponse& response);
    // Writes the answer of every wait that finished since the last call.
    void deliverFinishedWaits();
    // Builds state.json with the next sequence number and queues its write.
    void writeState();

    // The routes of tabs whose shell lives in the runtime daemon, tried in this order before
    // the waits and the dispatcher. True when the route took the request: its one answer is
    // written when the daemon (or the tab's input queue) has replied.
    bool handleRuntimeAgentRequest(const TerminalToolRequest& request);
    bool handleRuntimeControlRequest(const TerminalToolRequest& request);
    bool handleRuntimeInputRequest(const TerminalToolRequest& request);

    // The dispatcher: the answer to a request, never throws. None when the one answer is
    // written later under the request's id (a shortcut playback waiting for the user).
    [[nodiscard]] std::optional<TerminalToolResponse> handle(const TerminalToolRequest& request);
    [[nodiscard]] TerminalToolResponse failureResponse(const TerminalToolRequest& request,
                                                       const std::string& error) const;

    // Waits until the queued writes of state.json and runtime.json are done.
    void flushWrites();

private:
    void scheduleTick(std::uint64_t generation);
    void writeRuntime();
    [[nodiscard]] TerminalToolResponse envelope(const TerminalToolRequest& request, bool ok) const;
    [[nodiscard]] TerminalToolResponse listSessionTunnels(const TerminalToolRequest& request,
                                                          TerminalWorkspace& workspace) const;
    [[nodiscard]] TerminalToolResponse createTab(const TerminalToolRequest& request,
                                                 TerminalWorkspace& workspace) const;
    [[nodiscard]] TerminalToolResponse openSSHProfile(const TerminalToolRequest& request,
                                                      TerminalWorkspace& workspace) const;
    [[nodiscard]] TerminalToolResponse controlTab(const TerminalToolRequest& request,
                                                  TerminalWorkspace& workspace) const;
    [[nodiscard]] TerminalToolResponse sendInput(const TerminalToolRequest& request, TerminalWorkspace& workspace);
    [[nodiscard]] TerminalToolResponse sendMouse(const TerminalToolRequest& request, TerminalWorkspace& workspace);
    // The shortcut actions. `authorized`: the caller could play (writes on and a valid token).
    [[nodiscard]] TerminalToolResponse listShortcuts(const TerminalToolRequest& request, TerminalWorkspace& workspace,
                                                     bool authorized) const;
    [[nodiscard]] TerminalToolResponse saveShortcut(const TerminalToolRequest& request,
                                                    TerminalWorkspace& workspace) const;
    [[nodiscard]] std::optional<TerminalToolResponse> playShortcut(const TerminalToolRequest& request,
                                                                   TerminalWorkspace& workspace);
    [[nodiscard]] std::function<void(TerminalWorkspace::ShortcutPlaybackResult)>
    finishShortcutPlayback(const std::shared_ptr<TerminalShortcutAutomationReply>& reply,
                           const TerminalToolRequest& request, const TerminalShortcut& shortcut);
    [[nodiscard]] std::function<void()>
    awaitShortcutReply(const std::shared_ptr<TerminalShortcutAutomationReply>& reply,
                       const TerminalToolRequest& request);
    void answerShortcutReply(const TerminalToolRequest& request, const TerminalShortcutAutomationReply::Result& result);
    [[nodiscard]] TerminalToolResponse shortcutAnswer(const TerminalToolRequest& request,
                                                      const TerminalShortcutAutomationReply::Result& result) const;
    // Writes a route's later answer unless the bridge has gone meanwhile.
    [[nodiscard]] std::function<void(TerminalToolResponse)> laterAnswer();
    [[nodiscard]] bool writeAllowed(const TerminalToolRequest& request) const;
    [[nodiscard]] bool tokenAllowed(const TerminalToolRequest& request, std::string_view auditedAction) const;
    [[nodiscard]] TerminalToolResponse serve(const TerminalToolServices::Service& service,
                                             const TerminalToolRequest& request,
                                             const TerminalToolServices::Authorize& authorize) const;

    MainQueue& main_;
    TerminalToolLocation location_;
    std::weak_ptr<TerminalWorkspace> workspace_{};
    std::weak_ptr<TerminalPreferences> preferences_{};
    bool timerRunning_ = false;
    std::uint64_t timerGeneration_ = 0;
    std::int64_t snapshotSequence_ = 0;
    Date lastResponsePrune_{};
    Date lastRuntimeWrite_{};
    Date runStartedAt_ = Date::now();
    // Requests for another run are expired; without a workspace no run has been published.
    Uuid unboundEpoch_ = Uuid::random();
    TerminalToolStateWriteThrottle stateWriteThrottle_{2.0};
    SerialQueue stateWriteQueue_;
};

} // namespace corvane
