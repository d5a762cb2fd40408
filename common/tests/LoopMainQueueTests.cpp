/*
 * Posts work from a second thread and from within running work, and checks the thread, the order
 * and the timing of its execution.
 */
#include "common/LoopMainQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using corvane::LoopMainQueue;

TEST(LoopMainQueue, runsPostedWorkInOrderOnTheOwningThreadAndTimersWhenDue)
{
    LoopMainQueue main;
    std::vector<int> seen;
    std::thread poster([&] {
        main.post([&] {
            EXPECT_TRUE(main.isCurrent());
            seen.push_back(1);
        });
        main.postAfter(0.15, [&] { seen.push_back(3); });
        main.post([&] { seen.push_back(2); });
    });
    // Joining before the queue runs means all three items are already waiting, and that only this
    // thread touches the vector.
    poster.join();
    // Three items can never satisfy a wait for four, so the run lasts its full 0.5 seconds, well
    // past the timer at 0.15.
    EXPECT_FALSE(main.runUntil([&] { return seen.size() == 4; }, 0.5)) << "nothing more comes";
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    // Work posted from work runs on a later turn of the same run.
    main.post([&] { main.post([&] { seen.push_back(4); }); });
    EXPECT_TRUE(main.runUntil([&] { return seen.size() == 4; }, 20));
    EXPECT_EQ(main.runPending(), 0u);
}
