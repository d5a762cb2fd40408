/*
 * Feeds bytes into a terminal and checks what reaches the screen, the host delegate and the log.
 * Several tests turn on parseDepth: while it is above zero, scroll and synchronized-output
 * notifications are held back, and the end of the outermost pass delivers them once. Tests that
 * call the terminal directly hold terminalLock around those calls, because feeding without it
 * stops the program.
 */
#include "common/tests/LogCapture.h"
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

namespace vorlith {
namespace {

using testing::feed;
using testing::RecordingDelegate;
using testing::screenText;
using testing::smallOptions;

// Counts the two notifications a parse pass holds back.
class CountingTerminal : public Terminal {
public:
    using Terminal::Terminal;
    int scrolled = 0;
    std::vector<std::pair<bool, uint64_t>> watchdog;
    void notifyScrolled() override { ++scrolled; }
    void updateSynchronizedOutputWatchdog(bool active, uint64_t generation) override
    {
        // Keeps the arguments and not just a count, so a test can check which state and generation
        // were delivered.
        watchdog.emplace_back(active, generation);
    }
};

TEST(TerminalFeed, bytesTextAndSlicesReachTheScreen)
{
    Terminal t({}, smallOptions(20, 3));
    t.terminalLock.lock();
    const std::string bytes = "xxabcxx";
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    // The two numbers are start and end, not start and length: 2 and 5 pick "abc", while a length
    // of 5 would also take the trailing "xx".
    t.feedSlice({data, bytes.size()}, 2, 5);
    t.feedSlice({data, bytes.size()}, 3, 3); // empty slice
    t.feedText("-");
    const uint8_t raw[] = {'d', 'e'};
    t.feedBytes(raw);
    t.terminalLock.unlock();
    EXPECT_EQ(screenText(t), "abc-de");
    EXPECT_EQ(t.parseDepth, 0);
}

TEST(TerminalFeed, aSliceOutsideItsStorageParsesOnlyWhatLiesInside)
{
    Terminal t({}, smallOptions(20, 3));
    const uint8_t raw[] = {'a', 'b', 'c'};
    t.terminalLock.lock();
    // The bounds are clamped to the three bytes: 1 to 99 gives "bc", -4 to 1 gives "a", and 3 to 1
    // is empty, which makes "bca".
    t.feedSlice(raw, 1, 99);
    t.feedSlice(raw, -4, 1);
    t.feedSlice(raw, 3, 1);
    t.terminalLock.unlock();
    EXPECT_EQ(screenText(t), "bca");
}

TEST(TerminalFeed, aPassThatScrollsManyTimesNotifiesOnceAtItsEnd)
{
    CountingTerminal t({}, smallOptions(10, 3));
    std::string lines;
    for (int i = 0; i < 100; ++i)
        lines += "x\n";
    feed(t, lines);
    EXPECT_EQ(t.scrolled, 1);
    // Nine characters fit the ten columns, so nothing wraps or scrolls. The unchanged count also
    // shows that the first delivery cleared the pending notification.
    feed(t, "\rno scroll");
    EXPECT_EQ(t.scrolled, 1);
    EXPECT_TRUE(t.watchdog.empty());
}

TEST(TerminalFeed, aScrollOutsideAnyPassIsReportedAtOnce)
{
    CountingTerminal t({}, smallOptions(10, 3));
    t.terminalLock.lock();
    // With parseDepth at zero no end of pass will follow, so the scroll has to notify by itself
    // and leave nothing pending.
    t.scrollUp(t.buffer(), false);
    t.terminalLock.unlock();
    EXPECT_EQ(t.scrolled, 1);
    EXPECT_FALSE(TerminalInternals::hasPendingScrollNotification(t));
}

// Feeds text back into its own terminal when the bell rings, as a nested pass.
class FeedingDelegate : public RecordingDelegate {
public:
    CountingTerminal* terminal = nullptr;
    // Starts at -1 so that a bell that never rang cannot pass for the expected 0.
    int scrolledSeenInside = -1;
    void bell(Terminal& source) override
    {
        // Five line feeds on three rows must scroll, so a count still at 0 afterwards shows that
        // the end of the nested pass held the notification back.
        source.feedText("\n\n\n\n\n");
        scrolledSeenInside = terminal->scrolled;
    }
};

TEST(TerminalFeed, aNestedPassDeliversNothingAndTheOuterEndDeliversOnce)
{
    auto host = std::make_shared<FeedingDelegate>();
    CountingTerminal t(host, smallOptions(10, 3));
    host->terminal = &t;
    feed(t, "a\n\n\n\a");
    EXPECT_EQ(host->scrolledSeenInside, 0);
    EXPECT_EQ(t.scrolled, 1);
    EXPECT_EQ(t.parseDepth, 0);
}

TEST(TerminalFeed, synchronizedOutputChangesInsideAPassAreReportedOnceWithTheFinalState)
{
    CountingTerminal t({}, smallOptions(10, 3));
    t.terminalLock.lock();
    t.synchronizedOutput.synchronizedOutputActive = true;
    t.synchronizedOutput.synchronizedOutputGeneration = 7;
    // Opens a pass by hand; endParse below closes it and delivers what was held back.
    ++t.parseDepth;
    t.endSynchronizedOutput();
    t.endSynchronizedOutput(); // already off: nothing
    EXPECT_TRUE(t.watchdog.empty());
    t.endParse();
    t.terminalLock.unlock();
    ASSERT_EQ(t.watchdog.size(), 1u);
    EXPECT_EQ(t.watchdog[0], std::make_pair(false, uint64_t{7}));
}

TEST(TerminalFeed, anEmptyPassCallsNeitherNotification)
{
    CountingTerminal t({}, smallOptions(10, 3));
    t.terminalLock.lock();
    ++t.parseDepth;
    t.endParse();
    t.terminalLock.unlock();
    EXPECT_EQ(t.scrolled, 0);
    EXPECT_TRUE(t.watchdog.empty());
}

TEST(TerminalFeed, controlsReachTheHost)
{
    auto host = std::make_shared<RecordingDelegate>();
    Terminal t(host, smallOptions(10, 3));
    host->events.clear();
    // Only the first \a is a bell, the other two end their title strings. The byte \xff is not
    // valid UTF-8, so the second title arrives empty and replaces "hi".
    feed(t, "\a\x1b]2;hi\a\x1b]0;\xff\a");
    EXPECT_EQ(host->events, (std::vector<std::string>{"bell", "title hi", "title "}));
    EXPECT_EQ(t.titles.terminalTitle, "");
}

TEST(TerminalFeed, unknownSequencesAreIgnoredAndLoggedOnlyWhenAsked)
{
    Terminal t({}, smallOptions(10, 3));
    corvane::testing::captureLog();
    feed(t, "a\x1b[?1234y\x1b#7b");
    EXPECT_EQ(corvane::testing::capturedLog(), "");
    t.setSilentLog(false);
    corvane::testing::captureLog();
    feed(t, "\x1b[>5;6j\x1b#7\x01");
    // The collected characters are logged as decimal codes: 62 is ">" and 35 is "#".
    EXPECT_EQ(corvane::testing::capturedLog(), "Info: Vorlith: Unknown CSI Code (collect=[62] code=j pars=[5, 6])\n"
                                               "Info: Vorlith: Unknown ESC Code: ESC + 7 txt=[35]\n"
                                               "Info: Vorlith: Unknown EXECUTE code\n");
    EXPECT_EQ(screenText(t), "ab");
}

} // namespace
} // namespace vorlith

namespace vorlith {
namespace {

TEST(TerminalFeedDeathTest, feedingWithoutTheLockStopsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Terminal t({}, testing::smallOptions(10, 3));
    // The empty pattern matches whatever the dying process prints, so only the death itself is
    // checked.
    EXPECT_DEATH(t.feedText("x"), "");
}

} // namespace
} // namespace vorlith
