/*
 * Checks the ticket lock's ordering, ownership and misuse stops, and the profiling switches,
 * tables and thread classification. Contention tests poll the lock's private waiter count instead
 * of relying on timing. Statistics live in process-wide objects, so tests that inspect them in
 * this process reset them first, while tests that need certain switches run in child processes
 * that set the environment before first use.
 */
#include "Vorlith/base/Profiling.h"
#include "Vorlith/base/TerminalLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

namespace vorlith {
// Reaches the private counters as a friend, so it must sit in namespace vorlith itself, outside
// the unnamed one, to match the friend declaration.
struct TerminalLockTestAccess {
    static void setCounters(TerminalLock& lock, uint64_t value)
    {
        std::lock_guard guard(lock.mutex_);
        // Equal counters are the state of a free lock; with different ones the next lock() would
        // sleep, its ticket not being served.
        lock.nextTicket_ = value;
        lock.nowServing_ = value;
    }
    static int64_t waiters(TerminalLock& lock)
    {
        std::lock_guard guard(lock.mutex_);
        return lock.waiters_;
    }
};
} // namespace vorlith

using namespace vorlith;
using namespace std::chrono_literals;

namespace {

// Waits until n threads sleep in lock().
void awaitWaiters(TerminalLock& lock, int64_t n)
{
    // waiters_ rises in the same mutex_ section that draws the ticket, so a count of n proves that
    // n threads have queued.
    while (TerminalLockTestAccess::waiters(lock) < n)
        std::this_thread::sleep_for(1ms);
}

} // namespace

TEST(TerminalLock, waitingThreadsAcquireInArrivalOrder)
{
    TerminalLock lock;
    lock.lock();
    std::mutex orderMutex;
    std::vector<char> order;
    std::vector<std::thread> threads;
    for (char name : {'A', 'B', 'C'}) {
        threads.emplace_back([&, name] {
            lock.lock();
            {
                std::lock_guard guard(orderMutex);
                order.push_back(name);
            }
            lock.unlock();
        });
        // The next thread only starts once this one is queued, so arrival order is fixed.
        awaitWaiters(lock, static_cast<int64_t>(threads.size()));
    }
    // Tickets 1, 2 and 3 belong to A, B and C; each unlock serves the next one.
    lock.unlock();
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(order, (std::vector<char>{'A', 'B', 'C'}));
}

TEST(TerminalLock, anUnlockThatRelocksQueuesBehindTheWaiter)
{
    TerminalLock lock;
    std::atomic<bool> otherHadIt{false};
    lock.lock();
    std::thread other([&] { lock.withLock([&] { otherHadIt = true; }); });
    awaitWaiters(lock, 1);
    lock.unlock();
    // The first lock() had ticket 0 and the other thread holds 1, so this call draws 2. It can
    // return only after the other thread has released, which makes the check below free of races.
    lock.lock();
    EXPECT_TRUE(otherHadIt) << "the waiting thread was served first";
    lock.unlock();
    other.join();
}

TEST(TerminalLock, ownershipIsVisibleOnlyToTheHolder)
{
    TerminalLock lock;
    EXPECT_FALSE(lock.isHeldByCurrentThread());
    EXPECT_FALSE(lock.owner());
    lock.withLock([&] {
        EXPECT_TRUE(lock.isHeldByCurrentThread());
        EXPECT_EQ(lock.owner(), std::this_thread::get_id());
        lock.assertHeld();
        // Starts true, so the check below fails unless the thread really wrote false.
        bool heldElsewhere = true;
        std::thread([&] { heldElsewhere = lock.isHeldByCurrentThread(); }).join();
        EXPECT_FALSE(heldElsewhere);
    });
    EXPECT_FALSE(lock.isHeldByCurrentThread());
}

TEST(TerminalLock, withLockReleasesWhenTheBodyThrowsAndReturnsItsResult)
{
    TerminalLock lock;
    EXPECT_THROW(lock.withLock([]() -> int { throw std::runtime_error("body failed"); }), std::runtime_error);
    EXPECT_FALSE(lock.isHeldByCurrentThread());
    // Also proves the release after the throw: a lock still held would stop the program here as
    // re-entry.
    EXPECT_EQ(lock.withLock([] { return 42; }), 42);
}

TEST(TerminalLock, countersWrapTogether)
{
    TerminalLock lock;
    // The loop draws tickets UINT64_MAX - 1, UINT64_MAX, 0 and 1. lock() compares tickets only for
    // equality, so the wrap needs no special case.
    TerminalLockTestAccess::setCounters(lock, UINT64_MAX - 1);
    for (int i = 0; i < 4; ++i) {
        lock.lock();
        lock.unlock();
    }
    // Either thread may come first; both must get through with the wrapped counters.
    std::thread other([&] { lock.withLock([] {}); });
    lock.withLock([] {});
    other.join();
    EXPECT_FALSE(lock.owner());
}

TEST(TerminalLockDeathTest, reentryAndForeignUnlockStopTheProgram)
{
    TerminalLock lock;
    EXPECT_DEATH(
        {
            lock.lock();
            lock.lock();
        },
        "lock taken again");
    // The locking above happened in a child process, so this lock is still free here.
    EXPECT_DEATH(lock.unlock(), "unlocked while not held");
    EXPECT_DEATH(lock.assertHeld(), "does not hold the lock");
    EXPECT_DEATH(
        {
            lock.lock();
            std::thread([&] { lock.unlock(); }).join();
        },
        "does not hold it");
}

TEST(TerminalProfiling, onlyTheExactTextOneTurnsASwitchOn)
{
    using S = TerminalProfiling::Switches;
    EXPECT_TRUE(S::from("1", nullptr).signposts);
    EXPECT_FALSE(S::from("1", nullptr).stats);
    EXPECT_TRUE(S::from(nullptr, "1").stats);
    EXPECT_FALSE(S::from(nullptr, "1").signposts);
    for (const char* off : {"true", "yes", "0", "", "11", " 1"}) {
        EXPECT_FALSE(S::from(off, off).signposts) << off;
        EXPECT_FALSE(S::from(off, off).stats) << off;
    }
}

TEST(TerminalProfiling, summariesGivePercentilesPerEventAndOwner)
{
    auto& stats = ProfilingStats::shared();
    stats.reset();
    EXPECT_EQ(TerminalProfiling::summaryText(), "");
    // Samples of 1 to 100 ms have last index 99. p50 takes index round(49.5) = 50, which holds 51
    // ms; p99 takes round(98.01) = 98, holding 99 ms; p999 takes round(98.901) = 99, holding 100
    // ms. The total is 100 * 101 / 2 = 5050 ms.
    for (uint64_t ms = 1; ms <= 100; ++ms)
        stats.record(ProfilingEvent::ioParse, std::nullopt, ms * 1000000);
    stats.record(ProfilingEvent::lockHold, ProfilingOwner::timer, 2500000);
    EXPECT_EQ(TerminalProfiling::summaryText(), "| Interval | n | p50 ms | p99 ms | p999 ms | max ms | total ms |\n"
                                                "| --- | --- | --- | --- | --- | --- | --- |\n"
                                                "| IO.Parse | 100 | 51.000 | 99.000 | 100.000 | 100.000 | 5050.0 |\n"
                                                "| Lock.Hold owner=timer | 1 | 2.500 | 2.500 | 2.500 | 2.500 | 2.5 |");

    stats.reset();
    // The `<=` makes 500,001 records, one more than a bucket keeps, so the last is only counted as
    // dropped.
    for (size_t i = 0; i <= ProfilingStats::maximumSamples; ++i)
        stats.record(ProfilingEvent::lockWait, ProfilingOwner::main, 1000);
    const auto rows = stats.summaries();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].count, 500000);
    EXPECT_EQ(rows[0].dropped, 1);
    EXPECT_NE(TerminalProfiling::format(rows).find("| Lock.Wait owner=main (+1 dropped) |"), std::string::npos);
    stats.reset();
    EXPECT_TRUE(stats.summaries().empty());
}

TEST(TerminalProfiling, counterTablesSortByCount)
{
    TerminalProfiling::resetAll();
    EXPECT_EQ(TerminalProfiling::lockCallersTable(), "");
    // Counts of 3 and 1 fix the row order; equal counts would make the exact comparison below
    // unreliable.
    for (int i = 0; i < 3; ++i)
        ProfilingLockCallers::shared().record("resize(cols:rows:)");
    ProfilingLockCallers::shared().record("hasRetainedInlineGraphics()");
    EXPECT_EQ(TerminalProfiling::lockCallersTable(),
              "| Call site | Main-thread lock acquisitions |\n| --- | --- |\n"
              "| `resize(cols:rows:)` | 3 |\n| `hasRetainedInlineGraphics()` | 1 |\n");
    ProfilingHopCounter::shared().record("bell");
    EXPECT_EQ(TerminalProfiling::hopsTable(), "| Callback | Main-queue hops |\n| --- | --- |\n| `bell` | 1 |\n");
    TerminalProfiling::resetAll();
    EXPECT_EQ(TerminalProfiling::hopsTable(), "");
}

TEST(TerminalProfiling, threadsAreClassifiedByTagThenName)
{
    EXPECT_EQ(currentProfilingOwner(), ProfilingOwner::main) << "tests run on the process's main thread";
    EXPECT_EQ(profilingOwnerForThreadName("vorlith-io-timers-2"), ProfilingOwner::timer);
    EXPECT_EQ(profilingOwnerForThreadName("vorlith-parse"), ProfilingOwner::parse);
    // The parse name must match as a whole, while the timer name is matched as a prefix.
    EXPECT_EQ(profilingOwnerForThreadName("vorlith-parse-1"), ProfilingOwner::other);
    // Start values differ from the expected ones, so a thread that never wrote its result fails
    // the test.
    ProfilingOwner tagged = ProfilingOwner::other, named = ProfilingOwner::main;
    std::thread([&] {
        markProfilingOwner(ProfilingOwner::parse);
        tagged = currentProfilingOwner();
    }).join();
    std::thread([&] {
        // Linux keeps 15 characters of a thread name, so the timer prefix only arrives by tag.
        pthread_setname_np(pthread_self(), "vorlith-parse");
        named = currentProfilingOwner();
    }).join();
    EXPECT_EQ(tagged, ProfilingOwner::parse);
    EXPECT_EQ(named, ProfilingOwner::parse);
    EXPECT_FALSE(profilingEventFromRaw(16));
    EXPECT_EQ(signpostName(*profilingEventFromRaw(14)), std::string("Metal.RowPlace"));
    EXPECT_FALSE(profilingOwnerFromRaw(4));
}

// The switches are read once per process, so these run in a fresh child process each.
namespace {

int lockStatisticsChild()
{
    // Must come before the first lock(), which reads the switches and fixes them for the process.
    setenv("VORLITH_PROFILE_STATS", "1", 1);
    unsetenv("VORLITH_PROFILE");
    TerminalLock lock;
    lock.withLock([] {});
    lock.lock();
    // This thread has no tag and is not named like a parse or timer thread, so it counts as
    // "other".
    std::thread other([&] { lock.withLock([] {}); });
    while (TerminalLockTestAccess::waiters(lock) < 1)
        std::this_thread::sleep_for(1ms);
    lock.unlock();
    other.join();
    int holds = 0;
    int waits = 0;
    for (const auto& row : ProfilingStats::shared().summaries()) {
        if (row.event == "Lock.Hold" && row.owner == std::string("main"))
            holds += static_cast<int>(row.count);
        if (row.event == "Lock.Hold" && row.owner == std::string("other"))
            holds += static_cast<int>(row.count);
        if (row.event == "Lock.Wait")
            waits += static_cast<int>(row.count);
    }
    // Three holds: two by main and one by the other thread. One wait, since an uncontended lock()
    // records none.
    return holds == 3 && waits == 1 ? 0 : 1;
}

int profilingOffChild()
{
    unsetenv("VORLITH_PROFILE_STATS");
    // "true" is not "1", so both switches stay off.
    setenv("VORLITH_PROFILE", "true", 1);
    TerminalLock lock;
    lock.withLock([] {});
    const auto interval = ProfilingInterval::begin(ProfilingEvent::frameDraw);
    interval.end();
    return !interval.isActive && ProfilingStats::shared().summaries().empty() ? 0 : 1;
}

int ownerDroppedChild()
{
    setenv("VORLITH_PROFILE_STATS", "1", 1);
    // begin() keeps the parse owner; end() drops it, since frameDraw is not a lock event.
    const auto interval = ProfilingInterval::begin(ProfilingEvent::frameDraw, ProfilingOwner::parse);
    interval.end();
    const auto rows = ProfilingStats::shared().summaries();
    return rows.size() == 1 && rows[0].event == "Frame.Draw" && !rows[0].owner ? 0 : 1;
}

} // namespace

TEST(TerminalProfilingDeathTest, lockRecordsHoldsAndContendedWaitsOnlyWithStatisticsOn)
{
    // The threadsafe style re-executes the test binary for each child. A plain fork would inherit
    // switches already fixed by earlier tests, and the setenv calls would have no effect.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(lockStatisticsChild()), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(std::exit(profilingOffChild()), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(std::exit(ownerDroppedChild()), testing::ExitedWithCode(0), "");
}
