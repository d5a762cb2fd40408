/*
 * Tests the copies of screen content and input modes that the terminal hands to readers. A region
 * picks the rows, either the viewport or the live screen with some scrollback, and a buffer kind
 * picks the screen. Rows carry absolute numbers that go on counting after old lines have left the
 * scrollback, so two snapshots can be compared. Building a snapshot needs the terminal lock: the
 * helper here uses the call that takes it, and the calls that do not take it end the process when
 * it is not held.
 */
#include "Vorlith/terminal/snapshot/TerminalContentSnapshot.h"
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vorlith {
namespace {

using testing::feed;
using testing::smallOptions;

// Covers from up to but not including to. The trailing line break leaves the cursor on an empty
// row, so the newest text is in the last row but one.
std::string lines(int from, int to)
{
    std::string out;
    for (int i = from; i < to; ++i)
        out += "line " + std::to_string(i) + "\r\n";
    return out;
}

TerminalContentSnapshot snapshot(Terminal& t, TerminalContentRegion region,
                                 Terminal::BufferKind kind = Terminal::BufferKind::active)
{
    return t.contentSnapshotTakingLock(region, kind);
}

TEST(TerminalContentSnapshot, freshTerminalViewport)
{
    Terminal t({}, smallOptions(80, 24));
    const auto s = snapshot(t, TerminalContentRegion::viewport());
    EXPECT_EQ(s.liveTopRow, 0);
    // The upper bound is exclusive, which makes the row count the plain difference of the bounds.
    EXPECT_EQ(s.capturedRange, (TerminalRowRange{0, 24}));
    ASSERT_EQ(s.rows.size(), 24u);
    for (size_t i = 0; i < s.rows.size(); ++i) {
        EXPECT_EQ(s.rows[i].absoluteRow, static_cast<int64_t>(i));
        ASSERT_EQ(s.rows[i].cells.size(), 80u);
        // A cell that was never written holds a single zero byte rather than a space, and trailing
        // ones are left out of the row text.
        EXPECT_EQ(s.rows[i].cells[0].text, std::string(1, '\0'));
        EXPECT_EQ(s.rows[i].cells[79].width, 1);
        EXPECT_EQ(s.rows[i].text(), "");
    }
    EXPECT_EQ(s.cursorRow, 0);
    EXPECT_EQ(s.cursorColumn, 0);
}

TEST(TerminalContentSnapshot, historyCoversNewestScrollbackAndMovesWithOutput)
{
    Terminal t({}, smallOptions(20, 24, 500));
    feed(t, lines(0, 1000));
    const auto s = snapshot(t, TerminalContentRegion::history(100));
    ASSERT_EQ(s.rows.size(), 124u);
    EXPECT_EQ(s.capturedRange.upperBound - s.capturedRange.lowerBound, 124);
    // With the cursor on row 1000 the range ends at 1001, so the live screen starts at 977 and the
    // 100 history rows at 877.
    EXPECT_EQ(s.liveTopRow, s.capturedRange.upperBound - 24);
    EXPECT_EQ(s.rows[0].absoluteRow, s.capturedRange.lowerBound);
    // The cursor sits on the empty row after "line 999".
    EXPECT_EQ(s.cursorRow, 1000);
    EXPECT_EQ(s.rows[s.rows.size() - 2].text(), "line 999");
    EXPECT_EQ(s.rows[0].text(), "line " + std::to_string(s.rows[0].absoluteRow));

    // The ring is full; every further line still moves the range by one.
    feed(t, lines(1000, 1003));
    const auto later = snapshot(t, TerminalContentRegion::history(100));
    EXPECT_EQ(later.capturedRange.lowerBound, s.capturedRange.lowerBound + 3);
    EXPECT_EQ(later.capturedRange.upperBound, s.capturedRange.upperBound + 3);
    EXPECT_EQ(later.rows[later.rows.size() - 2].text(), "line 1002");
}

TEST(TerminalContentSnapshot, historyWithoutScrollbackRowsIsTheLiveScreen)
{
    Terminal t({}, smallOptions(20, 5));
    feed(t, lines(0, 30));
    for (const int64_t n : {0, -7}) {
        const auto s = snapshot(t, TerminalContentRegion::history(n));
        ASSERT_EQ(s.rows.size(), 5u);
        EXPECT_EQ(s.rows[0].absoluteRow, s.liveTopRow);
        EXPECT_EQ(s.rows[0].text(), "line 26");
    }
}

TEST(TerminalContentSnapshot, scrolledViewportStartsAboveTheLiveTop)
{
    Terminal t({}, smallOptions(20, 5));
    feed(t, lines(0, 30));
    t.terminalLock.withLock([&] { t.buffer().setYDisp(t.buffer().yBase() - 10); });
    const auto s = snapshot(t, TerminalContentRegion::viewport());
    ASSERT_EQ(s.rows.size(), 5u);
    EXPECT_EQ(s.capturedRange.lowerBound, s.liveTopRow - 10);
    EXPECT_EQ(s.rows[0].text(), "line 16");
}

TEST(TerminalContentSnapshot, wideCharacterCellsAndRowText)
{
    Terminal t({}, smallOptions(10, 3));
    feed(t, "A\xe4\xb8\xad"
            "B");
    const auto s = snapshot(t, TerminalContentRegion::viewport());
    const auto& cells = s.rows[0].cells;
    EXPECT_EQ(cells[0].text, "A");
    EXPECT_EQ(cells[0].width, 1);
    EXPECT_EQ(cells[1].text, "\xe4\xb8\xad");
    EXPECT_EQ(cells[1].width, 2);
    // The second column of a wide character is a spacer of width 0, which pushes B to cell 3.
    EXPECT_EQ(cells[2].text, std::string(1, '\0'));
    EXPECT_EQ(cells[2].width, 0);
    EXPECT_EQ(cells[3].text, "B");
    EXPECT_EQ(s.rows[0].text(), "A\xe4\xb8\xad"
                                "B");
}

TEST(TerminalContentSnapshot, rowTextKeepsInnerBlanksAndAttributes)
{
    Terminal t({}, smallOptions(10, 3));
    feed(t, "a  \x1b[1mb");
    const auto s = snapshot(t, TerminalContentRegion::viewport());
    EXPECT_EQ(s.rows[0].text(), "a  b");
    EXPECT_FALSE(s.rows[0].cells[0].attribute == s.rows[0].cells[3].attribute);
}

TEST(TerminalContentSnapshot, rowTextOfBuiltRows)
{
    const auto cell = [](std::string text, int64_t width) { return TerminalCellSnapshot{std::move(text), width, {}}; };
    // Built by count, since a string made from a zero literal would come out empty.
    const std::string nul(1, '\0');
    TerminalContentRowSnapshot row;
    EXPECT_EQ(row.text(), "");
    // The leading zero byte becomes a space because text follows it; the last two cells are blank
    // and are trimmed.
    row.cells = {cell(nul, 1), cell("x", 1), cell(nul, 1), cell("", 1)};
    EXPECT_EQ(row.text(), " x");
    // A wide character at the end keeps its spacer out of the text.
    row.cells = {cell("\xe4\xb8\xad", 2), cell(nul, 0)};
    EXPECT_EQ(row.text(), "\xe4\xb8\xad");
    // A wide last cell whose spacer is missing does not read past the row.
    row.cells = {cell("a", 1), cell("\xe4\xb8\xad", 2)};
    EXPECT_EQ(row.text(), "a\xe4\xb8\xad");
}

TEST(TerminalContentSnapshot, rowTextOfBufferRowsMatchesTheSnapshotText)
{
    Terminal t({}, smallOptions(12, 4));
    feed(t, "A\xe4\xb8\xad"
            "B\r\nab\x1b[41m\x1b[K\x1b[m\r\nx  y  \r\n\xe4\xb8\xad");
    const auto s = snapshot(t, TerminalContentRegion::viewport());
    // rowText reads the live buffer, so the lock is held for the whole comparison; the snapshot
    // above is a copy and needs none.
    t.terminalLock.withLock([&] {
        Buffer& b = t.buffer();
        EXPECT_EQ(vorlith::rowText(b, b.yBase(), 12), "A\xe4\xb8\xad"
                                                      "B");
        EXPECT_EQ(vorlith::rowText(b, b.yBase(), 12), s.rows[0].text());
        // Cells erased to a background colour are blank; printed spaces are not.
        EXPECT_EQ(vorlith::rowText(b, b.yBase() + 1, 12), "ab");
        EXPECT_EQ(s.rows[1].text(), "ab");
        EXPECT_EQ(vorlith::rowText(b, b.yBase() + 2, 12), "x  y  ");
        EXPECT_EQ(vorlith::rowText(b, b.yBase() + 2, 2), "x ");
        // A limit inside a wide character keeps its first half.
        EXPECT_EQ(vorlith::rowText(b, b.yBase() + 3, 1), "\xe4\xb8\xad");
        // Limits outside the row are clamped: 99 reads to the end of the text and -3 reads
        // nothing.
        EXPECT_EQ(vorlith::rowText(b, b.yBase() + 3, 99), "\xe4\xb8\xad");
        EXPECT_EQ(vorlith::rowText(b, b.yBase(), -3), "");
    });
}

TEST(TerminalContentSnapshot, wrappedRowIsMarked)
{
    Terminal t({}, smallOptions(5, 3));
    feed(t, "abcdefg");
    const auto s = snapshot(t, TerminalContentRegion::viewport());
    EXPECT_FALSE(s.rows[0].isWrapped);
    EXPECT_TRUE(s.rows[1].isWrapped);
    EXPECT_EQ(s.rows[1].text(), "fg");
}

TEST(TerminalContentSnapshot, alternateScreenByKind)
{
    Terminal t({}, smallOptions(10, 3));
    feed(t, "normal\x1b[?1049h\x1b[Halt");
    const auto active = snapshot(t, TerminalContentRegion::viewport());
    EXPECT_TRUE(active.inputState.isAlternateBuffer);
    EXPECT_EQ(active.rows[0].text(), "alt");
    const auto normal = snapshot(t, TerminalContentRegion::viewport(), Terminal::BufferKind::normal);
    EXPECT_EQ(normal.rows[0].text(), "normal");
    // Input state describes the active screen, even when the rows come from the other one.
    EXPECT_TRUE(normal.inputState.isAlternateBuffer);
    const auto alt = snapshot(t, TerminalContentRegion::viewport(), Terminal::BufferKind::alt);
    EXPECT_EQ(alt.rows[0].text(), "alt");
}

TEST(TerminalContentSnapshot, inputStateFollowsTheModes)
{
    Terminal t({}, smallOptions(30, 7));
    // Turns on, in order, application cursor keys, keypad, bracketed paste, button-event mouse
    // tracking, SGR encoding and focus reports, then pushes keyboard flags 5.
    feed(t, "\x1b[?1h\x1b=\x1b[?2004h\x1b[?1002h\x1b[?1006h\x1b[?1004h\x1b[>5u");
    const auto s = t.inputStateSnapshotTakingLock();
    EXPECT_EQ(s.dimensions, (TerminalDimensions{30, 7}));
    EXPECT_FALSE(s.isAlternateBuffer);
    EXPECT_TRUE(s.applicationCursor);
    EXPECT_TRUE(s.applicationKeypad);
    EXPECT_TRUE(s.bracketedPasteMode);
    EXPECT_EQ(s.mouseMode, Terminal::MouseMode::buttonEventTracking);
    EXPECT_EQ(s.mouseProtocolEncoding, TerminalMouseProtocolEncoding::sgr);
    EXPECT_EQ(s.keyboardEnhancementFlags, KittyKeyboardFlags{5});
    EXPECT_TRUE(s.focusReportingEnabled);

    // Flags pushed only on the alternate screen.
    feed(t, "\x1b[?1049h\x1b[>8u");
    // The two screens keep separate keyboard flags, so 8 applies here and 5 comes back on leaving.
    EXPECT_EQ(t.inputStateSnapshotTakingLock().keyboardEnhancementFlags, KittyKeyboardFlags{8});
    feed(t, "\x1b[?1049l");
    EXPECT_EQ(t.inputStateSnapshotTakingLock().keyboardEnhancementFlags, KittyKeyboardFlags{5});
}

TEST(TerminalContentSnapshot, snapshotWithoutTheLockStopsTheProcess)
{
    // This style runs the death test in a freshly started process, so threads in the test program
    // do not disturb it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Terminal t({}, smallOptions(10, 3));
    EXPECT_DEATH((void)t.inputStateSnapshot(), "");
    EXPECT_DEATH((void)t.contentSnapshot(TerminalContentRegion::viewport(), Terminal::BufferKind::active), "");
}

TEST(TerminalContentSnapshot, snapshotsTakenWhileAnotherThreadFeeds)
{
    Terminal t({}, smallOptions(20, 6, 50));
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i)
            feed(t, "row " + std::to_string(i) + "\r\n");
        done = true;
    });
    int64_t previousLower = -1;
    int taken = 0;
    // The second condition forces at least one pass if the writer finishes before the first check.
    while (!done || taken == 0) {
        const auto s = snapshot(t, TerminalContentRegion::history(10));
        ++taken;
        // Each snapshot is one consistent step: its rows match its range, and the range never goes back.
        ASSERT_EQ(static_cast<int64_t>(s.rows.size()), s.capturedRange.upperBound - s.capturedRange.lowerBound);
        for (size_t i = 0; i < s.rows.size(); ++i)
            ASSERT_EQ(s.rows[i].absoluteRow, s.capturedRange.lowerBound + static_cast<int64_t>(i));
        // Equal bounds are allowed, since no output may have arrived between two snapshots.
        ASSERT_GE(s.capturedRange.lowerBound, previousLower);
        previousLower = s.capturedRange.lowerBound;
        for (const auto& row : s.rows) {
            const std::string text = row.text();
            ASSERT_TRUE(text.empty() || text.rfind("row ", 0) == 0) << text;
        }
    }
    // Waits for the writer to end so that its last row is certain to be in the final snapshot.
    writer.join();
    const auto last = snapshot(t, TerminalContentRegion::viewport());
    EXPECT_EQ(last.rows[last.rows.size() - 2].text(), "row 1999");
}

} // namespace
} // namespace vorlith
