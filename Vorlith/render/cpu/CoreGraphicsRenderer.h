#pragma once

#include "Vorlith/pipeline/TerminalSnapshot.h"
#include "Vorlith/render/cpu/CoreGraphicsRenderCache.h"
#include "Vorlith/render/cpu/GlyphSlotFitting.h"
#include "Vorlith/render/cpu/KittyPlacementImages.h"
#include "Vorlith/render/fonts/GlyphRasterizer.h"
#include "Vorlith/render/text/SnapshotTextBuilder.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>

class QPainter;

namespace vorlith {

class FontLookup;

// The view's side of one CPU frame: its size and cell in points, the region to redraw and the
// device pixels per point. The painter's space is the view's, y down from the top-left.
struct CoreGraphicsFrameGeometry {
    QSizeF viewSize;
    QSizeF cellSize;
    QRectF dirty;
    double scale = 1;
    bool fontSmoothing = true;
    bool antiAliasCustomBlockGlyphs = false;
};

// Draws terminal snapshots with QPainter: cell backgrounds, text runs and their decorations,
// custom block, box and powerline glyphs, Kitty placements and inline images, row by row for the
// rows a dirty region touches. Keeps the text builder and caches of one view; main thread only.
class CoreGraphicsRenderer {
public:
    static constexpr size_t glyphImageLimit = 4096;
    // Rasterizations kept in each of two generations: the older one is dropped when the newer
    // one fills, and what is drawn from the older one moves into the newer. One generation
    // holds the CJK and Hangul a mixed text draws from (~34k glyphs, ~200 bytes each).
    static constexpr size_t glyphCoverageLimit = 32768;
    static constexpr size_t glyphCoverageBytes = 16 << 20;
    static constexpr int64_t trueColorCacheCapacity = 4096;
    static constexpr size_t tintLimit = 256;

    explicit CoreGraphicsRenderer(FontLookup& lookup);

    void drawSnapshotRows(QPainter& painter, const TerminalSnapshot& snapshot, const SnapshotRenderContext& context,
                          const CoreGraphicsFrameGeometry& geometry);

    // The whole view drawn into a new image of its device pixels (transparent where cells keep
    // the default background); null for an empty view or cell.
    [[nodiscard]] QImage captureFrame(const TerminalSnapshot& snapshot, const SnapshotRenderContext& context,
                                      const CoreGraphicsFrameGeometry& geometry);

    SnapshotTextBuilder textBuilder{trueColorCacheCapacity};
    CoreGraphicsRenderCache renderCache;
    KittyPlacementImageCache kittyPlacementImageCache;

    // Glyphs are blended straight into the pixels of the painter's image where that gives what
    // QPainter::drawImage gives (an unclipped premultiplied image, source-over, whole device
    // pixels, no transform but the device's whole scale); off, every glyph goes through the painter.
    bool blendsGlyphsDirectly = true;

    [[nodiscard]] size_t glyphImageCount() const noexcept { return glyphImages_.size(); }
    // Entries one generation takes (glyphCoverageLimit unless changed).
    size_t glyphCoverageGenerationLimit = glyphCoverageLimit;
    [[nodiscard]] size_t glyphCoverageCount() const noexcept { return glyphCoverage_.size() + olderCoverage_.size(); }
    // Glyphs rasterized so far (one per font, glyph and smoothing, whatever their colours).
    [[nodiscard]] int64_t rasterizedGlyphCount() const noexcept { return rasterizedGlyphs_; }

private:
    struct GlyphImageKey {
        const Font* font = nullptr; // at its pixel size
        uint16_t glyph = 0;
        QRgb color = 0;
        bool smoothing = true;
        friend bool operator==(const GlyphImageKey&, const GlyphImageKey&) = default;
    };
    struct GlyphImageKeyHash {
        size_t operator()(const GlyphImageKey& k) const noexcept;
    };
    // A glyph's rasterization, whatever colour it is drawn in: a new colour only tints it again.
    struct GlyphCoverageKey {
        const Font* font = nullptr; // at its pixel size
        uint16_t glyph = 0;
        bool smoothing = true;
        friend bool operator==(const GlyphCoverageKey&, const GlyphCoverageKey&) = default;
    };
    struct GlyphCoverageKeyHash {
        size_t operator()(const GlyphCoverageKey& k) const noexcept;
    };
    // Coverage bytes (one a pixel) of a glyph drawn in its text colour, or premultiplied B, G,
    // R, A bytes of a colour glyph, with the offset of its top-left corner from the origin in
    // device pixels, y down; no pixels when nothing is drawn.
    struct GlyphCoverage {
        FontPtr font; // keeps the key's font alive
        int width = 0;
        int height = 0;
        QPoint offset;
        bool isColor = false;
        std::vector<uint8_t> pixels;
        [[nodiscard]] bool isEmpty() const noexcept { return pixels.empty(); }
    };
    // A glyph tinted in its colour (colour glyphs keep theirs), with the offset of its top-left
    // corner from the origin in device pixels, y down.
    struct GlyphImage {
        FontPtr font; // keeps the key's font alive
        QImage image;
        QPoint offset;
    };

    // The painter's image, while glyphs may be blended into it directly.
    struct DirectTarget {
        uchar* bits = nullptr;
        qsizetype bytesPerLine = 0;
        int width = 0;
        int height = 0;
    };
    [[nodiscard]] std::optional<DirectTarget> directTargetOf(QPainter& painter,
                                                             const CoreGraphicsFrameGeometry& geometry) const;
    void drawRow(QPainter& painter, const TerminalSnapshot& snapshot, const TerminalSnapshot::Row& row, int64_t line,
                 const SnapshotRenderContext& context, const CoreGraphicsFrameGeometry& geometry,
                 const KittyVirtualPlacements& virtualPlacements, double baselineOffset);
    void drawRunGlyphs(QPainter& painter, const PreparedSegment& segment, const PreparedRun& run,
                       const SnapshotRenderContext& context, const CoreGraphicsFrameGeometry& geometry, double rowTop,
                       double baselineOffset);
    // Draws one glyph of a font sized in device pixels with its origin at `origin` (points, y down).
    // tint: the colour's premultiplied pixel by coverage, while glyphs are blended directly.
    void drawGlyph(QPainter& painter, const FontPtr& sizedFont, uint16_t glyph, QPointF origin, const QColor& color,
                   const std::array<uint32_t, 256>* tint, const CoreGraphicsFrameGeometry& geometry);
    const GlyphImage& glyphImage(const FontPtr& pixelFont, uint16_t glyph, const QColor& color, bool smoothing);

    [[nodiscard]] const GlyphCoverage& glyphCoverage(const FontPtr& pixelFont, uint16_t glyph, bool smoothing);

    std::optional<DirectTarget> directTarget_;
    // A colour's premultiplied pixel by coverage: glyphs blended directly take their pixels
    // from these instead of from tinted images.
    [[nodiscard]] const std::array<uint32_t, 256>& tintOf(const QColor& color);
    std::unordered_map<uint64_t, std::array<uint32_t, 256>> tints_;
    GlyphRasterizer rasterizer_;
    std::unordered_map<GlyphImageKey, GlyphImage, GlyphImageKeyHash> glyphImages_;
    std::unordered_map<GlyphCoverageKey, GlyphCoverage, GlyphCoverageKeyHash> glyphCoverage_;
    std::unordered_map<GlyphCoverageKey, GlyphCoverage, GlyphCoverageKeyHash> olderCoverage_;
    size_t glyphCoverageBytes_ = 0;   // of the newer generation
    GlyphCoverage transientCoverage_; // a failed rasterization, never kept
    int64_t rasterizedGlyphs_ = 0;
    // A font at a size in device pixels, by (font, pixel size).
    [[nodiscard]] const FontPtr& pixelFont(const FontPtr& font, double pixelSize);
    std::map<std::pair<const Font*, double>, FontPtr> pixelFonts_;
};

} // namespace vorlith
