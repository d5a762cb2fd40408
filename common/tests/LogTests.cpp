/*
 * Checks the path of a log line from the logging calls to the installed sink, the capture helper
 * built on that sink, and the message of a fatal error. The sink is shared by the whole process,
 * so each test that sets one also takes it out again.
 */
#include "common/Log.h"
#include "common/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using corvane::setSystemLogSink;
using corvane::systemLog;
using corvane::systemLogf;

TEST(SystemLog, aSinkReceivesEveryLineUntilItIsReplaced)
{
    std::vector<std::string> lines;
    // The sink refers to the local vector, so the previous one must be back in place before this
    // test returns.
    const auto previous = setSystemLogSink([&](std::string_view line) { lines.emplace_back(line); });
    systemLog("Corvane one");
    systemLogf("Corvane %s %d of %lld", "two", 2, 3LL);
    systemLogf("%s", std::string(3000, 'x').c_str()); // longer than any fixed buffer
    const auto mine = setSystemLogSink(previous);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Corvane one");
    EXPECT_EQ(lines[1], "Corvane two 2 of 3");
    EXPECT_EQ(lines[2], std::string(3000, 'x'));
    ASSERT_TRUE(mine);
    systemLog("Corvane to the previous sink");
    EXPECT_EQ(lines.size(), 3u);
}

TEST(SystemLog, captureCollectsLinesWithNewlines)
{
    corvane::testing::captureLog();
    systemLog("a");
    systemLogf("b%d", 1);
    EXPECT_EQ(corvane::testing::capturedLog(), "a\nb1\n");
    // The first call took the collected state away, so a second one finds none and returns an
    // empty string.
    EXPECT_EQ(corvane::testing::capturedLog(), "");
}

TEST(SystemLogDeathTest, aFatalErrorSaysWhyOnStandardErrorAndAborts)
{
    // The statement runs in a child process, so the abort does not end the test run.
    EXPECT_DEATH(corvane::fatalErrorf("Vorlith: broken %s", "invariant"), "Vorlith: broken invariant");
}
