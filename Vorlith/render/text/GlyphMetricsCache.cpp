/*
 * Keeps the ink box and advance of glyphs so that fitting them into cells need not query the fonts
 * again. A caller registers a raster font, a fitting font and a scale for a handle, then passes
 * that handle to metrics. Reaching a bound empties all the tables at once and raises the
 * generation, which is how a handle kept by a caller is recognised as stale and renewed.
 * plainFitAdvance sits on top and decides whether the cache is needed at all.
 */
#include "Vorlith/render/text/GlyphMetricsCache.h"

#include "common/Log.h"

#include <algorithm>
#include <functional>

namespace vorlith {

size_t GlyphMetricsCache::IdentityHash::operator()(const Identity& i) const noexcept
{
    // The two zeros compare equal in the tuple, and equal keys must hash alike or the lookup would
    // miss.
    const double scale = std::get<2>(i) == 0 ? 0.0 : std::get<2>(i); // -0 and +0 alike
    size_t h = std::hash<const void*>{}(std::get<0>(i));
    h = h * 31 + std::hash<const void*>{}(std::get<1>(i));
    return h * 31 + std::hash<double>{}(scale);
}

GlyphMetricsCache::GlyphMetricsCache(size_t maxEntries, size_t maxFonts) : maxEntries_(maxEntries), maxFonts_(maxFonts)
{
    if (maxEntries == 0 || maxFonts == 0) {
        corvane::fatalErrorf("GlyphMetricsCache: bounds must be positive (%zu entries, %zu fonts)", maxEntries,
                             maxFonts);
    }
    // The reservation is capped so that a large bound such as the default 65536 does not claim its
    // full table before any glyph is stored.
    values_.reserve(std::min<size_t>(maxEntries, 4096));
    tokensByFont_.reserve(std::min<size_t>(maxFonts, 64));
    fontsByToken_.reserve(std::min<size_t>(maxFonts, 64));
}

GlyphMetricsFont GlyphMetricsCache::registerFont(const FontPtr& font, const FontPtr& fittingFont, double renderingScale)
{
    // The default is applied before the identity is built, so passing no fitting font and passing
    // the font itself share one token.
    const FontPtr& fitting = fittingFont ? fittingFont : font;
    const Identity identity{font.get(), fitting.get(), renderingScale};
    if (const auto it = tokensByFont_.find(identity); it != tokensByFont_.end()) {
        const auto stored = fontsByToken_.find(it->second);
        if (stored == fontsByToken_.end()) {
            corvane::fatalErrorf("GlyphMetricsCache: token %u has no font", it->second);
        }
        return {it->second, stored->second.font, stored->second.fittingFont, stored->second.renderingScale,
                generation_};
    }
    // The discard must precede taking the token, as it would otherwise wipe the new entry; the
    // handle returned below then carries the raised generation.
    if (fontsByToken_.size() >= maxFonts_) {
        discardAll(GlyphMetricsDiscardReason::fontLimit);
    }
    const uint32_t token = nextToken_++;
    tokensByFont_.emplace(identity, token);
    // The identity holds bare addresses. The pointers stored here keep both fonts alive, so an
    // address cannot pass to another font while its entry exists.
    fontsByToken_.emplace(token, Registered{font, fitting, renderingScale});
    fontRegistryHighWater_ = std::max(fontRegistryHighWater_, static_cast<int64_t>(fontsByToken_.size()));
    return {token, font, fitting, renderingScale, generation_};
}

std::pair<CachedGlyphMetrics, bool> GlyphMetricsCache::metrics(GlyphMetricsFont& handle, uint16_t glyph)
{
    if (handle.generation != generation_) {
        handle = registerFont(handle.font, handle.fittingFont, handle.renderingScale);
    }
    // A lambda, because the token may change before the insert below. Token 3 and glyph 5 give
    // 0x500000003.
    const auto key = [&] { return uint64_t(handle.token) | (uint64_t(glyph) << 32); };
    if (const auto it = values_.find(key()); it != values_.end()) {
        return {it->second, true};
    }
    CachedGlyphMetrics m;
    if (handle.font) {
        const QRectF ink = handle.font->glyphBounds(glyph);
        m.inkX = ink.x();
        m.inkY = ink.y();
        m.inkWidth = ink.width();
        m.inkHeight = ink.height();
        m.fontSize = handle.font->pointSize();
    }
    if (handle.fittingFont) {
        m.horizontalAdvance = handle.fittingFont->advance(glyph) * handle.renderingScale;
    }
    // Compares the wanted scale with the ratio of the ascents: scale 2 with ascents 20 and 12
    // gives 2 / (20 / 12) = 1.2. The ascent checks keep zero out of both divisions.
    if (handle.renderingScale != 1 && handle.font && handle.fittingFont && handle.font->isColor()
        && handle.font->ascent() > 0 && handle.fittingFont->ascent() > 0) {
        m.fitInkSizeScale = handle.renderingScale / (handle.font->ascent() / handle.fittingFont->ascent());
    }
    if (values_.size() >= maxEntries_) {
        discardAll(GlyphMetricsDiscardReason::entryLimit);
        // The discard also dropped this handle's token, so it is registered anew before the key is
        // formed. m was measured already and stays valid.
        handle = registerFont(handle.font, handle.fittingFont, handle.renderingScale);
    }
    values_.emplace(key(), m);
    return {m, false};
}

void GlyphMetricsCache::discardAll(GlyphMetricsDiscardReason reason)
{
    values_.clear();
    tokensByFont_.clear();
    fontsByToken_.clear();
    // The token counter is not reset, so new tokens do not restart at 1 after a discard.
    ++generation_;
    lastDiscard_ = reason;
}

double plainFitAdvance(GlyphMetricsCache& cache, uint64_t& seenGeneration, std::optional<GlyphMetricsFont>& slotFont,
                       const FontPtr& raster, const FontPtr& fitting, uint16_t glyph, double scale, double cellWidthPx,
                       bool rasterised, MetalProfileCounters* counters)
{
    if (rasterised) {
        if (counters)
            ++counters->metricsReusedFromDrawableMiss;
        return fitting ? fitting->advance(glyph) * scale : 0;
    }
    // Written as a negation so that a NaN width also returns here.
    if (!(cellWidthPx > 0)) {
        if (counters)
            ++counters->drawableHitsAvoidedMetricsLookup;
        return 0;
    }
    if (!slotFont)
        slotFont = cache.registerFont(raster, fitting, scale);
    const auto [metrics, hit] = cache.metrics(*slotFont, glyph);
    // Checked after both calls that can discard. Several discards since the last look count as
    // one, under the latest reason, and the generation is noted even without counters.
    if (cache.generation() != seenGeneration) {
        seenGeneration = cache.generation();
        if (counters && cache.lastDiscardReason())
            ++(*cache.lastDiscardReason() == GlyphMetricsDiscardReason::entryLimit ? counters->metricsEntryLimitResets
                                                                                   : counters->metricsFontLimitResets);
    }
    if (counters) {
        ++counters->drawableHitsRequiredMetricsLookup;
        ++counters->metricsCacheLookups;
        ++(hit ? counters->metricsCacheHits : counters->metricsCacheMisses);
        if (!hit)
            ++counters->glyphBoundsQueries;
        counters->metricsFontRegistryHighWater = std::max(counters->metricsFontRegistryHighWater,
                                                          cache.fontRegistryHighWater());
    }
    return metrics.horizontalAdvance;
}

} // namespace vorlith
