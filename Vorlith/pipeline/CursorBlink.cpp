/*
 * Blinks the cursor with a timer on the main queue and passes redraw requests to one configured
 * callback. RedrawState holds the flags behind a mutex. A drawn frame reports through frameDrawn
 * whether it wants blinking; a change is posted to the main queue, where update() starts or stops
 * the timer. Each timer fire toggles the cursor, asks for a redraw and schedules the next, until
 * its generation is outdated or the controller is destroyed.
 */
#include "Vorlith/pipeline/CursorBlink.h"

#include <utility>

#include "Vorlith/pipeline/Precondition.h"

namespace vorlith {

void RedrawState::configureCallback(std::function<void()> callback)
{
    std::lock_guard guard(mutex_);
    if (callbackConfigured_)
        pipelineMisuse("redraw callback configured twice");
    callbackConfigured_ = true;
    callback_ = std::move(callback);
}

void RedrawState::markRedrawOwed()
{
    std::lock_guard guard(mutex_);
    pendingRedraw_ = true;
}

bool RedrawState::takeOwedRedraw()
{
    std::function<void()> callback;
    {
        std::lock_guard guard(mutex_);
        // Reading and clearing in one step means several marks before a take lead to one callback.
        // The result is true even if no callback is configured.
        if (!std::exchange(pendingRedraw_, false))
            return false;
        // Copied under the lock but called after its release, so the callback can use this object
        // again without deadlock.
        callback = callback_;
    }
    if (callback)
        callback();
    return true;
}

bool RedrawState::cursorBlinkOn()
{
    std::lock_guard guard(mutex_);
    return cursorBlinkOn_;
}

bool RedrawState::storeBlinkWanted(bool wanted)
{
    std::lock_guard guard(mutex_);
    const bool old = std::exchange(cursorBlinkWanted_, wanted);
    if (old == wanted)
        return false;
    // Shows the cursor when blinking ends, so it cannot stay hidden in an off phase.
    if (!wanted)
        cursorBlinkOn_ = true;
    return true;
}

bool RedrawState::cursorBlinkWanted()
{
    std::lock_guard guard(mutex_);
    return cursorBlinkWanted_;
}

void RedrawState::setCursorBlinkOn(bool on)
{
    std::lock_guard guard(mutex_);
    cursorBlinkOn_ = on;
}

bool RedrawState::toggleCursorBlink()
{
    std::lock_guard guard(mutex_);
    cursorBlinkOn_ = !cursorBlinkOn_;
    return cursorBlinkOn_;
}

void RedrawState::requestRedraw()
{
    std::function<void()> callback;
    {
        std::lock_guard guard(mutex_);
        callback = callback_;
    }
    if (callback)
        callback();
}

CursorBlinkController::CursorBlinkController(std::shared_ptr<RedrawState> redrawState,
                                             std::shared_ptr<corvane::MainQueue> mainQueue, double interval)
    : redrawState_(std::move(redrawState)), mainQueue_(std::move(mainQueue)), interval_(interval),
      lifetime_(std::make_shared<Lifetime>())
{
    // Written as a negation so that NaN is rejected along with zero and negative values.
    if (!(interval > 0))
        pipelineMisuse("cursor blink interval not positive");
}

CursorBlinkController::~CursorBlinkController()
{
    // A pending fire shares the lifetime, sees active as false and returns without scheduling
    // another.
    std::lock_guard guard(lifetime_->mutex);
    lifetime_->active = false;
}

void CursorBlinkController::frameDrawn(const std::shared_ptr<CursorBlinkController>& controller, bool wanted)
{
    if (!controller->redrawState_->storeBlinkWanted(wanted))
        return;
    // The weak pointer keeps a queued update from extending the controller's life.
    std::weak_ptr<CursorBlinkController> weak = controller;
    controller->mainQueue_->post([weak, wanted] {
        if (const auto self = weak.lock())
            self->update(wanted);
    });
}

void CursorBlinkController::update(bool wanted)
{
    // The wish may have changed since this was posted. After a quick true then false, the first
    // update finds false stored and does nothing; the second stops the timer.
    if (redrawState_->cursorBlinkWanted() != wanted)
        return;
    if (!wanted) {
        stop();
        return;
    }
    // timerRunning_ has no lock, so update, stop and resetBlink must not run at the same time on
    // different threads.
    if (timerRunning_)
        return;
    redrawState_->setCursorBlinkOn(true);
    startTimer();
}

void CursorBlinkController::startTimer()
{
    uint64_t generation = 0;
    {
        std::lock_guard guard(lifetime_->mutex);
        // A new number outdates earlier fires: with 1 pending, stop makes it 2 and a restart 3, so
        // the old fire returns.
        generation = ++lifetime_->timerGeneration;
    }
    timerRunning_ = true;
    scheduleFire(lifetime_, redrawState_, mainQueue_, interval_, generation);
}

void CursorBlinkController::scheduleFire(const std::shared_ptr<Lifetime>& lifetime,
                                         const std::shared_ptr<RedrawState>& redraw,
                                         const std::shared_ptr<corvane::MainQueue>& queue, double interval,
                                         uint64_t generation)
{
    // The timer holds the lifetime and the redraw state, never the controller.
    queue->postAfter(interval, [lifetime, redraw, queue, interval, generation] {
        {
            std::lock_guard guard(lifetime->mutex);
            if (!lifetime->active || lifetime->timerGeneration != generation)
                return; // the timer was invalidated
        }
        redraw->toggleCursorBlink();
        redraw->requestRedraw();
        scheduleFire(lifetime, redraw, queue, interval, generation);
    });
}

void CursorBlinkController::stop()
{
    {
        std::lock_guard guard(lifetime_->mutex);
        ++lifetime_->timerGeneration;
    }
    timerRunning_ = false;
    redrawState_->setCursorBlinkOn(true);
}

void CursorBlinkController::resetBlink()
{
    if (!redrawState_->cursorBlinkWanted())
        return;
    // Must precede update(true), which returns early while timerRunning_ is set. The cursor then
    // stays on for a full interval.
    stop();
    redrawState_->requestRedraw();
    update(true);
}

} // namespace vorlith
