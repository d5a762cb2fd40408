#include "app/model/session/TerminalSessionRegistry.h"

#include "app/model/session/TerminalSession.h"

#include <algorithm>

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

const std::shared_ptr<TerminalWaitCoordinator>& TerminalSessionRegistry::waits()
{
    if (!waits_) {
        const std::weak_ptr<bool> alive = alive_;
        waits_ = std::make_shared<TerminalWaitCoordinator>(
            events_,
            [this, alive](const Uuid& tabID) -> std::optional<TerminalWaitTargetSnapshot> {
                if (!alive.lock())
                    return std::nullopt;
                return waitTarget(tabID);
            },
            [this, alive]() -> std::vector<TerminalAttentionItem> {
                if (!alive.lock())
                    return {};
                return attention()->activeItems();
            },
            [this, alive] { return alive.lock() && agentMonitoringEnabled_; });
    }
    return waits_;
}

std::optional<TerminalWaitTargetSnapshot> TerminalSessionRegistry::waitTarget(const Uuid& tabID)
{
    const auto it = sessions_.find(tabID);
    if (it == sessions_.end())
        return std::nullopt;
    const std::shared_ptr<TerminalSession> session = it->second;
    session->expireAgent(Date::now());
    TerminalWaitTargetSnapshot target;
    const auto snapshot = [](const TerminalCommandBlock& block) {
        return TerminalWaitCommandSnapshot{.finished = block.endedAt.has_value(),
                                           .state = block.commandLifecycleState()};
    };
    for (const auto& block : session->commandBlocks())
        target.commands.insert_or_assign(block.id, snapshot(block));
    // A command is also awaited under the id the shell reported it with.
    for (const auto& [reported, blockID] : session->commands().reportedCommandIDs())
        if (const auto* block = session->commands().commandBlock(blockID))
            target.commands.try_emplace(reported, snapshot(*block));
    target.agent = session->agentStatus();
    target.outputRevision = session->lastOutputRevision;
    return target;
}

void TerminalSessionRegistry::expireAgents(Date now)
{
    if (!agentMonitoringEnabled_)
        return;
    for (auto& [id, session] : sessions_)
        session->expireAgent(now);
}

std::vector<TerminalRegisteredSessionSnapshot> TerminalSessionRegistry::sessionSnapshots() const
{
    std::vector<std::shared_ptr<TerminalSession>> ordered;
    ordered.reserve(sessions_.size());
    for (const auto& [id, session] : sessions_)
        ordered.push_back(session);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a->sequence < b->sequence; });
    std::vector<TerminalRegisteredSessionSnapshot> out;
    out.reserve(ordered.size());
    for (const auto& session : ordered) {
        const auto location = locations_.find(session->id);
        out.push_back(
            {.id = session->id,
             .location = location == locations_.end() ? TerminalSessionLocation::mainWindow : location->second,
             .agent = session->agentStatus()});
    }
    return out;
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
    attention()->clearAgents(Date::now());
    waits()->disableAgentWaits();
}

} // namespace corvane
