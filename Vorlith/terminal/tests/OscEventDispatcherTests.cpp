/*
 * Checks how OSC events reach observers, both through a terminal and on a bare
 * TerminalOscEventDispatcher. Callbacks run on a delivery thread, so a test that expects events
 * feeds its input, blocks until enough have been recorded, and only then compares a copy of the
 * record. The cases cover delivery order, cancellation, ownership of payloads and tokens, and what
 * destruction has to wait for.
 */
#include "Vorlith/terminal/osc/OscEventDispatcher.h"
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vorlith {
namespace {

using testing::ReplyFixture;

// Events seen by an observer, with a wait for a count (the wait's limit only keeps a broken
// build from hanging; no test depends on timing).
class Seen {
public:
    // Runs on the delivery thread. The event is copied into the entry, so the record stays valid
    // after the callback returns.
    void add(std::string tag, const TerminalOscEvent& event)
    {
        std::lock_guard guard(lock);
        entries.emplace_back(std::move(tag), event);
        changed.notify_all();
    }
    // The count is a minimum, so more entries may be present on return. A false result means the
    // limit passed; callers assert on it before indexing, which keeps them from reading past a
    // short list.
    bool waitFor(size_t count)
    {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return entries.size() >= count; });
    }
    // Returns a copy taken under the lock, so a test can compare entries while the delivery thread
    // may still be adding some.
    std::vector<std::pair<std::string, TerminalOscEvent>> snapshot()
    {
        std::lock_guard guard(lock);
        return entries;
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<std::string, TerminalOscEvent>> entries;
};

std::vector<uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(OscEvents, observersReceiveEachOscInOrderWithTheCursor)
{
    Seen seen;
    ReplyFixture f;
    auto a = f.terminal.observeOsc([&](const TerminalOscEvent& e) { seen.add("a", e); });
    auto b = f.terminal.observeOsc([&](const TerminalOscEvent& e) { seen.add("b", e); });
    // After "ab" the cursor is at column 2 of row 0, which gives the first event {2, 0}; CR LF
    // then moves it to column 0 of row 1, which gives {0, 1}. One OSC ends with BEL and the other
    // with ESC backslash, so both terminators are covered.
    f.in("ab\x1b]2;title\x07\r\n\x1b]777;notify;x;y\x1b\\");
    // Two OSCs times two observers make four entries, grouped by event and, within an event, in
    // order of registration.
    ASSERT_TRUE(seen.waitFor(4));
    const auto entries = seen.snapshot();
    const TerminalOscEvent first{2, bytes("title"), Position{2, 0}};
    const TerminalOscEvent second{777, bytes("notify;x;y"), Position{0, 1}};
    EXPECT_EQ(entries[0], (std::pair<std::string, TerminalOscEvent>{"a", first}));
    EXPECT_EQ(entries[1], (std::pair<std::string, TerminalOscEvent>{"b", first}));
    EXPECT_EQ(entries[2], (std::pair<std::string, TerminalOscEvent>{"a", second}));
    EXPECT_EQ(entries[3], (std::pair<std::string, TerminalOscEvent>{"b", second}));
    // The terminal's own handling still happened.
    EXPECT_EQ(f.terminal.titles.terminalTitle, "title");
}

TEST(OscEvents, hostHandlersDoNotHideOscsFromObservers)
{
    Seen seen;
    ReplyFixture f;
    std::string handled;
    f.terminal.registerOscHandler(2, [&](std::span<const uint8_t> b) { handled.assign(b.begin(), b.end()); });
    auto token = f.terminal.observeOsc([&](const TerminalOscEvent& e) { seen.add("a", e); });
    f.in("\x1b]2;mine\x07");
    ASSERT_TRUE(seen.waitFor(1));
    EXPECT_EQ(handled, "mine");
    EXPECT_EQ(seen.snapshot()[0].second.payload, bytes("mine"));
}

TEST(OscEvents, aCancelledObserverGetsNothingStillQueued)
{
    // Declared before the terminal, so its delivery thread has finished when they go.
    Seen seen;
    std::mutex gateLock;
    std::condition_variable gateChanged;
    bool open = false;
    ReplyFixture f;
    // The first observer holds the queue until the second has been cancelled.
    auto gate = f.terminal.observeOsc([&](const TerminalOscEvent& e) {
        std::unique_lock guard(gateLock);
        // Waiting gives up gateLock, so the test thread can set the flag. The flag stays true, so
        // the second event passes straight through.
        gateChanged.wait(guard, [&] { return open; });
        seen.add("gate", e);
    });
    auto cancelled = f.terminal.observeOsc([&](const TerminalOscEvent& e) { seen.add("cancelled", e); });
    f.in("\x1b]2;one\x07");
    // The gate registered first and cannot return yet, so "one" has not reached this observer when
    // its token is dropped.
    cancelled.reset();
    {
        // Set under the mutex, because otherwise the change and its notification could fall
        // between the observer's check of the flag and its sleep, and the wake-up would be lost.
        std::lock_guard guard(gateLock);
        open = true;
    }
    gateChanged.notify_all();
    f.in("\x1b]2;two\x07");
    // A leaked "one" would be recorded between the gate's two events and so show up as entries[1];
    // two entries are therefore enough to prove the cancellation.
    ASSERT_TRUE(seen.waitFor(2));
    const auto entries = seen.snapshot();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].first, "gate");
    EXPECT_EQ(entries[1].first, "gate");
    EXPECT_EQ(entries[1].second.payload, bytes("two"));
}

TEST(OscEvents, payloadsAreCopiesAndLateObserversMissEarlierEvents)
{
    auto dispatcher = std::make_shared<TerminalOscEventDispatcher>();
    Seen seen;
    auto first = dispatcher->registerHandler([&](const TerminalOscEvent& e) { seen.add("first", e); });
    std::vector<uint8_t> payload = bytes("abc");
    dispatcher->publish(9, payload, 1, 2);
    payload.assign({'x', 'x', 'x'}); // the parser reuses its collector
    // The first event may still be queued here, yet this observer must not get it, so the
    // receivers have to be settled when an event is published, not when it is delivered.
    auto late = dispatcher->registerHandler([&](const TerminalOscEvent& e) { seen.add("late", e); });
    dispatcher->publish(10, payload, 0, 0);
    // One entry for code 9 and two for code 10.
    ASSERT_TRUE(seen.waitFor(3));
    const auto entries = seen.snapshot();
    EXPECT_EQ(entries[0], (std::pair<std::string, TerminalOscEvent>{"first", {9, bytes("abc"), {1, 2}}}));
    EXPECT_EQ(entries[1].first, "first");
    EXPECT_EQ(entries[2].first, "late");
    EXPECT_EQ(entries[2].second.code, 10);
}

TEST(OscEvents, withoutObserversNothingIsQueuedAndATokenMayOutliveItsDispatcher)
{
    // Declared outside the block so that it outlives the dispatcher, whose only named owner ends
    // with the block.
    std::shared_ptr<TerminalOscObservation> token;
    {
        auto dispatcher = std::make_shared<TerminalOscEventDispatcher>();
        dispatcher->publish(2, bytes("t"), 0, 0); // no observer: no worker is started
        token = dispatcher->registerHandler([](const TerminalOscEvent&) {});
    }
    token.reset(); // the dispatcher is gone: cancelling does nothing
    SUCCEED();
}

TEST(OscEvents, destroyingTheTerminalWaitsForTheDeliveryInProgress)
{
    std::mutex lock;
    std::condition_variable changed;
    bool started = false;
    bool release = false;
    std::atomic<bool> finished = false;
    // Held by pointer so the test can destroy the terminal at a chosen point, while the mutex and
    // flags used by the callback are still alive.
    auto f = std::make_unique<ReplyFixture>();
    auto token = f->terminal.observeOsc([&](const TerminalOscEvent&) {
        std::unique_lock guard(lock);
        started = true;
        changed.notify_all();
        changed.wait(guard, [&] { return release; });
        finished = true;
    });
    f->in("\x1b]2;x\x07");
    {
        std::unique_lock guard(lock);
        // Without this wait the terminal could be destroyed before the callback had begun, and the
        // test would show nothing.
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(10), [&] { return started; }));
        // Must come before the reset below: destruction waits for the callback and the callback
        // waits for this flag, so the reverse order would hang.
        release = true;
        changed.notify_all();
    }
    f.reset();
    EXPECT_TRUE(finished);
}

TEST(OscEvents, oscsThatAreNotDispatchedProduceNoEvent)
{
    Seen seen;
    ReplyFixture f;
    auto token = f.terminal.observeOsc([&](const TerminalOscEvent& e) { seen.add("a", e); });
    f.in("\x1b]2;cancelled\x18"); // CAN
    f.in("\x1b]x;not a number\x07");
    // Events arrive in order, so one from either earlier sequence would already be recorded ahead
    // of the marker. A count of one thus proves their absence without a timed wait.
    f.in("\x1b]2;marker\x07");
    ASSERT_TRUE(seen.waitFor(1));
    const auto entries = seen.snapshot();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].second.payload, bytes("marker"));
}

} // namespace
} // namespace vorlith
