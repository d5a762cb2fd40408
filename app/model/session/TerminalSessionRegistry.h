#pragma once

#include "common/Uuid.h"
#include "runtime-core/attention/TerminalAttentionStore.h"
#include "runtime-core/events/TerminalSessionEventStore.h"
#include "runtime-core/events/TerminalSessionLocation.h"

#include <map>
#include <memory>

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

    // Records the session, gives it the event log, the attention store and its close callback,
    // and publishes `registered`; a session already known only has its location updated.
    void registerSession(const std::shared_ptr<TerminalSession>& session, TerminalSessionLocation location);
    // Publishes `locationChanged` when a registered tab moves.
    void updateLocation(const Uuid& tabID, TerminalSessionLocation location);
    // Run when a session closes: forgets it and publishes `closed`.
    void unregister(const Uuid& tabID);

    [[nodiscard]] bool agentMonitoringEnabled() const { return agentMonitoringEnabled_; }
    // Switching it off resets every session's agent monitor.
    void setAgentMonitoringEnabled(bool enabled);

private:
    void attentionUnreadChanged(const Uuid& tabID, bool unread);

    std::shared_ptr<TerminalSessionEventStore> events_;
    std::shared_ptr<TerminalAttentionStore> attention_;
    std::map<Uuid, std::shared_ptr<TerminalSession>> sessions_;
    std::map<Uuid, TerminalSessionLocation> locations_;
    bool agentMonitoringEnabled_ = true;
    // Closures handed out hold this weakly and do nothing once the registry is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace corvane
