/*
 * Folds one set of renderer counters into another, field by field, so that a frame's figures can
 * be added to a running total. Event counts are summed and peak values are merged by maximum. The
 * argument is left unchanged, so folding the same frame in twice counts its events twice.
 */
#include "Vorlith/render/text/MetalProfileCounters.h"

#include <algorithm>

namespace vorlith {

void MetalProfileCounters::accumulate(const MetalProfileCounters& o) noexcept
{
    // Summing each field on its own keeps lookups equal to hits plus misses whenever that holds in
    // both operands.
    metricsCacheLookups += o.metricsCacheLookups;
    metricsCacheHits += o.metricsCacheHits;
    metricsCacheMisses += o.metricsCacheMisses;
    glyphAtlasLookups += o.glyphAtlasLookups;
    glyphAtlasHits += o.glyphAtlasHits;
    glyphAtlasMisses += o.glyphAtlasMisses;
    permanentEmptyHits += o.permanentEmptyHits;
    fullGlyphCacheMisses += o.fullGlyphCacheMisses;
    rasterizations += o.rasterizations;
    bitmapRasterizationResults += o.bitmapRasterizationResults;
    emptyRasterizationResults += o.emptyRasterizationResults;
    transientRasterizationFailures += o.transientRasterizationFailures;
    glyphBoundsQueries += o.glyphBoundsQueries;
    glyphDrawCalls += o.glyphDrawCalls;
    negativeCacheEvictions += o.negativeCacheEvictions;
    // A peak is a level, not an event: 40 and 25 merge to 40, not 65.
    negativeCacheHighWater = std::max(negativeCacheHighWater, o.negativeCacheHighWater);
    rasterFontRegistryLookups += o.rasterFontRegistryLookups;
    rasterFontRegistryHits += o.rasterFontRegistryHits;
    rasterFontRegistryMisses += o.rasterFontRegistryMisses;
    rasterFontRegistryHighWater = std::max(rasterFontRegistryHighWater, o.rasterFontRegistryHighWater);
    rasterFontRegistryTeardowns += o.rasterFontRegistryTeardowns;
    // With counters given, plainFitAdvance raises exactly one of these three per call.
    drawableHitsAvoidedMetricsLookup += o.drawableHitsAvoidedMetricsLookup;
    drawableHitsRequiredMetricsLookup += o.drawableHitsRequiredMetricsLookup;
    metricsReusedFromDrawableMiss += o.metricsReusedFromDrawableMiss;
    // The cache reports its peak over its whole life, so two frames may both carry 12; a sum would
    // make that 24.
    metricsFontRegistryHighWater = std::max(metricsFontRegistryHighWater, o.metricsFontRegistryHighWater);
    fullIdentityTokensAliasingRasterIdentity += o.fullIdentityTokensAliasingRasterIdentity;
    fullCacheKeysAliasingRasterGlyphKey += o.fullCacheKeysAliasingRasterGlyphKey;
    grayscaleAtlasGrows += o.grayscaleAtlasGrows;
    colorAtlasGrows += o.colorAtlasGrows;
    grayscaleAtlasResets += o.grayscaleAtlasResets;
    colorAtlasResets += o.colorAtlasResets;
    metricsEntryLimitResets += o.metricsEntryLimitResets;
    metricsFontLimitResets += o.metricsFontLimitResets;
    rowsRebuilt += o.rowsRebuilt;
    atlasInvalidationBuildAttempts += o.atlasInvalidationBuildAttempts;
}

} // namespace vorlith
