/*
 * Turns events posted from different threads into frames made on the main thread. Posted bits
 * gather in the signal, which keeps at most one main-queue delivery claimed; its sink has the
 * driver take the bits and draw now, start the tick source or leave the work to the next tick. A
 * running source causes ticks until an idle streak or a hidden surface stops it. The signal guards
 * its state with a mutex, while the driver's state has none and relies on the main thread.
 */
#include "Vorlith/pipeline/FrameDriver.h"

#include "Vorlith/pipeline/Precondition.h"

namespace vorlith {

// --- FrameDriverSignal ---

namespace {

uint64_t steadyUptimeNs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

} // namespace

FrameDriverSignal::FrameDriverSignal(std::shared_ptr<corvane::MainQueue> mainQueue)
    : nowUptimeNs(steadyUptimeNs), mainQueue_(std::move(mainQueue))
{}

// True for one caller per batch: the flag stays set until take() or reset() clears it, so further
// posts only add bits for the delivery under way. Without a sink nothing is claimed and the bits
// wait for configureSink().
bool FrameDriverSignal::claimDelivery()
{
    if (deliveryScheduled_ || !sink_)
        return false;
    deliveryScheduled_ = true;
    return true;
}

void FrameDriverSignal::queueDelivery()
{
    std::weak_ptr<FrameDriverSignal> weak = weak_from_this();
    mainQueue_->post([weak] {
        const auto self = weak.lock();
        if (!self)
            return;
        std::function<void()> sink;
        {
            // The sink is copied under the lock but called after it, because it runs the driver,
            // whose take() locks the same mutex.
            std::lock_guard guard(self->mutex_);
            sink = self->sink_;
        }
        if (sink)
            sink();
    });
}

void FrameDriverSignal::post(Events events)
{
    bool deliver = false;
    {
        std::lock_guard guard(mutex_);
        if (shutdownRequested_)
            return;
        pending_ |= events;
        // A lone dirty while a source runs waits for the next tick, unless the last frame is
        // older than the gap frames keep.
        const bool frameOverdue = lastFrameDoneNs_ != 0 && nowUptimeNs() - lastFrameDoneNs_ >= frameGapNs_;
        // Dirty together with another bit does not wait. With a 16 ms gap and a running link, a
        // lone dirty 5 ms after the last frame stays pending for the next tick, while one 20 ms
        // after it claims a delivery.
        if (!(linkRunning_ && events == dirty && !frameOverdue))
            deliver = claimDelivery();
    }
    if (deliver)
        queueDelivery();
}

void FrameDriverSignal::configureSink(std::function<void()> sink)
{
    bool deliver = false;
    {
        std::lock_guard guard(mutex_);
        if (sinkConfigured_)
            pipelineMisuse("frame driver signal sink configured twice");
        sinkConfigured_ = true;
        sink_ = std::move(sink);
        if (pending_ != 0)
            deliver = claimDelivery();
    }
    if (deliver)
        queueDelivery();
}

void FrameDriverSignal::setLinkRunning(bool running)
{
    bool deliver = false;
    {
        std::lock_guard guard(mutex_);
        linkRunning_ = running;
        // A dirty that post() held back for a tick would be stranded once the ticks stop, so it is
        // delivered now.
        if (!running && pending_ != 0)
            deliver = claimDelivery();
    }
    if (deliver)
        queueDelivery();
}

void FrameDriverSignal::setLastFrameDone(uint64_t uptimeNs, uint64_t gapNs)
{
    std::lock_guard guard(mutex_);
    lastFrameDoneNs_ = uptimeNs;
    frameGapNs_ = gapNs;
}

void FrameDriverSignal::requestShutdown()
{
    bool deliver = false;
    {
        std::lock_guard guard(mutex_);
        if (shutdownRequested_)
            return;
        shutdownRequested_ = true;
        // Assigned, not or-ed: waiting frame events are dropped, and post() ignores new ones from
        // here on. A delivery already queued finds the shutdown bit instead.
        pending_ = shutdown;
        deliver = claimDelivery();
    }
    if (deliver)
        queueDelivery();
}

FrameDriverSignal::Events FrameDriverSignal::take()
{
    std::lock_guard guard(mutex_);
    const Events taken = pending_;
    pending_ = 0;
    // Cleared under the same lock as the bits: an event posted before this is in taken, and one
    // posted after it can claim a new delivery.
    deliveryScheduled_ = false;
    return taken;
}

void FrameDriverSignal::reset()
{
    // Declared before the guard and so destroyed after it: the old sink's captures are released
    // with the mutex already unlocked.
    std::function<void()> dropped;
    std::lock_guard guard(mutex_);
    pending_ = 0;
    deliveryScheduled_ = false;
    linkRunning_ = false;
    dropped.swap(sink_);
}

FrameDriverSignal::Inspection FrameDriverSignal::inspect()
{
    std::lock_guard guard(mutex_);
    return {pending_, deliveryScheduled_, linkRunning_, shutdownRequested_};
}

// --- Tick sources ---

TimerTickSource::TimerTickSource(std::shared_ptr<FrameDriverSignal> signal, std::chrono::nanoseconds interval)
    : signal_(std::move(signal)), interval_(interval), thread_([this] { run(); })
{}

TimerTickSource::~TimerTickSource()
{
    // Must come before the join, since run() ends only once invalidated_ is set.
    invalidate();
    if (thread_.joinable())
        thread_.join();
}

void TimerTickSource::start()
{
    std::lock_guard guard(mutex_);
    if (!invalidated_)
        running_ = true;
    changed_.notify_all();
}

void TimerTickSource::stop()
{
    std::lock_guard guard(mutex_);
    running_ = false;
    changed_.notify_all();
}

void TimerTickSource::invalidate()
{
    std::lock_guard guard(mutex_);
    running_ = false;
    invalidated_ = true;
    changed_.notify_all();
}

int64_t TimerTickSource::postedTicks()
{
    std::lock_guard guard(mutex_);
    return postedTicks_;
}

void TimerTickSource::run()
{
    std::unique_lock guard(mutex_);
    auto next = std::chrono::steady_clock::now();
    while (!invalidated_) {
        if (!running_) {
            changed_.wait(guard, [this] { return running_ || invalidated_; });
            // The first tick after a wait comes a full interval later, not at a due time left over
            // from before the pause.
            next = std::chrono::steady_clock::now() + interval_;
            continue;
        }
        if (changed_.wait_until(guard, next, [this] { return !running_ || invalidated_; }))
            continue;
        // Counted from the last due time, so small delays do not add up. With a 16 ms interval, a
        // tick due at 100 and handled at 103 sets 116; handled at 140, it sets 156.
        next += interval_;
        const auto now = std::chrono::steady_clock::now();
        if (next < now)
            next = now + interval_; // skipped ticks are not made up
        ++postedTicks_;
        guard.unlock();
        signal_->post(FrameDriverSignal::displayLinkTick);
        guard.lock();
    }
}

void ManualTickSource::start()
{
    if (!isRunning) {
        isRunning = true;
        ++startCount;
    }
}

void ManualTickSource::stop()
{
    if (isRunning) {
        isRunning = false;
        ++stopCount;
    }
}

// --- FrameDriver ---

std::shared_ptr<FrameDriver> FrameDriver::create(std::shared_ptr<FrameDriverSignal> signal,
                                                 std::shared_ptr<corvane::MainQueue> mainQueue)
{
    auto driver = std::make_shared<FrameDriver>(Token{}, signal, std::move(mainQueue));
    // The driver owns the signal and the signal owns this sink, so a strong pointer here would
    // keep both alive in a cycle.
    std::weak_ptr<FrameDriver> weak = driver;
    signal->configureSink([weak] {
        if (const auto self = weak.lock()) {
            ++self->counters_.deliveries;
            self->drainSignal();
        }
    });
    return driver;
}

FrameDriver::FrameDriver(Token, std::shared_ptr<FrameDriverSignal> signal,
                         std::shared_ptr<corvane::MainQueue> mainQueue)
    : signal_(std::move(signal)), mainQueue_(std::move(mainQueue))
{
    nowUptimeNs = steadyUptimeNs;
}

FrameDriver::~FrameDriver()
{
    signal_->requestShutdown();
    if (source_)
        source_->invalidate();
}

void FrameDriver::checkMainThread() const
{
    if (!mainQueue_->isCurrent())
        pipelineMisuse("frame driver used off the main thread");
}

void FrameDriver::attach(std::unique_ptr<FrameTickSource> source, bool visible)
{
    checkMainThread();
    tearDownSource();
    windowAttached_ = source != nullptr;
    if (windowAttached_)
        lastReportedVisibility_ = visible;
    if (invalidated_) {
        applyVisibility();
        if (source)
            source->invalidate();
        return;
    }
    source_ = std::move(source);
    // With the source in place, a view that leaves suspension here starts it and may draw at once.
    // The resume below covers a view that was not suspended.
    applyVisibility();
    if (source_)
        resumeIfNeeded();
}

void FrameDriver::setSurfaceVisible(bool visible)
{
    checkMainThread();
    lastReportedVisibility_ = visible;
    applyVisibility();
}

void FrameDriver::setVisibilitySuspensionEnabled(bool enabled)
{
    checkMainThread();
    visibilitySuspensionEnabled_ = enabled;
    applyVisibility();
}

void FrameDriver::drainSignal()
{
    checkMainThread();
    const auto taken = signal_->take();
    if (taken == 0)
        return;
    if (taken & FrameDriverSignal::shutdown) {
        invalidate();
        return;
    }
    if (invalidated_)
        return;
    if (taken & FrameDriverSignal::dirty) {
        dirty_ = true;
        if (resumeIfNeeded())
            tickImmediatelyIfDue();
        else if (running_ && !visibilitySuspended_ && lastFrameDoneNs_ != 0 && frameGapPassed(frameGapNs()))
            tick(true); // the link runs, but its last frame is older than the gap
    }
    if (taken & FrameDriverSignal::immediateTick)
        tick(true);
    if (taken & FrameDriverSignal::displayLinkTick) {
        // Bits posted since take() are collected first, so the tick below can draw them too.
        drainSignal();
        tick(false);
    }
}

void FrameDriver::displayLinkFired()
{
    checkMainThread();
    drainSignal();
    tick(false);
}

bool FrameDriver::resumeIfNeeded()
{
    if (invalidated_ || !dirty_ || running_ || visibilitySuspended_ || !source_)
        return false;
    source_->start();
    // start() runs the source's own code, which may invalidate the driver; running_ must then stay
    // false.
    if (invalidated_)
        return false;
    running_ = true;
    signal_->setLinkRunning(true);
    idleTickCount_ = 0;
    return true;
}

void FrameDriver::tickImmediatelyIfDue()
{
    if (invalidated_ || !dirty_ || visibilitySuspended_)
        return;
    const uint64_t now = nowUptimeNs();
    // Keeps quick pause and resume cycles from drawing each time. After a resume tick at 100 ms, a
    // resume at 110 ms waits for the source's tick, and one at 116 ms draws at once.
    if (lastResumeTickUptimeNs_ == 0 || now - lastResumeTickUptimeNs_ >= resumeTickSpacingNs) {
        lastResumeTickUptimeNs_ = now;
        tick(true);
    }
}

bool FrameDriver::frameGapPassed(uint64_t gapNs) const { return nowUptimeNs() - lastFrameDoneNs_ >= gapNs; }

void FrameDriver::tick(bool immediate)
{
    if (invalidated_)
        return;
    if (immediate)
        ++counters_.immediateTicks;
    ++counters_.ticks;
    // A frame that cost 5 ms gives a 10 ms product, below the 16 ms interval, so the cost gap is 0
    // and the next link tick may draw. One that cost 9 ms gives 18 ms, and a link tick 7 ms after
    // its end is deferred.
    if (dirty_ && !immediate && lastFrameDoneNs_ != 0 && !frameGapPassed(frameCostGapNs())) {
        ++counters_.deferredTicks; // still dirty: a later tick draws the latest state
        return;
    }
    if (dirty_) {
        dirty_ = false;
        idleTickCount_ = 0;
        ++counters_.frames;
        const uint64_t start = nowUptimeNs();
        if (onTick) {
            tickingImmediately_ = immediate;
            onTick();
            tickingImmediately_ = false;
        }
        lastFrameDoneNs_ = nowUptimeNs();
        lastFrameCostNs_ = lastFrameDoneNs_ - start;
        signal_->setLastFrameDone(lastFrameDoneNs_, frameGapNs());
        return;
    }
    if (!running_)
        return;
    ++idleTickCount_;
    ++counters_.idleTicks;
    if (idleTickCount_ >= idleTicksBeforePause) {
        idleTickCount_ = 0;
        running_ = false;
        // This also delivers a dirty held back for a tick. It arrives in a later turn of the main
        // queue, finds running_ false and can start the source again.
        signal_->setLinkRunning(false);
        ++counters_.pauses;
        pauseSources();
    }
}

void FrameDriver::pauseSources()
{
    if (source_)
        source_->stop();
}

void FrameDriver::applyVisibility()
{
    const bool visible = lastReportedVisibility_ && windowAttached_;
    if (visible != effectivelyVisible_) {
        effectivelyVisible_ = visible;
        if (onVisibilityChanged)
            onVisibilityChanged(visible);
    }
    // With suspension switched off, a hidden view keeps its source running, though the change was
    // still reported above.
    const bool suspend = !visible && visibilitySuspensionEnabled_;
    const bool changed = suspend != visibilitySuspended_;
    visibilitySuspended_ = suspend;
    if (suspend) {
        const bool wasRunning = running_;
        running_ = false;
        if (wasRunning) {
            signal_->setLinkRunning(false);
            if (changed)
                pauseSources();
        }
    } else if (changed && resumeIfNeeded()) {
        tickImmediatelyIfDue();
    }
}

void FrameDriver::tearDownSource()
{
    if (source_) {
        source_->invalidate();
        source_.reset();
    }
    if (running_) {
        running_ = false;
        signal_->setLinkRunning(false);
    }
}

void FrameDriver::invalidate()
{
    if (invalidated_)
        return;
    dirty_ = false;
    invalidated_ = true;
    tearDownSource();
    onTick = nullptr;
    // Comes last, since tearing down a running source may have claimed a delivery for held-back
    // bits. Emptied of bits and sink, the signal lets that queued task end without effect.
    signal_->reset();
}

} // namespace vorlith
