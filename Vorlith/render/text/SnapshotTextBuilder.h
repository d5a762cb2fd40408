#pragma once

#include "Vorlith/buffer/Attribute.h"
#include "Vorlith/pipeline/TerminalSnapshot.h"
#include "Vorlith/render/glyphs/BlockElements.h"
#include "Vorlith/render/glyphs/BoxDrawing.h"
#include "Vorlith/render/glyphs/PowerlineRenderer.h"
#include "Vorlith/render/text/PlainRun.h"
#include "Vorlith/render/text/SnapshotRenderContext.h"
#include "Vorlith/render/text/SnapshotTextAttributes.h"
#include "Vorlith/render/text/ViewLineSegment.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorlith {

// One entry of a row's visual order: the logical column shown there, its width and, when the
// bidi layout shapes it differently, the character to show instead.
struct BidiVisualCell {
    int64_t logicalCol = 0;
    int width = 1;
    std::optional<std::u32string> display;
};

// The text of one row as both drawing paths draw it.
struct AttributedRow {
    std::vector<ViewLineSegment> segments;
    std::vector<KittyPlaceholderCell> placeholders;
    std::vector<BlockElementRenderItem> blockElements;
    std::vector<BoxDrawingRenderItem> boxDrawings;
    std::vector<PowerlineRenderItem> powerlineGlyphs;
};

// A plain row: one byte per column and its runs, covering every column in order.
struct PlainRowText {
    std::string bytes;
    std::vector<PlainRun> runs;
};

// Turns snapshot rows into drawable text: colours, fonts and attributes per run of cells, with
// caches reused across rows and frames. One per drawing path; not thread-safe.
class SnapshotTextBuilder {
public:
    struct GlyphFallback {
        FontPtr font;
        TerminalGlyphPlacementPolicy policy;
        friend bool operator==(const GlyphFallback&, const GlyphFallback&) = default;
    };

    static constexpr int64_t boundedCacheLimit = 1024;

    // capacity: the bound of the direct-colour cache, at least 1.
    explicit SnapshotTextBuilder(int64_t trueColorCacheCapacity);

    // --- Rows ---
    // The row's segments, text runs and the cells drawn as custom glyphs or image placeholders.
    [[nodiscard]] AttributedRow attributedSegments(const TerminalSnapshot::Row& row, int64_t rowIndex,
                                                   const SnapshotRenderContext& context,
                                                   const std::vector<BidiVisualCell>* bidiLayout = nullptr);
    // Nothing unless every cell is narrow printable ASCII or blank and the row has no bidi layout.
    [[nodiscard]] std::optional<PlainRowText> plainRuns(const TerminalSnapshot::Row& row, int64_t rowIndex,
                                                        const SnapshotRenderContext& context,
                                                        const std::vector<BidiVisualCell>* bidiLayout = nullptr);

    // --- Attributes and colours ---
    [[nodiscard]] SnapshotTextAttributes textAttributes(const Attribute& attribute, bool withUrl,
                                                        const SnapshotRenderContext& context);
    [[nodiscard]] RenderColor cachedColor(const Attribute::Color& color, bool isForeground, bool isBold,
                                          const SnapshotRenderContext& context);
    [[nodiscard]] static RenderColor nativeColor(const Attribute::Color& color, bool isForeground, bool isBold,
                                                 const SnapshotRenderContext& context);
    [[nodiscard]] static RenderColor shapeColor(const SnapshotTextAttributes& attributes,
                                                const SnapshotRenderContext& context);
    // Empties the caches keyed by attribute numbers when the context's identity changed.
    void resetContextCaches(const SnapshotRenderContext& context);

    // --- Fonts ---
    // A font that draws the character (one grapheme cluster): the base font when it does or when
    // the context has no font lookup.
    [[nodiscard]] FontPtr fallbackFont(std::u32string_view character, const FontPtr& baseFont,
                                       const SnapshotRenderContext& context);
    // The provider's font and placement for a character the run's font lacks.
    [[nodiscard]] std::optional<GlyphFallback> glyphFallback(std::u32string_view character, const FontPtr& font,
                                                             const SnapshotRenderContext& context);

    // --- Plain path ---
    [[nodiscard]] PlainRunStyle plainStyle(const Attribute& attribute, bool withUrl,
                                           const SnapshotRenderContext& context);
    [[nodiscard]] PlainColor dimmedColor(const PlainColor& foreground, const PlainColor& background,
                                         const SnapshotRenderContext& context);
    [[nodiscard]] PlainColor contrastedColor(const PlainColor& foreground, const PlainColor& background,
                                             const SnapshotRenderContext& context);
    [[nodiscard]] RenderColor resolve(const PlainColor& color, const SnapshotRenderContext& context);
    [[nodiscard]] bool sameColor(const PlainColor& a, const PlainColor& b, const SnapshotRenderContext& context);
    [[nodiscard]] bool sameStyle(const PlainRunStyle& a, const PlainRunStyle& b, const SnapshotRenderContext& context);

    // Cache sizes, for tests and diagnostics.
    [[nodiscard]] size_t trueColorCacheCount() const noexcept { return trueColorCache_.size(); }
    [[nodiscard]] size_t packedAttributeCacheCount() const noexcept { return packedAttributeCache_.size(); }
    [[nodiscard]] size_t contrastedColorCount() const noexcept { return contrastedColors_.size(); }
    [[nodiscard]] size_t dimmedColorCount() const noexcept { return dimmedColors_.size(); }
    [[nodiscard]] size_t fallbackFontCount() const noexcept { return fallbackFonts_.size(); }
    [[nodiscard]] size_t glyphCoverageCount() const noexcept { return glyphCoverageCache_.size(); }

private:
    // Holds its font: a freed font's address, taken again by another, would find its answers.
    struct FallbackFontKey {
        FontPtr baseFont;
        std::u32string character;
        friend bool operator==(const FallbackFontKey&, const FallbackFontKey&) = default;
    };
    struct FallbackFontKeyHash {
        size_t operator()(const FallbackFontKey& k) const noexcept
        {
            return std::hash<const Font*>{}(k.baseFont.get()) ^ (std::hash<std::u32string>{}(k.character) * 31);
        }
    };
    using AttributesPtr = std::shared_ptr<const SnapshotTextAttributes>;

    void refreshInvertedColors(const SnapshotRenderContext& context);
    // Palette and default colours through nativeColor, direct colours stay raw.
    PlainColor plainColorOf(const Attribute::Color& color, bool isForeground, bool isBold,
                            const SnapshotRenderContext& context);
    const AttributesPtr& baseAttributes(uint32_t identity, bool withUrl, const Attribute& attribute,
                                        const SnapshotRenderContext& context);

    uint64_t plainInvertedColorsContextID_ = UINT64_MAX;
    std::optional<RenderColor> plainInvertedForeground_;
    std::optional<RenderColor> plainInvertedBackground_;
    std::unordered_map<DimmedColorKey, PlainColor> dimmedColors_;
    std::unordered_map<ContrastedColorKey, PlainColor> contrastedColors_;
    double contrastRatio_ = 1.0;
    int64_t trueColorCacheCapacity_;
    std::unordered_map<uint32_t, RenderColor> trueColorCache_;
    std::unordered_map<FallbackFontKey, FontPtr, FallbackFontKeyHash> fallbackFonts_;
    std::unordered_map<uint64_t, AttributesPtr> packedAttributeCache_; // identity << 1 | withUrl
    uint64_t attributeCacheContextID_ = UINT64_MAX;
    std::unordered_map<uint64_t, bool> glyphCoverageCache_; // style index << 32 | scalar
    std::optional<FontPtr> cachedGlyphFallbackFont_;        // outer empty: not asked yet
};

// The attributes of a cell for the snapshot's own text: font by the italic and bold bits, the
// given colours swapped by inverse, underline and strikethrough; no caches, contrast or dim.
[[nodiscard]] SnapshotTextAttributes cellAttributes(const Attribute& attribute, const RenderColor& foreground,
                                                    const RenderColor& background,
                                                    const SnapshotRenderContext& context);

} // namespace vorlith
