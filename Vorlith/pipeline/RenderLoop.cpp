/*
 * Draws frames on one thread that sleeps on a semaphore and runs the callback once per wake until
 * stopped. requestRender() sets pending_ and releases the semaphore only when no request was
 * waiting, so a burst becomes one frame. control_ guards the flags and counters, frameLock_ spans
 * a callback, and stop() uses both to end the loop.
 */
#include "Vorlith/pipeline/RenderLoop.h"

#include "common/ThreadName.h"

namespace vorlith {

RenderLoop::RenderLoop(std::function<void()> onRender) : onRender_(std::move(onRender)) {}

RenderLoop::~RenderLoop()
{
    stop();
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }
}

void RenderLoop::start()
{
    std::lock_guard guard(control_);
    if (started_ || stopped_)
        return;
    started_ = true;
    // Created under control_: run() needs the same lock before its first frame, so a callback that
    // calls stop() finds renderThreadId_ already set.
    thread_ = std::thread([this] { run(); });
    renderThreadId_ = thread_.get_id();
}

void RenderLoop::requestRender()
{
    bool wake = false;
    {
        std::lock_guard guard(control_);
        ++counters_.requests;
        if (stopped_)
            return;
        if (pending_) {
            ++counters_.coalesced;
        } else {
            pending_ = true;
            wake = true;
        }
    }
    if (wake)
        semaphore_.release();
}

void RenderLoop::run()
{
    corvane::nameCurrentThread("Vorlith.render");
    semaphore_.acquire();
    for (;;) {
        {
            std::lock_guard guard(control_);
            if (stopped_)
                return;
            // Cleared before drawing, so a request made during the callback wakes the loop for one
            // more frame.
            pending_ = false;
            ++counters_.frames;
        }
        {
            std::lock_guard frame(frameLock_);
            {
                // Checked again, since stop() may have come while this thread waited for
                // frameLock_.
                std::lock_guard guard(control_);
                if (stopped_)
                    return;
            }
            onRender_();
        }
        semaphore_.acquire();
    }
}

void RenderLoop::stop()
{
    bool onRenderThread = false;
    {
        std::lock_guard guard(control_);
        if (stopped_)
            return;
        stopped_ = true;
        pending_ = false;
        onRenderThread = started_ && renderThreadId_ == std::this_thread::get_id();
    }
    semaphore_.release();
    if (!onRenderThread) {
        // Waits for a frame in progress.
        std::lock_guard frame(frameLock_);
    }
}

bool RenderLoop::isRunning()
{
    std::lock_guard guard(control_);
    return started_ && !stopped_;
}

RenderLoopCounters RenderLoop::counters()
{
    std::lock_guard guard(control_);
    return counters_;
}

void RenderLoop::resetCounters()
{
    std::lock_guard guard(control_);
    counters_ = {};
}

} // namespace vorlith
