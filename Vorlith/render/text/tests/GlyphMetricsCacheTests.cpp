/*
 * Exercises the glyph metrics cache, the advance helper built on it and the counters they report.
 * A font pair and scale are registered for a handle, and the handle plus a glyph number then
 * yields measured metrics and a hit flag. Reaching the font or entry bound empties the cache and
 * starts a new generation, after which an old handle is registered again when used. The step table
 * runs against one cache, so its expected counters are running totals and its rows cannot be
 * reordered.
 */
#include "Vorlith/render/fonts/FontLookup.h"
#include "Vorlith/render/fonts/tests/TestFonts.h"
#include "Vorlith/render/text/GlyphMetricsCache.h"

#include <gtest/gtest.h>

using namespace vorlith;

namespace {

FontPtr mono(double size) { return FontLookup::shared().fontNamed(testfonts::monoFamily, size); }

// Narrows the glyph number to the 16 bits used for glyphs throughout these tests.
uint16_t glyphOf(const FontPtr& font, char32_t c) { return static_cast<uint16_t>(font->glyphForCodePoint(c)); }

} // namespace

TEST(GlyphMetricsCache, measuresOnceAndAnswersFromTheCache)
{
    const FontPtr source = mono(12);
    const FontPtr raster = mono(24);
    ASSERT_TRUE(source && raster);
    GlyphMetricsCache cache;
    // The raster font is the source font at twice the size, 12 times 2, which matches the scale of
    // 2. Raster font, source font and scale together identify a registration.
    GlyphMetricsFont handle = cache.registerFont(raster, source, 2);
    EXPECT_EQ(handle.token, 1u);
    EXPECT_EQ(cache.registerFont(raster, source, 2).token, 1u) << "the same fonts and scale";
    EXPECT_EQ(cache.registerFont(raster, source, 3).token, 2u) << "another scale";
    EXPECT_EQ(cache.registerFont(raster, nullptr, 2).token, 3u) << "the raster font fitting itself";
    EXPECT_EQ(cache.fontRegistryHighWater(), 3);

    const uint16_t m = glyphOf(source, 'M');
    const auto [first, firstHit] = cache.metrics(handle, m);
    EXPECT_FALSE(firstHit);
    // Advance and ink come from different fonts: the advance is the 12-point font's times the
    // scale, while the ink box is the 24-point raster font's own and is not scaled again.
    EXPECT_DOUBLE_EQ(first.horizontalAdvance, source->advance(m) * 2) << "the fitting font's advance in pixels";
    const QRectF ink = raster->glyphBounds(m);
    EXPECT_DOUBLE_EQ(first.inkX, ink.x());
    EXPECT_DOUBLE_EQ(first.inkHeight, ink.height());
    EXPECT_DOUBLE_EQ(first.fontSize, 24);
    EXPECT_DOUBLE_EQ(first.fitInkSizeScale, 1) << "not a colour font";
    const auto [second, secondHit] = cache.metrics(handle, m);
    EXPECT_TRUE(secondHit);
    EXPECT_EQ(second, first);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.generation(), 1u);
    EXPECT_FALSE(cache.lastDiscardReason());
}

TEST(GlyphMetricsCache, reachingABoundDiscardsEverythingAndHandlesReRegister)
{
    const FontPtr a = mono(12), b = mono(13), c = mono(14);
    ASSERT_TRUE(a && b && c);
    const uint16_t x = glyphOf(a, 'x'), y = glyphOf(a, 'y'), z = glyphOf(a, 'z');

    // Fonts: the third font discards the first two.
    GlyphMetricsCache fonts(100, 2);
    GlyphMetricsFont first = fonts.registerFont(a, nullptr, 1);
    (void)fonts.metrics(first, x);
    (void)fonts.registerFont(b, nullptr, 1);
    // Fonts a and b hold tokens 1 and 2. Registering c finds the registry full, drops both fonts
    // and the stored metrics, moves to generation 2 and gives c token 3.
    const GlyphMetricsFont third = fonts.registerFont(c, nullptr, 1);
    EXPECT_EQ(fonts.generation(), 2u);
    EXPECT_EQ(fonts.lastDiscardReason(), GlyphMetricsDiscardReason::fontLimit);
    EXPECT_EQ(fonts.size(), 0u);
    EXPECT_EQ(third.token, 3u) << "tokens are never reused";
    EXPECT_EQ(fonts.fontCount(), 1u);
    // The old handle comes back under a new token and measures again.
    const auto [again, hit] = fonts.metrics(first, x);
    EXPECT_FALSE(hit);
    // The handle is updated in place, from token 1 to token 4 and to the current generation. Since
    // tokens keep counting across a discard, a stale handle cannot match another font's entries.
    EXPECT_EQ(first.token, 4u);
    EXPECT_EQ(first.generation, 2u);
    EXPECT_DOUBLE_EQ(again.horizontalAdvance, a->advance(x));
    // After the discard the registry holds c and the returning a, so the highest count is still 2
    // although four registrations were made.
    EXPECT_EQ(fonts.fontRegistryHighWater(), 2);

    // Entries: the third glyph discards the first two and is kept.
    GlyphMetricsCache entries(2, 10);
    GlyphMetricsFont h = entries.registerFont(a, nullptr, 1);
    (void)entries.metrics(h, x);
    (void)entries.metrics(h, y);
    EXPECT_FALSE(entries.metrics(h, z).second);
    EXPECT_EQ(entries.lastDiscardReason(), GlyphMetricsDiscardReason::entryLimit);
    EXPECT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries.metrics(h, z).second);
    // Glyph x was dropped when z arrived, so it is measured again although the handle has been in
    // use all along.
    EXPECT_FALSE(entries.metrics(h, x).second);
}

TEST(GlyphMetricsCache, plainFitAdvancesAreCountedByWhereTheyCameFrom)
{
    const FontPtr source = mono(12);
    const FontPtr raster = mono(24);
    ASSERT_TRUE(source && raster);
    const uint16_t a = glyphOf(source, 'a'), b = glyphOf(source, 'b');
    const double advance = source->advance(a) * 2;

    // Room for two glyphs only, so that the last step, the third glyph measured, trips the entry
    // bound.
    GlyphMetricsCache cache(2, 10);
    uint64_t seen = cache.generation();
    // Starts empty and is passed to every step. The steps share it along with the cache, the seen
    // generation and the counters.
    std::optional<GlyphMetricsFont> slot;
    MetalProfileCounters counters;
    struct Step {
        const char* what;
        uint16_t glyph;
        double cellWidthPx;
        bool rasterised;
        double expectedAdvance;
        // The totals expected once this step is done, counted from the first step and not from the
        // one before.
        MetalProfileCounters after;
    };
    // Builds the expected counters from a default object, so a step names just the fields that are
    // no longer at their default.
    auto with = [](auto change) {
        MetalProfileCounters c;
        change(c);
        return c;
    };
    // A freshly rasterised glyph leaves the cache untouched: no lookup is counted and no font is
    // registered. The font registry mark therefore first becomes 1 in the second step.
    const Step steps[] = {
        {"just rasterised", a, 10, true, advance, with([](auto& c) { c.metricsReusedFromDrawableMiss = 1; })},
        {"cached glyph, first metrics", a, 10, false, advance, with([](auto& c) {
             c.metricsReusedFromDrawableMiss = 1;
             c.drawableHitsRequiredMetricsLookup = 1;
             c.metricsCacheLookups = 1;
             c.metricsCacheMisses = 1;
             c.glyphBoundsQueries = 1;
             c.metricsFontRegistryHighWater = 1;
         })},
        {"cached glyph, cached metrics", a, 10, false, advance, with([](auto& c) {
             c.metricsReusedFromDrawableMiss = 1;
             c.drawableHitsRequiredMetricsLookup = 2;
             c.metricsCacheLookups = 2;
             c.metricsCacheHits = 1;
             c.metricsCacheMisses = 1;
             c.glyphBoundsQueries = 1;
             c.metricsFontRegistryHighWater = 1;
         })},
        {"no cell to fit", b, 0, false, 0, with([](auto& c) {
             c.metricsReusedFromDrawableMiss = 1;
             // With a cell width of 0 there is nothing to fit: the advance is 0 and the hit counts
             // as an avoided lookup, so the lookup totals stay at 2.
             c.drawableHitsAvoidedMetricsLookup = 1;
             c.drawableHitsRequiredMetricsLookup = 2;
             c.metricsCacheLookups = 2;
             c.metricsCacheHits = 1;
             c.metricsCacheMisses = 1;
             c.glyphBoundsQueries = 1;
             c.metricsFontRegistryHighWater = 1;
         })},
        {"second glyph", b, 10, false, source->advance(b) * 2, with([](auto& c) {
             c.metricsReusedFromDrawableMiss = 1;
             c.drawableHitsAvoidedMetricsLookup = 1;
             c.drawableHitsRequiredMetricsLookup = 3;
             c.metricsCacheLookups = 3;
             c.metricsCacheHits = 1;
             c.metricsCacheMisses = 2;
             c.glyphBoundsQueries = 2;
             c.metricsFontRegistryHighWater = 1;
         })},
        {"third glyph past the bound", glyphOf(source, 'c'), 10, false, source->advance(glyphOf(source, 'c')) * 2,
         with([](auto& c) {
             // The cache holds a and b when c is looked up. The miss empties it, which counts one
             // entry limit reset, but the advance returned for c is still correct.
             c.metricsReusedFromDrawableMiss = 1;
             c.drawableHitsAvoidedMetricsLookup = 1;
             c.drawableHitsRequiredMetricsLookup = 4;
             c.metricsCacheLookups = 4;
             c.metricsCacheHits = 1;
             c.metricsCacheMisses = 3;
             c.glyphBoundsQueries = 3;
             c.metricsFontRegistryHighWater = 1;
             c.metricsEntryLimitResets = 1;
         })},
    };
    for (const Step& step : steps) {
        const double got = plainFitAdvance(cache, seen, slot, raster, source, step.glyph, 2, step.cellWidthPx,
                                           step.rasterised, &counters);
        EXPECT_DOUBLE_EQ(got, step.expectedAdvance) << step.what;
        EXPECT_EQ(counters, step.after) << step.what;
    }
    // Without statistics nothing is counted, and the answer is the same.
    EXPECT_DOUBLE_EQ(plainFitAdvance(cache, seen, slot, raster, source, a, 2, 10, false, nullptr), advance);
    // Glyph a was lost in the reset, so the call above had to measure it again, and with a null
    // counters pointer even that miss leaves no trace.
    EXPECT_EQ(counters, steps[std::size(steps) - 1].after);
}

// Counts add up, so 3 and 4 lookups give 7. High water marks take the larger value: 10 and 4 stay
// 10, 2 and 5 become 5, and two marks of 7 stay 7 where a sum would give 14.
TEST(MetalProfileCounters, accumulatingAddsCountsAndKeepsTheHigherHighWaterMarks)
{
    MetalProfileCounters total;
    total.metricsCacheLookups = 3;
    total.negativeCacheHighWater = 10;
    total.rasterFontRegistryHighWater = 2;
    total.metricsFontRegistryHighWater = 7;
    total.atlasInvalidationBuildAttempts = 1;
    MetalProfileCounters frame;
    frame.metricsCacheLookups = 4;
    frame.negativeCacheHighWater = 4;
    frame.rasterFontRegistryHighWater = 5;
    frame.metricsFontRegistryHighWater = 7;
    frame.rowsRebuilt = 50;
    total.accumulate(frame);
    EXPECT_EQ(total.metricsCacheLookups, 7);
    EXPECT_EQ(total.negativeCacheHighWater, 10);
    EXPECT_EQ(total.rasterFontRegistryHighWater, 5);
    EXPECT_EQ(total.metricsFontRegistryHighWater, 7);
    EXPECT_EQ(total.rowsRebuilt, 50);
    EXPECT_EQ(total.atlasInvalidationBuildAttempts, 1);
}
