/*
 * Exercises the event store through its public calls: paging with cursors, eviction, limit
 * clamping and delivery to observers. Tests publish a few events and compare sequence numbers,
 * which count up from 1 in each new store. The observer tests publish, register or remove from
 * inside callbacks, because the delivery queue and the per-event observer snapshot show their
 * effect there.
 */
#include "runtime-core/events/TerminalSessionEventStore.h"

#include <gtest/gtest.h>

using namespace corvane;

using Kind = TerminalSessionEventKind;

namespace {

const Uuid tab = *Uuid::parse("00000000-0000-0000-0000-0000000000AB");

std::vector<std::uint64_t> sequences(const TerminalEventBatch& batch)
{
    std::vector<std::uint64_t> out;
    for (const auto& e : batch.events)
        out.push_back(e.cursor.sequence);
    return out;
}

// Turns the exception from read into a value; nullopt means the read succeeded. Any other
// exception type passes through and fails the test.
std::optional<TerminalEventReadError> failureOf(const TerminalSessionEventStore& store, TerminalEventCursor after)
{
    try {
        (void)store.read(after);
    } catch (const Failure<TerminalEventReadError>& f) {
        return f.error;
    }
    return std::nullopt;
}

} // namespace

TEST(SessionEventStore, newLogAndFirstEvent)
{
    TerminalSessionEventStore store;
    const auto epoch = store.appEpoch();
    EXPECT_EQ(store.cursor(), (TerminalEventCursor{epoch, 0}));
    // Cursor 0 stands before the first event, so it is valid on an empty log and comes back
    // unchanged.
    const auto empty = store.read({epoch, 0});
    EXPECT_TRUE(empty.events.empty());
    EXPECT_EQ(empty.nextCursor, (TerminalEventCursor{epoch, 0}));
    EXPECT_FALSE(empty.hasMore);

    const auto at = Date::fromReferenceSeconds(500);
    store.publish(tab, Kind::outputChanged, at, {.revision = 7});
    EXPECT_EQ(store.cursor().sequence, 1u);
    const auto& e = store.events().front();
    EXPECT_EQ(e,
              (TerminalSessionEvent{
                  .cursor = {epoch, 1}, .tabID = tab, .kind = Kind::outputChanged, .occurredAt = at, .revision = 7}));
    EXPECT_EQ(TerminalSessionEventStore(0).capacity(), 1);
    EXPECT_EQ(TerminalSessionEventStore(-5).capacity(), 1);
}

TEST(SessionEventStore, readsAfterACursorWithinTheRetainedWindow)
{
    TerminalSessionEventStore store(3);
    const auto epoch = store.appEpoch();
    for (int i = 0; i < 5; ++i)
        store.publish(tab, Kind::outputChanged);
    // Five events in a log of three leave 3, 4 and 5. Cursor 2 is the oldest that loses nothing;
    // cursor 1 would skip event 2, which is gone.
    EXPECT_EQ(sequences(store.read({epoch, 2})), (std::vector<std::uint64_t>{3, 4, 5}));
    EXPECT_EQ(failureOf(store, {epoch, 1}), TerminalEventReadError::cursorExpired);
    EXPECT_EQ(failureOf(store, {epoch, 0}), TerminalEventReadError::cursorExpired);
    const auto atHead = store.read({epoch, 5});
    EXPECT_TRUE(atHead.events.empty());
    EXPECT_EQ(atHead.nextCursor, (TerminalEventCursor{epoch, 5}));
    EXPECT_EQ(failureOf(store, {epoch, 6}), TerminalEventReadError::futureCursor);
    // In the store's own epoch, 0 would be expired and 999 in the future, so this shows that the
    // epoch is checked first.
    for (std::uint64_t sequence : {0ull, 3ull, 999ull})
        EXPECT_EQ(failureOf(store, {Uuid::random(), sequence}), TerminalEventReadError::appRestarted);
}

TEST(SessionEventStore, limitsAreClampedToOneAndTheCapacity)
{
    TerminalSessionEventStore store;
    const auto epoch = store.appEpoch();
    for (int i = 0; i < 10; ++i)
        store.publish(tab, Kind::outputChanged);
    const auto three = store.read({epoch, 0}, 3);
    EXPECT_EQ(sequences(three), (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_EQ(three.nextCursor, (TerminalEventCursor{epoch, 3}));
    EXPECT_TRUE(three.hasMore);
    // A limit of 0 is raised to 1, so the page holds event 4 and a reader still moves forward.
    const auto zero = store.read({epoch, 3}, 0);
    EXPECT_EQ(sequences(zero), (std::vector<std::uint64_t>{4}));
    EXPECT_TRUE(zero.hasMore);
    const auto all = store.read({epoch, 0}, 5000);
    EXPECT_EQ(all.events.size(), 10u);
    EXPECT_FALSE(all.hasMore);
}

TEST(SessionEventStore, nestedPublishesQueueBehindTheCurrentDelivery)
{
    TerminalSessionEventStore store;
    std::vector<std::string> log;
    // Limits the nested publish to the first delivery; without it each delivery would publish
    // again and the loop would not end.
    bool published = false;
    (void)store.observe([&](const TerminalSessionEvent& e) {
        log.push_back("A" + std::to_string(e.cursor.sequence));
        if (!published) {
            published = true;
            store.publish(tab, Kind::closed);
            EXPECT_EQ(store.cursor().sequence, 2u) << "the nested event is logged at once";
            log.push_back("A-returned");
        }
    });
    (void)store.observe([&](const TerminalSessionEvent& e) { log.push_back("B" + std::to_string(e.cursor.sequence)); });
    store.publish(tab, Kind::registered);
    // Each event reaches every observer before the next one starts, in sequence order.
    std::vector<std::string> first(log.begin(), log.begin() + 3), second(log.begin() + 3, log.end());
    std::sort(first.begin(), first.end());
    std::sort(second.begin(), second.end());
    EXPECT_EQ(first, (std::vector<std::string>{"A-returned", "A1", "B1"}));
    EXPECT_EQ(second, (std::vector<std::string>{"A2", "B2"}));
}

TEST(SessionEventStore, observerSnapshotsAreTakenPerEvent)
{
    TerminalSessionEventStore store;
    std::vector<std::uint64_t> removed, added;
    // Declared before the lambda, which captures it by reference, since observe returns the token
    // only after the callback exists.
    Uuid selfToken;
    bool addedOnce = false;
    selfToken = store.observe([&](const TerminalSessionEvent& e) {
        removed.push_back(e.cursor.sequence);
        store.removeObserver(selfToken);
    });
    (void)store.observe([&](const TerminalSessionEvent& e) {
        if (!addedOnce) {
            addedOnce = true;
            (void)store.observe([&](const TerminalSessionEvent& later) { added.push_back(later.cursor.sequence); });
            store.publish(tab, Kind::closed);
        }
        (void)e;
    });
    store.publish(tab, Kind::registered);
    store.publish(tab, Kind::outputChanged);
    // The first observer removes itself during event 1. The one added during event 1 misses it, as
    // that event's snapshot was already taken, and sees the nested event 2 and then 3.
    EXPECT_EQ(removed, (std::vector<std::uint64_t>{1}));
    EXPECT_EQ(added, (std::vector<std::uint64_t>{2, 3}));
    EXPECT_EQ(store.observerCount(), 2u);
    store.removeObserver(Uuid::random());
    EXPECT_EQ(store.observerCount(), 2u);
}

TEST(SessionEventStore, evictedEventsAreStillDelivered)
{
    TerminalSessionEventStore store(1);
    std::vector<std::uint64_t> seen;
    (void)store.observe([&](const TerminalSessionEvent& e) {
        seen.push_back(e.cursor.sequence);
        // Both nested events are logged during delivery of event 1, so with capacity 1 event 2 is
        // evicted before its turn; the separate queue still delivers it.
        if (e.cursor.sequence == 1) {
            store.publish(tab, Kind::outputChanged);
            store.publish(tab, Kind::outputChanged);
        }
    });
    store.publish(tab, Kind::registered);
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{1, 2, 3}));
    ASSERT_EQ(store.events().size(), 1u);
    EXPECT_EQ(store.events().front().cursor.sequence, 3u);
}
