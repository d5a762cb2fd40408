/*
 * A worker thread sleeps until work is pending, a timer falls due or the queue closes, and runs
 * items with the lock released. The worker and the queue object share ownership of State, so the
 * thread can finish even after the object is gone. Closing ends the waiting but not the work: the
 * worker returns only once pending is empty.
 */
#include "common/SerialQueue.h"

#include "common/Date.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace corvane {

// The lock guards all the other fields.
struct SerialQueue::State {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<Work> pending;
    std::multimap<double, Work> timed; // by due time on the monotonic clock
    bool closing = false;
    std::thread worker;
    std::thread::id workerId;
};

namespace {

void nameThread(const std::string& label)
{
    // The kernel keeps at most 15 characters; the end of a reverse-DNS label says the most.
    const auto name = label.size() > 15 ? label.substr(label.size() - 15) : label;
    pthread_setname_np(pthread_self(), name.c_str());
}

} // namespace

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)), state_(std::make_shared<State>())
{
    // Held until workerId is set below, so the new thread cannot run an item, and isCurrent cannot
    // answer, before the id is known.
    std::lock_guard guard(state_->lock);
    state_->worker = std::thread([state = state_, label = label_] {
        nameThread(label);
        std::unique_lock lock(state->lock);
        for (;;) {
            for (;;) {
                const double now = monotonicSeconds();
                // Due timers move over before the closing test, so they still run while a closing
                // queue drains.
                while (!state->timed.empty() && state->timed.begin()->first <= now) {
                    state->pending.push_back(std::move(state->timed.begin()->second));
                    state->timed.erase(state->timed.begin());
                }
                if (state->closing || !state->pending.empty())
                    break;
                if (state->timed.empty())
                    state->wake.wait(lock);
                else
                    state->wake.wait_for(lock, std::chrono::duration<double>(state->timed.begin()->first - now));
            }
            // The inner loop ends with nothing pending only when the queue is closing.
            if (state->pending.empty())
                return;
            auto work = std::move(state->pending.front());
            state->pending.pop_front();
            // Work runs unlocked so that it can queue more or call isCurrent, both of which take
            // this lock.
            lock.unlock();
            work();
            work = nullptr; // release captures before taking the lock again
            lock.lock();
        }
    });
    state_->workerId = state_->worker.get_id();
}

SerialQueue::~SerialQueue()
{
    std::thread worker;
    {
        std::lock_guard guard(state_->lock);
        state_->closing = true;
        // The handle is moved out so that joining happens without the lock, which the worker needs
        // to drain its items.
        worker = std::move(state_->worker);
    }
    state_->wake.notify_all();
    // A work item may itself destroy the queue, and a thread cannot join itself. Detached, it
    // lives on with its own reference to State.
    if (worker.get_id() == std::this_thread::get_id())
        worker.detach();
    else
        worker.join();
}

void SerialQueue::async(Work work)
{
    // Wake the worker before unlocking: once unlocked, the work may already have run and
    // destroyed this queue.
    std::lock_guard guard(state_->lock);
    state_->pending.push_back(std::move(work));
    state_->wake.notify_one();
}

void SerialQueue::asyncAfter(double seconds, Work work)
{
    if (seconds <= 0)
        return async(std::move(work));
    std::lock_guard guard(state_->lock);
    // The worker must wake even for future work, as this item may be due sooner than the one it is
    // waiting for.
    state_->timed.emplace(monotonicSeconds() + seconds, std::move(work));
    state_->wake.notify_one();
}

void SerialQueue::sync(const Work& work)
{
    if (isCurrent()) {
        work();
        return;
    }
    std::mutex doneLock;
    std::condition_variable doneSignal;
    bool done = false;
    // Capturing these locals by reference works because sync does not return before the item has
    // set done.
    async([&] {
        work();
        // Notifying under the lock keeps the waiter from returning and destroying the condition
        // variable while it is still being signalled.
        std::lock_guard guard(doneLock);
        done = true;
        doneSignal.notify_one();
    });
    std::unique_lock lock(doneLock);
    doneSignal.wait(lock, [&] { return done; });
}

bool SerialQueue::isCurrent() const
{
    std::lock_guard guard(state_->lock);
    // Compares the stored id because the destructor empties the thread handle, while remaining
    // items may still ask.
    return state_->workerId == std::this_thread::get_id();
}

} // namespace corvane
