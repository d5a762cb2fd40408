#pragma once

#include "Vorlith/pipeline/TerminalSnapshot.h"
#include "Vorlith/render/fonts/Font.h"
#include "Vorlith/render/fonts/GlyphRasterizer.h"
#include "Vorlith/render/fonts/RunShaper.h"
#include "Vorlith/render/gl/DrawRecords.h"
#include "Vorlith/render/gl/GlyphAtlas.h"
#include "Vorlith/render/gl/RowPlacement.h"
#include "Vorlith/render/text/GlyphMetricsCache.h"
#include "Vorlith/render/text/MetalProfileCounters.h"
#include "Vorlith/render/text/PlainRowPreparation.h"
#include "Vorlith/render/text/RowImages.h"
#include "Vorlith/render/text/SnapshotRenderContext.h"
#include "Vorlith/render/text/SnapshotTextBuilder.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace vorlith {

class FontLookup;

// What a frame's draw needs beyond the snapshot and its text context: geometry of the view and
// its cells (points), the rendering scale, focus, storage mode and the frame's fonts by slot.
struct FrameGeometry {
    double viewWidth = 0;
    double viewHeight = 0;
    double cellWidth = 8;
    double cellHeight = 16;
    double renderingScale = 1;
    bool cursorHasFocus = true;
    MetalBufferingMode bufferingMode = MetalBufferingMode::perFrameAggregated;
    bool antiAliasCustomBlockGlyphs = false;
    double imageScale = 1;
    bool fontSmoothing = true;
    std::array<FontPtr, 4> fonts; // normal, bold, italic, bold-italic at their point sizes
};

struct GlyphEntry {
    AtlasRegion region;
    double width = 0;
    double height = 0;
    double bearingX = 0;
    double bearingY = 0;
    bool isColor = false;
    GlyphAtlasFormat atlasKind = GlyphAtlasFormat::grayscale;
};

struct GlyphMetrics {
    double inkX = 0, inkY = 0, inkWidth = 0, inkHeight = 0; // pixels, y up
    double horizontalAdvance = 0;                           // pixels
};

// A glyph's metrics for fitting: the ink from the font rasterised at `scale`, the advance from
// the fitting font. A colour font's bitmap strike need not grow exactly with the scale, so its ink
// is resized by the ascents' ratio about its vertical middle.
[[nodiscard]] GlyphMetrics glyphFittingMetrics(const Font& raster, const Font& fitting, uint32_t glyph, double scale);

// Keys of glyphs without ink, at most 4096; emptied whole when full.
class PermanentEmptyGlyphCache {
public:
    static constexpr size_t maxEntries = 4096;
    void insert(uint64_t key);
    [[nodiscard]] bool contains(uint64_t key) const { return values_.contains(key); }
    void clear() { values_.clear(); }
    [[nodiscard]] size_t size() const noexcept { return values_.size(); }
    int64_t evictionCount = 0;
    int64_t highWaterCount = 0;

private:
    std::unordered_set<uint64_t> values_;
};

// The CPU half of the GPU renderer: snapshots become draw data (rows cached by line identity,
// prepared once and re-placed as they scroll) with glyphs packed into two atlases. Buffers and
// textures come from the device; one frame at a time, on the drawing thread.
class RowDrawDataBuilder {
public:
    static constexpr int maxBuildAttempts = 5;
    static constexpr size_t maxRasterFonts = 4096;

    // None, with the reason, when an atlas texture cannot be made.
    [[nodiscard]] static std::unique_ptr<RowDrawDataBuilder> make(GpuDevice& device, FontLookup& lookup, bool device16k,
                                                                  std::string* error);

    // The frame's draw data; rebuilt (at most six times, the last with frozen atlases) while an
    // atlas grows or resets underneath the build.
    [[nodiscard]] DrawData buildDrawData(const TerminalSnapshot& snapshot, const SnapshotRenderContext& context,
                                         const FrameGeometry& geometry);

    [[nodiscard]] GlyphAtlas& grayscaleAtlas() noexcept { return *grayscaleAtlas_; }
    [[nodiscard]] GlyphAtlas& colorAtlas() noexcept { return *colorAtlas_; }
    [[nodiscard]] const PermanentEmptyGlyphCache& permanentEmpty() const noexcept { return permanentEmpty_; }
    [[nodiscard]] size_t rowCacheCount() const noexcept { return rowCache_.size(); }
    [[nodiscard]] int64_t rowsRebuiltLastBuild() const noexcept { return rowsRebuilt_; }
    [[nodiscard]] int64_t buildPassesLastFrame() const noexcept { return buildPasses_; }
    [[nodiscard]] size_t glyphEntryCount() const noexcept { return drawables_.size(); }

    // The visible phase of a blinking cursor (the blink timer flips it).
    bool cursorBlinkOn = true;
    // Rows of printable ASCII in plain fonts are drawn from each font's glyph table, unshaped.
    bool plainTextEnabled = true;
    [[nodiscard]] PlainTextFontCache& plainTextFonts() noexcept { return plainTextFonts_; }
    // One plain-text font per slot the runs use, from the frame's fonts; none when one is not plain.
    [[nodiscard]] std::optional<PlainFontSlots> plainFontsForRuns(const std::vector<PlainRun>& runs,
                                                                  const FrameFontSet& fonts)
    {
        return plainTextFonts_.plainFontsForRuns(runs, fonts);
    }
    [[nodiscard]] int64_t plainRowsLastBuild() const noexcept { return plainRows_; }

    // Renderer statistics: counted only while this is on (the process's statistics switch).
    bool profileStatistics = false;
    // The counts of the last build, and their sum since the last reset.
    [[nodiscard]] const MetalProfileCounters& activeProfileCounters() const noexcept { return activeCounters_; }
    [[nodiscard]] const MetalProfileCounters& totalProfileCounters() const noexcept { return totalCounters_; }
    void resetProfileCounters() noexcept { totalCounters_ = {}; }
    [[nodiscard]] const GlyphMetricsCache& glyphMetricsCache() const noexcept { return glyphMetrics_; }
    [[nodiscard]] size_t inlineImageTextureCount() const noexcept { return inlineImageTextures_.size(); }
    // With rows prepared: the prepared row of each absolute row of the last build (tests read it).
    [[nodiscard]] const PreparedRow* preparedRow(uint64_t identityToken) const;

private:
    RowDrawDataBuilder(GpuDevice& device, FontLookup& lookup, std::unique_ptr<GlyphAtlas> gray,
                       std::unique_ptr<GlyphAtlas> color);

    struct RowCacheInputs {
        std::optional<ColumnRange> selection;
        std::optional<ColumnRange> link;
        bool hasBidiLayout = false;
        friend bool operator==(const RowCacheInputs&, const RowCacheInputs&) = default;
    };
    struct RowCacheEntry {
        uint64_t sourceGeneration = 0;
        uint64_t revision = 0;
        RowCacheInputs inputs;
        PreparedRow prepared;
        int64_t screenRow = 0;
        std::optional<RowDrawData> data;
        std::optional<RowDrawBuffers> buffers;
    };
    struct CacheSignature {
        double scale = 0, cellWidth = 0, cellHeight = 0, viewWidth = 0, viewHeight = 0;
        int64_t rows = 0, cols = 0;
        std::string fontName;
        double fontSize = 0;
        bool isAltBuffer = false;
        int64_t kittyImages = 0, kittyPlacements = 0;
        uint64_t kittyGeneration = 0;
        uint64_t attributeContextIdentity = 0;
        uint64_t glyphFallbackIdentity = 0;
        bool textBlinkVisible = true;
        LinkHighlightMode linkHighlightMode = LinkHighlightMode::hover;
        bool enableOsc8Hyperlinks = true, linkModifierActive = false, customBlockGlyphs = true,
             antiAliasCustomBlockGlyphs = false;
        double imageScale = 1;
        bool plainText = true;
        friend bool operator==(const CacheSignature&, const CacheSignature&) = default;
    };
    struct FrameMetrics {
        RowMetrics row;
        FontPtr normal;
        double ascent = 0;
    };

    DrawData buildRows(const TerminalSnapshot& snapshot, const SnapshotRenderContext& context,
                       const FrameGeometry& geometry);
    PreparedRow prepareRow(const TerminalSnapshot::Row& row, int64_t absoluteRow, const SnapshotRenderContext& context,
                           const FrameGeometry& geometry, const FrameMetrics& metrics);
    // The plain-text way; none when the row or its fonts do not qualify.
    std::optional<PreparedRow> preparePlainRowIfPlain(const TerminalSnapshot::Row& row, int64_t absoluteRow,
                                                      const SnapshotRenderContext& context,
                                                      const FrameGeometry& geometry, const FrameMetrics& metrics);
    PreparedRow preparePlainRow(const PlainRowText& text, const PlainFontSlots& fonts, const FrameFontSet& frameFonts,
                                const TerminalSnapshot::Row& row, const FrameGeometry& geometry,
                                const FrameMetrics& metrics);
    // The row's inline image strips that have pixels, each from a texture made once per strip.
    void appendRowImages(const TerminalSnapshot::Row& row, int64_t cols, const FrameGeometry& geometry,
                         PreparedRow& prepared);
    void pruneInlineImageTextures();
    RowCacheInputs rowCacheInputs(const TerminalSnapshot::Row& row, int64_t absoluteRow,
                                  const SnapshotRenderContext& context) const;
    RowDrawBuffers makeRowBuffers(const RowDrawData& data, const std::optional<RowDrawBuffers>& previous);
    void buildCursorVertices(const TerminalSnapshot& snapshot, const SnapshotRenderContext& context,
                             const FrameGeometry& geometry, const FrameMetrics& metrics, int64_t first, int64_t last,
                             DrawData& out);

    // The host's fallback font for placed characters under the cursor, kept while the provider's
    // answers and the size stay the same (the scaled-font and raster caches key on its address).
    FontPtr cursorFallbackFont(const TerminalGlyphFallbackProvider& provider, double pointSize);

    FontPtr fontFor(const FontPtr& font, const FrameGeometry& geometry) const;
    FontPtr scaledFont(const FontPtr& font, double scale);
    uint32_t rasterFontToken(const Font& scaledFont);
    // rasterised: set when the glyph was rasterised by this lookup.
    std::optional<GlyphEntry> glyphEntry(uint32_t token, const Font& scaled, uint16_t glyph,
                                         bool* rasterised = nullptr);
    std::optional<GlyphEntry> customGlyphEntry(uint32_t codePoint, int64_t width, int64_t height, int64_t baseThickness,
                                               double scale, bool antiAlias);
    void checkAtlasChange(GlyphAtlas& atlas, int64_t sizeBefore);
    GpuTexturePtr kittyTexture(uint32_t imageId, const KittyGraphicsRenderSnapshot& kitty);

    GpuDevice& device_;
    FontLookup& lookup_;
    std::unique_ptr<GlyphAtlas> grayscaleAtlas_;
    std::unique_ptr<GlyphAtlas> colorAtlas_;
    RunShaper shaper_;
    GlyphRasterizer rasterizer_;
    SnapshotTextBuilder textBuilder_{4096};

    std::unordered_map<uint64_t, GlyphEntry> drawables_; // token | glyph << 32
    PermanentEmptyGlyphCache permanentEmpty_;
    std::unordered_map<const Font*, uint32_t> rasterFontTokens_;
    uint32_t nextRasterToken_ = 1;
    std::unordered_map<std::string, GlyphEntry> customGlyphCache_;
    std::map<std::pair<const Font*, double>, FontPtr> scaledFontCache_;
    struct CursorFallbackFont {
        uint64_t identity = 0;
        double pointSize = 0;
        FontPtr font;
    };
    std::optional<CursorFallbackFont> cursorFallback_;
    std::vector<FontPtr> retiredCursorFallbackFonts_;
    struct KittyTexture {
        int64_t width = 0, height = 0;
        size_t byteCount = 0;
        uint32_t headHash = 0;
        GpuTexturePtr texture;
    };
    std::unordered_map<uint32_t, KittyTexture> kittyTextureCache_;
    std::unordered_map<uint64_t, RowCacheEntry> rowCache_;
    std::optional<CacheSignature> cacheSignature_;
    PlainTextFontCache plainTextFonts_{lookup_};
    PlainColorComponentCache plainColors_;
    struct InlineImageTexture {
        std::shared_ptr<const TerminalViewImage> image; // keeps the key's address from being reused
        int64_t sourceWidth = 0, sourceHeight = 0;
        GpuTexturePtr texture;
    };
    std::unordered_map<const TerminalViewImage*, InlineImageTexture> inlineImageTextures_;
    int64_t plainRows_ = 0;
    GlyphMetricsCache glyphMetrics_;
    uint64_t metricsCacheGeneration_ = 1;
    MetalProfileCounters activeCounters_;
    MetalProfileCounters totalCounters_;
    bool atlasInvalidatedDuringBuild_ = false;
    int64_t rowsRebuilt_ = 0;
    int64_t buildPasses_ = 0;
};

} // namespace vorlith
