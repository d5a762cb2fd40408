/*
 * Numbers session events, keeps the newest ones in a bounded deque and hands each to the
 * registered observers. publish logs an event first and then queues a copy for delivery, so the
 * log and the delivery queue shrink independently. Readers page through the log with cursors:
 * readFailure judges the cursor and read copies the events behind it.
 */
#include "runtime-core/events/TerminalSessionEventStore.h"

#include <algorithm>
#include <limits>

namespace corvane {

TerminalSessionEventStore::TerminalSessionEventStore(std::int64_t capacity, Uuid appEpoch)
    : appEpoch_(appEpoch), capacity_(std::max<std::int64_t>(capacity, 1))
{}

void TerminalSessionEventStore::publish(const Uuid& tabID, TerminalSessionEventKind kind, Date now, Fields fields)
{
    // Sequence numbers never wrap; a log that has numbered 2^64-1 events takes no more.
    if (sequence_ == std::numeric_limits<std::uint64_t>::max())
        return;
    ++sequence_;
    TerminalSessionEvent event{
        .cursor = {appEpoch_, sequence_},
        .tabID = tabID,
        .kind = kind,
        .occurredAt = now,
        .commandID = std::move(fields.commandID),
        .commandState = fields.commandState,
        .revision = fields.revision,
        .agent = std::move(fields.agent),
        .location = fields.location,
        .attention = std::move(fields.attention),
    };
    events_.push_back(event);
    // Capacity is at least 1, so the event just added survives this trimming.
    while (events_.size() > static_cast<std::size_t>(capacity_))
        events_.pop_front();
    pendingDelivery_.push_back(std::move(event));
    // A nested publish stops here, and the loop of the outer call delivers its event after the
    // current one.
    if (isDelivering_)
        return;

    isDelivering_ = true;
    // Clears the flag even if an observer throws; left set, it would make later publishes queue
    // without delivering.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{isDelivering_};
    std::vector<std::shared_ptr<Observer>> snapshot;
    while (!pendingDelivery_.empty()) {
        const TerminalSessionEvent current = std::move(pendingDelivery_.front());
        pendingDelivery_.pop_front();
        snapshot.clear();
        // Shared pointers keep each callback alive while it runs, even if it removes itself or the
        // registrations move in memory. An observer removed during a delivery may still get the
        // current event.
        for (const auto& registration : observers_)
            snapshot.push_back(registration.callback);
        for (const auto& callback : snapshot)
            (*callback)(current);
    }
}

Uuid TerminalSessionEventStore::observe(Observer observer)
{
    const Uuid token = Uuid::random();
    observers_.push_back({token, std::make_shared<Observer>(std::move(observer))});
    return token;
}

void TerminalSessionEventStore::removeObserver(const Uuid& token)
{
    std::erase_if(observers_, [&](const Registration& r) { return r.token == token; });
}

std::optional<TerminalEventReadError> TerminalSessionEventStore::readFailure(const TerminalEventCursor& after) const
{
    // Epoch comes first because sequence numbers of different epochs cannot be compared.
    if (after.appEpoch != appEpoch_)
        return TerminalEventReadError::appRestarted;
    if (after.sequence > sequence_)
        return TerminalEventReadError::futureCursor;
    // With 5 events published and capacity 3, oldest is 3: cursor 2 still reads on without loss,
    // cursor 1 has missed event 2. An empty log gives sequence_ + 1, so cursor 0 passes.
    const std::uint64_t oldest = events_.empty() ? sequence_ + 1 : events_.front().cursor.sequence;
    if (after.sequence < oldest - 1)
        return TerminalEventReadError::cursorExpired;
    return std::nullopt;
}

const TerminalSessionEvent* TerminalSessionEventStore::event(std::uint64_t sequence) const
{
    if (events_.empty() || sequence < events_.front().cursor.sequence || sequence > sequence_)
        return nullptr;
    return &events_[static_cast<std::size_t>(sequence - events_.front().cursor.sequence)];
}

TerminalEventBatch TerminalSessionEventStore::read(const TerminalEventCursor& after, std::int64_t limit) const
{
    if (const auto failure = readFailure(after))
        throw Failure(*failure);
    const auto n = static_cast<std::size_t>(std::max<std::int64_t>(1, std::min(capacity_, limit)));
    TerminalEventBatch batch{.events = {}, .nextCursor = after, .hasMore = false};
    // Retained events are consecutive, so the first one after the cursor is found by index.
    const std::size_t first = events_.empty()
                                  ? 0
                                  : static_cast<std::size_t>(after.sequence + 1 - events_.front().cursor.sequence);
    // In a log holding events 3 to 5, cursor 2 gives index 0 and cursor 5 gives index 3, the end,
    // so nothing is available.
    const std::size_t available = first < events_.size() ? events_.size() - first : 0;
    const std::size_t count = std::min(n, available);
    batch.events.assign(events_.begin() + static_cast<std::ptrdiff_t>(first),
                        events_.begin() + static_cast<std::ptrdiff_t>(first + count));
    if (count > 0)
        batch.nextCursor = batch.events.back().cursor;
    batch.hasMore = available > count;
    return batch;
}

} // namespace corvane
