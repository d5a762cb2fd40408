/*
 * Checks the renderer's plain geometry helpers against numbers worked out by hand, without
 * creating a GL context. The inputs are small literal rectangles, styles, tables and pixel rows,
 * and the results are cells, clipped quads, texture rectangles or vertices. Several helpers return
 * an empty result when nothing is left to draw, so the tests check for a value before they look
 * into it. Coordinates have y growing upwards, which decides which half of an image survives a
 * clip and why image rows are flipped.
 */
#include "Vorlith/render/gl/DrawGeometry.h"

#include <gtest/gtest.h>

using namespace vorlith;

namespace {
const Float4 white{1, 1, 1, 1};
// Keeps the order and the splitting of the cells but drops y and colour, so a span cut in two or
// emitted out of order fails the comparison.
std::vector<std::pair<float, float>> spansX(const std::vector<ColorCell>& cells)
{
    std::vector<std::pair<float, float>> out;
    for (const auto& c : cells) {
        out.emplace_back(c.position.x, c.position.x + c.size.x);
    }
    return out;
}
} // namespace

TEST(DrawGeometry, recordLayoutsMatchTheShaderDeclarations)
{
    EXPECT_EQ(sizeof(GlyphVertex), 32u);
    EXPECT_EQ(sizeof(ColorVertex), 32u);
    // Four float pairs (position, size, texture origin, texture size) and a four-float colour make
    // 12 floats, 48 bytes with no padding.
    EXPECT_EQ(sizeof(TextCell), 48u);
    EXPECT_EQ(sizeof(ColorCell), 32u);
}

TEST(DrawGeometry, clipTexturedQuadCutsTextureInProportion)
{
    const TexturedQuad glyph{{0, 0}, {10, 10}, {0.2f, 0.0f}, {0.7f, 1.0f}};
    // The clip starts 4 units into a quad 10 wide, so 0.4 of the u range of 0.5 is cut and u
    // begins at 0.2 + 0.2 = 0.4. The y bounds lie far outside and cut nothing.
    auto c = clipTexturedQuad(glyph, {4, -100}, {100, 100}, false);
    ASSERT_TRUE(c);
    EXPECT_FLOAT_EQ(c->lo.x, 4);
    EXPECT_FLOAT_EQ(c->hi.x, 10);
    EXPECT_FLOAT_EQ(c->uvLo.x, 0.2f + 0.4f * 0.5f);
    EXPECT_FLOAT_EQ(c->uvHi.x, 0.7f);
    // With the last argument true the bounds are ignored and the quad comes back unchanged.
    EXPECT_EQ(clipTexturedQuad(glyph, {4, -100}, {100, 100}, true), glyph);
    // Touching the clip edge leaves nothing; a quad without area is dropped.
    EXPECT_FALSE(clipTexturedQuad(glyph, {10, 0}, {20, 20}, false));
    EXPECT_FALSE(clipTexturedQuad(TexturedQuad{{0, 0}, {0, 5}, {}, {}}, {-9, -9}, {9, 9}, false));
    EXPECT_FALSE(clipRect(PlainQuad{{0, 0}, {5, 5}}, {0, 5}, {9, 9}, false));
    // The overlap is taken per axis: x from 1 to 3, y from 2 to 5, since the clip's upper bound of
    // 9 lies beyond the rectangle.
    EXPECT_EQ(clipRect(PlainQuad{{0, 0}, {5, 5}}, {1, 2}, {3, 9}, false), (PlainQuad{{1, 2}, {3, 5}}));
}

TEST(DrawGeometry, decorationCellsByStyle)
{
    // The line runs from x = 0 to x1. A dash is 4 long with a gap of 4, so the second one starts
    // at 8 and is cut at 10; a third dot would start at 12 and is left out. Zero length gives no
    // cells.
    struct Case {
        UnderlineStyle style;
        double x1;
        std::vector<std::pair<float, float>> spans;
    } cases[] = {
        {UnderlineStyle::dotted, 10, {{0, 2}, {6, 8}}},
        {UnderlineStyle::dashed, 10, {{0, 4}, {8, 10}}},
        {UnderlineStyle::single, 10, {{0, 10}}},
        {UnderlineStyle::double_, 10, {{0, 10}}},
        {UnderlineStyle::none, 10, {}},
        {UnderlineStyle::curly, 1, {{0, 1}}}, // shorter than one step: one block
        {UnderlineStyle::dotted, 0, {}},
    };
    for (const auto& c : cases) {
        std::vector<ColorCell> cells;
        // Passing true for the clip switch makes the default bounds before it irrelevant.
        decorationCells(c.style, RenderLineMode::single, {}, {}, true, cells, 0, c.x1, 50, 1, white, 2, 0);
        EXPECT_EQ(spansX(cells), c.spans) << int(c.style);
        for (const auto& cell : cells) {
            EXPECT_FLOAT_EQ(cell.size.y, 1);
        }
    }
}

TEST(DrawGeometry, curlyUnderlineFollowsTheSine)
{
    std::vector<ColorCell> cells;
    decorationCells(UnderlineStyle::curly, RenderLineMode::single, {}, {}, true, cells, 0, 8, 10, 1, white, 2, 0);
    ASSERT_EQ(cells.size(), 4u);
    // One full sine wave spans the four 2-wide cells: offsets 0, +2, 0 and -2 around the centre
    // line at 10.
    const float centres[] = {10, 12, 10, 8};
    for (size_t i = 0; i < 4; ++i) {
        // The position is the lower edge, so half the height of 1 is added to reach the centre.
        // The tolerance covers the rounding of the sine near its zero crossings.
        EXPECT_NEAR(cells[i].position.y + 0.5f, centres[i], 1e-4) << i;
        EXPECT_FLOAT_EQ(cells[i].position.x, 2.0f * i);
    }
}

TEST(DrawGeometry, doubledDownDecorationDoublesAboutTheReferenceLine)
{
    std::vector<ColorCell> cells;
    // Doubling maps x from 1..5 to 2..10 and the thickness from 1 to 2. The height 103 lies 3
    // above the reference line at 100 and lands 6 above it, at 106.
    decorationCells(UnderlineStyle::single, RenderLineMode::doubledDown, {0, 0}, {1000, 1000}, false, cells, 1, 5, 103,
                    1, white, 1, 100);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_FLOAT_EQ(cells[0].position.x, 2);
    EXPECT_FLOAT_EQ(cells[0].size.x, 8);
    EXPECT_FLOAT_EQ(cells[0].position.y + cells[0].size.y / 2, 106);
    EXPECT_FLOAT_EQ(cells[0].size.y, 2);
}

TEST(DrawGeometry, visibleLineRangeAndCellOrdinal)
{
    TerminalSnapshot s;
    EXPECT_FALSE(visibleLineRange(s));
    for (int i = 0; i < 5; ++i) {
        s.rows.push_back(std::make_unique<TerminalSnapshot::Row>());
    }
    s.rowCount = 5;
    s.linesCount = 12;
    s.firstRow = 9;
    s.yDisp = 9;
    EXPECT_EQ(visibleLineRange(s), (VisibleLineRange{9, 11, 9}));
    s.firstRow = 12;
    // A first row equal to the line count is already past the last line, although yDisp still
    // holds 9.
    EXPECT_FALSE(visibleLineRange(s));

    const std::vector<int64_t> table{0, 0, 1, 2};
    EXPECT_EQ(cellOrdinal(2, 1, table), 2);
    // Index 9 is past the table's end and takes its last entry, 2. An empty table gives 0, and a
    // negative entry is raised to 0.
    EXPECT_EQ(cellOrdinal(9, 0, table), 2);
    EXPECT_EQ(cellOrdinal(0, 0, {}), 0);
    EXPECT_EQ(cellOrdinal(5, 0, {-3}), 0);
}

TEST(DrawGeometry, premultipliedRowsFlipAndPremultiply)
{
    // Two rows: a transparent red and a half-transparent red, then an opaque blue row.
    const std::vector<uint8_t> rgba{255, 0, 0, 0, 255, 0, 0, 128, 0, 0, 255, 255, 0, 0, 255, 255};
    // The blue row comes first because the rows are flipped. Colour is scaled by alpha, so 255 at
    // alpha 128 becomes 128 and the fully transparent red turns into four zeros.
    auto out = premultipliedRows(rgba, 2, 2);
    ASSERT_TRUE(out);
    const std::vector<uint8_t> expected{0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 0, 0, 128, 0, 0, 128};
    EXPECT_EQ(*out, expected);
    // One row: nothing to flip.
    auto single = premultipliedRows({255, 0, 0, 128}, 1, 1);
    ASSERT_TRUE(single);
    EXPECT_EQ(*single, (std::vector<uint8_t>{128, 0, 0, 128}));
}

TEST(DrawGeometry, premultipliedRowsRefuseAByteCountThatDoesNotMatchTheSize)
{
    // A match needs width * height * 4 bytes and positive dimensions: 2 x 2 needs 16, so 15 and 17
    // both fail, and 4 x 1 needs 16, not 8.
    struct Case {
        size_t bytes;
        int64_t w, h;
    } cases[] = {{15, 2, 2}, {17, 2, 2}, {0, 1, 1}, {4, 0, 1}, {4, 1, -1}, {8, 4, 1}};
    for (const auto& c : cases) {
        EXPECT_FALSE(premultipliedRows(std::vector<uint8_t>(c.bytes, 7), c.w, c.h)) << c.bytes;
    }
}

TEST(DrawGeometry, aspectFitAndKittyGeometry)
{
    // The smaller of the scales 4 and 2 is used, giving 20 x 20, and the spare width of 20 is
    // split into 10 on either side. An image without width leaves the target rectangle as it was.
    EXPECT_EQ(aspectFit(10, 10, FRect{0, 0, 40, 20}), (FRect{10, 0, 20, 20}));
    EXPECT_EQ(aspectFit(0, 10, FRect{1, 2, 3, 4}), (FRect{1, 2, 3, 4}));
    // A 100x50 image into 4x1 cells of 10x20 points: centred with bands left and right.
    KittyGraphicsPixelRect src{0, 0, 100, 50};
    auto g = kittyPlacementGeometry(src, 100, 50, 1, FRect{0, 0, 40, 20}, FRect{0, 0, 1000, 1000});
    ASSERT_TRUE(g);
    // Both 100 x 50 and 40 x 20 have the ratio 2:1, so the fitted image fills the rectangle.
    EXPECT_EQ(g->fitted, (FRect{0, 0, 40, 20}));
    EXPECT_FLOAT_EQ(g->texSize.x, 1);
    // Half scrolled out below the clip: the visible top half keeps its texture half.
    auto half = kittyPlacementGeometry(src, 100, 50, 1, FRect{0, 0, 40, 20}, FRect{0, 10, 1000, 1000});
    ASSERT_TRUE(half);
    EXPECT_EQ(half->visible, (FRect{0, 10, 40, 10}));
    // The clip removes 10 of 20 units at the bottom, so v starts at 0.5 and covers the remaining
    // 0.5.
    EXPECT_FLOAT_EQ(half->texOrigin.y, 0.5f);
    EXPECT_FLOAT_EQ(half->texSize.y, 0.5f);
    EXPECT_FALSE(
        kittyPlacementGeometry(KittyGraphicsPixelRect{0, 0, 0, 5}, 1, 1, 1, FRect{0, 0, 9, 9}, FRect{0, 0, 9, 9}));
}

TEST(DrawGeometry, imageDrawVerticesInCornerOrder)
{
    // The rectangle spans 1..4 by 2..6 in points and the final argument scales it by 2, giving
    // 2..8 by 4..12 in pixels. A null texture is enough, since vertices are all that is compared.
    auto d = imageDraw(nullptr, RenderLineMode::single, {}, {}, true, FRect{1, 2, 3, 4}, FRect{0, 0, 1, 1}, 0, 2);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->vertices.size(), 6u);
    // Two triangles share the diagonal from (8, 4) to (2, 12); index 0 is the low corner and index
    // 4 the high one.
    const Float2 expected[] = {{2, 4}, {8, 4}, {2, 12}, {8, 4}, {8, 12}, {2, 12}};
    const Float2 uv[] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(d->vertices[i].position, expected[i]) << i;
        EXPECT_EQ(d->vertices[i].texCoord, uv[i]) << i;
        EXPECT_EQ(d->vertices[i].color, white);
    }
    EXPECT_FALSE(imageDraw(nullptr, RenderLineMode::single, {100, 100}, {200, 200}, false, FRect{1, 2, 3, 4},
                           FRect{0, 0, 1, 1}, 0, 2));
}
