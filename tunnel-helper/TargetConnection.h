#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

namespace corvane::tunnel {

// Bytes a channel may hold back for its target, queued before the connection exists or waiting
// for a target that reads slowly. Past it the channel is closed.
inline constexpr std::size_t kChannelQueueLimit = 4u << 20;

// Bytes waiting for a target, in arrival order.
struct ByteQueue {
    std::deque<std::string> blocks;
    std::size_t bytes = 0;

    // False, leaving the queue as it was, when the block would take it past kChannelQueueLimit.
    [[nodiscard]] bool push(std::string block);
};

// One channel's socket to the target. The input loop sends what the socket takes at once and
// queues the rest for a writer thread, so a target that stops reading holds up only its own
// channel. The socket is closed when the last holder lets go; shutting it down first wakes a
// pump or writer blocked on it.
class TargetConnection {
public:
    explicit TargetConnection(int fd);
    ~TargetConnection();
    TargetConnection(const TargetConnection&) = delete;
    TargetConnection& operator=(const TargetConnection&) = delete;

    [[nodiscard]] int fd() const { return fd_; }

    // Takes the bytes queued before the connection existed; they are written first.
    void adopt(ByteQueue queued);
    enum class Write { done, overLimit, failed };
    // Sends at once what the socket takes without waiting when nothing is queued before it, and
    // queues the rest for the writer. `overLimit` when that would take the queue past
    // kChannelQueueLimit (nothing is queued then); `failed` when the socket refused the bytes.
    [[nodiscard]] Write write(std::string bytes);

    // No more bytes will come: reading stops now, and the socket is shut once the queue is written.
    void finish();
    // Shuts the socket now; queued bytes are dropped.
    void abort();

    // The writer: sends queued bytes until finished or aborted. False when a send failed.
    [[nodiscard]] bool writeQueued();

private:
    const int fd_;
    std::mutex mutex_;
    std::condition_variable changed_;
    ByteQueue queue_;
    bool finishing_ = false;
    bool aborted_ = false;
};

} // namespace corvane::tunnel
