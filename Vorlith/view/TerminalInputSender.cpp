/*
 * Moves bytes between a terminal view and its owner across threads. Input sent on the main thread
 * is delivered at once, or queued behind deliveries already posted in order; input from other
 * threads is delivered on the sending thread. Fed bytes and text go straight to their callback. A
 * separate queue collects chunks from many threads and hands them to one sink on the main thread.
 */
#include "Vorlith/view/TerminalInputSender.h"

#include <utility>

namespace vorlith {

TerminalInputSender::TerminalInputSender(std::shared_ptr<corvane::MainQueue> mainQueue)
    : mainQueue_(std::move(mainQueue))
{}

void TerminalInputSender::send(std::string_view text)
{
    send(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void TerminalInputSender::send(std::span<const uint8_t> slice)
{
    // Copied because the slice belongs to the caller and the delivery may run after this call
    // returns.
    std::vector<uint8_t> bytes(slice.begin(), slice.end());
    const Callbacks callbacks = state.load();
    if (callbacks.registerInput)
        callbacks.registerInput(bytes);
    if (mainQueue_->isCurrent()) {
        if (callbacks.notifyUI)
            callbacks.notifyUI();
        if (posted_->load() > 0) {
            postInOrder([deliver = callbacks.deliverOnMain, bytes = std::move(bytes)]() mutable {
                if (deliver)
                    deliver(std::move(bytes));
            });
            return;
        }
        if (callbacks.deliverOnMain)
            callbacks.deliverOnMain(std::move(bytes));
        return;
    }
    // Off the main thread the notice has to be posted, while the bytes do not wait for it.
    if (callbacks.notifyUI)
        mainQueue_->post(callbacks.notifyUI);
    if (callbacks.deliver)
        callbacks.deliver(std::move(bytes));
}

void TerminalInputSender::postInOrder(std::function<void()> delivery)
{
    posted_->fetch_add(1);
    // The counter is shared with the posted task, which may outlive the sender. It drops after the
    // delivery has run, so bytes sent from inside that delivery also queue.
    mainQueue_->post([posted = posted_, delivery = std::move(delivery)] {
        delivery();
        posted->fetch_sub(1);
    });
}

void TerminalInputSender::setDeliver(BytesCallback callback)
{
    state.withLock([&](Callbacks& callbacks) {
        callbacks.deliver = callback;
        callbacks.deliverOnMain = [callback](std::vector<uint8_t> bytes) { callback(std::move(bytes)); };
    });
}

void TerminalInputSender::setDeliverReply(BytesCallback callback)
{
    state.withLock([&](Callbacks& callbacks) { callbacks.deliverReply = std::move(callback); });
}

void TerminalFeedSender::feed(std::span<const uint8_t> slice)
{
    const auto callback = state.withLock([](Callbacks& callbacks) { return callbacks.feedBytes; });
    if (callback)
        callback(slice);
}

void TerminalFeedSender::feed(std::string_view text)
{
    const auto callback = state.withLock([](Callbacks& callbacks) { return callbacks.feedText; });
    if (callback)
        callback(text);
}

TerminalInputMainActorDelivery::TerminalInputMainActorDelivery(std::shared_ptr<corvane::MainQueue> mainQueue,
                                                               std::function<void(std::vector<uint8_t>&)> sink)
    : mainQueue_(std::move(mainQueue)), sink_(std::move(sink))
{}

void TerminalInputMainActorDelivery::enqueue(std::vector<uint8_t> bytes)
{
    const bool schedule = state_.withLock([&](Pending& pending) {
        pending.chunks.push_back(std::move(bytes));
        // The exchange returns the old flag, so of several callers the first one alone schedules
        // the drain.
        return !std::exchange(pending.drainScheduled, true);
    });
    if (!schedule)
        return;
    if (mainQueue_->isCurrent()) {
        drain();
        return;
    }
    mainQueue_->post([self = shared_from_this()] { self->drain(); });
}

void TerminalInputMainActorDelivery::drain()
{
    state_.withLock([](Pending& pending) { ++pending.drains; });
    std::vector<std::vector<uint8_t>> taken;
    for (;;) {
        const bool more = state_.withLock([&](Pending& pending) {
            if (pending.chunks.empty()) {
                // Cleared under the lock that found the queue empty; otherwise a chunk added in
                // between would have no drain to carry it.
                pending.drainScheduled = false;
                return false;
            }
            taken.swap(pending.chunks);
            return true;
        });
        if (!more)
            return;
        // The sink runs without the lock. If it enqueues more, the flag is still set and the next
        // round of this loop takes the chunk.
        for (auto& chunk : taken)
            sink_(chunk);
        taken.clear();
    }
}

int64_t TerminalInputMainActorDelivery::drainCount()
{
    // Counts runs, not chunks: three chunks waiting for one drain add 1.
    return state_.withLock([](Pending& pending) { return pending.drains; });
}

} // namespace vorlith
