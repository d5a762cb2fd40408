/*
 * Checks how prepared row records, given in cells and points, become draw cells in pixels for one
 * screen row. Most tests fill a PreparedRow by hand, pass it through place to placeRow and compare
 * the returned lists with numbers worked out from the metrics. Pixel y grows upwards from the
 * bottom of the view, so screen row 0 has the highest y. The last test calls virtualPlacement
 * directly, without placing a row.
 */
#include "Vorlith/render/gl/RowPlacement.h"

#include <gtest/gtest.h>

using namespace vorlith;

namespace {

// A view of 800 / 16 = 50 rows at scale 2, so a row is 32 pixels high. Tests change single fields
// of the returned copy, and their expected values follow from those fields.
RowMetrics metrics800()
{
    RowMetrics m;
    m.cellWidth = 8;
    m.cellHeight = 16;
    m.scale = 2;
    m.viewHeight = 800;
    m.viewPixelWidth = 1600;
    m.baselineOffset = 4;
    return m;
}

RowDrawData place(const PreparedRow& row, int64_t screenRow, const RowMetrics& m,
                  const KittyGraphicsRenderSnapshot& kitty = {}, const KittyTextureSource& textures = {})
{
    return placeRow(row, screenRow, m, kitty, textures);
}

} // namespace

TEST(RowPlacement, backgroundOfTheTopRowSpansItsBand)
{
    PreparedRow row;
    row.backgrounds.push_back({2, 3, {0, 0, 1, 1}});
    const auto data = place(row, 0, metrics800());
    ASSERT_EQ(data.backgroundCells.size(), 1u);
    // Column 2 gives x = 2 x 8 x 2 = 32 and three columns give 48 pixels. The row's bottom is 800
    // - 16 = 784 points, so y is 1568 and the band ends at 1600, the top of the view.
    EXPECT_EQ(data.backgroundCells[0], (ColorCell{{32, 1568}, {48, 32}, {0, 0, 1, 1}}));
}

TEST(RowPlacement, translucentBackgroundsArePremultiplied)
{
    PreparedRow row;
    row.backgrounds.push_back({0, 1, {1, 0, 0, 0.5f}});
    auto m = metrics800();
    // The cell itself already has alpha 0.5. The result keeps 0.5 and not 0.25, so the two do not
    // multiply, and red is scaled just once, from 1 to 0.5.
    m.translucentCellBackgroundAlpha = 0.5;
    const auto data = place(row, 0, m);
    ASSERT_EQ(data.backgroundCells.size(), 1u);
    EXPECT_EQ(data.backgroundCells[0].color, (Float4{0.5f, 0, 0, 0.5f}));
}

TEST(RowPlacement, glyphMinimumCornerIsSnappedAndTheSizeKept)
{
    auto m = metrics800();
    m.scale = 1;
    // One row high, so the row's bottom is 0 and the glyph's own offsets are its screen position.
    m.viewHeight = 16;
    m.baselineOffset = 0;
    PreparedRow row;
    // y0 = (coreTextY + baseline + fitDY) x s + bearingY = 20.4 on screen row 0 (rowBottom 0).
    row.glyphs.push_back(PreparedGlyph{10.5, 17.5, 0, 0, 20.4, 12, 0.1f, 0.2f, 0.3f, 0.4f, {1, 1, 1, 1}, false});
    // The last field sends a glyph to the colour list, so this one must not show up among the gray
    // cells.
    row.glyphs.push_back(PreparedGlyph{0, 4, 0, 0, 0, 4, 0, 0, 1, 1, {1, 1, 1, 1}, true});
    const auto data = place(row, 0, m);
    ASSERT_EQ(data.glyphCellsGray.size(), 1u);
    const auto& cell = data.glyphCellsGray[0];
    // 10.5 goes up to 11 and 20.4 down to 20. The width stays 17.5 - 10.5 = 7 and the height 12,
    // so the glyph moves by at most half a pixel and is not stretched.
    EXPECT_EQ(cell.position, (Float2{11, 20}));
    EXPECT_FLOAT_EQ(cell.size.x, 7);
    EXPECT_FLOAT_EQ(cell.size.y, 12);
    EXPECT_EQ(cell.texOrigin, (Float2{0.1f, 0.2f}));
    EXPECT_EQ(data.glyphCellsColor.size(), 1u);
}

TEST(RowPlacement, doubledTopRowCutsGlyphsAtItsBottomEdge)
{
    auto m = metrics800();
    m.scale = 1;
    m.viewHeight = 32; // screen row 0: band 16..32
    m.baselineOffset = 0;
    PreparedRow row;
    row.renderMode = RenderLineMode::doubledTop;
    // Unclipped the glyph spans y 16..32 and x 2..6; doubled about the top edge (32): y 0..32.
    row.glyphs.push_back(PreparedGlyph{1, 3, 0, 0, 0, 16, 0, 0, 1, 1, {1, 1, 1, 1}, false});
    const auto data = place(row, 0, m);
    ASSERT_EQ(data.glyphCellsGray.size(), 1u);
    const auto& cell = data.glyphCellsGray[0];
    // The doubled glyph covers y 0..32 but the band is only 16..32, so the lower half is cut off.
    // The texture is cut by the same share: it starts at 16 / 32 = 0.5 and keeps 0.5 of its
    // height. Otherwise the whole glyph would be squeezed into the band.
    EXPECT_EQ(cell.position, (Float2{2, 16}));
    EXPECT_EQ(cell.size, (Float2{4, 16}));
    EXPECT_FLOAT_EQ(cell.texOrigin.y, 0.5f);
    EXPECT_FLOAT_EQ(cell.texSize.y, 0.5f);
    // A single row is not clipped.
    row.renderMode = RenderLineMode::single;
    const auto plain = place(row, 0, m);
    ASSERT_EQ(plain.glyphCellsGray.size(), 1u);
    EXPECT_EQ(plain.glyphCellsGray[0].size, (Float2{2, 16}));
}

TEST(RowPlacement, decorationPatternsAndDoubleLines)
{
    auto m = metrics800(); // scale 2
    // Lines are one pixel thick and centred on y 1572, hence 1571.5. Dots are 2 wide every 6
    // pixels, so the third, 12..14, just fits the span; dashes are 4 wide every 8, and a third
    // would start at 16, past the end. A double line adds a second one 4 pixels lower, at 1567.5.
    struct Case {
        UnderlineStyle style;
        bool isDouble;
        std::vector<ColorCell> expected;
    };
    const Float4 red{1, 0, 0, 1};
    // Span 0..14 px at screen row 0: baseline 784 + 4 = 788 pt, position -2 -> y 786 pt = 1572 px.
    const Case cases[] = {
        {UnderlineStyle::dotted,
         false,
         {{{0, 1571.5f}, {2, 1}, red}, {{6, 1571.5f}, {2, 1}, red}, {{12, 1571.5f}, {2, 1}, red}}},
        {UnderlineStyle::dashed, false, {{{0, 1571.5f}, {4, 1}, red}, {{8, 1571.5f}, {4, 1}, red}}},
        {UnderlineStyle::single, true, {{{0, 1571.5f}, {14, 1}, red}, {{0, 1567.5f}, {14, 1}, red}}},
    };
    for (const auto& c : cases) {
        PreparedRow row;
        row.decorations.push_back(PreparedDecoration{c.style, c.isDouble, red, 1, -2, 1, {{0, 14, 0}}});
        EXPECT_EQ(place(row, 0, m).decorationCells, c.expected) << int(c.style);
    }
    PreparedRow empty;
    // A span that ends where it starts must add nothing to decorationCells.
    empty.decorations.push_back(PreparedDecoration{UnderlineStyle::curly, false, red, 1, -2, 1, {{5, 5, 0}}});
    EXPECT_TRUE(place(empty, 0, m).decorationCells.empty());
}

TEST(RowPlacement, customGlyphsUseWholePixelCellsAndPowerlineJoins)
{
    auto m = metrics800();
    m.scale = 1.5; // cell 12 x 24 px
    m.viewHeight = 100;
    PreparedRow row;
    row.boxDrawings.push_back({1, 1, 12, 12, 24, 0x2500, 0, 0, 0.5f, 0.5f, {1, 1, 1, 1}});
    // Powerline glyphs go into the same gray list after the box drawings, so index 1 below is this
    // one. Column 2 gives x = 2 x 12 = 24, and the join strip covers pixel 23 in the glyph's own
    // colour, inside the cell on its left.
    row.powerlineGlyphs.push_back({2, 1, 12, 12, 24, 0xE0B0, 0, 0, 0.5f, 0.5f, {0, 1, 0, 1}});
    const auto data = place(row, 0, m);
    // rowBottom = 100 - 16 = 84 pt = 126 px.
    ASSERT_EQ(data.glyphCellsGray.size(), 2u);
    EXPECT_EQ(data.glyphCellsGray[0].position, (Float2{12, 126}));
    EXPECT_EQ(data.glyphCellsGray[0].size, (Float2{12, 24}));
    EXPECT_EQ(data.glyphCellsGray[1].position, (Float2{24, 126}));
    ASSERT_EQ(data.powerlineJoinCells.size(), 1u);
    // U+E0B0 has its flat side on the left: the strip sits one pixel left of the glyph.
    EXPECT_EQ(data.powerlineJoinCells[0], (ColorCell{{23, 126}, {1, 24}, {0, 1, 0, 1}}));
}

TEST(RowPlacement, kittyPlacementsAreCutToEachRowAndSortedByZ)
{
    MemoryGpuDevice device;
    auto texture = device.makeTexture(GpuPixelFormat::rgba8, 30, 30);
    KittyGraphicsRenderSnapshot kitty;
    KittyGraphicsRenderImage image;
    image.imageId = 7;
    image.width = 30;
    image.height = 30;
    kitty.imagesById[7] = image;
    auto placement = [](int32_t z) {
        KittyGraphicsRenderPlacement p;
        p.imageId = 7;
        p.visibleSource = {0, 0, 30, 30};
        p.geometry = {0, 0, 2, 3};
        p.zIndex = z;
        return p;
    };
    // The two large negative values sit at the limit of -1073741824, half the smallest int32. One
    // less goes below the cell backgrounds, the limit itself goes above them but under the text,
    // and 0 goes over the text.
    kitty.placements = {placement(-1073741825), placement(-1073741824), placement(0)};
    auto m = metrics800();
    m.scale = 1;
    m.viewHeight = 48; // three rows
    const KittyTextureSource textures = [&](uint32_t id) { return id == 7 ? texture : nullptr; };
    for (int64_t screenRow = 0; screenRow < 3; ++screenRow) {
        const auto data = place(PreparedRow{}, screenRow, m, kitty, textures);
        ASSERT_EQ(data.belowBackgroundImageDraws.size(), 1u);
        ASSERT_EQ(data.underImageDraws.size(), 1u);
        ASSERT_EQ(data.overImageDraws.size(), 1u);
        const auto& v = data.overImageDraws[0].vertices;
        ASSERT_EQ(v.size(), 6u);
        // Each row draws its own 16 pixel slice of an image that covers 2 columns and 3 rows. Row
        // 0 has its bottom at 32 and shows v 2/3..1. Vertex 0 is the lower left corner and vertex
        // 4 the upper right one.
        const float bottom = static_cast<float>(48 - (screenRow + 1) * 16);
        EXPECT_EQ(v[0].position, (Float2{0, bottom}));
        EXPECT_EQ(v[4].position, (Float2{16, bottom + 16}));
        // Texture rows are stored bottom first: screen row 2 (bottom) shows v 0..1/3.
        EXPECT_NEAR(v[0].texCoord.y, (2 - screenRow) / 3.0, 1e-6);
        EXPECT_NEAR(v[4].texCoord.y, (3 - screenRow) / 3.0, 1e-6);
    }
    // Row 3 lies just below the three rows the placement covers, so the cut leaves nothing.
    EXPECT_TRUE(place(PreparedRow{}, 3, m, kitty, textures).overImageDraws.empty());
}

TEST(RowPlacement, placeholderCellMatchesTheFirstVirtualPlacementOfItsImage)
{
    std::vector<KittyGraphicsRenderPlacement> placements(3);
    placements[0].imageId = 5; // not virtual
    placements[0].geometry = {0, 0, 4, 4};
    placements[1].imageId = 5;
    placements[1].isVirtual = true;
    placements[1].placementId = 2;
    placements[1].geometry = {0, 0, 1, 1}; // too small for column 2
    placements[2].imageId = 5;
    placements[2].isVirtual = true;
    placements[2].placementId = 3;
    placements[2].geometry = {0, 0, 4, 4};
    KittyPlaceholderCell cell;
    cell.imageId = 5;
    cell.placeholderCol = 2;
    // The first candidate is not virtual and the second is 1 x 1 and has no column 2, so the third
    // wins. The cell has no placement id set yet, so the id does not narrow the choice.
    EXPECT_EQ(virtualPlacement(placements, cell), &placements[2]);
    cell.placementId = 2;
    // With an id the choice is limited to placement 2. As that one is too small the result is
    // null, with no fallback to placement 3.
    EXPECT_EQ(virtualPlacement(placements, cell), nullptr);
}
