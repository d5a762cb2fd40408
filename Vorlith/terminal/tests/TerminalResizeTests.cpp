#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

namespace vorlith {
namespace {

using testing::RecordingDelegate;
using testing::feed;
using testing::screenText;
using testing::smallOptions;

class PixelHost : public RecordingDelegate {
public:
    std::optional<CellPixelSize> cell;
    std::optional<CellPixelSize> cellPixelSize(Terminal&) override { return cell; }
};

std::string sentText(const RecordingDelegate& host) { return {host.sent.begin(), host.sent.end()}; }

TEST(TerminalResize, gridIsClampedAndKeptInTheOptions)
{
    struct Case {
        int64_t cols, rows, expectedCols, expectedRows;
    };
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
    feed(t, "\t\t\t");
    EXPECT_EQ(t.buffer().x(), 24);
}

TEST(TerminalResize, theSameSizeTouchesNothingButStillEndsSynchronizedOutput)
{
    auto host = std::make_shared<PixelHost>();
    Terminal t(host, smallOptions(10, 4));
    feed(t, "\x1b[?2026h");
    t.refreshRanges.refreshStart = INT64_MAX;
    t.refreshRanges.refreshEnd = -1;
    t.resize(10, 4);
    EXPECT_FALSE(t.synchronizedOutput.synchronizedOutputActive);
    EXPECT_EQ(t.refreshRanges.refreshStart, 0); // the end of synchronized output redraws
    t.refreshRanges.refreshStart = INT64_MAX;
    t.refreshRanges.refreshEnd = -1;
    t.resize(10, 4);
    EXPECT_EQ(t.refreshRanges.refreshEnd, -1);
}

TEST(TerminalResize, whileTheAlternateScreenIsShownOnlyItChanges)
{
    Terminal t({}, smallOptions(10, 4));
    feed(t, "\x1b[?1049h");
    t.resize(20, 6);
    EXPECT_EQ(t.altBuffer->cols(), 20);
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
    EXPECT_EQ(sentText(*host), "\x1b[48;24;80;432;720t");
    host->sent.clear();
    t.setCellPixelSize(10, 20);
    t.setCellPixelSize(10, 20);
    t.setCellPixelSize(0, 20);
    EXPECT_EQ(sentText(*host), "\x1b[48;24;80;480;800t");
    host->sent.clear();
    t.cc.send8bit = true;
    t.resize(40, 12);
    EXPECT_EQ(sentText(*host), "\x9b" "48;12;40;240;400t");
}

TEST(TerminalResize, scrollbackCanBeClearedAndResized)
{
    Terminal t({}, smallOptions(4, 2, 10));
    feed(t, "1\r\n2\r\n3\r\n4\r\n5");
    ASSERT_EQ(t.buffer().yBase(), 3);
    t.changeScrollback(1);
    EXPECT_EQ(t.buffer().yBase(), 1);
    EXPECT_EQ(t.options().scrollback, 1);
    t.clearScrollback();
    EXPECT_EQ(t.buffer().yBase(), 0);
    EXPECT_EQ(screenText(t), "4\n5");
    t.changeScrollback(std::nullopt);
    EXPECT_EQ(t.options().scrollback, 0);
    EXPECT_FALSE(t.normalBuffer->hasScrollback());
}

} // namespace
} // namespace vorlith
