#pragma once

#include <functional>

namespace corvane {

// Hands work to the application's main thread. The application implements it on its event
// loop; tests use LoopMainQueue. Code below the application reaches the main thread only
// through this.
class MainQueue {
public:
    using Work = std::function<void()>;

    virtual ~MainQueue() = default;

    // Runs `work` on the main thread on a later turn, after work posted before it.
    virtual void post(Work work) = 0;
    // Runs `work` on the main thread once `seconds` have passed (0 or less: as post).
    virtual void postAfter(double seconds, Work work) = 0;
    // True on the main thread.
    [[nodiscard]] virtual bool isCurrent() const = 0;
};

} // namespace corvane
