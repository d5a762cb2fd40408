#include "app/model/session/TerminalSessionRegistry.h"

#include "app/model/session/TerminalSession.h"

namespace corvane {

TerminalSessionRegistry::TerminalSessionRegistry() : events_(std::make_shared<TerminalSessionEventStore>()) {}

TerminalSessionRegistry::~TerminalSessionRegistry()
{
    alive_.reset();
    for (auto& [id, session] : sessions_) {
        session->setEventStore(nullptr);
        session->attentionStore.reset();
        session->onSessionClosed = nullptr;
    }
}

const std::shared_ptr<TerminalAttentionStore>& TerminalSessionRegistry::attention()
{
    if (!attention_) {
        attention_ = std::make_shared<TerminalAttentionStore>(events_);
        std::weak_ptr<bool> alive = alive_;
        attention_->onUnreadChanged = [this, alive](const Uuid& tabID, bool unread) {
            if (alive.lock())
                attentionUnreadChanged(tabID, unread);
        };
    }
    return attention_;
}

void TerminalSessionRegistry::registerSession(const std::shared_ptr<TerminalSession>& session,
                                              TerminalSessionLocation location)
{
    (void)attention();
    if (sessions_.contains(session->id)) {
        updateLocation(session->id, location);
        return;
    }
    sessions_[session->id] = session;
    locations_[session->id] = location;
    session->setEventStore(events_);
    session->attentionStore = attention_;
    std::weak_ptr<bool> alive = alive_;
    session->onSessionClosed = [this, alive](const Uuid& tabID) {
        if (alive.lock())
            unregister(tabID);
    };
    events_->publish(session->id, TerminalSessionEventKind::registered, Date::now(),
                     {.agent = session->agentStatus(), .location = location});
}

void TerminalSessionRegistry::updateLocation(const Uuid& tabID, TerminalSessionLocation location)
{
    const auto it = locations_.find(tabID);
    if (it == locations_.end() || it->second == location)
        return;
    it->second = location;
    events_->publish(tabID, TerminalSessionEventKind::locationChanged, Date::now(), {.location = location});
}

void TerminalSessionRegistry::unregister(const Uuid& tabID)
{
    const auto it = sessions_.find(tabID);
    if (it == sessions_.end())
        return;
    auto session = it->second;
    sessions_.erase(it);
    locations_.erase(tabID);
    events_->publish(tabID, TerminalSessionEventKind::closed, Date::now());
    session->setEventStore(nullptr);
    session->onSessionClosed = nullptr;
    session->attentionStore.reset();
    session->setUnreadAttention(false);
}

void TerminalSessionRegistry::attentionUnreadChanged(const Uuid& tabID, bool unread)
{
    if (const auto it = sessions_.find(tabID); it != sessions_.end())
        it->second->setUnreadAttention(unread);
}

void TerminalSessionRegistry::setAgentMonitoringEnabled(bool enabled)
{
    const bool wasEnabled = std::exchange(agentMonitoringEnabled_, enabled);
    if (!wasEnabled || enabled)
        return;
    for (auto& [id, session] : sessions_)
        session->updateAgentStatus([](TerminalAgentMonitor& monitor) { monitor = TerminalAgentMonitor(); });
}

} // namespace corvane
