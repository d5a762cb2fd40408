#pragma once

#include "Vorlith/base/Profiling.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

namespace vorlith {

// The one lock of a terminal's state: a first-in-first-out ticket lock, not re-entrant,
// released only by its owner. Misuse (re-entry, foreign unlock) stops the program.
class TerminalLock {
public:
    TerminalLock() = default;
    TerminalLock(const TerminalLock&) = delete;
    TerminalLock& operator=(const TerminalLock&) = delete;

    void lock();
    void unlock();
    [[nodiscard]] bool isHeldByCurrentThread() const;
    // The holding thread, none when free.
    [[nodiscard]] std::optional<std::thread::id> owner() const;

    // Runs body under the lock, releasing it also when body throws.
    template <typename Body>
    decltype(auto) withLock(Body&& body)
    {
        lock();
        struct Release {
            TerminalLock& lock;
            ~Release() { lock.unlock(); }
        } release{*this};
        return std::forward<Body>(body)();
    }

    // Stops the program unless the calling thread holds the lock.
    void assertHeld() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable condition_;
    uint64_t nextTicket_ = 0;
    uint64_t nowServing_ = 0;
    int64_t waiters_ = 0;
    std::optional<std::thread::id> owner_;
    std::optional<ProfilingInterval> holdInterval_;

    friend struct TerminalLockTestAccess;
};

} // namespace vorlith
