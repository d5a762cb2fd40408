#pragma once

#include <cstdint>

namespace vorlith {

// What the GPU renderer's caches did, counted while renderer statistics are on: one set for the
// frame being built and one accumulated since the last reset.
struct MetalProfileCounters {
    int64_t metricsCacheLookups = 0;
    int64_t metricsCacheHits = 0;
    int64_t metricsCacheMisses = 0;
    int64_t glyphAtlasLookups = 0;
    int64_t glyphAtlasHits = 0;
    int64_t glyphAtlasMisses = 0;
    int64_t permanentEmptyHits = 0;
    int64_t fullGlyphCacheMisses = 0;
    int64_t rasterizations = 0;
    int64_t bitmapRasterizationResults = 0;
    int64_t emptyRasterizationResults = 0;
    int64_t transientRasterizationFailures = 0;
    int64_t glyphBoundsQueries = 0;
    int64_t glyphDrawCalls = 0;
    int64_t negativeCacheEvictions = 0;
    int64_t negativeCacheHighWater = 0;
    int64_t rasterFontRegistryLookups = 0;
    int64_t rasterFontRegistryHits = 0;
    int64_t rasterFontRegistryMisses = 0;
    int64_t rasterFontRegistryHighWater = 0;
    int64_t rasterFontRegistryTeardowns = 0;
    int64_t drawableHitsAvoidedMetricsLookup = 0;
    int64_t drawableHitsRequiredMetricsLookup = 0;
    int64_t metricsReusedFromDrawableMiss = 0;
    int64_t metricsFontRegistryHighWater = 0;
    int64_t fullIdentityTokensAliasingRasterIdentity = 0;
    int64_t fullCacheKeysAliasingRasterGlyphKey = 0;
    int64_t grayscaleAtlasGrows = 0;
    int64_t colorAtlasGrows = 0;
    int64_t grayscaleAtlasResets = 0;
    int64_t colorAtlasResets = 0;
    int64_t metricsEntryLimitResets = 0;
    int64_t metricsFontLimitResets = 0;
    int64_t rowsRebuilt = 0;
    int64_t atlasInvalidationBuildAttempts = 0;

    // Adds every counter; the three high-water marks take the larger value instead.
    void accumulate(const MetalProfileCounters& other) noexcept;

    friend bool operator==(const MetalProfileCounters&, const MetalProfileCounters&) = default;
};

} // namespace vorlith
