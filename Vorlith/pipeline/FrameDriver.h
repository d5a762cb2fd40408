#pragma once

#include "common/MainQueue.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vorlith {

// Pending frame events of one view. Any thread posts; at most one main-thread delivery is
// queued at a time, and the driver drains the bits there.
class FrameDriverSignal : public std::enable_shared_from_this<FrameDriverSignal> {
public:
    using Events = uint8_t;
    static constexpr Events dirty = 0x01;
    static constexpr Events immediateTick = 0x02;
    static constexpr Events displayLinkTick = 0x04;
    static constexpr Events shutdown = 0x08;

    explicit FrameDriverSignal(std::shared_ptr<corvane::MainQueue> mainQueue);
    FrameDriverSignal(const FrameDriverSignal&) = delete;
    FrameDriverSignal& operator=(const FrameDriverSignal&) = delete;

    void post(Events events);
    // Once only: a second call stops the program.
    void configureSink(std::function<void()> sink);
    void setLinkRunning(bool running);
    // The uptime at which the last frame was done, and the gap the next frame keeps from it
    // (FrameDriver::frameGapNs). While the link runs, a lone dirty waits for its tick only
    // within that gap: later (an idle terminal answering a key), it is delivered at once, so
    // the frame clock adds no tick to the echo.
    void setLastFrameDone(uint64_t uptimeNs, uint64_t gapNs = frameIntervalNs);
    void requestShutdown();

    // Takes the pending bits and clears the scheduled delivery in one step.
    [[nodiscard]] Events take();
    // Empties everything but the shutdown and configured flags (the driver's invalidation).
    void reset();

    struct Inspection {
        Events pending = 0;
        bool deliveryScheduled = false;
        bool linkRunning = false;
        bool shutdownRequested = false;
    };
    [[nodiscard]] Inspection inspect();

    // Called under the signal's lock from any thread; set before the signal is shared.
    std::function<uint64_t()> nowUptimeNs;
    static constexpr uint64_t frameIntervalNs = 16'000'000;

private:
    // Caller holds mutex_; true when the caller must queue a delivery after unlocking.
    bool claimDelivery();
    void queueDelivery();

    std::shared_ptr<corvane::MainQueue> mainQueue_;
    std::mutex mutex_;
    Events pending_ = 0;
    bool deliveryScheduled_ = false;
    bool linkRunning_ = false;
    uint64_t lastFrameDoneNs_ = 0;
    uint64_t frameGapNs_ = frameIntervalNs;
    bool shutdownRequested_ = false;
    bool sinkConfigured_ = false;
    std::function<void()> sink_;
};

// A tick source the driver starts while there is something to draw and pauses when idle.
class FrameTickSource {
public:
    virtual ~FrameTickSource() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void invalidate() = 0;
};

// The display link of a host without a display: a plain thread that, while started, posts a
// displayLinkTick into the signal every interval.
class TimerTickSource final : public FrameTickSource {
public:
    TimerTickSource(std::shared_ptr<FrameDriverSignal> signal, std::chrono::nanoseconds interval);
    ~TimerTickSource() override;
    void start() override;
    void stop() override;
    void invalidate() override;
    [[nodiscard]] int64_t postedTicks();

private:
    void run();

    std::shared_ptr<FrameDriverSignal> signal_;
    std::chrono::nanoseconds interval_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool running_ = false;
    bool invalidated_ = false;
    int64_t postedTicks_ = 0;
    std::thread thread_;
};

// A source driven by hand: the driver only starts, stops and counts it.
class ManualTickSource final : public FrameTickSource {
public:
    void start() override;
    void stop() override;
    void invalidate() override { isRunning = false; }
    bool isRunning = false;
    int64_t startCount = 0;
    int64_t stopCount = 0;
};

struct FrameDriverCounters {
    int64_t ticks = 0;
    int64_t frames = 0;
    int64_t idleTicks = 0;
    int64_t pauses = 0;
    int64_t immediateTicks = 0;
    int64_t deliveries = 0;
    int64_t deferredTicks = 0; // link ticks that found the view dirty within the frame gap
};

// Decides on the main thread when a frame is produced: ticks only while something is dirty,
// pauses after an idle streak and while the surface cannot be seen.
class FrameDriver : public std::enable_shared_from_this<FrameDriver> {
public:
    static constexpr int64_t idleTicksBeforePause = 8;
    static constexpr uint64_t resumeTickSpacingNs = 16'000'000;
    // After a frame that cost more than half a frame interval, the next waits this many times
    // its cost (and a frame interval at least), so that costly frames leave the thread they
    // share with the terminal's feed two thirds of its time. The next frame draws the latest.
    static constexpr uint64_t frameCostGapFactor = 2;

    // The gap a frame made at once keeps from the end of the last; a link's tick keeps only
    // the part that follows the last frame's cost (cheap frames draw at every tick).
    [[nodiscard]] uint64_t frameGapNs() const noexcept
    {
        return std::max<uint64_t>(FrameDriverSignal::frameIntervalNs, frameCostGapNs());
    }
    [[nodiscard]] uint64_t frameCostGapNs() const noexcept
    {
        const uint64_t gap = frameCostGapFactor * lastFrameCostNs_;
        return gap > FrameDriverSignal::frameIntervalNs ? gap : 0;
    }

    static std::shared_ptr<FrameDriver> create(std::shared_ptr<FrameDriverSignal> signal,
                                               std::shared_ptr<corvane::MainQueue> mainQueue);
    ~FrameDriver();
    FrameDriver(const FrameDriver&) = delete;
    FrameDriver& operator=(const FrameDriver&) = delete;

    // Binds a tick source (none: detached, not visible). visible: whether the surface shows.
    void attach(std::unique_ptr<FrameTickSource> source, bool visible = true);
    // The surface became visible or hidden.
    void setSurfaceVisible(bool visible);
    void setVisibilitySuspensionEnabled(bool enabled);
    void drainSignal();
    // The platform link's callback: drain, then a regular tick.
    void displayLinkFired();
    void invalidate();

    std::function<void()> onTick;
    std::function<void(bool)> onVisibilityChanged;
    std::function<uint64_t()> nowUptimeNs;

    [[nodiscard]] const FrameDriverCounters& counters() const noexcept { return counters_; }
    void resetCounters() noexcept { counters_ = {}; }
    [[nodiscard]] bool isDirty() const noexcept { return dirty_; }
    // True inside onTick for a frame made at once (not on a tick of the link): what it draws
    // answers new output or input and should reach the screen without waiting for a turn.
    [[nodiscard]] bool isTickingImmediately() const noexcept { return tickingImmediately_; }
    [[nodiscard]] bool isRunning() const noexcept { return running_; }
    [[nodiscard]] bool isInvalidated() const noexcept { return invalidated_; }
    [[nodiscard]] bool isVisibilitySuspended() const noexcept { return visibilitySuspended_; }
    [[nodiscard]] FrameTickSource* source() const noexcept { return source_.get(); }
    [[nodiscard]] const std::shared_ptr<FrameDriverSignal>& signal() const noexcept { return signal_; }

private:
    struct Token {};

public:
    FrameDriver(Token, std::shared_ptr<FrameDriverSignal> signal, std::shared_ptr<corvane::MainQueue> mainQueue);

private:
    void checkMainThread() const;
    bool resumeIfNeeded();
    void tickImmediatelyIfDue();
    void tick(bool immediate);
    [[nodiscard]] bool frameGapPassed(uint64_t gapNs) const;
    void pauseSources();
    void applyVisibility();
    void tearDownSource();

    std::shared_ptr<FrameDriverSignal> signal_;
    std::shared_ptr<corvane::MainQueue> mainQueue_;
    bool dirty_ = false;
    bool running_ = false;
    bool invalidated_ = false;
    bool tickingImmediately_ = false;
    uint64_t lastResumeTickUptimeNs_ = 0;
    uint64_t lastFrameDoneNs_ = 0;
    uint64_t lastFrameCostNs_ = 0;
    bool visibilitySuspended_ = false;
    bool visibilitySuspensionEnabled_ = true;
    bool effectivelyVisible_ = true;
    bool lastReportedVisibility_ = true;
    bool windowAttached_ = true;
    int64_t idleTickCount_ = 0;
    FrameDriverCounters counters_;
    std::unique_ptr<FrameTickSource> source_;
};

} // namespace vorlith
