#pragma once

#include "Vorlith/terminal/TerminalTimerQueue.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace vorlith {

class Terminal;

// Ends synchronized output of a view's terminal when the program does not, after the
// terminal's timeout. Updated after each feed has released the terminal lock; fires on the
// shared timer thread and takes the terminal lock itself.
class SynchronizedOutputWatchdog {
public:
    struct Counters {
        int64_t armed = 0;
        int64_t rearmed = 0;
        int64_t cancelled = 0;
        int64_t fired = 0;
        friend bool operator==(const Counters&, const Counters&) = default;
    };

    SynchronizedOutputWatchdog();
    ~SynchronizedOutputWatchdog();
    SynchronizedOutputWatchdog(const SynchronizedOutputWatchdog&) = delete;
    SynchronizedOutputWatchdog& operator=(const SynchronizedOutputWatchdog&) = delete;

    void attach(std::shared_ptr<Terminal> terminal);
    // Never with the terminal lock held.
    void update(bool active, uint64_t generation, double timeoutSeconds);
    // A barrier: no expiry runs or starts after it returns. Never with the terminal lock held.
    void invalidate();

    [[nodiscard]] Counters counters();
    [[nodiscard]] std::optional<uint64_t> armedGeneration();

private:
    struct Target;
    std::shared_ptr<Target> target_;
};

} // namespace vorlith
