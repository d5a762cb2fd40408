#pragma once

#include "Vorlith/render/fonts/Font.h"
#include "Vorlith/render/text/MetalProfileCounters.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace vorlith {

// A glyph's box for fitting it into cells: the ink of the raster font (pixels, relative to the
// glyph origin, y up) and the advance of the fitting font in pixels.
struct CachedGlyphMetrics {
    double inkX = 0, inkY = 0, inkWidth = 0, inkHeight = 0;
    double horizontalAdvance = 0;
    double fontSize = 0;
    double fitInkSizeScale = 1;
    friend bool operator==(const CachedGlyphMetrics&, const CachedGlyphMetrics&) = default;
};

// A caller's handle on a font registered with the cache; refreshed in place when the cache
// discarded its fonts since.
struct GlyphMetricsFont {
    uint32_t token = 0;
    FontPtr font;
    FontPtr fittingFont;
    double renderingScale = 1;
    uint64_t generation = 0;
};

enum class GlyphMetricsDiscardReason : uint8_t { entryLimit, fontLimit };

// Glyph metrics by (font token, glyph), at most maxEntries glyphs and maxFonts fonts; reaching
// either bound discards everything (and bumps the generation). Not thread-safe.
class GlyphMetricsCache {
public:
    static constexpr size_t defaultMaxEntries = 65536;
    static constexpr size_t defaultMaxFonts = 1024;

    // Both bounds must be positive.
    GlyphMetricsCache(size_t maxEntries = defaultMaxEntries, size_t maxFonts = defaultMaxFonts);

    // The handle of (raster font, fitting font, scale); the fitting font defaults to the font.
    [[nodiscard]] GlyphMetricsFont registerFont(const FontPtr& font, const FontPtr& fittingFont, double renderingScale);
    // The glyph's metrics and whether they were cached.
    [[nodiscard]] std::pair<CachedGlyphMetrics, bool> metrics(GlyphMetricsFont& font, uint16_t glyph);
    void discardAll(GlyphMetricsDiscardReason reason);

    [[nodiscard]] uint64_t generation() const noexcept { return generation_; }
    [[nodiscard]] std::optional<GlyphMetricsDiscardReason> lastDiscardReason() const noexcept { return lastDiscard_; }
    [[nodiscard]] int64_t fontRegistryHighWater() const noexcept { return fontRegistryHighWater_; }
    [[nodiscard]] size_t size() const noexcept { return values_.size(); }
    [[nodiscard]] size_t fontCount() const noexcept { return fontsByToken_.size(); }

private:
    using Identity = std::tuple<const Font*, const Font*, double>;
    struct IdentityHash {
        size_t operator()(const Identity& i) const noexcept;
    };
    struct Registered {
        FontPtr font;
        FontPtr fittingFont;
        double renderingScale = 1;
    };

    size_t maxEntries_;
    size_t maxFonts_;
    std::unordered_map<uint64_t, CachedGlyphMetrics> values_; // token | glyph << 32
    std::unordered_map<Identity, uint32_t, IdentityHash> tokensByFont_;
    std::unordered_map<uint32_t, Registered> fontsByToken_;
    uint32_t nextToken_ = 1;
    uint64_t generation_ = 1;
    int64_t fontRegistryHighWater_ = 0;
    std::optional<GlyphMetricsDiscardReason> lastDiscard_;
};

// The advance in pixels by which a plain-text glyph of a font that is none of the frame's is fitted
// into its cell: measured anew for a glyph its atlas lookup just rasterised, needless without a
// cell width (0), else from the cache through the slot's handle, registered on first need.
// seenGeneration: the cache generation last seen, to count discards. Counted into `counters` when
// given (statistics on).
[[nodiscard]] double plainFitAdvance(GlyphMetricsCache& cache, uint64_t& seenGeneration,
                                     std::optional<GlyphMetricsFont>& slotFont, const FontPtr& raster,
                                     const FontPtr& fitting, uint16_t glyph, double scale, double cellWidthPx,
                                     bool rasterised, MetalProfileCounters* counters);

} // namespace vorlith
