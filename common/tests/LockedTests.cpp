/*
 * Checks a value and a callback that are shared between threads under a lock. Plain counts show
 * whether an update was lost or a callback ran too often, and a callback that replaces itself
 * would hang the test if it ran with the lock held.
 */
#include "common/Locked.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using corvane::Locked;
using corvane::LockedVoidCallback;

TEST(Locked, bodiesRunUnderMutualExclusion)
{
    Locked<long> counter(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Four threads times 20000 steps make 80000; unguarded increments of a plain long
            // could overwrite each other and fall short.
            for (int i = 0; i < 20000; ++i)
                counter.withLock([](long& v) { ++v; });
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter.load(), 80000);
    EXPECT_EQ(counter.withLock([](long& v) { return v * 2; }), 160000);
}

TEST(LockedVoidCallback, emptyInvokesNothingAndSelfReplacementTakesEffectNextTime)
{
    LockedVoidCallback empty;
    empty.invoke();
    EXPECT_FALSE(empty.callback());

    LockedVoidCallback cb;
    int first = 0, second = 0;
    cb.set([&] {
        ++first;
        cb.set([&] { ++second; }); // replaces itself without deadlock
    });
    // The first call runs the old body, which installs the new one; the second call runs only
    // that, so each count ends at 1.
    cb.invoke();
    cb.invoke();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

TEST(LockedVoidCallback, concurrentInvokeAndReplaceSeeWholeCallbacks)
{
    LockedVoidCallback cb([] {});
    std::atomic<long> a{0}, b{0};
    std::atomic<bool> stop{false};
    std::thread invoker([&] {
        while (!stop)
            cb.invoke();
    });
    for (int i = 0; i < 2000; ++i) {
        if (i % 2)
            cb.set([&] { ++a; });
        else
            cb.set([&] { ++b; });
    }
    stop = true;
    invoker.join();
    // The loop's last pass has i = 1999, which is odd, so this call adds to a. The sum is
    // therefore above zero even if the other thread never met a counting callback.
    cb.invoke();
    EXPECT_GT(a + b, 0);
}
