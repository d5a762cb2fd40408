#pragma once

#include "Vorlith/render/fonts/GlyphBitmap.h"

#include <QColor>

#include <cstdint>
#include <optional>

class QPainter;

namespace vorlith {

// One box-drawing cell of a row.
struct BoxDrawingRenderItem {
    int column = 0;
    int columnWidth = 1;
    uint32_t codePoint = 0;
    QColor foregroundColor;

    bool operator==(const BoxDrawingRenderItem&) const = default;
};

// The box-drawing characters U+2500..U+257F drawn on a whole-pixel grid so that lines meet at
// cell edges with one thickness in every font.
class BoxDrawing {
public:
    // Arms of a line character: up in bits 0-7, right 8-15, down 16-23, left 24-31; each weight
    // 0 none, 1 light, 2 heavy, 3 double. None for the other characters.
    [[nodiscard]] static std::optional<uint32_t> arms(uint32_t codePoint) noexcept;
    [[nodiscard]] static bool draws(uint32_t codePoint) noexcept { return codePoint >= 0x2500 && codePoint <= 0x257F; }

    // Draws the character in the box (points; origin = the box's top-left, y down) at `scale`
    // pixels per point. baseThickness: the light line's thickness in pixels before the scale's
    // minimum. The caller decides anti-aliasing for rectangles; arcs and diagonals turn it on.
    static void draw(uint32_t codePoint, QPainter& painter, const QColor& color, int baseThickness, double originX,
                     double originY, double width, double height, double scale);

    // The character in white in a bitmap of widthPx x heightPx pixels, for the grayscale atlas.
    [[nodiscard]] static std::optional<GlyphBitmap> rasterize(uint32_t codePoint, int widthPx, int heightPx,
                                                              double scale, int baseThickness);

    // max(1, R(scale), R(underline thickness x scale x 1.35)): the base thickness both callers use.
    [[nodiscard]] static int baseThickness(double underlineThickness, double scale) noexcept;
};

} // namespace vorlith
