// The bridge's local side: the listener on 127.0.0.1, one channel per accepted connection, the
// bytes each way and the byte counters.
#include "app/features/tunnel/SessionTunnelBridge.h"
#include "app/features/tunnel/SessionTunnelBridgeClient.h"

#include "app/model/L10n.h"
#include "common/Base64.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane {

namespace {

const std::string pendingLimitMessage = "channel closed: more than "
                                        + std::to_string(SessionTunnelBridge::pendingLocalLimit)
                                        + " bytes waiting for the local connection";

std::string peerEndpoint(const sockaddr_in& peer)
{
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(peer.sin_port));
}

// Lets the port be bound again while closed connections of it wait out TIME_WAIT; on Linux a
// socket listening on the port still refuses the bind.
void allowRebindAfterClose(int fd)
{
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

} // namespace

std::optional<std::string> SessionTunnelBridge::localPortProblem(std::int64_t port)
{
    if (port < 1 || port > 65535)
        return L10n::string("session_tunnel.error.invalid_local_port");
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        // The listener's own rules.
        allowRebindAfterClose(fd);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            error = errno;
        ::close(fd);
    }
    if (error == 0)
        return std::nullopt;
    return L10n::format("session_tunnel.error.local_listener", {std::string(std::strerror(error))});
}

void SessionTunnelBridge::startListener()
{
    const auto port = configuration_.localPort;
    if (port < 1 || port > 65535) {
        finishOnQueue(L10n::string("session_tunnel.error.invalid_local_port"));
        return;
    }
    // Loopback only. A port another program listens on is an error; connections of an
    // earlier tunnel on the port, waiting out their close, are not.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        finishOnQueue(L10n::format("session_tunnel.error.local_listener", {std::string(std::strerror(errno))}));
        return;
    }
    allowRebindAfterClose(fd);
    cancelListener();
    listener_ = fd;
    const int generation = ++listenerGeneration_;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool listening = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
                           && ::listen(fd, 64) == 0;
    const int error = listening ? 0 : errno;
    queue_->watch(fd, POLLIN, [weak = weak_from_this(), fd](short events) {
        auto self = weak.lock();
        if (!self)
            return;
        if (events & (POLLERR | POLLNVAL)) {
            // A listener that fails while running ends the tunnel.
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            self->handleListenerFailed(error != 0 ? error : EIO);
            return;
        }
        self->handleListenerReadable();
    });
    // The state arrives as the next event, as a started listener reports it.
    onQueue([generation, error](SessionTunnelBridge& self) {
        if (generation != self.listenerGeneration_ || self.listener_ < 0)
            return; // cancelled meanwhile
        if (error != 0)
            self.handleListenerFailed(error);
        else
            self.handleListenerReady();
    });
}

void SessionTunnelBridge::handleListenerReady()
{
    status_.phase = SessionTunnelPhase::running;
    status_.startedAt = Date::now();
    publishStatus();
}

void SessionTunnelBridge::handleListenerFailed(int error)
{
    finishOnQueue(L10n::format("session_tunnel.error.local_listener", {std::string(std::strerror(error))}));
}

void SessionTunnelBridge::handleListenerReadable()
{
    while (listener_ >= 0) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return; // EAGAIN, or a failure the next readiness tries again
        }
        acceptConnection(fd, peerEndpoint(peer));
    }
}

void SessionTunnelBridge::acceptConnection(int fd, std::string endpoint)
{
    if (status_.phase != SessionTunnelPhase::running) {
        ::close(fd);
        return;
    }
    const auto channel = channelNumbers_.take([this](std::uint32_t n) { return clients_.contains(n); });
    auto client = std::make_unique<Client>(
        channel, fd,
        SessionTunnelClientSnapshot{.id = channel, .endpoint = std::move(endpoint), .connectedAt = Date::now()});
    clients_.emplace(channel, std::move(client));
    queue_->watch(fd, 0, [weak = weak_from_this(), channel](short events) {
        if (auto self = weak.lock())
            self->handleClientEvents(channel, events);
    });
    onQueue([channel](SessionTunnelBridge& self) { self.handleConnectionReady(channel); });
    refreshClientSnapshots();
}

void SessionTunnelBridge::handleConnectionReady(std::uint32_t channel)
{
    const auto it = clients_.find(channel);
    if (it == clients_.end())
        return;
    it->second->ready = true;
    // Reading starts at once; bytes may follow "open" before "opened" comes back.
    sendFrame("open", channel);
    receiveNextLocalChunk(channel);
}

namespace {

short clientEvents(bool reading, bool writing)
{
    return static_cast<short>((reading ? POLLIN : 0) | (writing ? POLLOUT : 0));
}

} // namespace

void SessionTunnelBridge::receiveNextLocalChunk(std::uint32_t channel)
{
    const auto it = clients_.find(channel);
    if (it == clients_.end())
        return;
    if (remoteWindow_ > 0 && remoteOutstanding_ > remoteWindow_) {
        waitingReaders_.insert(channel); // the remote side catches up first
        return;
    }
    auto& client = *it->second;
    client.reading = true;
    queue_->setEvents(client.fd, clientEvents(true, !client.writes.empty()));
}

void SessionTunnelBridge::resumeWaitingReaders()
{
    if (waitingReaders_.empty() || (remoteWindow_ > 0 && remoteOutstanding_ > remoteWindow_ / 2))
        return;
    const auto waiting = std::exchange(waitingReaders_, {});
    for (const auto channel : waiting)
        receiveNextLocalChunk(channel);
}

void SessionTunnelBridge::handleClientEvents(std::uint32_t channel, short events)
{
    auto it = clients_.find(channel);
    if (it == clients_.end())
        return;
    if ((events & (POLLOUT | POLLERR | POLLHUP)) && !it->second->writes.empty()) {
        writePendingLocal(*it->second);
        it = clients_.find(channel);
        if (it == clients_.end())
            return;
    }
    auto& client = *it->second;
    if (!client.reading || !(events & (POLLIN | POLLERR | POLLHUP)))
        return;
    char buffer[readSize];
    const ssize_t n = ::recv(client.fd, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    client.reading = false;
    queue_->setEvents(client.fd, clientEvents(false, !client.writes.empty()));
    if (n > 0)
        handleLocalReceive(channel, std::string_view(buffer, static_cast<std::size_t>(n)), false, false);
    else
        handleLocalReceive(channel, {}, n == 0, n < 0);
}

void SessionTunnelBridge::handleLocalReceive(std::uint32_t channel, std::string_view bytes, bool endOfStream,
                                             bool failed)
{
    const auto it = clients_.find(channel);
    if (it == clients_.end())
        return;
    if (!bytes.empty()) {
        const auto count = static_cast<std::int64_t>(bytes.size());
        it->second->snapshot.uploadedBytes += count;
        status_.uploadedBytes += count;
        std::string frame;
        frame.reserve(bytes.size() / 3 * 4 + token_.size() + 80);
        SessionTunnelFrameCodec::appendDataFrame(frame, token_, channel, bytes);
        send(std::move(frame));
        refreshClientSnapshots();
    }
    if (endOfStream || failed)
        closeClient(channel, true);
    else
        receiveNextLocalChunk(channel);
}

void SessionTunnelBridge::forwardRemoteData(std::uint32_t channel, const std::string& data)
{
    auto bytes = base64Decode(data);
    if (!bytes)
        return;
    const auto it = clients_.find(channel);
    if (it == clients_.end())
        return;
    auto& client = *it->second;
    if (client.pendingBytes + bytes->size() > pendingLocalLimit) {
        // The protocol has no flow control: a local client that stops reading loses its channel,
        // not the application's memory.
        closeClient(channel, true, pendingLimitMessage);
        return;
    }
    const auto count = static_cast<std::int64_t>(bytes->size());
    client.snapshot.downloadedBytes += count;
    status_.downloadedBytes += count;
    ++client.pendingLocalSends;
    client.pendingBytes += bytes->size();
    const bool idle = client.writes.empty();
    client.writes.push_back(std::move(*bytes));
    if (idle)
        writePendingLocal(client);
    refreshClientSnapshots();
}

void SessionTunnelBridge::writePendingLocal(Client& client)
{
    const auto channel = client.channel;
    const auto complete = [this, channel](bool failed) {
        onQueue([channel, failed](SessionTunnelBridge& self) { self.handleLocalSendCompletion(channel, failed); });
    };
    while (!client.writes.empty()) {
        const std::string& block = client.writes.front();
        if (client.writeOffset < block.size()) {
            const ssize_t n = ::send(client.fd, block.data() + client.writeOffset, block.size() - client.writeOffset,
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            if (n <= 0) {
                // Every write still pending completes with the error.
                for (std::size_t i = 0; i < client.writes.size(); ++i)
                    complete(true);
                client.writes.clear();
                client.writeOffset = 0;
                client.pendingBytes = 0;
                break;
            }
            client.writeOffset += static_cast<std::size_t>(n);
            client.pendingBytes -= static_cast<std::size_t>(n);
            if (client.writeOffset < block.size())
                continue;
        }
        client.writes.pop_front();
        client.writeOffset = 0;
        complete(false);
    }
    queue_->setEvents(client.fd, clientEvents(client.reading, !client.writes.empty()));
}

void SessionTunnelBridge::handleLocalSendCompletion(std::uint32_t channel, bool failed)
{
    const auto it = clients_.find(channel);
    if (it == clients_.end())
        return;
    auto& client = *it->second;
    client.pendingLocalSends = std::max<std::int64_t>(0, client.pendingLocalSends - 1);
    if (failed)
        closeClient(channel, true);
    else if (client.shouldCloseAfterLocalSends && client.pendingLocalSends == 0)
        closeClient(channel, false);
}

void SessionTunnelBridge::handleRemoteClose(std::uint32_t channel)
{
    const auto it = clients_.find(channel);
    if (it == clients_.end())
        return;
    if (it->second->pendingLocalSends == 0) {
        closeClient(channel, false);
        return;
    }
    it->second->shouldCloseAfterLocalSends = true;
    refreshClientSnapshots();
}

void SessionTunnelBridge::closeClient(std::uint32_t channel, bool notify, std::optional<std::string> message)
{
    const auto it = clients_.find(channel);
    if (it == clients_.end())
        return;
    queue_->unwatch(it->second->fd);
    clients_.erase(it); // closes the connection
    waitingReaders_.erase(channel);
    if (notify)
        sendFrame("close", channel, std::move(message));
    refreshClientSnapshots();
}

void SessionTunnelBridge::closeAllClients(bool notify)
{
    std::vector<std::uint32_t> channels;
    for (const auto& [channel, client] : clients_)
        channels.push_back(channel);
    for (const auto channel : channels) {
        const auto it = clients_.find(channel);
        if (it == clients_.end())
            continue;
        queue_->unwatch(it->second->fd);
        clients_.erase(it);
        waitingReaders_.erase(channel);
        if (notify)
            sendFrame("close", channel);
        refreshClientSnapshots();
    }
}

void SessionTunnelBridge::cancelListener()
{
    if (listener_ < 0)
        return;
    queue_->unwatch(listener_);
    ::close(listener_);
    listener_ = -1;
    ++listenerGeneration_;
}

void SessionTunnelBridge::refreshClientSnapshots()
{
    status_.clients.clear();
    status_.clients.reserve(clients_.size());
    for (const auto& [channel, client] : clients_)
        status_.clients.push_back(client->snapshot);
    std::stable_sort(status_.clients.begin(), status_.clients.end(),
                     [](const auto& a, const auto& b) { return a.connectedAt < b.connectedAt; });
    publishStatus();
}

} // namespace corvane
