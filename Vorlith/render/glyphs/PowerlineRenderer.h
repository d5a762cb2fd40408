#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>

#include <cstdint>
#include <optional>

class QPainter;

namespace vorlith {

// One powerline cell of a row.
struct PowerlineRenderItem {
    int column = 0;
    int columnWidth = 1;
    uint32_t codePoint = 0;
    QColor foregroundColor;

    bool operator==(const PowerlineRenderItem&) const = default;
};

// The separators of prompt themes (U+E0B0..U+E0D7) as vector shapes that fill the cell exactly.
// Paths are in a y-up space (the rectangle's minimum y is its bottom edge).
namespace PowerlineRenderer {

enum class Kind : uint8_t {
    solidArrow,
    lineArrow,
    solidHalfCircle,
    lineHalfCircle,
    lowerTriangle,
    upperTriangle,
    backslashLine,
    slashLine,
    solidFlame,
    lineFlame,
    invertedArrow,
};

// side 1 (baseLeft): the base edge on the cell's left, tip on the right; side 0 the reverse.
struct Shape {
    Kind kind;
    uint8_t side;
    [[nodiscard]] uint16_t encoded() const noexcept { return static_cast<uint16_t>(uint16_t(kind) * 256 + side); }
    bool operator==(const Shape&) const = default;
};

[[nodiscard]] std::optional<Shape> shape(uint32_t codePoint) noexcept;
// Outline shapes are stroked; the others filled.
[[nodiscard]] bool isStroked(Kind kind) noexcept;

// The shape's path in rect (points, y up) with its edges snapped outward to the device pixels of
// sx and sy (pixels per point); none without a shape or with a scale that is not positive.
[[nodiscard]] std::optional<QPainterPath> path(uint32_t codePoint, const QRectF& rect, double sx, double sy);

// The one-unit seam bar beside the base edge of a solid shape with a flat side; none otherwise.
[[nodiscard]] std::optional<QRectF> joinRect(uint32_t codePoint, const QRectF& rect) noexcept;

// Paints the shape into a cell given y down (the painter's space) at `scale` pixels per point:
// clipped to the snapped cell, anti-aliased; outlines stroked lineWidth wide (points) with round
// joins, the inverted arrow filled even-odd, the rest non-zero. False when nothing was painted.
bool paint(QPainter& painter, uint32_t codePoint, const QRectF& cell, double sx, double sy, double lineWidth,
           const QColor& color);

} // namespace PowerlineRenderer

} // namespace vorlith
