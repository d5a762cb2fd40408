#pragma once

#include "common/Uuid.h"
#include "runtime-core/attention/TerminalAttentionStore.h"
#include "runtime-core/events/TerminalSessionEventStore.h"
#include "runtime-core/events/TerminalSessionEvent.h"
#include "runtime-core/events/TerminalSessionLocation.h"
#include "runtime-core/waits/TerminalWaitCoordinator.h"

#include <map>
#include <memory>
#include <vector>

namespace corvane {

class TerminalSession;

// Every session of one window by tab id, with where it is shown (the main window or a
// detached panel), the window's event log and its attention store. Main thread only.
class TerminalSessionRegistry {
public:
    TerminalSessionRegistry();
    ~TerminalSessionRegistry();
    TerminalSessionRegistry(const TerminalSessionRegistry&) = delete;
    TerminalSessionRegistry& operator=(const TerminalSessionRegistry&) = delete;

    [[nodiscard]] const std::shared_ptr<TerminalSessionEventStore>& events() const { return events_; }
    [[nodiscard]] const std::map<Uuid, std::shared_ptr<TerminalSession>>& sessions() const { return sessions_; }
    [[nodiscard]] const std::map<Uuid, TerminalSessionLocation>& locations() const { return locations_; }
    // Made on first use.
    [[nodiscard]] const std::shared_ptr<TerminalAttentionStore>& attention();

    // The wait coordinator of tool clients, made on first use. It sees a registered tab's
    // agent (after ageing it), output revision and command states; nothing of a tab not
    // registered, and nothing at all once the registry is gone.
    [[nodiscard]] const std::shared_ptr<TerminalWaitCoordinator>& waits();
    // Records the session, gives it the event log, the attention store and its close callback,
    // and publishes `registered`; a session already known only has its location updated.
    void registerSession(const std::shared_ptr<TerminalSession>& session, TerminalSessionLocation location);
    // Publishes `locationChanged` when a registered tab moves.
    void updateLocation(const Uuid& tabID, TerminalSessionLocation location);
    // Run when a session closes: forgets it and publishes `closed`.
    void unregister(const Uuid& tabID);

    [[nodiscard]] bool agentMonitoringEnabled() const { return agentMonitoringEnabled_; }
    // Switching it off resets every session's agent monitor, clears agent attention items and
    // ends pending agent waits.
    void setAgentMonitoringEnabled(bool enabled);
    // Ages every registered session's agent state while monitoring is on.
    void expireAgents(Date now);
    // The registered tabs in creation order.
    [[nodiscard]] std::vector<TerminalRegisteredSessionSnapshot> sessionSnapshots() const;

private:
    void attentionUnreadChanged(const Uuid& tabID, bool unread);
    [[nodiscard]] std::optional<TerminalWaitTargetSnapshot> waitTarget(const Uuid& tabID);

    std::shared_ptr<TerminalSessionEventStore> events_;
    std::shared_ptr<TerminalAttentionStore> attention_;
    std::shared_ptr<TerminalWaitCoordinator> waits_;
    std::map<Uuid, std::shared_ptr<TerminalSession>> sessions_;
    std::map<Uuid, TerminalSessionLocation> locations_;
    bool agentMonitoringEnabled_ = true;
    // Closures handed out hold this weakly and do nothing once the registry is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace corvane
