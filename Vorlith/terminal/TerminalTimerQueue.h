#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vorlith {

// One piece of work scheduled on the shared timer thread ("vorlith-io-timers").
class TerminalTimerItem {
public:
    explicit TerminalTimerItem(std::function<void()> work) : work_(std::move(work)) {}

    // The work will not start any more. Never waits, so it may be called under any lock.
    void cancel();
    // cancel(), then waits for a run in progress unless called from the run itself.
    void cancelAndWait();
    [[nodiscard]] bool isCancelled();
    // Cancelled or run, and not running now: the work can no longer touch its owner.
    [[nodiscard]] bool isSettled();
    // On the timer thread: runs the work unless it was cancelled.
    void fire();

private:
    std::mutex mutex_;
    std::condition_variable idle_;
    bool cancelled_ = false;
    bool running_ = false;
    bool ran_ = false;
    std::function<void()> work_;
};

// The process-wide serial timer thread of the engine.
class TerminalTimerQueue {
public:
    static TerminalTimerQueue& shared();

    // Runs the item's work on the timer thread once the delay has passed, unless cancelled.
    std::shared_ptr<TerminalTimerItem> schedule(std::chrono::nanoseconds delay, std::function<void()> work);

    [[nodiscard]] static bool isTimerThread();

private:
    TerminalTimerQueue();
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace vorlith

namespace vorlith {

// The scheduled item of an owner. Destroying the slot cancels every item it handed out and
// waits for any that is running, so no work outlives its owner; items replaced while the
// owner's lock was held (a running one may be waiting for that lock) are kept until then.
class TerminalTimerSlot {
public:
    TerminalTimerSlot() = default;
    TerminalTimerSlot(const TerminalTimerSlot&) = delete;
    TerminalTimerSlot& operator=(const TerminalTimerSlot&) = delete;
    ~TerminalTimerSlot()
    {
        for (const auto& old : retired_)
            old->cancelAndWait();
        if (item_)
            item_->cancelAndWait();
    }

    [[nodiscard]] const std::shared_ptr<TerminalTimerItem>& item() const noexcept { return item_; }
    explicit operator bool() const noexcept { return item_ != nullptr; }

    // Cancels the current item (never waits) and makes next current; next may be null.
    void replace(std::shared_ptr<TerminalTimerItem> next)
    {
        std::erase_if(retired_, [](const auto& old) { return old->isSettled(); });
        if (item_) {
            item_->cancel();
            retired_.push_back(std::move(item_));
        }
        item_ = std::move(next);
    }

private:
    std::shared_ptr<TerminalTimerItem> item_;
    std::vector<std::shared_ptr<TerminalTimerItem>> retired_;
};

} // namespace vorlith
