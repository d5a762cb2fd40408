/*
 * Checks how a glyph's rectangle is scaled and positioned in a terminal cell, together with the
 * helpers around that decision. A policy built by the local helper goes to placeGlyph with the
 * cell size, column count, ascent and glyph rectangle, and the returned scales and offsets are
 * compared with hand-computed values. Policies are then tried as hash-set keys, code point
 * sequences are reduced to a single scalar, and a stub provider shows its fallback identity
 * feeding its cache identity. The tests share no mutable state, so their order does not matter.
 */
#include "Vorlith/render/fonts/GlyphPlacementPolicy.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace vorlith;
using Placement = TerminalGlyphPlacementPolicy::Placement;

namespace {

// The defaults mean no width limit, no group bounds and no padding, so a case spells out just what
// it varies.
TerminalGlyphPlacementPolicy policy(Placement p, std::optional<int> maxWidth = std::nullopt,
                                    std::optional<QRectF> bounds = std::nullopt, TerminalGlyphPadding pad = {})
{
    return {p, maxWidth, bounds, pad};
}

} // namespace

// The cases share a cell 8 wide and 16 high with ascent 12. The offsets gx and gy place the scaled
// glyph's origin, so after centring, the rectangle's own left and top, times the scale, are
// subtracted.
TEST(GlyphPlacementPolicy, placementRulesScaleAndCentreTheReferenceRectangle)
{
    struct Case {
        const char* what;
        TerminalGlyphPlacementPolicy policy;
        int columns;
        QRectF glyph;
        double sx, sy, gx, gy;
    };
    // The limits are 1, cell width over glyph width and ascent over glyph height, so s is 8/14.
    // The 14-point square becomes 8 x 8 and is centred at x 0, y 4; taking off its scaled left (1)
    // and top (-2) gives -s and 4 + 2s, which equals 8 - 5s.
    const double s = std::min({1.0, 8.0 / 14, 12.0 / 14});
    const Case cases[] = {
        // 8 x 16 cell, ascent 12: the icon is limited by the cell width.
        {"icon", policy(Placement::icon), 1, QRectF(1, -2, 14, 14), s, s, -1 * s, 8 - 5 * s},
        // A small glyph: icon keeps it, cover enlarges it to the box, stretch fills both ways.
        {"icon small", policy(Placement::icon), 1, QRectF(0, 0, 4, 4), 1, 1, 2, 6},
        {"cover small", policy(Placement::cover), 1, QRectF(0, 0, 4, 4), 2, 2, 0, 4},
        {"stretch small", policy(Placement::stretch), 1, QRectF(0, 0, 4, 4), 2, 4, 0, 0},
        // A tall glyph in a one-column cell is limited by the ascent, not the cell height.
        {"icon tall", policy(Placement::icon), 1, QRectF(0, 0, 4, 24), 0.5, 0.5, 3, 2},
        // Two columns lift the ascent limit: the height of the box applies.
        {"icon tall wide", policy(Placement::icon), 2, QRectF(0, 0, 4, 32), 0.5, 0.5, 7, 0},
        // maximumCellWidth 1 fits a wide character into one column.
        {"explicit one column", policy(Placement::explicitWidth, 1), 2, QRectF(0, 0, 16, 8), 0.5, 0.5, 0, 6},
        {"explicit two columns", policy(Placement::explicitWidth, 3), 2, QRectF(0, 0, 16, 8), 1, 1, 0, 4},
        // grouped without bounds is icon.
        {"grouped plain", policy(Placement::grouped), 1, QRectF(1, -2, 14, 14), s, s, -1 * s, 8 - 5 * s},
        // grouped: the right half of a group 2 x 1 of this glyph's size; the group is 8 wide.
        {"grouped half", policy(Placement::grouped, std::nullopt, QRectF(0.5, 0, 0.5, 1)), 1, QRectF(0, 0, 4, 4), 1, 1,
         4, 6},
        // Padding insets the box: 25% left and right of an 8-point cell leaves 4 points.
        {"padded", policy(Placement::cover, std::nullopt, std::nullopt, {0.25, 0.25, 0.25, 0.25}), 1,
         QRectF(0, 0, 8, 8), 0.5, 0.5, 2, 4 + 4 - 2},
        // Never below 0.1.
        {"huge", policy(Placement::cover), 1, QRectF(0, 0, 1000, 1000), 0.1, 0.1, 4 - 50, 8 - 50},
    };
    // In "huge", 8/1000 is raised to 0.1, so the glyph is 100 points wide and overhangs the cell
    // while staying centred on (4, 8).
    for (const Case& c : cases) {
        const GlyphPlacement p = placeGlyph(c.policy, 8, 16, c.columns, 12, c.glyph);
        EXPECT_TRUE(p.applied) << c.what;
        EXPECT_NEAR(p.sx, c.sx, 1e-9) << c.what;
        EXPECT_NEAR(p.sy, c.sy, 1e-9) << c.what;
        EXPECT_NEAR(p.gx, c.gx, 1e-9) << c.what;
        EXPECT_NEAR(p.gy, c.gy, 1e-9) << c.what;
    }
    // The worked example, to four places.
    const GlyphPlacement icon = placeGlyph(policy(Placement::icon), 8, 16, 1, 12, QRectF(1, -2, 14, 14));
    EXPECT_NEAR(icon.sx, 0.5714, 1e-4);
    EXPECT_NEAR(icon.gx, -0.5714, 1e-4);
    EXPECT_NEAR(icon.gy, 5.143, 1e-3);

    // A rectangle with no width, or a null one, offers nothing to scale, so the result must say it
    // was not applied.
    EXPECT_FALSE(placeGlyph(policy(Placement::cover), 8, 16, 1, 12, QRectF(0, 0, 0, 5)).applied);
    EXPECT_FALSE(placeGlyph(policy(Placement::icon), 8, 16, 1, 12, QRectF()).applied);
}

TEST(GlyphPlacementPolicy, policiesCompareAndHashByValueWithBoundsAsGeometry)
{
    const auto a = policy(Placement::grouped, 2, QRectF(0, 0, 0.5, 1));
    const auto b = policy(Placement::grouped, 2, QRectF(0.5, 1, -0.5, -1)); // the same area
    const auto c = policy(Placement::grouped, 2, QRectF(0.5, 0, 0.5, 1));
    EXPECT_EQ(a, b);
    // Equal policies must hash alike, or the set below could keep both a and b although they
    // compare equal.
    EXPECT_EQ(std::hash<TerminalGlyphPlacementPolicy>{}(a), std::hash<TerminalGlyphPlacementPolicy>{}(b));
    EXPECT_NE(a, c);
    EXPECT_NE(policy(Placement::icon), policy(Placement::cover));
    EXPECT_NE(policy(Placement::icon), policy(Placement::icon, 1));
    EXPECT_NE(policy(Placement::icon), policy(Placement::icon, std::nullopt, std::nullopt, {0, 0.1, 0, 0}));
    std::unordered_set<TerminalGlyphPlacementPolicy> set{a, b, c, policy(Placement::icon)};
    EXPECT_EQ(set.size(), 3u);
}

TEST(GlyphPlacementPolicy, singleScalarAllowsOneTrailingVariationSelector)
{
    // The selector is dropped and the base scalar returned. A combining accent is no selector, and
    // a second selector is one too many.
    EXPECT_EQ(singleScalarWithVariationSelector(std::u32string_view(U"A")), U'A');
    EXPECT_EQ(singleScalarWithVariationSelector(std::u32string_view(U"\u2764\uFE0F")), U'\u2764');
    EXPECT_EQ(singleScalarWithVariationSelector(std::u32string_view(U"\u82A6\U000E0100")), U'\u82A6');
    EXPECT_FALSE(singleScalarWithVariationSelector(std::u32string_view(U"e\u0301")));
    EXPECT_FALSE(singleScalarWithVariationSelector(std::u32string_view(U"")));
    EXPECT_FALSE(singleScalarWithVariationSelector(std::u32string_view(U"\u2764\uFE0F\uFE0F")));
    // The UTF-8 and UTF-16 overloads count scalars, not code units: a surrogate pair is one.
    EXPECT_EQ(singleScalarWithVariationSelector(std::string_view("\xE2\x9D\xA4\xEF\xB8\x8F")), U'\u2764');
    EXPECT_FALSE(singleScalarWithVariationSelector(std::string_view("ab")));
    EXPECT_EQ(singleScalarWithVariationSelector(QStringView(u"\U0001F600")), U'\U0001F600');
    EXPECT_FALSE(singleScalarWithVariationSelector(QStringView(u"\U0001F600\U0001F600")));
    for (const char32_t vs : {U'\u180B', U'\u180D', U'\u180F', U'\uFE00', U'\uFE0F', U'\U000E0100', U'\U000E01EF'}) {
        EXPECT_TRUE(isVariationSelector(vs)) << std::hex << uint32_t(vs);
    }
    // These sit just outside the accepted ranges, except the zero-width joiner; U+180E lies
    // between two accepted Mongolian selectors, so a plain range test would wrongly take it.
    for (const char32_t other : {U'\u180E', U'\uFE10', U'\U000E01F0', U'\u200D'}) {
        EXPECT_FALSE(isVariationSelector(other)) << std::hex << uint32_t(other);
    }
}

TEST(GlyphPlacementPolicy, providerCacheIdentityMovesWithItsFallbackIdentity)
{
    struct Provider : TerminalGlyphFallbackProvider {
        int64_t identity = 0;
        std::optional<TerminalGlyphPlacementPolicy> placementPolicy(uint32_t) const override { return {}; }
        std::shared_ptr<const Font> fallbackFont(double) const override { return nullptr; }
        int64_t fallbackIdentity() const override { return identity; }
    };
    Provider one;
    Provider two;
    const uint64_t before = one.cacheIdentity();
    one.identity = 5;
    // The fallback identity is added to a per-object part, so changing it from 0 to 5 moves the
    // sum by exactly 5.
    EXPECT_EQ(one.cacheIdentity(), before + 5);
    EXPECT_NE(one.cacheIdentity(), two.cacheIdentity() + 0) << "another provider object";
}
