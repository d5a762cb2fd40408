#include "Vorlith/render/glyphs/BoxDrawing.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace vorlith;

namespace {

using Pixel = std::pair<int, int>; // (x, y), y down

struct Rect {
    int x0, x1, y0, y1;
};

std::set<Pixel> pixelsOf(std::initializer_list<Rect> rects)
{
    std::set<Pixel> out;
    for (const Rect& r : rects) {
        for (int y = r.y0; y < r.y1; ++y) {
            for (int x = r.x0; x < r.x1; ++x) {
                out.insert({x, y});
            }
        }
    }
    return out;
}

std::set<Pixel> covered(const GlyphBitmap& b)
{
    std::set<Pixel> out;
    for (int y = 0; y < b.height; ++y) {
        for (int x = 0; x < b.width; ++x) {
            if (b.alphaAt(x, y) != 0) {
                out.insert({x, y});
            }
        }
    }
    return out;
}

std::string picture(const GlyphBitmap& b)
{
    std::string s;
    for (int y = 0; y < b.height; ++y) {
        for (int x = 0; x < b.width; ++x) {
            s += b.alphaAt(x, y) == 255 ? '#' : b.alphaAt(x, y) ? '+' : '.';
        }
        s += '\n';
    }
    return s;
}

void expectExactly(uint32_t cp, int W, int H, double scale, int base, std::initializer_list<Rect> rects)
{
    const auto b = BoxDrawing::rasterize(cp, W, H, scale, base);
    ASSERT_TRUE(b);
    EXPECT_EQ(covered(*b), pixelsOf(rects)) << std::hex << "U+" << cp << "\n" << picture(*b);
    for (const auto& [x, y] : covered(*b)) {
        EXPECT_EQ(b->alphaAt(x, y), 255) << "rectangles are drawn without anti-aliasing";
    }
}

} // namespace

TEST(BoxDrawing, lightHeavyAndDoubleLinesInAnEightBySixteenCell)
{
    // L = 1: the light band is row 7 (half(16 - 1)) and column 3 (half(8 - 1)).
    expectExactly(0x2500, 8, 16, 1, 1, {{0, 8, 7, 8}});
    expectExactly(0x2502, 8, 16, 1, 1, {{3, 4, 0, 16}});
    expectExactly(0x253C, 8, 16, 1, 1, {{0, 8, 7, 8}, {3, 4, 0, 16}});
    expectExactly(0x2501, 8, 16, 1, 1, {{0, 8, 7, 9}});
    expectExactly(0x2550, 8, 16, 1, 1, {{0, 8, 6, 7}, {0, 8, 8, 9}});
    expectExactly(0x2551, 8, 16, 1, 1, {{2, 3, 0, 16}, {4, 5, 0, 16}});
}

TEST(BoxDrawing, doubleCornersCloseAndStubsMeetTheLineTheyJoin)
{
    // U+2554 double down and right: inner strokes meet at (4, 8); outer ones reach row 6, column 2.
    expectExactly(0x2554, 8, 16, 1, 1, {{2, 8, 6, 7}, {4, 8, 8, 9}, {2, 3, 6, 16}, {4, 5, 8, 16}});
    // U+251C: the vertical runs the full height; the right arm starts right of it.
    expectExactly(0x251C, 8, 16, 1, 1, {{3, 4, 0, 16}, {4, 8, 7, 8}});
    // U+2576 light right alone starts on the centre column.
    expectExactly(0x2576, 8, 16, 1, 1, {{3, 8, 7, 8}});
    // U+257C light left, heavy right: the heavy arm starts at the vertical junction's column.
    expectExactly(0x257C, 8, 16, 1, 1, {{0, 3, 7, 8}, {3, 8, 7, 9}});
}

TEST(BoxDrawing, thicknessFollowsScaleAndBase)
{
    // Scale 2 on a 16 x 32 pixel cell: L = max(2, 2) = 2, light band rows 15-16, columns 7-8.
    expectExactly(0x253C, 16, 32, 2, 2, {{0, 16, 15, 17}, {7, 9, 0, 32}});
    // A base thickness of 3 at scale 1: band rows half(13) = 6 .. 9.
    expectExactly(0x2500, 8, 16, 1, 3, {{0, 8, 6, 9}});
    EXPECT_EQ(BoxDrawing::baseThickness(0.8, 2), 2);
    EXPECT_EQ(BoxDrawing::baseThickness(1.2, 2), 3); // 3.24 rounds to 3
    EXPECT_EQ(BoxDrawing::baseThickness(0.1, 1), 1);
}

TEST(BoxDrawing, dashesSplitTheLengthOrBecomeOneLineInShortCells)
{
    expectExactly(0x2504, 5, 16, 1, 1, {{0, 5, 7, 8}});
    expectExactly(0x2504, 24, 16, 1, 1, {{2, 6, 7, 8}, {10, 14, 7, 8}, {18, 22, 7, 8}});
    expectExactly(0x2506, 8, 24, 1, 1, {{3, 4, 0, 4}, {3, 4, 8, 12}, {3, 4, 16, 20}});
    // Heavy four-dash line in 10 pixels: gap min(1, 4) = 1, dash 1 with 2 extra pixels for the first two.
    expectExactly(0x2509, 10, 16, 1, 1, {{0, 2, 7, 9}, {3, 5, 7, 9}, {6, 7, 7, 9}, {8, 9, 7, 9}});
    // Short heavy dashes fall back to the caller's base thickness, not 2L.
    expectExactly(0x2505, 4, 16, 1, 1, {{0, 4, 7, 8}});
}

TEST(BoxDrawing, roundedCornerHasStraightArmsAndAnAntiAliasedRing)
{
    // 10 x 20, L = 1: r = 3, ring radii 3.5 and 2.5 around (7.5, 12.5).
    const auto b = BoxDrawing::rasterize(0x256D, 10, 20, 1, 1);
    ASSERT_TRUE(b);
    for (int x = 7; x < 10; ++x) {
        EXPECT_EQ(b->alphaAt(x, 9), 255) << x;
    }
    for (int y = 12; y < 20; ++y) {
        EXPECT_EQ(b->alphaAt(4, y), 255) << y;
    }
    EXPECT_EQ(b->alphaAt(4, 8), 0);
    EXPECT_EQ(b->alphaAt(2, 9), 0) << "no left arm";
    EXPECT_GT(b->alphaAt(5, 10), 0) << "the arc joins the two arms\n" << picture(*b);
    EXPECT_EQ(b->alphaAt(8, 14), 0) << "nothing outside the quadrant";
    EXPECT_EQ(b->alphaAt(0, 0), 0);
}

TEST(BoxDrawing, everyLineCharacterReachesExactlyTheEdgesItsArmsName)
{
    int lines = 0;
    for (uint32_t cp = 0x2500; cp <= 0x257F; ++cp) {
        const auto arms = BoxDrawing::arms(cp);
        if (!arms) {
            continue;
        }
        ++lines;
        for (const auto& [W, H, s] : {std::tuple{8, 16, 1.0}, std::tuple{11, 23, 1.0}, std::tuple{18, 36, 2.0}}) {
            const auto b = BoxDrawing::rasterize(cp, W, H, s, 1);
            ASSERT_TRUE(b);
            auto rowHas = [&](int y) {
                for (int x = 0; x < W; ++x) {
                    if (b->alphaAt(x, y)) {
                        return true;
                    }
                }
                return false;
            };
            auto columnHas = [&](int x) {
                for (int y = 0; y < H; ++y) {
                    if (b->alphaAt(x, y)) {
                        return true;
                    }
                }
                return false;
            };
            EXPECT_EQ(rowHas(0), (*arms & 0xFF) != 0) << std::hex << cp << " up";
            EXPECT_EQ(columnHas(W - 1), ((*arms >> 8) & 0xFF) != 0) << std::hex << cp << " right";
            EXPECT_EQ(rowHas(H - 1), ((*arms >> 16) & 0xFF) != 0) << std::hex << cp << " down";
            EXPECT_EQ(columnHas(0), ((*arms >> 24) & 0xFF) != 0) << std::hex << cp << " left";
        }
    }
    EXPECT_EQ(lines, 109);
    EXPECT_EQ(BoxDrawing::arms(0x2552), 0x00010300u); // down single, right double
    EXPECT_EQ(BoxDrawing::arms(0x253D), 0x02010101u); // left heavy, the rest light
}

TEST(BoxDrawing, diagonalsCrossTheCellAndOtherCodePointsDrawNothing)
{
    const auto rising = BoxDrawing::rasterize(0x2571, 10, 20, 1, 1);
    const auto falling = BoxDrawing::rasterize(0x2572, 10, 20, 1, 1);
    ASSERT_TRUE(rising && falling);
    EXPECT_GT(rising->alphaAt(9, 0), 0);
    EXPECT_GT(rising->alphaAt(0, 19), 0);
    EXPECT_EQ(rising->alphaAt(0, 0), 0);
    EXPECT_GT(falling->alphaAt(0, 0), 0);
    EXPECT_GT(falling->alphaAt(9, 19), 0);
    EXPECT_EQ(falling->alphaAt(9, 0), 0);
    EXPECT_FALSE(BoxDrawing::rasterize(0x2580, 8, 16, 1, 1));
    EXPECT_FALSE(BoxDrawing::rasterize(0x24FF, 8, 16, 1, 1));
}
