/*
 * Tests raster images that are inserted at the cursor and cut into one strip for each row of
 * cells. Each strip belongs to a buffer line, so it scrolls with that line, can be seen again in
 * the scrollback and goes when the line goes. The helpers insert images and list the visible
 * strips while holding the terminal lock, and the tests compare the strips' position, drawn size
 * and source range. Other tests cover the size limits for images and insertions, and the release
 * of pixels.
 */
#include "Vorlith/terminal/Terminal.h"
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vorlith {
namespace {

using testing::feed;
using testing::smallOptions;
using Size = ImageSizeRequest;

// The buffer holds four bytes for each pixel, exactly the amount that make requires. The id
// matters only where a test has to tell two images apart.
std::shared_ptr<TerminalRasterImage> image(int64_t width, int64_t height, uint32_t id = 1)
{
    return TerminalRasterImage::make(id, width, height, std::vector<uint8_t>(width * height * 4, 0x7f));
}

// Column and row count cells from zero on the visible screen. Width and height are drawn pixels,
// while the source values are pixel rows of the original image.
struct Strip {
    int64_t column, row;
    double width, height, sourceY, sourceHeight;
    friend bool operator==(const Strip&, const Strip&) = default;
};

void PrintTo(const Strip& s, std::ostream* os)
{
    *os << "(" << s.column << "," << s.row << " " << s.width << "x" << s.height << " src " << s.sourceY << "+"
        << s.sourceHeight << ")";
}

std::vector<Strip> strips(Terminal& t)
{
    std::vector<Strip> out;
    for (const auto& p : t.terminalLock.withLock([&] { return t.visibleRasterPlacements(); }))
        out.push_back({p.column, p.row, p.width, p.height, p.sourceY, p.sourceHeight});
    return out;
}

// The cell size is in pixels. It turns sizes given in cells or percent into pixels and decides how
// many rows the image is cut into.
void insert(Terminal& t, const std::shared_ptr<TerminalRasterImage>& img, double cellWidth, double cellHeight,
            Size width, Size height, bool keepAspect = true)
{
    t.terminalLock.withLock([&] { t.insertRasterImage(img, cellWidth, cellHeight, width, height, keepAspect); });
}

TEST(TerminalRasterImages, constructionChecksSizesAndByteCount)
{
    struct Case {
        int64_t width, height;
        int64_t bytesShort;
        bool made;
    };
    // A side may be at most 16384 pixels, and the area is limited as well: 16384 by 1024 passes,
    // but one more row fails although both sides are within range. A buffer one byte short is
    // refused too.
    const Case cases[] = {
        {16384, 1024, 0, true}, {16384, 1025, 0, false}, {16385, 1, 0, false}, {1, 16385, 0, false},
        {0, 1, 0, false},       {1, 0, 0, false},        {4, 4, 1, false},     {4, 4, 0, true},
    };
    for (const Case& c : cases) {
        const size_t bytes = static_cast<size_t>(std::max<int64_t>(c.width * c.height * 4 - c.bytesShort, 0));
        EXPECT_EQ(TerminalRasterImage::make(7, c.width, c.height, std::vector<uint8_t>(bytes)) != nullptr, c.made)
            << c.width << "x" << c.height << " short " << c.bytesShort;
    }
}

TEST(TerminalRasterImages, autoSizeMakesOneStripPerCellRowAndReturnsTheCursor)
{
    Terminal t({}, smallOptions(80, 25));
    feed(t, "\x1b[3;6H");
    insert(t, image(100, 50), 10, 20, Size::automatic(), Size::automatic());
    // The cursor starts at column 5, row 2. An image 50 pixels high over 20-pixel cells gives
    // strips of 20, 20 and 10, and the cursor ends in the same column on row 5, just below the
    // last strip.
    EXPECT_EQ(strips(t),
              (std::vector<Strip>{{5, 2, 100, 20, 0, 20}, {5, 3, 100, 20, 20, 20}, {5, 4, 100, 10, 40, 10}}));
    EXPECT_EQ(t.buffer().x(), 5);
    EXPECT_EQ(t.buffer().y(), 5);
    EXPECT_EQ(t.buffer().linesWithImagesCount(), 3);
}

TEST(TerminalRasterImages, requestedSizesAndAspectRatio)
{
    struct Case {
        const char* name;
        Size width, height;
        bool keepAspect;
        double drawnWidth, drawnHeight;
        size_t strips;
    };
    // The screen is 800 by 500 pixels here. Half the width is 400, which doubles the image to 200
    // high, or 10 rows. Fitting 100 by 50 into 300 by 60 uses the smaller factor, 1.2, and gives
    // 120 by 60. Without the aspect ratio, ten percent of the height is 50 and the width stays at
    // 100.
    const Case cases[] = {
        {"percentWidthKeepsAspect", Size::percent(50), Size::automatic(), true, 400, 200, 10},
        {"cellsHeightKeepsAspect", Size::automatic(), Size::cells(2), true, 80, 40, 2},
        {"bothGivenScaleToFit", Size::pixels(300), Size::pixels(60), true, 120, 60, 3},
        {"bothGivenStretched", Size::pixels(300), Size::pixels(60), false, 300, 60, 3},
        {"percentHeightOfTheScreen", Size::automatic(), Size::percent(10), false, 100, 50, 3},
    };
    for (const Case& c : cases) {
        Terminal t({}, smallOptions(80, 25));
        insert(t, image(100, 50), 10, 20, c.width, c.height, c.keepAspect);
        const auto listed = strips(t);
        ASSERT_EQ(listed.size(), c.strips) << c.name;
        EXPECT_DOUBLE_EQ(listed[0].width, c.drawnWidth) << c.name;
        double total = 0, source = 0;
        for (const Strip& s : listed) {
            total += s.height;
            source += s.sourceHeight;
        }
        EXPECT_DOUBLE_EQ(total, c.drawnHeight) << c.name;
        // However the image is scaled, the strips together must cover all 50 source rows, with no
        // gap or overlap.
        EXPECT_DOUBLE_EQ(source, 50) << c.name;
    }
}

TEST(TerminalRasterImages, refusedInsertionsChangeNothing)
{
    struct Case {
        const char* name;
        std::shared_ptr<TerminalRasterImage> img;
        double cellWidth, cellHeight;
        Size width, height;
    };
    auto released = image(10, 10);
    released->releasePixels();
    const Case cases[] = {
        {"zeroPixelWidth", image(10, 10), 10, 20, Size::pixels(0), Size::automatic()},
        {"negativeCellWidth", image(10, 10), -1, 20, Size::automatic(), Size::automatic()},
        {"zeroCellHeight", image(10, 10), 10, 0, Size::automatic(), Size::automatic()},
        {"heightBeyond65535", image(10, 10), 10, 20, Size::automatic(), Size::pixels(82000)},
        {"4097Rows", image(10, 10), 10, 10, Size::automatic(), Size::pixels(40970)},
        {"releasedImage", released, 10, 20, Size::automatic(), Size::automatic()},
    };
    for (const Case& c : cases) {
        Terminal t({}, smallOptions(80, 25));
        // Moves the cursor off the origin, so a refused insertion that reset or advanced it would
        // show.
        feed(t, "\x1b[2;3H");
        insert(t, c.img, c.cellWidth, c.cellHeight, c.width, c.height, false);
        EXPECT_TRUE(strips(t).empty()) << c.name;
        EXPECT_EQ(t.buffer().x(), 2) << c.name;
        EXPECT_EQ(t.buffer().y(), 1) << c.name;
        EXPECT_EQ(t.buffer().linesWithImagesCount(), 0) << c.name;
    }
}

TEST(TerminalRasterImages, exactly4096RowsInsert)
{
    Terminal t({}, smallOptions(80, 25, 5000));
    // 40960 pixels over 10-pixel cells make exactly 4096 rows. The 5000 in the options leaves room
    // for the strips that scroll off the 25-row screen.
    insert(t, image(10, 10), 10, 10, Size::automatic(), Size::pixels(40960), false);
    EXPECT_EQ(t.buffer().linesWithImagesCount(), 4096);
    EXPECT_EQ(strips(t).size(), 24u); // the last row holds the cursor
}

TEST(TerminalRasterImages, atTheBottomOfTheRegionEachStripScrolls)
{
    Terminal t({}, smallOptions(20, 6));
    feed(t, "\x1b[2;4r\x1b[4;1H"); // region rows 2-4, cursor on its bottom row
    insert(t, image(10, 60), 10, 20, Size::automatic(), Size::automatic());
    // The image has three strips, and each is placed on row 3 before the region scrolls by one.
    // The third scroll pushes the first strip out at the top, leaving source rows 20 and 40 on
    // rows 1 and 2 with the cursor still on row 3.
    EXPECT_EQ(strips(t), (std::vector<Strip>{{0, 1, 10, 20, 20, 20}, {0, 2, 10, 20, 40, 20}}));
    EXPECT_EQ(t.buffer().y(), 3);
    // The first strip scrolled out of the region and is gone with its line.
    EXPECT_EQ(t.buffer().linesWithImagesCount(), 2);
}

TEST(TerminalRasterImages, stripsScrollWithTheirLinesAndReleaseHidesThem)
{
    Terminal t({}, smallOptions(20, 4));
    auto img = image(10, 20);
    insert(t, img, 10, 20, Size::automatic(), Size::automatic());
    // Returns to the first line, because the insertion left the cursor below the image.
    feed(t, "\x1b[1;1H");
    insert(t, image(10, 20, 2), 10, 20, Size::automatic(), Size::automatic()); // same line, second strip
    EXPECT_EQ(t.buffer().linesWithImagesCount(), 1);
    EXPECT_EQ(strips(t).size(), 2u);
    // Two line feeds on the bottom row scroll the screen twice, which takes the line with both
    // strips out of view.
    feed(t, "\x1b[4;1H\n\n");
    EXPECT_EQ(strips(t), std::vector<Strip>{}); // scrolled into the scrollback
    // Shows the oldest line at the top of the view, so the strips must appear again.
    t.terminalLock.withLock([&] { t.buffer().setYDisp(0); });
    EXPECT_EQ(strips(t).size(), 2u);
    t.terminalLock.withLock([&] { img->releasePixels(); });
    const auto left = t.terminalLock.withLock([&] { return t.visibleRasterPlacements(); });
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].image->id(), 2u);
    // The line still counts because the second image remains on it.
    EXPECT_EQ(t.buffer().linesWithImagesCount(), 1);
}

} // namespace
} // namespace vorlith
