#include "Vorlith/render/cpu/GlyphSlotFitting.h"
#include "Vorlith/render/fonts/FontLookup.h"

#include <gtest/gtest.h>

using namespace vorlith;

namespace {

FontPtr mono(double size = 12)
{
    return FontLookup::shared().fontForFile("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", 0, size);
}

using Placement = TerminalGlyphPlacementPolicy::Placement;

} // namespace

TEST(GlyphSlotFittingTest, baselineOffsetCentresTheLineInTheCell)
{
    EXPECT_DOUBLE_EQ(baselineOffset(20, 10, 3, 0), 3 + 3.0); // (20 - 13) / 2 floored
    EXPECT_DOUBLE_EQ(baselineOffset(10, 10, 3.2, 0), 4.0);   // taller line than cell: no centring
    EXPECT_DOUBLE_EQ(baselineOffset(17, 9.5, 2.5, 1), 4 + 2.0);
}

TEST(GlyphSlotFittingTest, everyRuleIsTheIdentityWithoutACell)
{
    const FontPtr font = mono();
    const uint32_t m = font->glyphForCodePoint(U'M');
    const GlyphFitGeometry none = GlyphFitGeometry::of(std::nullopt, *font);
    EXPECT_EQ(fitGlyphInCells(*font, m, 2, none), GlyphSlotFit{});
    EXPECT_EQ(fitGlyphInCell(*font, m, none), GlyphSlotFit{});
    EXPECT_EQ(policyFit(*font, m, 1, {}, none), GlyphSlotFit{});
}

TEST(GlyphSlotFittingTest, narrowFallbackShrinksOnlyGlyphsThatAloneFillOneCell)
{
    // A glyph 1.5 cells wide: the cell is two thirds of its advance.
    const FontPtr font = mono();
    const uint32_t m = font->glyphForCodePoint(U'M');
    const double advance = font->advance(m);
    const GlyphFitGeometry g = GlyphFitGeometry::of(QSizeF(advance / 1.5, 20), *font);
    const uint16_t mark = static_cast<uint16_t>(font->glyphForCodePoint(U'\u0301'));
    const std::vector<uint16_t> glyphs{static_cast<uint16_t>(m), mark, static_cast<uint16_t>(m),
                                       static_cast<uint16_t>(m)};
    // Cell 0: base and mark; cell 1: one glyph; cells 2-3: one glyph spanning two cells.
    const auto fits = narrowFallbackFits(*font, glyphs, {0, 0, 1, 2}, 4, g);
    ASSERT_EQ(fits.size(), 4u);
    EXPECT_EQ(fits[0], GlyphSlotFit{}); // shares its cell with the mark: not exactly one cell
    EXPECT_EQ(fits[1], GlyphSlotFit{}); // a later glyph of the same cell
    EXPECT_DOUBLE_EQ(fits[2].scaleX, 1 / 1.5);
    EXPECT_DOUBLE_EQ(fits[2].scaleY, 1 / 1.5);
    EXPECT_EQ(fits[2].dx, 0);
    EXPECT_EQ(fits[3], GlyphSlotFit{}); // spans two cells

    // Base alone in its cell, mark in the same cell after it: base fitted only when the mark is
    // the next glyph of another cell.
    const auto alone = narrowFallbackFits(*font, {static_cast<uint16_t>(m), mark}, {0, 1}, 2, g);
    EXPECT_DOUBLE_EQ(alone[0].scaleX, 1 / 1.5);
}

TEST(GlyphSlotFittingTest, wideGlyphsAreCentredAndShrunkOnlyWhenTooBig)
{
    const FontPtr font = mono();
    const uint32_t m = font->glyphForCodePoint(U'M');
    const double advance = font->advance(m);
    // Two cells of the advance: centred, unscaled.
    const auto roomy = fitGlyphInCells(*font, m, 2, GlyphFitGeometry::of(QSizeF(advance, 30), *font));
    EXPECT_DOUBLE_EQ(roomy.dx, advance / 2);
    EXPECT_EQ(roomy.scaleX, 1);
    EXPECT_EQ(roomy.dy, 0);
    // Cells too narrow: the box fits the two cells exactly, and the glyph is centred vertically.
    const QRectF box = font->glyphBounds(m);
    const GlyphFitGeometry tight = GlyphFitGeometry::of(QSizeF(box.width() / 4, 30), *font);
    const auto shrunk = fitGlyphInCells(*font, m, 2, tight);
    EXPECT_NEAR(shrunk.scaleX * box.width(), box.width() / 2, 1e-9);
    EXPECT_NEAR(shrunk.dy + tight.baselineOffset() + shrunk.scaleY * (box.y() + box.height() / 2), 15, 1e-9);
}

TEST(GlyphSlotFittingTest, policyFitsPlaceTheBoxInThePaddedCells)
{
    const FontPtr font = mono();
    const uint32_t m = font->glyphForCodePoint(U'M');
    const QRectF box = font->glyphBounds(m);
    struct Case {
        const char* name;
        Placement placement;
        std::optional<int> maximumCellWidth;
        int columnWidth;
        QSizeF cell;
        double expectedScaleX;
        double expectedScaleY;
        double centreX; // expected centre of the placed box, points from the first cell's left edge
    };
    const double bw = box.width();
    const double bh = box.height();
    const Case cases[] = {
        // A stretch icon whose bounds are half a cell wide is drawn twice as wide.
        {"stretch", Placement::stretch, {}, 1, QSizeF(2 * bw, 2 * bh), 2, 2, bw},
        // Cover grows the glyph; icon never does.
        {"cover", Placement::cover, {}, 1, QSizeF(3 * bw, 2 * bh), 2, 2, 1.5 * bw},
        {"icon", Placement::icon, {}, 2, QSizeF(3 * bw, 2 * bh), 1, 1, 3 * bw},
        // Two cells, but at most one: centred in the first cell.
        {"maximumCellWidth", Placement::icon, 1, 2, QSizeF(3 * bw, 2 * bh), 1, 1, 1.5 * bw},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalGlyphPlacementPolicy policy;
        policy.placement = c.placement;
        policy.maximumCellWidth = c.maximumCellWidth;
        const GlyphFitGeometry g{c.cell, 0, 0, 0}; // no ascent limit
        const GlyphSlotFit fit = policyFit(*font, m, c.columnWidth, policy, g);
        EXPECT_NEAR(fit.scaleX, c.expectedScaleX, 1e-9);
        EXPECT_NEAR(fit.scaleY, c.expectedScaleY, 1e-9);
        EXPECT_NEAR(fit.dx + fit.scaleX * (box.x() + bw / 2), c.centreX, 1e-9);
        // Vertically centred in the cell, relative to the baseline.
        EXPECT_NEAR(fit.dy + g.baselineOffset() + fit.scaleY * (box.y() + bh / 2), c.cell.height() / 2, 1e-9);
    }

    // A single-cell icon taller than the font's ascent is limited to the ascent.
    TerminalGlyphPlacementPolicy icon;
    const GlyphFitGeometry limited{QSizeF(10 * bw, 10 * bh), bh / 2, 0, 0};
    EXPECT_NEAR(policyFit(*font, m, 1, icon, limited).scaleY, 0.5, 1e-9);
    // Empty glyphs are left alone.
    EXPECT_EQ(policyFit(*font, font->glyphForCodePoint(U' '), 1, icon, limited), GlyphSlotFit{});
}
