/*
 * Serves threads in ticket order: lock() draws nextTicket_ and sleeps until nowServing_ reaches
 * it, and unlock() moves nowServing_ on by one. mutex_ guards the counters, owner_ and
 * holdInterval_ for a few steps at a time, not for the whole hold.
 */
#include "Vorlith/base/TerminalLock.h"

#include "common/Log.h"

#include <cstdio>
#include <cstdlib>

namespace vorlith {

namespace {

[[noreturn]] void misuse(const char* what) { corvane::fatalErrorf("Vorlith: TerminalLock misuse: %s", what); }

} // namespace

void TerminalLock::lock()
{
    const auto self = std::this_thread::get_id();
    const bool profiling = TerminalProfiling::isEnabled();
    const ProfilingOwner tag = profiling ? currentProfilingOwner() : ProfilingOwner::other;
    std::unique_lock guard(mutex_);
    // Tested before a ticket is drawn, as the thread would otherwise wait for itself forever.
    if (owner_ == self)
        misuse("lock taken again by the thread that holds it");
    const uint64_t ticket = nextTicket_++;
    if (ticket != nowServing_) {
        const auto wait = profiling ? ProfilingInterval::begin(ProfilingEvent::lockWait, tag,
                                                               std::string("owner=") + profilingOwnerName(tag))
                                    : ProfilingInterval{};
        ++waiters_;
        condition_.wait(guard, [&] { return nowServing_ == ticket; });
        --waiters_;
        wait.end();
    }
    owner_ = self;
    if (profiling)
        holdInterval_ = ProfilingInterval::begin(ProfilingEvent::lockHold, tag,
                                                 std::string("owner=") + profilingOwnerName(tag));
}

void TerminalLock::unlock()
{
    const auto self = std::this_thread::get_id();
    std::optional<ProfilingInterval> hold;
    {
        std::lock_guard guard(mutex_);
        if (owner_ != self)
            misuse(owner_ ? "unlocked by a thread that does not hold it" : "unlocked while not held");
        owner_.reset();
        // Taken out under mutex_, since the next holder stores its own interval here. It is ended
        // after mutex_ is released, so recording does not delay other threads.
        hold.swap(holdInterval_);
        ++nowServing_;
        // Each waiter wants a different ticket, so waking just one could pick the wrong thread and
        // leave the right one asleep.
        if (waiters_ > 0)
            condition_.notify_all();
    }
    if (hold)
        hold->end();
}

bool TerminalLock::isHeldByCurrentThread() const
{
    std::lock_guard guard(mutex_);
    return owner_ == std::this_thread::get_id();
}

std::optional<std::thread::id> TerminalLock::owner() const
{
    std::lock_guard guard(mutex_);
    return owner_;
}

void TerminalLock::assertHeld() const
{
    if (!isHeldByCurrentThread())
        misuse("the calling thread does not hold the lock");
}

} // namespace vorlith
