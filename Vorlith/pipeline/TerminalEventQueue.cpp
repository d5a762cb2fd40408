/*
 * Collects terminal events as bits and hands them to a callback on the main queue. post() sets a
 * bit and schedules one drain for however many events follow, or delivers at once when it already
 * runs on the main queue and the predicate allows it. The mutex is not held while a callback runs,
 * so a callback may post again.
 */
#include "Vorlith/pipeline/TerminalEventQueue.h"

#include "Vorlith/pipeline/Precondition.h"

namespace vorlith {

namespace {

constexpr uint32_t bitOf(TerminalEvent event) noexcept { return uint32_t{1} << static_cast<uint32_t>(event); }

} // namespace

std::optional<TerminalEvent> terminalEventFromRaw(uint32_t raw) noexcept
{
    if (raw > static_cast<uint32_t>(TerminalEvent::programStatusChanged))
        return std::nullopt;
    return static_cast<TerminalEvent>(raw);
}

TerminalEventQueue::TerminalEventQueue(std::shared_ptr<corvane::MainQueue> mainQueue) : mainQueue_(std::move(mainQueue))
{}

void TerminalEventQueue::configure(std::function<void(TerminalEvent)> onDrain, std::function<bool()> canDeliverInline)
{
    std::lock_guard guard(mutex_);
    if (configured_)
        pipelineMisuse("terminal event queue configured twice");
    configured_ = true;
    onDrain_ = std::move(onDrain);
    canDeliverInline_ = std::move(canDeliverInline);
}

void TerminalEventQueue::post(TerminalEvent event)
{
    std::function<bool()> canDeliverInline;
    {
        std::lock_guard guard(mutex_);
        canDeliverInline = canDeliverInline_;
    }
    if (canDeliverInline && mainQueue_->isCurrent() && canDeliverInline()) {
        uint32_t bits = 0;
        {
            std::lock_guard guard(mutex_);
            ++counts_.posts;
            // Waiting events go out with the new one: bufferActivated waiting (1) and bell posted
            // (4) give 5, delivered in that order. A drain already scheduled then finds only what
            // was posted since.
            bits = pending_;
            pending_ = 0;
            drainScheduled_ = false;
            ++counts_.drains;
        }
        deliver(bits | bitOf(event));
        return;
    }
    {
        std::lock_guard guard(mutex_);
        ++counts_.posts;
        pending_ |= bitOf(event);
        if (drainScheduled_)
            return;
        drainScheduled_ = true;
    }
    std::weak_ptr<TerminalEventQueue> weak = weak_from_this();
    mainQueue_->post([weak] {
        if (const auto self = weak.lock())
            self->drain();
    });
}

void TerminalEventQueue::drain()
{
    uint32_t bits = 0;
    {
        std::lock_guard guard(mutex_);
        bits = pending_;
        pending_ = 0;
        // Cleared before delivery, so an event posted during it can schedule a drain of its own.
        drainScheduled_ = false;
        ++counts_.drains;
    }
    deliver(bits);
}

void TerminalEventQueue::deliver(uint32_t bits)
{
    if (bits == 0)
        return;
    std::function<void(TerminalEvent)> onDrain;
    {
        std::lock_guard guard(mutex_);
        onDrain = onDrain_;
    }
    // Without a callback the bits already taken are dropped, not put back.
    if (!onDrain)
        return;
    for (uint32_t raw = 0; raw <= static_cast<uint32_t>(TerminalEvent::programStatusChanged); ++raw)
        if (bits & (uint32_t{1} << raw))
            onDrain(static_cast<TerminalEvent>(raw));
}

TerminalEventQueue::Counts TerminalEventQueue::counts()
{
    std::lock_guard guard(mutex_);
    return counts_;
}

} // namespace vorlith
