// Output subscriptions: pushes to subscribed clients once per pass.
#include "daemon/RuntimeServer.h"

#include "common/Date.h"
#include "common/Log.h"

#include <algorithm>
#include <poll.h>

namespace corvane {

// Subscribers of sessions typed into lately go first and their pushes are written before the
// others are encoded: a pass with many busy sessions spends most of its time here, and the
// echo someone waits for should not wait behind it. Requests that arrive meanwhile, and the
// echo of input they bring, are served between the other pushes.
void RuntimeServer::publishSubscriptions()
{
    std::vector<int> typed;
    std::vector<int> others;
    std::vector<pollfd> callers;
    for (const auto& [fd, client] : clients_) {
        if (client->subscription && client->subscription->sessionID)
            (lastInput_.contains(*client->subscription->sessionID) ? typed : others).push_back(fd);
        else if (!client->disconnected)
            callers.push_back({fd, POLLIN, 0});
    }
    for (const int fd : typed)
        if (const auto client = clients_.find(fd); client != clients_.end())
            publishTo(*client->second);
    writeFresh(typed);
    double checkedAt = monotonicSeconds();
    for (const int fd : others) {
        if (const auto client = clients_.find(fd); client != clients_.end())
            publishTo(*client->second);
        if (const double at = monotonicSeconds(); at - checkedAt >= callerCheckSeconds) {
            checkedAt = at;
            serveDuringPublish(callers, typedReadsThisPass_);
        }
    }
}

void RuntimeServer::serveDuringPublish(std::vector<pollfd>& callers, std::vector<Uuid>& echoed)
{
    // Requests first: input they bring is written to its terminal at once.
    if (!callers.empty() && ::poll(callers.data(), callers.size(), 0) > 0) {
        serveCallers(callers);
        holdUnsentOutput(); // a subscription made just now holds its output before more is read
    }
    pushTypedOutput(echoed);
}

void RuntimeServer::pushTypedOutput(std::vector<Uuid>& echoed)
{
    std::vector<pollfd> entries;
    std::vector<Uuid> terminals;
    for (const auto& [id, at] : lastInput_) {
        const auto found = sessions_.find(id);
        if (found == sessions_.end() || found->second->fd() < 0 || found->second->outputRoom() == 0
            || std::find(echoed.begin(), echoed.end(), id) != echoed.end())
            continue;
        entries.push_back({found->second->fd(), POLLIN, 0});
        terminals.push_back(id);
    }
    if (entries.empty() || ::poll(entries.data(), entries.size(), 0) <= 0)
        return;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].revents == 0)
            continue;
        const auto found = sessions_.find(terminals[i]);
        if (found == sessions_.end() || found->second->fd() != entries[i].fd)
            continue;
        echoed.push_back(terminals[i]);
        if (readTerminal(*found->second, entries[i].revents, RuntimeSession::maximumReadBytes) == 0)
            continue;
        std::vector<int> subscribers;
        for (const auto& [fd, client] : clients_)
            if (client->subscription && client->subscription->sessionID == terminals[i])
                subscribers.push_back(fd);
        for (const int fd : subscribers)
            if (const auto client = clients_.find(fd); client != clients_.end())
                publishTo(*client->second);
        writeFresh(subscribers);
    }
}

void RuntimeServer::writeFresh(const std::vector<int>& fds)
{
    for (const int fd : fds)
        if (const auto client = clients_.find(fd); client != clients_.end())
            if (client->second->flushable && !client->second->outgoing.empty() && !client->second->disconnected)
                writeQueued(*client->second);
}

void RuntimeServer::publishTo(RuntimeClient& client)
{
    if (!client.subscription || !client.subscription->sessionID)
        return;
    TerminalRuntimeResponse response = baseResponse(*client.subscription);
    const auto found = sessions_.find(*client.subscription->sessionID);
    if (found == sessions_.end()) {
        response.ok = false;
        response.error = "target_closed";
        enqueue(response, client);
        client.subscription.reset();
        return;
    }
    // A subscriber still holding earlier pushes gets the next once it has read them; until
    // then its session's terminal waits (holdUnsentOutput), so nothing is lost or dropped.
    if (client.outgoing.size() >= subscriberQueueBytes)
        return;
    RuntimeSession& session = *found->second;
    const auto attention = tabAttention(session.id());
    const auto agent = session.agentMonitor().snapshot;
    const bool due = !client.subscriptionCursor || session.journal().cursor() != *client.subscriptionCursor
                     || client.subscriptionRunning != session.running()
                     || !TerminalAgentSnapshot::sameEvidence(agent, client.subscriptionAgent)
                     || client.subscriptionControlEpoch != session.controlEpoch()
                     || client.subscriptionControlExpiresAt != session.leaseExpiresAt()
                     || monotonicSeconds() - client.subscriptionPublishedAt
                            >= TerminalRuntimeLimits::subscriptionHeartbeat
                     || attention != client.subscriptionAttention;
    if (!due)
        return;
    try {
        fillOutput(response, session, client.subscriptionCursor);
    } catch (...) {
        systemLog("Corvane runtime dropped a subscriber of session " + session.id().toString()
                  + " because its output could not be read: " + failureText(std::current_exception()));
        client.markDisconnected("subscription_failed");
        return;
    }
    response.session = session.info();
    enqueue(response, client);
    client.subscriptionCursor = response.cursor;
    client.subscriptionRunning = session.running();
    client.subscriptionAgent = agent;
    client.subscriptionControlEpoch = session.controlEpoch();
    client.subscriptionControlExpiresAt = session.leaseExpiresAt();
    client.subscriptionPublishedAt = monotonicSeconds();
    client.subscriptionAttention = response.attention.value_or(std::vector<TerminalAttentionItem>{});
}

} // namespace corvane
