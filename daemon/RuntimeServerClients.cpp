// Client connections: reading, framing, queuing replies and expiry.
#include "daemon/RuntimeServer.h"

#include "common/Date.h"
#include "common/Log.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

namespace corvane {
namespace {

// Any exception from decoding is logged and becomes nullopt, so a malformed line costs only the
// connection that sent it; processFrames then marks that client "invalid_frame".
std::optional<TerminalRuntimeRequest> decodeRequest(std::string_view line)
{
    try {
        return TerminalRuntimeRequest::decodeLine(line);
    } catch (...) {
        systemLog("Corvane runtime closes a connection whose request line does not decode: "
                  + failureText(std::current_exception()));
        return std::nullopt;
    }
}

} // namespace

// Failures here only mark the client. The entry is erased later by expireClients, so the reference
// held by the caller stays valid throughout.
void RuntimeServer::serviceClient(RuntimeClient& client, short revents)
{
    if (revents & (POLLERR | POLLNVAL)) {
        client.markDisconnected("socket_error");
        return;
    }
    // POLLHUP is read like POLLIN because a peer that hung up may have left bytes behind; the
    // close itself is noticed when recv returns 0. There is one recv per call, so a busy client
    // cannot keep the loop here.
    if (revents & (POLLIN | POLLHUP)) {
        char buffer[clientReadBytes];
        const ssize_t n = ::recv(client.fd, buffer, sizeof buffer, 0);
        if (n == 0) {
            client.markDisconnected("peer_closed");
        } else if (n < 0) {
            if (errno != EAGAIN && errno != EINTR)
                client.markDisconnected("read_failed");
        } else {
            client.lastProgress = monotonicSeconds();
            client.incoming.append(buffer, static_cast<std::size_t>(n));
            // The limit applies to everything still buffered, not to one frame, and is checked
            // before any frame is taken out.
            if (client.incoming.size() > static_cast<std::size_t>(TerminalRuntimeLimits::maximumFrameBytes)) {
                client.markDisconnected("request_too_large");
                return;
            }
            processFrames(client);
        }
    }
    // Replies to a connection with nothing older queued go out now, not after every terminal
    // of the pass has been read.
    if (!client.outgoing.empty() && ((revents & POLLOUT) || (client.flushable && !client.disconnected)))
        writeQueued(client);
}

void RuntimeServer::writeQueued(RuntimeClient& client)
{
    // MSG_NOSIGNAL makes a vanished peer an EPIPE error instead of a signal that could end the
    // daemon, and MSG_DONTWAIT keeps a full socket from blocking the loop.
    const ssize_t n = ::send(client.fd, client.outgoing.data(), client.outgoing.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
        // A partial send keeps the rest in order: if 600 of 1000 queued bytes are accepted, the
        // other 400 stay at the front for the next call.
        client.outgoing.erase(0, static_cast<std::size_t>(n));
        client.lastProgress = monotonicSeconds();
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        client.markDisconnected("write_failed");
    }
}

void RuntimeServer::flushFreshReplies()
{
    for (auto& [fd, client] : clients_)
        if (client->flushable && !client->outgoing.empty() && !client->disconnected)
            writeQueued(*client);
}

void RuntimeServer::processFrames(RuntimeClient& client)
{
    // The cap keeps one client with many buffered requests from holding up the rest. What remains
    // is picked up by expireClients, or by the next read.
    for (int handled = 0; handled < framesPerCall; ++handled) {
        // A client already marked disconnected still gets one buffered frame handled, then stops.
        // One waiting for a launch handles none, so replies keep the order of the requests.
        if ((handled > 0 && client.disconnected) || client.awaitingLaunch)
            return;
        const auto newline = client.incoming.find('\n');
        if (newline == std::string::npos)
            return;
        // The view borrows client.incoming, so the frame is erased only after decoding. With
        // "{}\n{" buffered, newline is 2, two bytes are decoded, three are erased and "{" waits
        // for its remainder.
        auto request = decodeRequest(std::string_view(client.incoming).substr(0, newline));
        if (!request) {
            client.markDisconnected("invalid_frame");
            return;
        }
        client.incoming.erase(0, newline + 1);
        client.lastAction = request->action;
        // beginLaunch reads this to note which client a launch belongs to.
        performingFor_ = &client;
        const auto performed = perform(*request);
        performingFor_ = nullptr;
        // No response means a launch was started. finishLaunches queues the reply later, clears
        // awaitingLaunch and calls back here for the frames still buffered.
        if (!performed) {
            client.awaitingLaunch = true;
            return;
        }
        const TerminalRuntimeResponse& response = *performed;
        enqueue(response, client);
        // Records what this reply already told the client. publishTo compares against these values
        // to decide whether a push is due, and reads output from this cursor on.
        if (response.ok && request->action == TerminalRuntimeAction::subscribe) {
            client.subscription = *request;
            client.subscriptionCursor = response.cursor;
            client.subscriptionRunning = response.session ? std::optional<bool>(response.session->running)
                                                          : std::nullopt;
            client.subscriptionAgent = response.session ? response.session->agent : std::nullopt;
            client.subscriptionControlEpoch = response.session ? std::optional<Uuid>(response.session->controlEpoch)
                                                               : std::nullopt;
            client.subscriptionControlExpiresAt = response.session ? response.session->controlExpiresAt : std::nullopt;
            client.subscriptionPublishedAt = monotonicSeconds();
            client.subscriptionAttention = response.attention.value_or(std::vector<TerminalAttentionItem>{});
        }
    }
}

void RuntimeServer::enqueue(const TerminalRuntimeResponse& response, RuntimeClient& client)
{
    // Encoded straight onto the queue and taken back if it does not fit.
    const std::size_t queued = client.outgoing.size();
    try {
        response.appendTransportFrame(client.outgoing);
    } catch (...) {
        systemLog(std::string("Corvane runtime closes a connection because its ")
                  + std::string(toString(response.action))
                  + " reply could not be encoded: " + failureText(std::current_exception()));
        // Cutting back to the old length removes a half-written frame and leaves the earlier
        // replies whole.
        client.outgoing.resize(queued);
        client.markDisconnected("encode_failed");
        return;
    }
    if (client.outgoing.size() > static_cast<std::size_t>(TerminalRuntimeLimits::maximumClientQueueBytes)) {
        client.outgoing.resize(queued);
        client.markDisconnected("output_backpressure");
        return;
    }
    // The write clock restarts only when the queue was empty. Otherwise a client that reads
    // nothing would have its deadline pushed back by each new reply.
    if (queued == 0) {
        client.lastProgress = monotonicSeconds();
        client.flushable = true;
    }
}

void RuntimeServer::expireClients()
{
    const double now = monotonicSeconds();
    for (auto it = clients_.begin(); it != clients_.end();) {
        RuntimeClient& client = *it->second;
        // Bytes already received raise no new poll event, so frames left over from an earlier call
        // are handled here.
        if (!client.incoming.empty())
            processFrames(client);
        // Handling frames may set lastProgress later than now, which makes idle slightly negative
        // and so never past a deadline.
        const double idle = now - client.lastProgress;
        const double deadline = client.subscription ? TerminalRuntimeLimits::subscriptionWriteDeadline
                                                    : TerminalRuntimeLimits::requestDeadline;
        // The order matters: a subscriber with unsent output can time out, but one with an empty
        // queue may stay idle for as long as it likes.
        bool drop = false;
        if (client.disconnected)
            drop = true;
        else if (!client.outgoing.empty() && idle > deadline)
            drop = true;
        else if (client.subscription)
            drop = false;
        else if (idle > TerminalRuntimeLimits::requestDeadline)
            drop = true;
        if (!drop) {
            ++it;
            continue;
        }
        // A reason set when the client was marked wins; otherwise the queue tells whether the
        // client was silent or failed to read its replies.
        const std::string reason = client.disconnectReason.value_or(client.outgoing.empty() ? "idle_deadline"
                                                                                            : "write_deadline");
        TerminalRuntimeDisconnectDiagnostic diagnostic;
        diagnostic.reason = reason;
        diagnostic.lastAction = client.lastAction;
        diagnostic.subscribed = client.subscription.has_value();
        diagnostic.queuedBytes = static_cast<std::int64_t>(client.outgoing.size());
        diagnostic.idleSeconds = idle;
        disconnects_.record(std::move(diagnostic));
        it = clients_.erase(it);
    }
}

} // namespace corvane
