/*
 * Runs delayed work on one detached thread, ordered by deadline. schedule() puts an item in the
 * shared State and wakes the thread, which calls fire() with the queue unlocked. Each item has its
 * own mutex, which settles the race between starting and cancelling.
 */
#include "Vorlith/terminal/TerminalTimerQueue.h"

#include "common/ThreadName.h"

#include <map>
#include <thread>

namespace vorlith {

namespace {
thread_local bool onTimerThread = false;
}

void TerminalTimerItem::cancel()
{
    std::lock_guard guard(mutex_);
    cancelled_ = true;
}

void TerminalTimerItem::cancelAndWait()
{
    std::unique_lock lock(mutex_);
    cancelled_ = true;
    // The thread runs one item at a time, so a call from it comes from the running work, and
    // waiting would never end.
    if (onTimerThread)
        return;
    // The caller must not hold a lock that the work needs, or both wait forever.
    idle_.wait(lock, [&] { return !running_; });
}

bool TerminalTimerItem::isSettled()
{
    std::lock_guard guard(mutex_);
    return (cancelled_ || ran_) && !running_;
}

bool TerminalTimerItem::isCancelled()
{
    std::lock_guard guard(mutex_);
    return cancelled_;
}

void TerminalTimerItem::fire()
{
    std::function<void()> work;
    {
        std::lock_guard guard(mutex_);
        if (cancelled_)
            return;
        running_ = true;
        work = std::move(work_);
    }
    // Runs without mutex_, so the work may cancel its own item and others can cancel meanwhile.
    work();
    std::lock_guard guard(mutex_);
    running_ = false;
    ran_ = true;
    idle_.notify_all();
}

struct TerminalTimerQueue::State {
    std::mutex mutex;
    std::condition_variable changed;
    std::multimap<std::chrono::steady_clock::time_point, std::shared_ptr<TerminalTimerItem>> pending;
};

TerminalTimerQueue::TerminalTimerQueue() : state_(std::make_shared<State>())
{
    // The thread holds its own reference to State. Work must not throw, since an exception leaving
    // the thread ends the process.
    std::thread([state = state_] {
        corvane::nameCurrentThread("vorlith-io-timers");
        onTimerThread = true;
        std::unique_lock lock(state->mutex);
        for (;;) {
            if (state->pending.empty()) {
                state->changed.wait(lock);
                continue;
            }
            const auto deadline = state->pending.begin()->first;
            if (std::chrono::steady_clock::now() < deadline) {
                // A new item with an earlier deadline wakes this wait; the loop then looks at the
                // first entry again.
                state->changed.wait_until(lock, deadline);
                continue;
            }
            const auto due = state->pending.begin();
            auto item = std::move(due->second);
            state->pending.erase(due);
            // Unlocked so that work can schedule further items.
            lock.unlock();
            item->fire();
            lock.lock();
        }
    }).detach();
}

TerminalTimerQueue& TerminalTimerQueue::shared()
{
    // Never destroyed: the detached thread outlives static destruction.
    static TerminalTimerQueue* queue = new TerminalTimerQueue();
    return *queue;
}

std::shared_ptr<TerminalTimerItem> TerminalTimerQueue::schedule(std::chrono::nanoseconds delay,
                                                                std::function<void()> work)
{
    auto item = std::make_shared<TerminalTimerItem>(std::move(work));
    const auto deadline = std::chrono::steady_clock::now() + delay;
    {
        std::lock_guard guard(state_->mutex);
        // Caller and queue share the item, so dropping the returned pointer does not cancel it.
        // Equal deadlines run in the order they were added.
        state_->pending.emplace(deadline, item);
    }
    state_->changed.notify_all();
    return item;
}

bool TerminalTimerQueue::isTimerThread() { return onTimerThread; }

} // namespace vorlith
