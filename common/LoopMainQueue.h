#pragma once

#include "common/MainQueue.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace corvane {

// A main queue whose loop the owning thread runs by hand: tests and headless tools post
// from any thread and turn the loop with runUntil/runFor on the thread that made it.
class LoopMainQueue final : public MainQueue {
public:
    LoopMainQueue();

    void post(Work work) override;
    void postAfter(double seconds, Work work) override;
    [[nodiscard]] bool isCurrent() const override;

    // Runs due work until `done` holds (checked after every item and on every wake) or
    // `timeoutSeconds` have passed; returns done(). Call on the owning thread only.
    bool runUntil(const std::function<bool()>& done, double timeoutSeconds);
    // Runs due work for `seconds`.
    void runFor(double seconds);
    // Runs the work that is due now, including work it posts for now; returns how many ran.
    std::size_t runPending();

private:
    // Takes the next due item, waiting at most until `until` (monotonic seconds).
    bool takeDue(Work& out, double until);

    std::thread::id owner_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Work> ready_;
    std::multimap<std::pair<double, std::uint64_t>, Work> timed_;
    std::uint64_t sequence_ = 0;
};

} // namespace corvane
