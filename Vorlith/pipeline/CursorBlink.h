#pragma once

#include "common/MainQueue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace vorlith {

// Shared by the drawing thread, the main thread and whoever completes frames: whether a redraw
// is owed, the cursor's blink phase and how to ask for a redraw.
class RedrawState {
public:
    // Once only: a second call stops the program.
    void configureCallback(std::function<void()> callback);
    void markRedrawOwed();
    // Takes the owed redraw; calls the callback (outside the lock) when one was owed.
    bool takeOwedRedraw();
    [[nodiscard]] bool cursorBlinkOn();
    // The drawing thread's wish for a blinking cursor; true when it changed. A steady cursor
    // is shown at once.
    bool storeBlinkWanted(bool wanted);
    [[nodiscard]] bool cursorBlinkWanted();
    void setCursorBlinkOn(bool on);
    bool toggleCursorBlink();
    void requestRedraw();

private:
    std::mutex mutex_;
    bool pendingRedraw_ = false;
    bool cursorBlinkOn_ = true;
    bool cursorBlinkWanted_ = false;
    bool callbackConfigured_ = false;
    std::function<void()> callback_;
};

// Runs the cursor blink timer on the main queue and flips the phase the cursor build reads.
class CursorBlinkController {
public:
    static constexpr double defaultInterval = 0.7;

    CursorBlinkController(std::shared_ptr<RedrawState> redrawState, std::shared_ptr<corvane::MainQueue> mainQueue,
                          double interval = defaultInterval);
    ~CursorBlinkController();
    CursorBlinkController(const CursorBlinkController&) = delete;
    CursorBlinkController& operator=(const CursorBlinkController&) = delete;

    // Main thread. Stale wishes (a later frame changed it) are ignored.
    void update(bool wanted);
    void stop();
    // User input: the cursor shows at once and stays for a full interval.
    void resetBlink();
    [[nodiscard]] bool timerRunning() const noexcept { return timerRunning_; }

    // Drawing thread, per drawn frame: stores the wish and queues update() on the main thread.
    static void frameDrawn(const std::shared_ptr<CursorBlinkController>& controller, bool wanted);

private:
    struct Lifetime {
        std::mutex mutex;
        bool active = true;
        uint64_t timerGeneration = 0;
    };

    void startTimer();
    static void scheduleFire(const std::shared_ptr<Lifetime>& lifetime, const std::shared_ptr<RedrawState>& redraw,
                             const std::shared_ptr<corvane::MainQueue>& queue, double interval, uint64_t generation);

    std::shared_ptr<RedrawState> redrawState_;
    std::shared_ptr<corvane::MainQueue> mainQueue_;
    double interval_;
    std::shared_ptr<Lifetime> lifetime_;
    bool timerRunning_ = false;
};

} // namespace vorlith
