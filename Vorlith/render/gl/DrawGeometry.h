#pragma once

#include "Vorlith/pipeline/TerminalSnapshot.h"
#include "Vorlith/render/colors/RenderColor.h"
#include "Vorlith/render/gl/DrawRecords.h"

#include <QColor>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

// The small geometric operations that turn prepared items into GPU records.

namespace vorlith {

// Nearest integer, halves away from zero.
[[nodiscard]] inline double roundHalfAway(double x) noexcept { return std::round(x); }
[[nodiscard]] inline float roundHalfAway(float x) noexcept { return std::round(x); }

[[nodiscard]] inline Float4 toFloat4(const RenderColor& c) noexcept
{
    return {static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
            static_cast<float>(c.alpha)};
}

[[nodiscard]] inline Float4 toFloat4(const QColor& c) noexcept
{
    return {static_cast<float>(c.redF()), static_cast<float>(c.greenF()), static_cast<float>(c.blueF()),
            static_cast<float>(c.alphaF())};
}

struct TexturedQuad {
    Float2 lo;
    Float2 hi;
    Float2 uvLo;
    Float2 uvHi;
    friend bool operator==(const TexturedQuad&, const TexturedQuad&) = default;
};

struct PlainQuad {
    Float2 lo;
    Float2 hi;
    friend bool operator==(const PlainQuad&, const PlainQuad&) = default;
};

// The quad clamped to the clip rectangle with its texture coordinates cut in proportion; none
// when it has no area before or after clamping. With noClip the quad comes back unchanged.
[[nodiscard]] std::optional<TexturedQuad> clipTexturedQuad(const TexturedQuad& quad, Float2 clipLo, Float2 clipHi,
                                                           bool noClip) noexcept;
[[nodiscard]] std::optional<PlainQuad> clipRect(const PlainQuad& quad, Float2 clipLo, Float2 clipHi,
                                                bool noClip) noexcept;

// x doubled in every mode but single; in the doubled-height modes y becomes
// (y - referenceY) x 2 + referenceY. The result is normalised (lo <= hi).
[[nodiscard]] PlainQuad renderModeTransform(RenderLineMode mode, PlainQuad quad, double referenceY) noexcept;

// The ColorCells of one decoration line centred on y, by style (m = max(thickness, onePoint)):
// single and double one rectangle; curly steps of m on a sine of amplitude m and wavelength
// 4m; dotted dashes m every 3m; dashed 2m every 4m.
void decorationCells(UnderlineStyle style, RenderLineMode mode, Float2 clipLo, Float2 clipHi, bool noClip,
                     std::vector<ColorCell>& cells, double x0, double x1, double y, double thickness,
                     const Float4& color, double onePoint, double referenceY);

struct VisibleLineRange {
    int64_t first = 0;
    int64_t last = 0;
    int64_t yDisp = 0;
    friend bool operator==(const VisibleLineRange&, const VisibleLineRange&) = default;
};
[[nodiscard]] std::optional<VisibleLineRange> visibleLineRange(const TerminalSnapshot& snapshot) noexcept;

// The cell ordinal of a shaped glyph: utf16ToCellOrdinal[utf16Offset + stringIndex]; outside
// the table its last entry (at least 0), 0 for an empty table.
[[nodiscard]] int64_t cellOrdinal(int64_t stringIndex, int64_t utf16Offset,
                                  const std::vector<int64_t>& utf16ToCellOrdinal) noexcept;

struct FRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const FRect&, const FRect&) = default;
    [[nodiscard]] double maxX() const noexcept { return x + width; }
    [[nodiscard]] double maxY() const noexcept { return y + height; }
};

// The size scaled to fit the rectangle keeping its aspect ratio, centred; the rectangle itself
// when either has no area.
[[nodiscard]] FRect aspectFit(double width, double height, const FRect& rect) noexcept;

// A Kitty image placement's fitted rectangle, its visible part and the texture rectangle of that
// part (texture rows stored bottom row first).
struct KittyPlacementGeometry {
    FRect fitted;
    FRect visible;
    Float2 texOrigin;
    Float2 texSize;
};
[[nodiscard]] std::optional<KittyPlacementGeometry> kittyPlacementGeometry(const KittyGraphicsPixelRect& source,
                                                                           int64_t textureWidth, int64_t textureHeight,
                                                                           double scale, const FRect& cellRect,
                                                                           const FRect& clipRect) noexcept;

// RGB premultiplied by alpha ((c x a + 127) / 255) and rows flipped so the first row is the
// image's bottom; none when the byte count is not width x height x 4 (the upload reads exactly
// that many bytes).
[[nodiscard]] std::optional<std::vector<uint8_t>> premultipliedRows(const std::vector<uint8_t>& rgba, int64_t width,
                                                                    int64_t height);

// The six vertices of an image quad: destination (points) times scale, the render-mode
// transform, clipped unless noClip; none when nothing is left.
[[nodiscard]] std::optional<ImageDraw> imageDraw(const GpuTexturePtr& texture, RenderLineMode mode, Float2 clipLo,
                                                 Float2 clipHi, bool noClip, const FRect& destination,
                                                 const FRect& uvRect, double referenceY, double scale);

// The six vertices of a quad in (minX, minY), (maxX, minY), (minX, maxY), (maxX, minY),
// (maxX, maxY), (minX, maxY) order.
void appendQuadVertices(std::vector<GlyphVertex>& out, const TexturedQuad& quad, const Float4& color);
void appendQuadVertices(std::vector<ColorVertex>& out, const PlainQuad& quad, const Float4& color);

} // namespace vorlith
