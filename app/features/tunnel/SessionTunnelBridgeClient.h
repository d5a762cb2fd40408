#pragma once

// The bridge's record of one accepted local connection and its queue helpers; private to the
// bridge's sources.

#include "app/features/tunnel/SessionTunnelBridge.h"

#include <deque>
#include <string>

#include <unistd.h>

namespace corvane {

struct SessionTunnelBridge::Client {
    Client(std::uint32_t channel, int fd, SessionTunnelClientSnapshot snapshot)
        : channel(channel), fd(fd), snapshot(std::move(snapshot))
    {}
    ~Client()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    const std::uint32_t channel;
    const int fd;
    SessionTunnelClientSnapshot snapshot;
    // Writes issued and not yet completed, and whether the remote side closed meanwhile.
    std::int64_t pendingLocalSends = 0;
    bool shouldCloseAfterLocalSends = false;
    bool ready = false;
    bool reading = false; // one receive is outstanding
    // The bytes of the issued writes not yet taken by the socket, oldest first.
    std::deque<std::string> writes;
    std::size_t writeOffset = 0; // of the first write
    std::size_t pendingBytes = 0;
};

template <class F>
void SessionTunnelBridge::onQueue(F work)
{
    queue_->async([weak = weak_from_this(), work = std::move(work)]() mutable {
        if (auto self = weak.lock())
            work(*self);
    });
}

template <class F>
void SessionTunnelBridge::onQueueAfter(double seconds, F work)
{
    queue_->asyncAfter(seconds, [weak = weak_from_this(), work = std::move(work)]() mutable {
        if (auto self = weak.lock())
            work(*self);
    });
}

} // namespace corvane
