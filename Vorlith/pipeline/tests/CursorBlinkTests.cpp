/*
 * Checks the cursor's blinking on a queue whose clock moves only when a test advances it. A drawn
 * frame tells the controller whether the cursor wants to blink, the controller keeps its timer on
 * the queue, and each phase change goes through the shared redraw state, which holds the visible
 * flag and calls back for the redraw the fixture counts.
 */
#include "Vorlith/pipeline/CursorBlink.h"

#include "common/tests/ManualMainQueue.h"

#include <gtest/gtest.h>

using namespace vorlith;

namespace {

struct BlinkFixture {
    std::shared_ptr<corvane::ManualMainQueue> queue = std::make_shared<corvane::ManualMainQueue>();
    std::shared_ptr<RedrawState> redraw = std::make_shared<RedrawState>();
    std::shared_ptr<CursorBlinkController> controller = std::make_shared<CursorBlinkController>(redraw, queue);
    int redraws = 0;

    BlinkFixture()
    {
        redraw->configureCallback([this] { ++redraws; });
    }

    // frameDrawn leaves starting and stopping the timer to the queue, so the queue must run before
    // a test looks at the timer.
    void drawFrame(bool wantsBlink)
    {
        CursorBlinkController::frameDrawn(controller, wantsBlink);
        queue->runUntilIdle();
    }
};

} // namespace

TEST(CursorBlink, blinkingCursorHidesAndShowsEveryIntervalWithOneRedrawPerPhase)
{
    BlinkFixture f;
    f.drawFrame(true);
    EXPECT_TRUE(f.controller->timerRunning());
    EXPECT_TRUE(f.redraw->cursorBlinkOn());
    // The interval is 0.7 s, checked from both sides: still shown at 0.69 s, hidden at 0.70 s.
    f.queue->advance(0.69);
    EXPECT_TRUE(f.redraw->cursorBlinkOn());
    EXPECT_EQ(f.redraws, 0);
    f.queue->advance(0.01);
    EXPECT_FALSE(f.redraw->cursorBlinkOn());
    EXPECT_EQ(f.redraws, 1);
    f.queue->advance(0.7);
    EXPECT_TRUE(f.redraw->cursorBlinkOn());
    EXPECT_EQ(f.redraws, 2);
    f.drawFrame(true); // same wish: nothing restarts
    f.queue->advance(0.7);
    EXPECT_EQ(f.redraws, 3);
    EXPECT_FALSE(f.redraw->cursorBlinkOn());
}

TEST(CursorBlink, steadyStyleShowsTheCursorInTheNextFrameAndStopsTheTimer)
{
    BlinkFixture f;
    f.drawFrame(true);
    f.queue->advance(0.7);
    ASSERT_FALSE(f.redraw->cursorBlinkOn());
    // The drawing thread's store alone already shows the cursor, before the main queue runs.
    CursorBlinkController::frameDrawn(f.controller, false);
    EXPECT_TRUE(f.redraw->cursorBlinkOn());
    f.queue->runUntilIdle();
    EXPECT_FALSE(f.controller->timerRunning());
    const int before = f.redraws;
    f.queue->advance(5);
    EXPECT_EQ(f.redraws, before);
    EXPECT_TRUE(f.redraw->cursorBlinkOn());
}

TEST(CursorBlink, inputDuringTheHiddenPhaseShowsTheCursorForAFullInterval)
{
    BlinkFixture f;
    f.drawFrame(true);
    f.queue->advance(0.7);
    ASSERT_FALSE(f.redraw->cursorBlinkOn());
    // Stops at 1.0 s, within the hidden phase. The reset starts a full interval there, so the next
    // change is due at 1.7 s.
    f.queue->advance(0.3);
    f.controller->resetBlink();
    EXPECT_TRUE(f.redraw->cursorBlinkOn());
    EXPECT_EQ(f.redraws, 2); // the phase change, then the reset's own redraw
    f.queue->advance(0.69);
    EXPECT_TRUE(f.redraw->cursorBlinkOn()); // the old timer's 1.4 s firing was dropped
    f.queue->advance(0.01);
    EXPECT_FALSE(f.redraw->cursorBlinkOn());
}

TEST(CursorBlink, aDestroyedControllerLeavesItsTimerHarmlessAndRedrawDebtIsPaidOnce)
{
    BlinkFixture f;
    f.drawFrame(true);
    f.controller.reset();
    // The timer was due at 0.7 s. Without its controller it neither redraws nor arms itself again,
    // so nothing stays delayed.
    f.queue->advance(3);
    EXPECT_EQ(f.redraws, 0);
    EXPECT_EQ(f.queue->pendingDelayed(), 0U);

    f.redraw->markRedrawOwed();
    f.redraw->markRedrawOwed();
    f.redraw->markRedrawOwed();
    // Three marks make one debt: the first take clears it and the second finds none.
    EXPECT_TRUE(f.redraw->takeOwedRedraw());
    EXPECT_FALSE(f.redraw->takeOwedRedraw());
    EXPECT_EQ(f.redraws, 1);
}

TEST(CursorBlinkDeathTest, configuringTheRedrawCallbackTwiceStops)
{
    RedrawState state;
    state.configureCallback([] {});
    EXPECT_DEATH(state.configureCallback([] {}), "configured twice");
}
