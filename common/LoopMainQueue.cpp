/*
 * Work is held in two stores under one lock: ready items in posting order and timed items by due
 * time. The run functions all draw from takeDue, which promotes due timers, hands out one item and
 * otherwise sleeps. Items run after the lock is released, so they can post more work.
 */
#include "common/LoopMainQueue.h"

#include "common/Date.h"

#include <algorithm>
#include <chrono>

namespace corvane {

LoopMainQueue::LoopMainQueue() : owner_(std::this_thread::get_id()) {}

void LoopMainQueue::post(Work work)
{
    std::lock_guard guard(lock_);
    ready_.push_back(std::move(work));
    wake_.notify_all();
}

void LoopMainQueue::postAfter(double seconds, Work work)
{
    if (seconds <= 0)
        return post(std::move(work));
    std::lock_guard guard(lock_);
    // The sequence number orders items that share a due time by when they were posted.
    timed_.emplace(std::pair{monotonicSeconds() + seconds, sequence_++}, std::move(work));
    wake_.notify_all();
}

bool LoopMainQueue::isCurrent() const { return std::this_thread::get_id() == owner_; }

bool LoopMainQueue::takeDue(Work& out, double until)
{
    std::unique_lock lock(lock_);
    for (;;) {
        const double now = monotonicSeconds();
        // Timers that are due join the ready work in the order they fell due.
        while (!timed_.empty() && timed_.begin()->first.first <= now) {
            ready_.push_back(std::move(timed_.begin()->second));
            timed_.erase(timed_.begin());
        }
        // Ready work is tested before the time limit, so a limit already past still yields an
        // item, without waiting.
        if (!ready_.empty()) {
            out = std::move(ready_.front());
            ready_.pop_front();
            return true;
        }
        if (now >= until)
            return false;
        double wakeAt = until;
        if (!timed_.empty() && timed_.begin()->first.first < wakeAt)
            wakeAt = timed_.begin()->first.first;
        // Waiting releases the lock so others can post; any wake, even a spurious one, leads back
        // to a fresh look at both stores.
        wake_.wait_for(lock, std::chrono::duration<double>(wakeAt - now));
    }
}

bool LoopMainQueue::runUntil(const std::function<bool()>& done, double timeoutSeconds)
{
    const double deadline = monotonicSeconds() + timeoutSeconds;
    while (!done()) {
        // Wake at least every 50 ms so a condition that changes off the loop is seen.
        const double slice = std::min(deadline, monotonicSeconds() + 0.05);
        Work work;
        if (takeDue(work, slice)) {
            work();
            continue;
        }
        // The condition may have come true during the last wait, so it is asked once more.
        if (monotonicSeconds() >= deadline)
            return done();
    }
    return true;
}

void LoopMainQueue::runFor(double seconds)
{
    const double deadline = monotonicSeconds() + seconds;
    Work work;
    while (takeDue(work, deadline)) {
        work();
        // Releases the item's captures before the next wait, which may be long.
        work = nullptr;
    }
}

std::size_t LoopMainQueue::runPending()
{
    std::size_t count = 0;
    Work work;
    // A limit of 0 lies in the past, so takeDue never sleeps here.
    while (takeDue(work, 0)) {
        work();
        work = nullptr;
        ++count;
    }
    return count;
}

} // namespace corvane
