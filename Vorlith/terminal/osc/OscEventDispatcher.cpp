/*
 * Hands OSC events from the publishing thread to registered handlers on one worker thread. publish
 * takes a snapshot of the registrations and queues a block; the worker takes blocks in order, and
 * deliver checks each registration again before calling it. Registrations and queued blocks have
 * separate locks, and neither is held while a handler runs.
 */
#include "Vorlith/terminal/osc/OscEventDispatcher.h"

#include "common/ThreadName.h"

#include <algorithm>

namespace vorlith {

TerminalOscEventDispatcher::~TerminalOscEventDispatcher()
{
    {
        std::lock_guard guard(deliveryQueue->lock);
        deliveryQueue->stopping = true;
        deliveryQueue->blocks.clear();
    }
    // The flag is set under the lock, so the worker either sees it before waiting or is woken
    // here.
    deliveryQueue->changed.notify_all();
    if (!worker.joinable())
        return;
    // The last reference may be dropped by a handler on the worker itself.
    if (worker.get_id() == std::this_thread::get_id())
        worker.detach();
    else
        worker.join();
}

std::shared_ptr<TerminalOscObservation> TerminalOscEventDispatcher::registerHandler(Handler handler)
{
    auto box = std::make_shared<const Handler>(std::move(handler));
    const uint64_t id = state->withLock([&](State& s) {
        const uint64_t next = s.nextID++;
        s.registrations.push_back({next, std::move(box)});
        return next;
    });
    // A weak reference lets the dispatcher die before its observations; cancelling then does
    // nothing.
    std::weak_ptr<TerminalOscEventDispatcher> weak = weak_from_this();
    return std::make_shared<TerminalOscObservation>([weak, id] {
        if (const auto dispatcher = weak.lock())
            dispatcher->unregister(id);
    });
}

// Later deliveries skip this handler, but a call already under way is not waited for.
void TerminalOscEventDispatcher::unregister(uint64_t id)
{
    state->withLock(
        [&](State& s) { std::erase_if(s.registrations, [id](const Registration& r) { return r.id == id; }); });
}

void TerminalOscEventDispatcher::publish(int64_t code, std::span<const uint8_t> payload, int64_t column, int64_t row)
{
    std::vector<Registration> registrations = state->withLock([](State& s) { return s.registrations; });
    // With no observers the payload is not copied and no worker is started.
    if (registrations.empty())
        return;
    TerminalOscEvent event{code, std::vector<uint8_t>(payload.begin(), payload.end()), Position{column, row}};
    enqueue([state = state, registrations = std::move(registrations), event = std::move(event)] {
        deliver(*state, registrations, event);
    });
}

void TerminalOscEventDispatcher::deliver(corvane::Locked<State>& state, const std::vector<Registration>& registrations,
                                         const TerminalOscEvent& event)
{
    for (const Registration& registration : registrations) {
        // A handler may have been unregistered since publication, even by an earlier handler in
        // this loop. The lock is released before the call, so handlers may register or unregister.
        const bool current = state.withLock([&](State& s) {
            return std::any_of(s.registrations.begin(), s.registrations.end(),
                               [&](const Registration& r) { return r.id == registration.id; });
        });
        if (current)
            (*registration.handler)(event);
    }
}

void TerminalOscEventDispatcher::enqueue(std::function<void()> block)
{
    {
        std::lock_guard guard(deliveryQueue->lock);
        deliveryQueue->blocks.push_back(std::move(block));
        // Testing under the queue lock keeps two publishers from both starting a worker.
        if (!worker.joinable())
            worker = std::thread([queue = deliveryQueue] { queue->run(); });
    }
    deliveryQueue->changed.notify_one();
}

void TerminalOscEventDispatcher::DeliveryQueue::run()
{
    corvane::nameCurrentThread("osc-events");
    std::unique_lock guard(lock);
    while (true) {
        changed.wait(guard, [this] { return stopping || !blocks.empty(); });
        if (stopping)
            return;
        std::function<void()> block = std::move(blocks.front());
        blocks.pop_front();
        guard.unlock();
        block();
        // Captured handlers and the payload are destroyed before the lock is taken again, so their
        // destructors cannot block on it.
        block = nullptr;
        guard.lock();
    }
}

} // namespace vorlith
