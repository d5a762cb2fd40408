/*
 * Keeps one deadline for the attached terminal and tells it when synchronized output has lasted
 * too long. update() arms, moves or cancels the deadline by generation, and the timer's callback
 * reaches the state through a weak pointer, so a late callback finds either live state or nothing.
 * The state's mutex is released before the terminal lock is taken; callsInFlight covers that gap,
 * and invalidate() waits for it to reach zero.
 */
#include "Vorlith/pipeline/SynchronizedOutputWatchdog.h"

#include "Vorlith/terminal/Terminal.h"

namespace vorlith {

struct SynchronizedOutputWatchdog::Target : std::enable_shared_from_this<Target> {
    std::mutex mutex;
    std::condition_variable idle;
    std::shared_ptr<Terminal> terminal;
    std::optional<uint64_t> armedGeneration;
    std::optional<std::chrono::steady_clock::time_point> armedDeadline;
    bool invalidated = false;
    int64_t callsInFlight = 0;
    Counters counters;
    std::shared_ptr<TerminalTimerItem> item;

    // Caller holds mutex.
    void disarmTimer()
    {
        if (item) {
            item->cancel();
            item.reset();
        }
    }

    void schedule(std::chrono::steady_clock::time_point deadline)
    {
        disarmTimer();
        const auto delay = std::max(std::chrono::nanoseconds(0), std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                                     deadline - std::chrono::steady_clock::now()));
        std::weak_ptr<Target> weak = weak_from_this();
        item = TerminalTimerQueue::shared().schedule(delay, [weak] {
            if (const auto self = weak.lock())
                self->fire();
        });
    }

    void fire()
    {
        std::unique_lock guard(mutex);
        // A replaced timer may already be on its way here. After a rearm the deadline lies ahead,
        // so the early callback returns and leaves the new one in place.
        if (invalidated || !terminal || !armedGeneration || !armedDeadline
            || std::chrono::steady_clock::now() < *armedDeadline)
            return;
        const uint64_t generation = *armedGeneration;
        armedGeneration.reset();
        armedDeadline.reset();
        ++callsInFlight;
        ++counters.fired;
        // An own reference, because attach() may replace the terminal once the mutex is free.
        const auto watched = terminal;
        guard.unlock();
        watched->terminalLock.withLock([&] { watched->synchronizedOutputTimedOut(generation); });
        guard.lock();
        --callsInFlight;
        idle.notify_all();
    }
};

SynchronizedOutputWatchdog::SynchronizedOutputWatchdog() : target_(std::make_shared<Target>()) {}

SynchronizedOutputWatchdog::~SynchronizedOutputWatchdog() { invalidate(); }

void SynchronizedOutputWatchdog::attach(std::shared_ptr<Terminal> terminal)
{
    std::lock_guard guard(target_->mutex);
    auto& t = *target_;
    if (t.invalidated || t.terminal == terminal)
        return;
    // A deadline armed for the previous terminal counts as cancelled; attaching the same terminal
    // again keeps it.
    if (t.armedGeneration)
        ++t.counters.cancelled;
    t.terminal = std::move(terminal);
    t.armedGeneration.reset();
    t.armedDeadline.reset();
    t.disarmTimer();
}

void SynchronizedOutputWatchdog::update(bool active, uint64_t generation, double timeoutSeconds)
{
    std::lock_guard guard(target_->mutex);
    auto& t = *target_;
    if (t.invalidated || !t.terminal)
        return;
    if (active) {
        if (!t.armedGeneration) {
            ++t.counters.armed;
        } else {
            // The signed difference keeps the order across wraparound: armed 7 and new 8 give 1
            // and rearm, and so do armed at the maximum and new 0.
            if (static_cast<int64_t>(generation - *t.armedGeneration) <= 0)
                return; // an equal or older generation never moves the deadline
            ++t.counters.rearmed;
        }
        const auto deadline = std::chrono::steady_clock::now()
                              + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(std::max(timeoutSeconds, 0.0)));
        t.armedGeneration = generation;
        t.armedDeadline = deadline;
        t.schedule(deadline);
    } else if (t.armedGeneration == generation) {
        // An end that names another generation does not get here, so it cannot cancel a newer
        // deadline.
        t.armedGeneration.reset();
        t.armedDeadline.reset();
        ++t.counters.cancelled;
        t.disarmTimer();
    }
}

void SynchronizedOutputWatchdog::invalidate()
{
    std::shared_ptr<TerminalTimerItem> item;
    {
        std::unique_lock guard(target_->mutex);
        auto& t = *target_;
        if (t.invalidated)
            return;
        t.invalidated = true;
        t.terminal.reset();
        t.armedGeneration.reset();
        t.armedDeadline.reset();
        item = std::move(t.item);
        if (item)
            item->cancel();
        // The wait frees the mutex while it sleeps, which lets fire() lock it again and lower the
        // count. That call needs the terminal lock, so a caller holding it would wait forever.
        t.idle.wait(guard, [&] { return t.callsInFlight == 0; });
    }
}

SynchronizedOutputWatchdog::Counters SynchronizedOutputWatchdog::counters()
{
    std::lock_guard guard(target_->mutex);
    return target_->counters;
}

std::optional<uint64_t> SynchronizedOutputWatchdog::armedGeneration()
{
    std::lock_guard guard(target_->mutex);
    return target_->armedGeneration;
}

} // namespace vorlith
