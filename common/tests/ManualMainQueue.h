#pragma once

#include "common/MainQueue.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace corvane {

// The main thread of a test: the thread that made it runs the posted work when it pumps.
// Delayed work follows a clock of its own that only advance() moves, so timers need no sleeps.
class ManualMainQueue final : public MainQueue {
public:
    void post(Work work) override
    {
        std::lock_guard guard(mutex_);
        ready_.push_back(std::move(work));
        changed_.notify_all();
    }

    void postAfter(double seconds, Work work) override
    {
        if (seconds <= 0) {
            post(std::move(work));
            return;
        }
        std::lock_guard guard(mutex_);
        timed_.emplace(std::pair{now_ + seconds, sequence_++}, std::move(work));
    }

    [[nodiscard]] bool isCurrent() const override { return std::this_thread::get_id() == owner_; }

    // Runs what is ready, including work posted meanwhile; the count of items run.
    int runUntilIdle()
    {
        int ran = 0;
        for (;;) {
            Work work;
            {
                std::lock_guard guard(mutex_);
                if (ready_.empty())
                    return ran;
                work = std::move(ready_.front());
                ready_.pop_front();
            }
            work();
            ++ran;
        }
    }

    // Pumps until done() holds, checking it also when work arrives off this queue; false after
    // the (generous) time-out.
    template <typename Predicate>
    bool runUntil(Predicate done, std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            runUntilIdle();
            if (done())
                return true;
            std::unique_lock guard(mutex_);
            if (std::chrono::steady_clock::now() >= deadline)
                return done();
            const auto recheck = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
            changed_.wait_until(guard, recheck, [this] { return !ready_.empty(); });
        }
    }

    // Moves the delayed-work clock, running what falls due in order.
    void advance(double seconds)
    {
        const double target = now_ + seconds;
        for (;;) {
            Work work;
            {
                std::lock_guard guard(mutex_);
                if (timed_.empty() || timed_.begin()->first.first > target)
                    break;
                now_ = timed_.begin()->first.first;
                work = std::move(timed_.begin()->second);
                timed_.erase(timed_.begin());
            }
            work();
            runUntilIdle();
        }
        std::lock_guard guard(mutex_);
        now_ = target;
    }

    [[nodiscard]] size_t pendingDelayed()
    {
        std::lock_guard guard(mutex_);
        return timed_.size();
    }

private:
    std::thread::id owner_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Work> ready_;
    std::map<std::pair<double, uint64_t>, Work> timed_;
    double now_ = 0;
    uint64_t sequence_ = 0;
};

} // namespace corvane
