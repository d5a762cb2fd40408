/*
 * Checks how requests for work from other threads become few, ordered runs on the thread that does
 * it. Posts to the signal merge into pending bits, which reach the driver by one main-queue
 * delivery or at the running link's next tick; the driver then calls onTick, or pauses the link
 * after enough idle ticks. The render loop and the terminal's event queue merge their requests in
 * a similar way. Most driver tests fire the link and move the clock by hand, so that intervals are
 * exact; the timer and render loop tests use real threads or real time.
 */
#include "Vorlith/pipeline/FrameDriver.h"
#include "Vorlith/pipeline/RenderLoop.h"
#include "Vorlith/pipeline/TerminalEventQueue.h"
#include "Vorlith/base/TerminalLock.h"

#include "common/tests/ManualMainQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

using namespace vorlith;

namespace {

// A driver whose link ticks only when a test calls displayLinkFired and whose time stands still
// until a test changes nowNs.
struct DriverFixture {
    std::shared_ptr<corvane::ManualMainQueue> queue = std::make_shared<corvane::ManualMainQueue>();
    std::shared_ptr<FrameDriverSignal> signal = std::make_shared<FrameDriverSignal>(queue);
    std::shared_ptr<FrameDriver> driver = FrameDriver::create(signal, queue);
    // Borrowed: the driver owns the source once it is attached, so this is of use only while that
    // source stays attached.
    ManualTickSource* source = nullptr;
    uint64_t nowNs = 1'000'000'000;
    int ticks = 0;
    // Whether each frame was made at once, as the view sees it from inside the tick.
    std::vector<bool> immediate;

    DriverFixture()
    {
        // Both clocks must be the same one: the signal decides at a post whether the last frame is
        // old enough to deliver at once, and the driver measures frames and the gaps between them.
        driver->nowUptimeNs = [this] { return nowNs; };
        signal->nowUptimeNs = [this] { return nowNs; };
        driver->onTick = [this] {
            ++ticks;
            immediate.push_back(driver->isTickingImmediately());
        };
        auto manual = std::make_unique<ManualTickSource>();
        // The pointer has to be taken before the move, which leaves manual empty.
        source = manual.get();
        driver->attach(std::move(manual));
    }
};

} // namespace

TEST(FrameDriverSignal, dirtyPostsCoalesceIntoOneDeliveryAndARunningLinkTakesThemAtItsTick)
{
    auto queue = std::make_shared<corvane::ManualMainQueue>();
    auto signal = std::make_shared<FrameDriverSignal>(queue);
    int deliveries = 0;
    // Taking the bits at each delivery leaves none pending, so a later post starts a new round.
    signal->configureSink([&] {
        ++deliveries;
        (void)signal->take();
    });

    std::thread poster([&] {
        for (int i = 0; i < 100; ++i)
            signal->post(FrameDriverSignal::dirty);
    });
    // Joined before the queue runs, so all 100 posts are pending together and one queued task
    // serves them.
    poster.join();
    EXPECT_EQ(queue->runUntilIdle(), 1);
    EXPECT_EQ(deliveries, 1);

    signal->setLinkRunning(true);
    signal->post(FrameDriverSignal::dirty);
    EXPECT_FALSE(signal->inspect().deliveryScheduled);
    EXPECT_EQ(signal->inspect().pending, FrameDriverSignal::dirty);
    // The immediate bit is not left to the link: it schedules a delivery even while the link runs,
    // and the dirty bit already waiting goes along with it.
    signal->post(FrameDriverSignal::dirty | FrameDriverSignal::immediateTick);
    EXPECT_TRUE(signal->inspect().deliveryScheduled);
    queue->runUntilIdle();
    EXPECT_EQ(deliveries, 2);

    // Dirty bits that waited for the link are delivered when it stops.
    signal->post(FrameDriverSignal::dirty);
    EXPECT_EQ(queue->runUntilIdle(), 0);
    // Without this delivery the waiting bit would be stranded, since a stopped link has no further
    // tick to take it.
    signal->setLinkRunning(false);
    EXPECT_EQ(queue->runUntilIdle(), 1);
    EXPECT_EQ(deliveries, 3);
}

TEST(FrameDriverSignal, shutdownDiscardsPendingBitsAndLaterPosts)
{
    DriverFixture f;
    f.source->isRunning = false;
    f.signal->setLinkRunning(true); // keep the dirty post undelivered
    f.signal->post(FrameDriverSignal::dirty);
    f.signal->requestShutdown();
    // The shutdown bit replaces the dirty one instead of joining it, and it is delivered although
    // the link counts as running. The driver is therefore invalidated without drawing a last
    // frame.
    EXPECT_EQ(f.signal->inspect().pending, FrameDriverSignal::shutdown);
    f.queue->runUntilIdle();
    EXPECT_TRUE(f.driver->isInvalidated());
    f.signal->post(FrameDriverSignal::dirty);
    EXPECT_EQ(f.signal->inspect().pending, 0);
    EXPECT_EQ(f.ticks, 0);
}

TEST(FrameDriver, dirtyResumesWithAnImmediateTickAndEightIdleTicksPause)
{
    DriverFixture f;
    f.signal->post(FrameDriverSignal::dirty);
    f.queue->runUntilIdle();
    EXPECT_EQ(f.ticks, 1);
    EXPECT_TRUE(f.driver->isRunning());
    EXPECT_TRUE(f.source->isRunning);
    EXPECT_EQ(f.driver->counters().immediateTicks, 1);
    EXPECT_TRUE(f.signal->inspect().linkRunning);

    // The frame just made does not count as idle. Seven idle ticks keep the link running and the
    // eighth pauses it; idle ticks never reach onTick, so ticks stays at 1.
    for (int i = 0; i < 7; ++i)
        f.driver->displayLinkFired();
    EXPECT_TRUE(f.driver->isRunning());
    f.driver->displayLinkFired();
    EXPECT_FALSE(f.driver->isRunning());
    EXPECT_EQ(f.driver->counters().idleTicks, 8);
    EXPECT_EQ(f.driver->counters().pauses, 1);
    EXPECT_FALSE(f.signal->inspect().linkRunning);
    EXPECT_FALSE(f.source->isRunning);
    EXPECT_EQ(f.source->stopCount, 1);
    EXPECT_EQ(f.ticks, 1);
}

TEST(FrameDriver, resumesTickAtOnceAtMostEvery16Milliseconds)
{
    for (const auto& [spacingMs, expectedImmediate] : {std::pair{10, 1}, std::pair{16, 2}}) {
        DriverFixture f;
        f.signal->post(FrameDriverSignal::dirty);
        f.queue->runUntilIdle();
        for (int i = 0; i < 8; ++i)
            f.driver->displayLinkFired(); // pause
        ASSERT_FALSE(f.driver->isRunning());
        // The clock stood still during the idle ticks, so this is the exact distance from the
        // first frame. After 10 ms the link resumes but the frame is left to its tick, and the
        // count stays 1; after 16 ms a second frame is made at once.
        f.nowNs += static_cast<uint64_t>(spacingMs) * 1'000'000;
        f.signal->post(FrameDriverSignal::dirty);
        f.queue->runUntilIdle();
        EXPECT_EQ(f.driver->counters().immediateTicks, expectedImmediate) << spacingMs << " ms";
        EXPECT_TRUE(f.driver->isRunning());
    }
}

TEST(FrameDriver, aDirtyWhileTheLinkRunsWaitsForItsTickOnlyWithinAFrameIntervalOfTheLastFrame)
{
    DriverFixture f;
    f.signal->post(FrameDriverSignal::dirty);
    f.queue->runUntilIdle();
    ASSERT_EQ(f.ticks, 1);
    ASSERT_TRUE(f.driver->isRunning());

    // Output right behind a frame waits for the link's tick.
    f.nowNs += 5'000'000;
    f.signal->post(FrameDriverSignal::dirty);
    EXPECT_FALSE(f.signal->inspect().deliveryScheduled);
    f.queue->runUntilIdle();
    EXPECT_EQ(f.ticks, 1);
    f.driver->displayLinkFired();
    EXPECT_EQ(f.ticks, 2);

    // A frame interval after the last frame (a key's echo on a quiet screen), with the link
    // still running, it is drawn at once.
    f.driver->displayLinkFired(); // idle
    ASSERT_TRUE(f.driver->isRunning());
    const auto immediateBefore = f.driver->counters().immediateTicks;
    // The last frame was made at the link's tick, with the clock unchanged since, so the distance
    // is exactly one interval. The limit is inclusive: a post at that moment is already scheduled
    // for delivery.
    f.nowNs += FrameDriverSignal::frameIntervalNs;
    f.signal->post(FrameDriverSignal::dirty);
    EXPECT_TRUE(f.signal->inspect().deliveryScheduled);
    f.queue->runUntilIdle();
    EXPECT_EQ(f.ticks, 3);
    EXPECT_EQ(f.driver->counters().immediateTicks, immediateBefore + 1);
    // The first frame (resuming) and the last were made at once, the second on the link's tick;
    // outside a tick nothing is.
    EXPECT_EQ(f.immediate, (std::vector<bool>{true, false, true}));
    EXPECT_FALSE(f.driver->isTickingImmediately());
}

// A frame that costs more than half a frame interval keeps twice its cost free after it for
// the feed (a frame interval at least); the view stays dirty meanwhile and the next frame draws the latest state. Cheaper
// frames draw at every tick.
TEST(FrameDriver, costlyFramesKeepTwiceTheirCostFreeAfterThemAndCheapOnesDrawAtEveryTick)
{
    struct Case {
        uint64_t costMs;
        std::vector<int> ticksAfterEachLinkTick; // link ticks 16 ms apart, dirty before each
        int64_t deferredTicks;
    };
    const Case cases[] = {
        {5, {2, 3, 4, 5}, 0},
        {8, {2, 3, 4, 5}, 0},
        {30, {1, 1, 1, 1, 2, 2}, 5},
    };
    for (const auto& c : cases) {
        DriverFixture f;
        // Replaces the fixture's onTick with one that moves the clock while it runs, which is how
        // the driver comes to see a cost.
        f.driver->onTick = [&] {
            ++f.ticks;
            f.nowNs += c.costMs * 1'000'000;
        };
        f.signal->post(FrameDriverSignal::dirty);
        f.queue->runUntilIdle();
        ASSERT_EQ(f.ticks, 1);
        std::vector<int> ticks;
        for (std::size_t i = 0; i < c.ticksAfterEachLinkTick.size(); ++i) {
            // The first step takes off what the first frame used of its 16 ms slot. At 30 ms that
            // is 30 % 16 = 14, so the clock moves by 2 and stands at 32 ms after that frame began.
            // It ended at 30 and keeps 60 ms free, until 90: the ticks at 32, 48, 64 and 80 are
            // deferred and 96 draws. That frame ends at 126, so the tick at 142 is the fifth
            // deferred one.
            f.nowNs += 16'000'000 - (i == 0 ? c.costMs * 1'000'000 % 16'000'000 : 0);
            f.signal->post(FrameDriverSignal::dirty);
            f.queue->runUntilIdle(); // not at once within the gap
            f.driver->displayLinkFired();
            ticks.push_back(f.ticks);
        }
        EXPECT_EQ(ticks, c.ticksAfterEachLinkTick) << c.costMs << " ms";
        EXPECT_EQ(f.driver->counters().deferredTicks, c.deferredTicks) << c.costMs << " ms";
        // Whatever was deferred is drawn once the gap has passed.
        f.nowNs += 2 * c.costMs * 1'000'000;
        // At 30 ms the clock now stands at 202, past the second gap's end at 186, so this tick
        // draws what was held back without another post.
        f.driver->displayLinkFired();
        EXPECT_FALSE(f.driver->isDirty()) << c.costMs << " ms";
    }
}

TEST(FrameDriver, hiddenSurfaceSuspendsTickingUnlessSuspensionIsOff)
{
    DriverFixture f;
    std::vector<bool> reported;
    f.driver->onVisibilityChanged = [&](bool visible) { reported.push_back(visible); };
    f.signal->post(FrameDriverSignal::dirty);
    f.queue->runUntilIdle();
    ASSERT_EQ(f.ticks, 1);

    f.driver->setSurfaceVisible(false);
    EXPECT_EQ(reported, std::vector<bool>{false});
    EXPECT_FALSE(f.driver->isRunning());
    EXPECT_FALSE(f.source->isRunning);
    // A post while hidden is remembered but does not restart the link; the dirty state is what
    // makes the frame at line of sight again possible without new output.
    f.signal->post(FrameDriverSignal::dirty);
    f.queue->runUntilIdle();
    EXPECT_EQ(f.ticks, 1);
    EXPECT_TRUE(f.driver->isDirty());

    // More than 16 ms after the last frame, so that resuming may draw at once instead of waiting
    // for the link.
    f.nowNs += 20'000'000;
    f.driver->setSurfaceVisible(true);
    EXPECT_EQ(reported, (std::vector<bool>{false, true}));
    EXPECT_EQ(f.ticks, 2); // resumed and ticked at once

    f.driver->setVisibilitySuspensionEnabled(false);
    f.driver->setSurfaceVisible(false);
    f.signal->post(FrameDriverSignal::dirty);
    f.queue->runUntilIdle();
    // The clock has not moved since the last frame, so the post waits for this tick. With
    // suspension off the link still runs while hidden, and only the report of the change remains.
    f.driver->displayLinkFired();
    EXPECT_EQ(f.ticks, 3);
    EXPECT_EQ(reported, (std::vector<bool>{false, true, false}));

    f.driver->attach(nullptr);
    EXPECT_FALSE(f.driver->isRunning());
}

TEST(FrameDriver, timerSourceDrivesFramesOnTheMainQueueAndStopsWhenIdle)
{
    auto queue = std::make_shared<corvane::ManualMainQueue>();
    auto signal = std::make_shared<FrameDriverSignal>(queue);
    auto driver = FrameDriver::create(signal, queue);
    int ticks = 0;
    driver->onTick = [&] { ++ticks; };
    driver->attach(std::make_unique<TimerTickSource>(signal, std::chrono::milliseconds(2)));
    for (int frame = 0; frame < 3; ++frame) {
        const int before = ticks;
        // Posted from another thread, as output would be; the driver itself is touched only on the
        // test's thread, which runs the queue.
        std::thread([&] { signal->post(FrameDriverSignal::dirty); }).join();
        ASSERT_TRUE(queue->runUntil([&] { return ticks > before; }));
    }
    ASSERT_TRUE(queue->runUntil([&] { return !driver->isRunning(); }));
    EXPECT_GE(driver->counters().pauses, 1);
    // Ends ticking while the counter that onTick holds by reference is still alive.
    driver->invalidate();
}

TEST(RenderLoop, requestsDuringAFrameCoalesceIntoOneMorePass)
{
    std::mutex mutex;
    std::condition_variable changed;
    int frames = 0;
    bool release = false;
    // Holds the first frame open until released. The wait gives up the mutex, so the test can look
    // at frames meanwhile; the second frame passes straight through because frames is then above
    // 1.
    RenderLoop loop([&] {
        std::unique_lock guard(mutex);
        ++frames;
        changed.notify_all();
        changed.wait(guard, [&] { return release || frames > 1; });
    });
    loop.requestRender(); // before start: not lost
    loop.start();
    {
        std::unique_lock guard(mutex);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(30), [&] { return frames == 1; }));
    }
    // The first frame is still blocked here. One of these five requests books the next pass and
    // the other four merge into it, which with the request before start gives 6 requests, 4
    // coalesced and 2 frames.
    for (int i = 0; i < 5; ++i)
        loop.requestRender();
    {
        std::unique_lock guard(mutex);
        // Set under the mutex, so the change cannot fall between the frame's check of its
        // condition and its wait and be missed.
        release = true;
        changed.notify_all();
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(30), [&] { return frames == 2; }));
    }
    loop.stop();
    const auto counters = loop.counters();
    EXPECT_EQ(counters.requests, 6);
    EXPECT_EQ(counters.coalesced, 4);
    EXPECT_EQ(counters.frames, 2);
    // After stop a request is still counted but makes no frame, and stop may be called again.
    loop.requestRender();
    EXPECT_EQ(loop.counters().requests, 7);
    EXPECT_EQ(loop.counters().frames, 2);
    loop.stop();
}

TEST(RenderLoop, stopWaitsForTheFrameInProgressAndMayBeCalledFromIt)
{
    std::promise<void> entered;
    std::atomic<bool> finished{false};
    std::atomic<bool> gate{false};
    RenderLoop loop([&] {
        // A promise can be fulfilled only once, so this body may run for a single frame; the test
        // makes just one request.
        entered.set_value();
        while (!gate.load())
            std::this_thread::yield();
        finished = true;
    });
    loop.start();
    loop.requestRender();
    entered.get_future().wait();
    std::thread opener([&] {
        // Gives stop time to begin while the frame is still spinning. It may return only after
        // finished is set, the last thing the frame does.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        gate = true;
    });
    loop.stop();
    EXPECT_TRUE(finished.load());
    opener.join();

    std::promise<void> stopped;
    std::unique_ptr<RenderLoop> self;
    // The callback reaches the loop through self, so self must be assigned before start. A thread
    // cannot join itself, which is why stop has to recognize a call from the render thread.
    self = std::make_unique<RenderLoop>([&] {
        self->stop(); // returns at once on the render thread
        stopped.set_value();
    });
    self->start();
    self->requestRender();
    ASSERT_EQ(stopped.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    self.reset(); // joins the thread, which leaves after the frame
}

TEST(TerminalEventQueue, eventsCoalesceAndArriveOnceEachInTheirFixedOrder)
{
    auto queue = std::make_shared<corvane::ManualMainQueue>();
    auto events = std::make_shared<TerminalEventQueue>(queue);
    std::vector<TerminalEvent> delivered;
    TerminalLock lock;
    // The second function tells the queue whether it may deliver inline; it refuses while the
    // posting thread holds the terminal lock, so handlers do not run under it.
    events->configure([&](TerminalEvent e) { delivered.push_back(e); }, [&] { return !lock.isHeldByCurrentThread(); });
    std::thread([&] {
        events->post(TerminalEvent::bell);
        events->post(TerminalEvent::bell);
        events->post(TerminalEvent::bufferActivated);
        events->post(TerminalEvent::bell);
    }).join();
    EXPECT_EQ(queue->runUntilIdle(), 1);
    // The bell was posted first and three times, yet it arrives once and after bufferActivated:
    // the order is fixed by the queue, not by the posts.
    EXPECT_EQ(delivered, (std::vector{TerminalEvent::bufferActivated, TerminalEvent::bell}));
    EXPECT_EQ(events->counts().posts, 4);
    EXPECT_EQ(events->counts().drains, 1);

    // On the main thread holding the terminal lock: queued, not inline.
    delivered.clear();
    lock.withLock([&] { events->post(TerminalEvent::mouseModeChanged); });
    EXPECT_TRUE(delivered.empty());
    // Inline delivery takes what is pending along; the queued drain then finds nothing.
    events->post(TerminalEvent::programStatusChanged);
    EXPECT_EQ(delivered, (std::vector{TerminalEvent::mouseModeChanged, TerminalEvent::programStatusChanged}));
    queue->runUntilIdle();
    EXPECT_EQ(delivered.size(), 2U);
    // One drain for the other thread's posts, one inline, and the queued one that found nothing.
    EXPECT_EQ(events->counts().drains, 3);

    EXPECT_FALSE(terminalEventFromRaw(4).has_value());
    EXPECT_EQ(terminalEventFromRaw(2), TerminalEvent::bell);
}
