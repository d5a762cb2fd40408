/*
 * Resizes terminals and checks what follows from it: the clamped grid, both buffers, tab stops,
 * reflow, pixel geometry, scrollback, the refresh range and the in-band size reports. A resize to
 * the same size leaves the grid alone but still ends synchronized output and sends a report if
 * that mode is on. Many tests first put the refresh range into an empty state or clear the host's
 * recordings, so that only the effect of the next call is seen. Pixel sizes come from the
 * terminal's stored geometry or from the host's cell size.
 */
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

namespace vorlith {
namespace {

using testing::feed;
using testing::RecordingDelegate;
using testing::screenText;
using testing::smallOptions;

class PixelHost : public RecordingDelegate {
public:
    // Empty until a test sets it, which stands for a host that doesn't know its cell size yet.
    std::optional<CellPixelSize> cell;
    std::optional<CellPixelSize> cellPixelSize(Terminal&) override { return cell; }
};

std::string sentText(const RecordingDelegate& host) { return {host.sent.begin(), host.sent.end()}; }

TEST(TerminalResize, gridIsClampedAndKeptInTheOptions)
{
    struct Case {
        int64_t cols, rows, expectedCols, expectedRows;
    };
    // The smallest grid is two columns by one row, so 1 by 0 becomes 2 by 1 and a negative row
    // count becomes 1.
    const Case cases[] = {{1, 0, 2, 1}, {3, 1, 3, 1}, {2, -5, 2, 1}, {120, 40, 120, 40}};
    for (const auto& c : cases) {
        Terminal t({}, smallOptions(10, 4));
        t.resize(c.cols, c.rows);
        EXPECT_EQ(t.cols(), c.expectedCols);
        EXPECT_EQ(t.rows(), c.expectedRows);
        EXPECT_EQ(t.options().cols, c.expectedCols);
        EXPECT_EQ(t.options().rows, c.expectedRows);
        EXPECT_EQ(t.normalBuffer->cols(), c.expectedCols);
        EXPECT_EQ(t.altBuffer->rows(), c.expectedRows);
    }
}

TEST(TerminalResize, widerScreensGetTabStopsInTheNewColumns)
{
    Terminal t({}, smallOptions(10, 4));
    t.resize(30, 4);
    // Stops lie every eight columns, so three tabs reach 8, 16 and 24. The last two exist only if
    // the resize added stops beyond the old ten columns.
    feed(t, "\t\t\t");
    EXPECT_EQ(t.buffer().x(), 24);
}

TEST(TerminalResize, theSameSizeTouchesNothingButStillEndsSynchronizedOutput)
{
    auto host = std::make_shared<PixelHost>();
    Terminal t(host, smallOptions(10, 4));
    feed(t, "\x1b[?2026h");
    // A start above the end marks the range as empty, so any redraw request shows up as a changed
    // value.
    t.refreshRanges.refreshStart = INT64_MAX;
    t.refreshRanges.refreshEnd = -1;
    t.resize(10, 4);
    EXPECT_FALSE(t.synchronizedOutput.synchronizedOutputActive);
    EXPECT_EQ(t.refreshRanges.refreshStart, 0); // the end of synchronized output redraws
    t.refreshRanges.refreshStart = INT64_MAX;
    t.refreshRanges.refreshEnd = -1;
    // Synchronized output has already ended, so this second call has nothing left to do and must
    // not request a redraw.
    t.resize(10, 4);
    EXPECT_EQ(t.refreshRanges.refreshEnd, -1);
}

TEST(TerminalResize, whileTheAlternateScreenIsShownOnlyItChanges)
{
    Terminal t({}, smallOptions(10, 4));
    feed(t, "\x1b[?1049h");
    t.resize(20, 6);
    EXPECT_EQ(t.altBuffer->cols(), 20);
    // The hidden normal buffer keeps its old width and tab stops for now. It takes on the new size
    // when the alternate screen is left.
    EXPECT_EQ(t.normalBuffer->cols(), 10);
    EXPECT_EQ(t.normalBuffer->tabStops.size(), 10u);
    feed(t, "\x1b[?1049l");
    EXPECT_EQ(t.normalBuffer->cols(), 20);
}

TEST(TerminalResize, pixelGeometryFollowsTheGridOrTheGivenCells)
{
    Terminal t({}, smallOptions(10, 4));
    t.resize(20, 5);
    EXPECT_FALSE(t.pixelGeometry.has_value());
    // Passing false replaces the stored cell size with the given 9 by 18 pixels. The plain resize
    // below keeps that cell size and updates only the rows and columns.
    t.resize(20, 5, 9, 18, false);
    EXPECT_EQ(t.pixelGeometry, (TerminalPixelGeometry{5, 20, 9, 18}));
    t.resize(30, 6);
    EXPECT_EQ(t.pixelGeometry, (TerminalPixelGeometry{6, 30, 9, 18}));
}

TEST(TerminalResize, inBandReportsFollowEveryResizeAndCellChange)
{
    auto host = std::make_shared<PixelHost>();
    Terminal t(host, smallOptions(80, 24));
    feed(t, "\x1b[?2048h");
    EXPECT_EQ(sentText(*host), ""); // no cell size known yet
    host->cell = CellPixelSize{9, 18};
    t.resize(80, 24);
    // The report lists rows, columns, height and width in pixels: 24 * 18 = 432 and 80 * 9 = 720.
    // It is sent although the grid did not change.
    EXPECT_EQ(sentText(*host), "\x1b[48;24;80;432;720t");
    host->sent.clear();
    t.setCellPixelSize(10, 20);
    // The repeated size and the one with zero width are ignored, so exactly one report is expected
    // from the three calls.
    t.setCellPixelSize(10, 20);
    t.setCellPixelSize(0, 20);
    EXPECT_EQ(sentText(*host), "\x1b[48;24;80;480;800t");
    host->sent.clear();
    t.cc.send8bit = true;
    t.resize(40, 12);
    // The stored 10 by 20 cells are used, not the host's 9 by 18: 12 * 20 = 240 and 40 * 10 = 400.
    // The literal is split because a hex escape would otherwise swallow the digits after it.
    EXPECT_EQ(sentText(*host), "\x9b"
                               "48;12;40;240;400t");
}

TEST(TerminalResize, scrollbackCanBeClearedAndResized)
{
    Terminal t({}, smallOptions(4, 2, 10));
    feed(t, "1\r\n2\r\n3\r\n4\r\n5");
    // Five lines on two rows leave three above the screen. Reducing the scrollback to one drops
    // the two oldest.
    ASSERT_EQ(t.buffer().yBase(), 3);
    t.changeScrollback(1);
    EXPECT_EQ(t.buffer().yBase(), 1);
    EXPECT_EQ(t.options().scrollback, 1);
    t.clearScrollback();
    EXPECT_EQ(t.buffer().yBase(), 0);
    EXPECT_EQ(screenText(t), "4\n5");
    // No value means no scrollback at all, which the options record as 0.
    t.changeScrollback(std::nullopt);
    EXPECT_EQ(t.options().scrollback, 0);
    EXPECT_FALSE(t.normalBuffer->hasScrollback());
}

using testing::HostedTerminal;
using testing::rowText;

using Events = std::vector<std::string>;

// Holds the terminal lock around the call, as a caller outside the terminal would.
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

class ResizeClampTable : public ::testing::TestWithParam<SizeCase> {};

// Reads the size back through getDims, the options and both buffers, which must agree after
// clamping.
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
    // The line break moves the cursor to the next row, which leaves the text free to reflow: eight
    // characters on five columns become "abcde" and a wrapped "fgh".
    feed(t, "abcdefgh\r\n"); // the cursor's own line is not reflowed
    resize(t, 5, 4);
    EXPECT_EQ(rowText(t, 0), "abcde");
    EXPECT_EQ(rowText(t, 1), "fgh");
    EXPECT_TRUE(t.screenLine(1)->isWrapped());
    EXPECT_EQ(t.refreshRanges.refreshStart, 0);
    EXPECT_EQ(t.refreshRanges.refreshEnd, 3);
}

TEST(TerminalResize, newColumnsGetTabStopsOldOnesStay)
{
    HostedTerminal h(smallOptions(20, 4));
    Terminal& t = h.terminal;
    feed(t, "\x1b[1;5H\x1b"
            "H"); // an extra stop at column 4
    resize(t, 40, 4);
    for (const Buffer* b : {t.normalBuffer.get()}) {
        EXPECT_TRUE(b->tabStops[4]);
        // Columns 24 and 32 are multiples of eight beyond the old width of 20, while 30 is not a
        // multiple and gets no stop.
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
    // Set directly so that a report has a cell size to work with, since this host supplies none.
    t.pixelGeometry = TerminalPixelGeometry{24, 80, 9, 18};
    feed(t, "\x1b[?2026h\x1b[?2048h");
    // Switching the report mode on sends a report of its own, so the recordings are emptied before
    // the resize under test.
    h.host->sent.clear();
    h.host->events.clear();
    t.refreshRanges.refreshStart = INT64_MAX;
    t.refreshRanges.refreshEnd = -1;
    resize(t, 80, 24);
    EXPECT_FALSE(t.synchronizedOutput.synchronizedOutputActive);
    EXPECT_EQ(h.host->events, (Events{"synchronizedOutput off"}));
    EXPECT_EQ(h.host->sentText(), "\x1b[48;24;80;432;720t");
    EXPECT_EQ(t.refreshRanges.refreshStart, 0) << "ending synchronized output redraws";
}

// With neither synchronized output nor size reports switched on, a resize to the same size must
// leave no trace.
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
    // Enabling the mode reports at once. It asks the host for the cell size and stores the answer
    // as the terminal's geometry.
    feed(t, "\x1b[?2048h");
    EXPECT_EQ(h.host->sentText(), "\x1b[48;24;80;432;720t");
    EXPECT_EQ(t.pixelGeometry, (TerminalPixelGeometry{24, 80, 9, 18}));

    h.host->sent.clear();
    t.cc.send8bit = true;
    resize(t, 100, 30);
    // 30 * 18 = 540 and 100 * 9 = 900.
    EXPECT_EQ(h.host->sentText(), "\x9b"
                                  "48;30;100;540;900t");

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

    // A zero in either direction counts as no cell size: nothing is sent and no geometry is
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
    // 24 rows of a quarter of the maximum and 80 columns of half of it both exceed 64 bits, so
    // each product stops at the largest value instead of overflowing.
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
    // Zero and negative sizes are rejected before anything else happens, so synchronized output
    // stays on and no geometry appears.
    t.setCellPixelSize(0, 10);
    t.setCellPixelSize(10, -1);
    EXPECT_FALSE(t.pixelGeometry);
    EXPECT_TRUE(t.synchronizedOutput.synchronizedOutputActive) << "ignored sizes change nothing";

    t.setCellPixelSize(10, 20);
    // The size is the one already stored, so no second report follows.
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
    feed(t, "1\r\n2\r\n3\r\n4\r\n5");
    ASSERT_EQ(t.normalBuffer->yBase(), 2);
    t.refreshRanges.refreshStart = INT64_MAX;
    // Five lines on three rows keep two above the screen. Removing them leaves "3" to "5" in
    // place, and the whole screen is marked for redraw.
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
    t.changeScrollback(1);
    EXPECT_EQ(t.normalBuffer->scrollback(), std::optional<int64_t>(1));
    EXPECT_EQ(t.options().scrollback, 1);
    // One scrollback line plus three rows make four lines, "3" to "6", with the newest still at
    // the bottom of the screen.
    EXPECT_EQ(t.normalBuffer->lines().count(), 4);
    EXPECT_EQ(rowText(t, 2), "6");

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
