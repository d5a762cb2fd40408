#include "tunnel-helper/TargetConnection.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane::tunnel {

namespace {

bool sendAll(int fd, const std::string& bytes)
{
    std::size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

bool ByteQueue::push(std::string block)
{
    if (block.size() > kChannelQueueLimit - bytes)
        return false;
    bytes += block.size();
    blocks.push_back(std::move(block));
    return true;
}

TargetConnection::TargetConnection(int fd) : fd_(fd) {}

TargetConnection::~TargetConnection() { ::close(fd_); }

void TargetConnection::adopt(ByteQueue queued)
{
    const std::lock_guard lock(mutex_);
    queue_ = std::move(queued);
}

TargetConnection::Write TargetConnection::write(std::string bytes)
{
    const std::lock_guard lock(mutex_);
    if (aborted_ || finishing_)
        return Write::done; // closed on our side: the bytes go nowhere, as on a closed socket
    const bool wasEmpty = queue_.blocks.empty();
    if (wasEmpty) {
        // Nothing queued, so the writer is idle: send in place, without a hand-over.
        std::size_t at = 0;
        while (at < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) {
                at += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            return Write::failed;
        }
        if (at == bytes.size())
            return Write::done;
        bytes.erase(0, at);
    }
    if (!queue_.push(std::move(bytes)))
        return Write::overLimit;
    if (wasEmpty)
        changed_.notify_one();
    return Write::done;
}

void TargetConnection::finish()
{
    const std::lock_guard lock(mutex_);
    finishing_ = true;
    ::shutdown(fd_, SHUT_RD);
    changed_.notify_one();
}

void TargetConnection::abort()
{
    const std::lock_guard lock(mutex_);
    aborted_ = true; // the queue is freed with the connection: the writer may be sending its front
    ::shutdown(fd_, SHUT_RDWR);
    changed_.notify_one();
}

bool TargetConnection::writeQueued()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return aborted_ || finishing_ || !queue_.blocks.empty(); });
        if (aborted_)
            return true;
        if (queue_.blocks.empty()) {
            ::shutdown(fd_, SHUT_RDWR);
            return true;
        }
        // The block counts against the limit until it is sent.
        const std::string& block = queue_.blocks.front();
        lock.unlock();
        const bool sent = sendAll(fd_, block);
        lock.lock();
        if (aborted_)
            return true;
        if (!sent)
            return false;
        queue_.bytes -= block.size();
        queue_.blocks.pop_front();
    }
}

} // namespace corvane::tunnel
