/*
 * Checks block element drawing at three levels: the rectangle table, the single-character bitmap
 * and the painting of row items. The bitmap tests compare pixels with a second, hand-written table
 * in eighths of a cell, so an error in the production table cannot hide itself. Expected edges are
 * snapped outward, which holds only with anti-aliasing off; the smooth case is checked separately
 * with a tolerance.
 */
#include "Vorlith/render/glyphs/BlockElements.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace vorlith;

namespace {

struct CellSize {
    int widthPx;
    int heightPx;
    double scale;
};

// Mixes odd and even sizes, most of them not multiples of eight, so that the rounding of
// fractional edges is exercised as well as exact ones.
constexpr CellSize cellSizes[] = {{8, 16, 1}, {9, 18, 1}, {7, 15, 1}, {14, 30, 2}, {19, 41, 2}, {20, 40, 1}};

// The coverage a table entry asks for at a pixel with snapped (anti-aliasing off) edges: the
// rectangle x0..x1 in eighths covers pixel columns floor(x0 W / 8) .. ceil(x1 W / 8).
int expectedAlpha(const std::vector<std::array<int, 4>>& rects, const std::vector<double>& alphas, int px, int py,
                  int W, int H)
{
    // The first rectangle containing the pixel decides, and coverage is not added up. This matters
    // at odd sizes: at width 9 the left quadrant covers columns 0 to 4 and the right one starts at
    // floor(4.5) = 4, so both claim column 4.
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const auto& r = rects[i];
        const int left = static_cast<int>(std::floor(r[0] * W / 8.0));
        const int right = static_cast<int>(std::ceil(r[1] * W / 8.0));
        const int top = static_cast<int>(std::floor(r[2] * H / 8.0));
        const int bottom = static_cast<int>(std::ceil(r[3] * H / 8.0));
        if (px >= left && px < right && py >= top && py < bottom) {
            // Shades round to the nearest byte: 0.25 gives 64, 0.5 gives 128 and 0.75 gives 191.
            return static_cast<int>(std::lround(alphas[i] * 255));
        }
    }
    return 0;
}

// The table written out again, independently of the code's table.
struct Expected {
    // Rectangles are x0, x1, y0, y1 in eighths with y down, and alphas holds one entry per
    // rectangle at the same index.
    uint32_t codePoint;
    std::vector<std::array<int, 4>> rects;
    std::vector<double> alphas;
};

std::vector<Expected> expectations()
{
    std::vector<Expected> e;
    // The top edge rises as i grows: U+2581 spans eighths 7 to 8, and U+2588 spans 0 to 8, the
    // full block.
    for (int i = 1; i <= 8; ++i) { // lower eighths U+2581..U+2588
        e.push_back({static_cast<uint32_t>(0x2580 + i), {{0, 8, 8 - i, 8}}, {1.0}});
    }
    // Widths run the other way here: U+2589 is seven eighths wide and U+258F is one eighth.
    for (int i = 1; i <= 7; ++i) { // left eighths U+2589..U+258F
        e.push_back({static_cast<uint32_t>(0x2588 + i), {{0, 8 - i, 0, 8}}, {1.0}});
    }
    e.push_back({0x2580, {{0, 8, 0, 4}}, {1.0}});
    e.push_back({0x2590, {{4, 8, 0, 8}}, {1.0}});
    e.push_back({0x2591, {{0, 8, 0, 8}}, {0.25}});
    e.push_back({0x2592, {{0, 8, 0, 8}}, {0.5}});
    e.push_back({0x2593, {{0, 8, 0, 8}}, {0.75}});
    e.push_back({0x2594, {{0, 8, 0, 1}}, {1.0}});
    e.push_back({0x2595, {{7, 8, 0, 8}}, {1.0}});
    const std::array<int, 4> ul{0, 4, 0, 4}, ur{4, 8, 0, 4}, ll{0, 4, 4, 8}, lr{4, 8, 4, 8};
    e.push_back({0x2596, {ll}, {1.0}});
    e.push_back({0x2597, {lr}, {1.0}});
    e.push_back({0x2598, {ul}, {1.0}});
    e.push_back({0x2599, {ul, ll, lr}, {1, 1, 1}});
    e.push_back({0x259A, {ul, lr}, {1, 1}});
    e.push_back({0x259B, {ul, ur, ll}, {1, 1, 1}});
    e.push_back({0x259C, {ul, ur, lr}, {1, 1, 1}});
    e.push_back({0x259D, {ur}, {1.0}});
    e.push_back({0x259E, {ur, ll}, {1, 1}});
    e.push_back({0x259F, {ur, ll, lr}, {1, 1, 1}});
    return e;
}

} // namespace

TEST(BlockElements, everyCharacterFillsItsEighthsPixelForPixelAtSeveralCellSizes)
{
    const auto all = expectations();
    // Eight lower, seven left, seven single entries and ten quadrant characters account for U+2580
    // to U+259F without a gap.
    ASSERT_EQ(all.size(), 32u);
    for (const Expected& e : all) {
        for (const CellSize& size : cellSizes) {
            const auto bitmap = rasterizeBlockElement(e.codePoint, size.widthPx, size.heightPx, size.scale, false);
            ASSERT_TRUE(bitmap) << std::hex << e.codePoint;
            for (int y = 0; y < size.heightPx; ++y) {
                for (int x = 0; x < size.widthPx; ++x) {
                    const int want = expectedAlpha(e.rects, e.alphas, x, y, size.widthPx, size.heightPx);
                    // Pixels are read as four bytes each, row by row with no padding, and the
                    // alpha byte is last.
                    const std::size_t at = (static_cast<std::size_t>(y) * size.widthPx + x) * 4;
                    ASSERT_EQ(bitmap->pixels[at + 3], want)
                        << std::hex << "U+" << e.codePoint << std::dec << " in " << size.widthPx << "x" << size.heightPx
                        << " at (" << x << ", " << y << ")";
                    // White, premultiplied: colour bytes equal the coverage.
                    ASSERT_EQ(bitmap->pixels[at], bitmap->pixels[at + 3]);
                }
            }
            EXPECT_FALSE(bitmap->isColor);
        }
    }
}

TEST(BlockElements, halfBlocksSplitAnOddCellAndEighthsSnapOutwardOnlyWithoutAntiAliasing)
{
    const auto lower = rasterizeBlockElement(0x2584, 9, 18, 1, false);
    const auto upper = rasterizeBlockElement(0x2580, 9, 18, 1, false);
    ASSERT_TRUE(lower && upper);
    // Half of 18 rows is exactly 9, so the two halves must meet between rows 8 and 9 with neither
    // a gap nor an overlap.
    for (int y = 0; y < 18; ++y) {
        EXPECT_EQ(lower->alphaAt(4, y), y >= 9 ? 255 : 0) << y;
        EXPECT_EQ(upper->alphaAt(4, y), y < 9 ? 255 : 0) << y;
    }
    // 7/8 of 9 pixels is 7.875: snapped out to 8 full columns, or a partly covered last column.
    const auto snapped = rasterizeBlockElement(0x2589, 9, 18, 1, false);
    const auto smooth = rasterizeBlockElement(0x2589, 9, 18, 1, true);
    ASSERT_TRUE(snapped && smooth);
    EXPECT_EQ(snapped->alphaAt(7, 5), 255);
    EXPECT_EQ(snapped->alphaAt(8, 5), 0);
    EXPECT_EQ(smooth->alphaAt(6, 5), 255);
    // Column 7 is covered by 0.875, about 223 of 255; the bounds accept small rasterizer
    // differences but reject both a full and a faint pixel.
    EXPECT_GT(smooth->alphaAt(7, 5), 180);
    EXPECT_LT(smooth->alphaAt(7, 5), 255);
    EXPECT_EQ(smooth->alphaAt(8, 5), 0);
}

TEST(BlockElements, onlyTheBlockIsCustomAndAlphaRawValuesAreExact)
{
    // These are the code points just after and just before the block, so an off-by-one range check
    // would fail here.
    EXPECT_EQ(blockElementRects(0x25A0), nullptr);
    EXPECT_EQ(blockElementRects(0x257F), nullptr);
    EXPECT_FALSE(rasterizeBlockElement(0x25A0, 8, 16, 1, false));
    EXPECT_FALSE(rasterizeBlockElement(0x2588, 0, 16, 1, false));
    EXPECT_EQ(blockAlphaFromRaw(0.75), BlockAlpha::dark);
    EXPECT_EQ(blockAlphaFromRaw(0.25), BlockAlpha::light);
    // A value between the named shades gives nothing; it is not rounded to the nearest one.
    EXPECT_FALSE(blockAlphaFromRaw(0.3));
    // U+259A's two quadrants meet only at the centre.
    const auto* rects = blockElementRects(0x259A);
    ASSERT_TRUE(rects);
    ASSERT_EQ(rects->size(), 2u);
    EXPECT_EQ((*rects)[0].x1, (*rects)[1].x0);
    EXPECT_EQ((*rects)[0].y1, (*rects)[1].y0);
}

TEST(BlockElements, rowItemsFillTheirCellsInTheirColourWithTheShadeAsAlpha)
{
    QImage image(40, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    std::vector<BlockElementRenderItem> items;
    // With cells 10 pixels wide, the red item at column 1 covers x 10 to 19, and the blue one at
    // column 2, two columns wide, covers 20 to 39. Column 0 has no item and must stay transparent.
    items.push_back({1, 1, 0x2588, *blockElementRects(0x2588), QColor(255, 0, 0)});
    items.push_back({2, 2, 0x2592, *blockElementRects(0x2592), QColor(0, 0, 255)});
    QPainter painter(&image);
    fillBlockElements(painter, items, 10, 20, QPointF(0, 0), 1, false);
    // Painting has to end before the image is read back.
    painter.end();
    for (int x = 0; x < 40; ++x) {
        const QRgb px = image.pixel(x, 10);
        if (x < 10) {
            EXPECT_EQ(qAlpha(px), 0) << x;
        } else if (x < 20) {
            EXPECT_EQ(px, qRgba(255, 0, 0, 255)) << x;
        } else {
            // Half coverage is 127.5 of 255, so either rounding is accepted.
            EXPECT_NEAR(qAlpha(px), 128, 1) << x; // one wide item covers two cells
            EXPECT_EQ(qRed(px), 0);
        }
    }
}
