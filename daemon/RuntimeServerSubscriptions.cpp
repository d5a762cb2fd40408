// Output subscriptions: pushes to subscribed clients once per pass.
#include "daemon/RuntimeServer.h"

#include "common/Date.h"
#include "common/Log.h"

namespace corvane {

void RuntimeServer::publishSubscriptions()
{
    for (auto& [fd, clientPointer] : clients_) {
        RuntimeClient& client = *clientPointer;
        if (!client.subscription || !client.subscription->sessionID)
            continue;
        TerminalRuntimeResponse response = baseResponse(*client.subscription);
        const auto found = sessions_.find(*client.subscription->sessionID);
        if (found == sessions_.end()) {
            response.ok = false;
            response.error = "target_closed";
            enqueue(response, client);
            client.subscription.reset();
            continue;
        }
        // A subscriber still holding earlier pushes gets the next once it has read them; until
        // then its session's terminal waits (holdUnsentOutput), so nothing is lost or dropped.
        if (client.outgoing.size() >= subscriberQueueBytes)
            continue;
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
            continue;
        try {
            fillOutput(response, session, client.subscriptionCursor);
        } catch (...) {
            systemLog("Corvane runtime dropped a subscriber of session " + session.id().toString()
                      + " because its output could not be read: " + failureText(std::current_exception()));
            client.markDisconnected("subscription_failed");
            continue;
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
}

} // namespace corvane
