/*
 * Checks what a terminal does when its grid, cell pixel size or scrollback length changes. The
 * tests build a HostedTerminal, put it in a known state with fed bytes or direct field writes,
 * make the change, then compare buffers, options, refresh range and the bytes sent to the host.
 * Grid resizes go through the local resize helper, or take terminalLock by hand, because the lock
 * is held around Terminal::resize. Several tests clear the host's record after setup, so that what
 * remains was caused by the step under test.
 */
#include "Vorlith/terminal/tests/ModeTestSupport.h"

#include <gtest/gtest.h>

namespace vorlith {
namespace {

using testing::feed;
using testing::HostedTerminal;
using testing::rowText;
using testing::smallOptions;

using Events = std::vector<std::string>;

// Wraps the two-argument resize in the terminal lock. This form passes no cell size, so an
// existing pixel geometry keeps its cell size and takes the new rows and columns.
void resize(Terminal& t, int64_t cols, int64_t rows)
{
    t.terminalLock.lock();
    t.resize(cols, rows);
    t.terminalLock.unlock();
}

struct SizeCase {
    int64_t cols, rows;
    int64_t expectedCols, expectedRows;
};

// The new size has to show up in getDims, in the options and in both buffers, including the
// alternate one that is not on screen. A request below the minimum is raised instead of rejected:
// -5 x -5 becomes 2 x 1.
class ResizeClampTable : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ResizeClampTable, gridHasAtLeastTwoColumnsAndOneRow)
{
    const SizeCase& c = GetParam();
    HostedTerminal h(smallOptions(10, 4));
    Terminal& t = h.terminal;
    resize(t, c.cols, c.rows);
    EXPECT_EQ(t.getDims(), (std::pair<int64_t, int64_t>{c.expectedCols, c.expectedRows}));
    EXPECT_EQ(t.options().cols, c.expectedCols);
    EXPECT_EQ(t.options().rows, c.expectedRows);
    for (const Buffer* b : {t.normalBuffer.get(), t.altBuffer.get()}) {
        EXPECT_EQ(b->cols(), c.expectedCols);
        EXPECT_EQ(b->rows(), c.expectedRows);
    }
}

INSTANTIATE_TEST_SUITE_P(Terminal, ResizeClampTable,
                         ::testing::Values(SizeCase{1, 0, 2, 1}, SizeCase{3, 1, 3, 1}, SizeCase{-5, -5, 2, 1},
                                           SizeCase{40, 12, 40, 12}, SizeCase{6, 3, 6, 3}));

TEST(TerminalResize, narrowingReflowsTheNormalScreen)
{
    HostedTerminal h(smallOptions(10, 4));
    Terminal& t = h.terminal;
    feed(t, "abcdefgh\r\n"); // the cursor's own line is not reflowed
    resize(t, 5, 4);
    EXPECT_EQ(rowText(t, 0), "abcde");
    EXPECT_EQ(rowText(t, 1), "fgh");
    // The wrapped flag sits on the continuation row, so row 1 carries it for the text that began
    // on row 0.
    EXPECT_TRUE(t.screenLine(1)->isWrapped());
    EXPECT_EQ(t.refreshRanges.refreshStart, 0);
    EXPECT_EQ(t.refreshRanges.refreshEnd, 3);
}

TEST(TerminalResize, newColumnsGetTabStopsOldOnesStay)
{
    HostedTerminal h(smallOptions(20, 4));
    Terminal& t = h.terminal;
    // Cursor positions in sequences count from 1, so column 5 here is index 4.
    feed(t, "\x1b[1;5H\x1b" "H"); // an extra stop at column 4
    resize(t, 40, 4);
    for (const Buffer* b : {t.normalBuffer.get()}) {
        EXPECT_TRUE(b->tabStops[4]);
        // Stops in the added columns fall on multiples of eight: 24 and 32 have one, 30 does not.
        EXPECT_TRUE(b->tabStops[24]);
        EXPECT_TRUE(b->tabStops[32]);
        EXPECT_FALSE(b->tabStops[30]);
    }
    EXPECT_TRUE(t.altBuffer->tabStops[32]);
}

TEST(TerminalResize, sameSizeTouchesNothingButEndsSynchronizedOutputAndReports)
{
    HostedTerminal h(smallOptions(80, 24));
    Terminal& t = h.terminal;
    // The geometry lists rows, columns, cell width and cell height. The report puts height before
    // width: 24 * 18 = 432, then 80 * 9 = 720.
    t.pixelGeometry = TerminalPixelGeometry{24, 80, 9, 18};
    feed(t, "\x1b[?2026h\x1b[?2048h");
    // Switching on mode 2048 with a cell size known already sends a report, so the record is
    // emptied before the resize.
    h.host->sent.clear();
    h.host->events.clear();
    // A start of INT64_MAX with an end of -1 is an empty range, which makes any later marking
    // visible.
    t.refreshRanges.refreshStart = INT64_MAX;
    t.refreshRanges.refreshEnd = -1;
    resize(t, 80, 24);
    EXPECT_FALSE(t.synchronizedOutput.synchronizedOutputActive);
    EXPECT_EQ(h.host->events, (Events{"synchronizedOutput off"}));
    EXPECT_EQ(h.host->sentText(), "\x1b[48;24;80;432;720t");
    EXPECT_EQ(t.refreshRanges.refreshStart, 0) << "ending synchronized output redraws";
}

TEST(TerminalResize, sameSizeWithoutReportsLeavesTheRefreshRangeAlone)
{
    HostedTerminal h(smallOptions(80, 24));
    Terminal& t = h.terminal;
    t.refreshRanges.refreshStart = INT64_MAX;
    t.refreshRanges.refreshEnd = -1;
    resize(t, 80, 24);
    EXPECT_EQ(t.refreshRanges.refreshStart, INT64_MAX);
    EXPECT_EQ(t.refreshRanges.refreshEnd, -1);
    EXPECT_TRUE(h.host->sent.empty());
}

TEST(TerminalResize, pixelGeometryFollowsTheGridOrIsReplaced)
{
    HostedTerminal h(smallOptions(80, 24));
    Terminal& t = h.terminal;
    resize(t, 100, 30);
    EXPECT_FALSE(t.pixelGeometry) << "keeping a geometry never invents one";

    t.terminalLock.lock();
    // The arguments run columns, rows, cell width, cell height, whereas the geometry stores rows
    // first.
    t.resize(90, 20, 8, 16, false);
    t.terminalLock.unlock();
    EXPECT_EQ(t.pixelGeometry, (TerminalPixelGeometry{20, 90, 8, 16}));

    resize(t, 50, 10);
    EXPECT_EQ(t.pixelGeometry, (TerminalPixelGeometry{10, 50, 8, 16}));
}

TEST(TerminalResize, inBandReportAfterEveryResize)
{
    HostedTerminal h(smallOptions(80, 24));
    Terminal& t = h.terminal;
    h.host->pixelSize = CellPixelSize{9, 18};
    // With no geometry stored, enabling the mode takes the cell size from the host, keeps it as
    // the geometry and reports at once.
    feed(t, "\x1b[?2048h");
    EXPECT_EQ(h.host->sentText(), "\x1b[48;24;80;432;720t");
    EXPECT_EQ(t.pixelGeometry, (TerminalPixelGeometry{24, 80, 9, 18}));

    h.host->sent.clear();
    t.cc.send8bit = true;
    resize(t, 100, 30);
    // With 8-bit controls the sequence starts with the single byte 0x9b. The literal is split
    // because the digits 48 would otherwise be read as part of the hex escape. The sizes are 30 *
    // 18 = 540 and 100 * 9 = 900.
    EXPECT_EQ(h.host->sentText(), "\x9b" "48;30;100;540;900t");

    h.host->sent.clear();
    feed(t, "\x1b[?2048l");
    resize(t, 90, 30);
    EXPECT_TRUE(h.host->sent.empty());
}

TEST(TerminalResize, inBandReportNeedsACellSize)
{
    HostedTerminal h(smallOptions(80, 24));
    Terminal& t = h.terminal;
    feed(t, "\x1b[?2048h");
    EXPECT_TRUE(h.host->sent.empty());
    EXPECT_FALSE(t.pixelGeometry);

    // A zero in either dimension counts as no cell size: nothing is sent and no geometry is
    // stored.
    h.host->pixelSize = CellPixelSize{0, 18};
    t.sendInBandSizeReport();
    EXPECT_TRUE(h.host->sent.empty());
    EXPECT_FALSE(t.pixelGeometry);
}

TEST(TerminalResize, inBandReportSaturatesHugePixelSizes)
{
    HostedTerminal h(smallOptions(80, 24));
    Terminal& t = h.terminal;
    // Both products overflow int64_t, 80 times half the maximum and 24 times a quarter of it, so
    // both must stop at INT64_MAX instead of wrapping round.
    t.pixelGeometry = TerminalPixelGeometry{24, 80, INT64_MAX / 2, INT64_MAX / 4};
    t.sendInBandSizeReport();
    EXPECT_EQ(h.host->sentText(), "\x1b[48;24;80;9223372036854775807;9223372036854775807t");
}

TEST(TerminalResize, cellPixelSizeReportsOnlyChanges)
{
    HostedTerminal h(smallOptions(80, 24));
    Terminal& t = h.terminal;
    feed(t, "\x1b[?2048h\x1b[?2026h");
    h.host->events.clear();
    // Zero and negative sizes are dropped before they have any effect, so synchronized output
    // stays on.
    t.setCellPixelSize(0, 10);
    t.setCellPixelSize(10, -1);
    EXPECT_FALSE(t.pixelGeometry);
    EXPECT_TRUE(t.synchronizedOutput.synchronizedOutputActive) << "ignored sizes change nothing";

    t.setCellPixelSize(10, 20);
    // The repeated size is no change, so the text below holds one report: 24 * 20 = 480 and 80 *
    // 10 = 800.
    t.setCellPixelSize(10, 20);
    EXPECT_EQ(h.host->sentText(), "\x1b[48;24;80;480;800t");
    EXPECT_EQ(t.pixelGeometry, (TerminalPixelGeometry{24, 80, 10, 20}));
    EXPECT_FALSE(t.synchronizedOutput.synchronizedOutputActive);
    EXPECT_EQ(h.host->events, (Events{"synchronizedOutput off"}));
}

TEST(TerminalResize, clearScrollbackDropsTheLinesAboveTheScreen)
{
    HostedTerminal h(smallOptions(10, 3));
    Terminal& t = h.terminal;
    // Five lines on three rows push 1 and 2 into the scrollback, which puts the screen's first
    // line at index 2.
    feed(t, "1\r\n2\r\n3\r\n4\r\n5");
    ASSERT_EQ(t.normalBuffer->yBase(), 2);
    t.refreshRanges.refreshStart = INT64_MAX;
    t.clearScrollback();
    EXPECT_EQ(t.normalBuffer->yBase(), 0);
    EXPECT_EQ(t.normalBuffer->lines().count(), 3);
    EXPECT_EQ(rowText(t, 0), "3");
    EXPECT_EQ(t.refreshRanges.refreshStart, 0);
    EXPECT_EQ(t.refreshRanges.refreshEnd, 2);
}

TEST(TerminalResize, changeScrollbackResizesTheRingAndTheOptions)
{
    HostedTerminal h(smallOptions(10, 3, 100));
    Terminal& t = h.terminal;
    feed(t, "1\r\n2\r\n3\r\n4\r\n5\r\n6");
    // The ring then holds the three screen rows plus one line of scrollback, hence a count of
    // four.
    t.changeScrollback(1);
    EXPECT_EQ(t.normalBuffer->scrollback(), std::optional<int64_t>(1));
    EXPECT_EQ(t.options().scrollback, 1);
    EXPECT_EQ(t.normalBuffer->lines().count(), 4);
    EXPECT_EQ(rowText(t, 2), "6");

    // No value means no scrollback at all, which the options record as 0.
    t.changeScrollback(std::nullopt);
    EXPECT_EQ(t.options().scrollback, 0);
    EXPECT_FALSE(t.normalBuffer->hasScrollback());

    t.changeScrollback(-4);
    EXPECT_EQ(t.options().scrollback, 0);
    EXPECT_EQ(t.normalBuffer->lines().count(), 3) << "a negative length never shrinks the screen";
    EXPECT_EQ(rowText(t, 2), "6");
}

} // namespace
} // namespace vorlith
