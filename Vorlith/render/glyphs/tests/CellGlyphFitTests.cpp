/*
 * Feeds a table of glyph measurements to fitGlyphInCells and compares the offsets and scale
 * factors it returns with values worked out by hand. Each row runs once as written and once with
 * its lengths doubled, so a fit that depended on the unit instead of the proportions would fail.
 * The rows without a policy come first, then those with an icon or stretch policy.
 */
#include "Vorlith/render/glyphs/CellGlyphFit.h"

#include <gtest/gtest.h>

using namespace vorlith;

TEST(CellGlyphFit, rulesByKindOfGlyphAndTheSameInPointsAndPixels)
{
    using Placement = TerminalGlyphPlacementPolicy::Placement;
    const auto icon = TerminalGlyphPlacementPolicy{};
    const auto stretch = TerminalGlyphPlacementPolicy{Placement::stretch, std::nullopt, std::nullopt, {}};
    struct Case {
        const char* name;
        std::optional<TerminalGlyphPlacementPolicy> policy;
        int columns;
        double advance;
        QRectF ink;
        bool standsAlone;
        // dx and dy move the already scaled ink, y up from the baseline. In the icon row min(8/16,
        // 12/16) = .5 turns the ink into x 1..9, y -1..7; the shift (-1, 1) brings it to 0..8 in
        // both directions, centred on the cell's middle height of 4.
        CellGlyphFit expected;
    };
    // Cell 8 x 16, baseline 4 above its bottom, primary ascent 12.
    const Case cases[] = {
        {"a narrow glyph of the row is drawn as shaped", std::nullopt, 1, 20, {0, 0, 20, 10}, false, {0, 0, 1, 1}},
        {"a lone glyph wider than its cell shrinks to it", std::nullopt, 1, 16, {0, 0, 16, 10}, true, {0, 0, .5, .5}},
        {"a lone glyph that fits keeps its size", std::nullopt, 1, 6, {0, 0, 6, 10}, true, {0, 0, 1, 1}},
        {"a wide glyph that fits is centred by its advance", std::nullopt, 2, 14, {1, -2, 12, 14}, false, {1, 0, 1, 1}},
        {"a wide glyph too large is scaled and centred on the cells' middle",
         std::nullopt,
         2,
         30,
         {0, -4, 32, 32},
         false,
         {.5, -2, .5, .5}},
        {"the scale stops at 0.1", std::nullopt, 2, 300, {0, 0, 1000, 1000}, false, {-7, -46, .1, .1}},
        {"an icon shrinks to the cell width and ascent, centred", icon, 1, 16, {2, -2, 16, 16}, false, {-1, 1, .5, .5}},
        {"stretch fills the box in both directions", stretch, 1, 4, {0, 0, 4, 4}, false, {0, -4, 2, 4}},
        {"a policy on a glyph without ink changes nothing", icon, 1, 4, {0, 0, 0, 4}, false, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const double k : {1.0, 2.0}) {
            const CellGlyphFitInput input{8 * k,
                                          16 * k,
                                          4 * k,
                                          c.columns,
                                          12 * k,
                                          c.advance * k,
                                          QRectF(c.ink.x() * k, c.ink.y() * k, c.ink.width() * k, c.ink.height() * k),
                                          c.standsAlone};
            const CellGlyphFit fit = fitGlyphInCells(input, c.policy);
            // Offsets are lengths and follow k, the scales below are ratios and do not: the icon
            // row expects (-2, 2) at k = 2, still with .5.
            EXPECT_DOUBLE_EQ(fit.dx, c.expected.dx * k) << k;
            EXPECT_DOUBLE_EQ(fit.dy, c.expected.dy * k) << k;
            EXPECT_DOUBLE_EQ(fit.sx, c.expected.sx) << k;
            EXPECT_DOUBLE_EQ(fit.sy, c.expected.sy) << k;
        }
    }
}
