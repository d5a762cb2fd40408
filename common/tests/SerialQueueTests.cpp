#include "common/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include <pthread.h>

using corvane::SerialQueue;

TEST(SerialQueue, runsWorkInQueueOrderOneAtATimeOnOneThread)
{
    SerialQueue queue("org.corvane.tests.order");
    EXPECT_EQ(queue.label(), "org.corvane.tests.order");
    std::vector<int> seen;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::thread::id first;
    for (int i = 0; i < 500; ++i)
        queue.async([&, i] {
            if (running.fetch_add(1) != 0)
                overlapped = true;
            if (i == 0)
                first = std::this_thread::get_id();
            else if (first != std::this_thread::get_id())
                overlapped = true;
            seen.push_back(i);
            running.fetch_sub(1);
        });
    // sync runs after everything queued before it.
    std::size_t countAtSync = 0;
    queue.sync([&] { countAtSync = seen.size(); });
    EXPECT_EQ(countAtSync, 500u);
    EXPECT_FALSE(overlapped);
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(seen[i], i);
}

TEST(SerialQueue, syncFromTheQueueItselfRunsInlineAndIsCurrentKnowsTheWorker)
{
    SerialQueue queue("tests.reentrant");
    EXPECT_FALSE(queue.isCurrent());
    bool inner = false, current = false;
    queue.sync([&] {
        current = queue.isCurrent();
        queue.sync([&] { inner = true; });
    });
    EXPECT_TRUE(current);
    EXPECT_TRUE(inner);

    char name[16] = {};
    queue.sync([&] { pthread_getname_np(pthread_self(), name, sizeof name); });
    EXPECT_STREQ(name, "tests.reentrant");
}

TEST(SerialQueue, destructionRunsQueuedWorkAndMayHappenOnTheQueuesOwnThread)
{
    std::atomic<int> ran{0};
    {
        SerialQueue queue("tests.drain");
        for (int i = 0; i < 100; ++i)
            queue.async([&] {
                std::this_thread::yield();
                ++ran;
            });
    }
    EXPECT_EQ(ran.load(), 100);

    // The last owner lets go inside a work item: the queue is destroyed on its own worker.
    std::promise<void> destroyed;
    auto owner = std::make_shared<SerialQueue>("tests.self");
    auto* raw = owner.get();
    raw->async([owner = std::move(owner), &destroyed]() mutable {
        owner.reset();
        destroyed.set_value();
    });
    EXPECT_EQ(destroyed.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(SerialQueue, timedWorkRunsOnceDueBehindEarlierWorkAndIsDroppedWithTheQueue)
{
    std::vector<int> seen;
    std::mutex lock;
    std::promise<void> done;
    {
        SerialQueue queue("org.corvane.tests.timed");
        queue.asyncAfter(0.2, [&] {
            std::lock_guard guard(lock);
            seen.push_back(2);
            done.set_value();
        });
        queue.asyncAfter(30, [&] {
            std::lock_guard guard(lock);
            seen.push_back(99);
        });
        queue.async([&] {
            std::lock_guard guard(lock);
            seen.push_back(1);
        });
        ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    }
    std::lock_guard guard(lock);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}
