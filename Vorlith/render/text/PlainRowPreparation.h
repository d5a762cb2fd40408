#pragma once

// The parts of preparing a plain row (printable ASCII drawn from a glyph table, without shaping)
// that do not depend on where glyph bitmaps are kept: which fonts are plain, the colour
// components of plain colours, and the pixel geometry of glyphs and decorations.

#include "Vorlith/render/fonts/PlainTextFont.h"
#include "Vorlith/render/text/FrameCaptureCache.h"
#include "Vorlith/render/text/PlainRun.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vorlith {

class FontLookup;

using PlainFontSlots = std::array<std::shared_ptr<const PlainTextFont>, 4>;

// The plain-text analysis of fonts, cached per font object (both answers); at most 32 fonts, the
// map emptied before the 33rd.
class PlainTextFontCache {
public:
    static constexpr size_t limit = 32;

    explicit PlainTextFontCache(FontLookup& lookup) : lookup_(lookup) {}

    // Null when the font is not plain.
    [[nodiscard]] std::shared_ptr<const PlainTextFont> plainFont(const FontPtr& font);
    // One plain font per slot the runs use (slots 0-3: normal, bold, italic, bold-italic); none
    // when a slot that a run uses is not plain. Unused slots stay empty.
    [[nodiscard]] std::optional<PlainFontSlots> plainFontsForRuns(const std::vector<PlainRun>& runs,
                                                                  const FrameFontSet& fonts);

    [[nodiscard]] size_t size() const noexcept { return analyses_.size(); }
    [[nodiscard]] uint64_t analyses() const noexcept { return analysed_; }

private:
    FontLookup& lookup_;
    // Fonts are kept alive by their entries, so an address is never reused while cached.
    std::unordered_map<const Font*, std::pair<FontPtr, std::shared_ptr<const PlainTextFont>>> analyses_;
    uint64_t analysed_ = 0;
};

// Red, green, blue and alpha as the GPU takes them.
using ColorComponents = std::array<float, 4>;

// Components of plain colours: resolved colours by value (at most 4096) and raw 24-bit values
// (at most 65,536), each map emptied before it would grow past its bound.
class PlainColorComponentCache {
public:
    static constexpr size_t colorLimit = 4096;
    static constexpr size_t rgbLimit = 65536;

    [[nodiscard]] ColorComponents components(const PlainColor& color);
    [[nodiscard]] static ColorComponents componentsOf(const RenderColor& color) noexcept;

    [[nodiscard]] size_t colorCount() const noexcept { return colors_.size(); }
    [[nodiscard]] size_t rgbCount() const noexcept { return rgb_.size(); }

private:
    std::unordered_map<RenderColor, ColorComponents> colors_;
    std::unordered_map<uint32_t, ColorComponents> rgb_;
};

// A thickness in points rounded to whole pixels at `scale`, at least half a point.
[[nodiscard]] double plainLineThickness(double thickness, double scale) noexcept;

// How much a glyph of a font that is none of the frame's is shrunk: cellWidthPx / advancePx when
// the advance is wider than the cell, else 1.
[[nodiscard]] double plainFitFactor(double cellWidthPx, double advancePx) noexcept;

// A glyph of column c in pixels from the row's left edge.
struct PlainGlyphGeometry {
    double x0 = 0;
    double x1 = 0;
    double bearingY = 0;
    double height = 0;
    friend bool operator==(const PlainGlyphGeometry&, const PlainGlyphGeometry&) = default;
};
// bearing and size: the glyph bitmap's, in pixels; cellWidth in points; k the fit factor.
[[nodiscard]] PlainGlyphGeometry plainGlyphGeometry(QPointF bearing, QSizeF size, double k, int64_t column,
                                                    double cellWidth, double scale) noexcept;

// One decoration span per column: a cell wide, rounded up to whole points so that neighbouring
// spans overlap instead of leaving seams. Pixels.
struct PlainDecorationSpan {
    double x0 = 0;
    double x1 = 0;
    friend bool operator==(const PlainDecorationSpan&, const PlainDecorationSpan&) = default;
};
[[nodiscard]] std::vector<PlainDecorationSpan> plainDecorationSpans(int64_t start, int64_t end, double cellWidth,
                                                                    double scale);

// Line metrics of a decoration: thickness in pixels, position above the baseline in points
// (negative below), gap of a double line in points.
struct PlainDecorationMetrics {
    double thicknessPx = 0;
    double position = 0;
    double doubleGap = 0;
    friend bool operator==(const PlainDecorationMetrics&, const PlainDecorationMetrics&) = default;
};
[[nodiscard]] PlainDecorationMetrics plainUnderlineMetrics(const Font& normalFont, double scale) noexcept;
[[nodiscard]] PlainDecorationMetrics plainStrikethroughMetrics(const Font& slotFont, double scale) noexcept;

// A double underline is drawn as a single style with a second line.
struct PlainUnderlineStyle {
    UnderlineStyle style = UnderlineStyle::single;
    bool isDouble = false;
};
[[nodiscard]] PlainUnderlineStyle plainUnderlineStyle(UnderlineStyle style) noexcept;

} // namespace vorlith
