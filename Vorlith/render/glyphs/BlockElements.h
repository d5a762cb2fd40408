#pragma once

#include "Vorlith/render/fonts/GlyphBitmap.h"

#include <QColor>
#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <optional>
#include <vector>

class QPainter;

namespace vorlith {

enum class BlockAlpha : uint8_t { full, dark, medium, light };

[[nodiscard]] double rawValue(BlockAlpha alpha) noexcept; // 1.0, 0.75, 0.5, 0.25
// Exactly one of the four raw values; none for any other number.
[[nodiscard]] std::optional<BlockAlpha> blockAlphaFromRaw(double value) noexcept;

// A rectangle in eighths of the glyph box, x from the left and y from the top edge,
// covering x0 <= x < x1 and y0 <= y < y1.
struct BlockElementRect {
    uint8_t x0 = 0;
    uint8_t x1 = 0;
    uint8_t y0 = 0;
    uint8_t y1 = 0;
    BlockAlpha alpha = BlockAlpha::full;

    bool operator==(const BlockElementRect&) const = default;
};

// One block-element cell of a row, for the drawing path that fills the rectangles directly.
struct BlockElementRenderItem {
    int column = 0;
    int columnWidth = 1;
    uint32_t codePoint = 0;
    std::vector<BlockElementRect> rects;
    QColor foregroundColor;

    bool operator==(const BlockElementRenderItem&) const = default;
};

// The rectangles of U+2580..U+259F; null for any other code point (the font's glyph is used).
[[nodiscard]] const std::vector<BlockElementRect>* blockElementRects(uint32_t codePoint);

// A table rectangle in a glyph box (points, y down from the box's top-left). Without
// anti-aliasing and with a positive scale its edges move outward to whole device pixels.
[[nodiscard]] QRectF blockElementRect(const BlockElementRect& rect, const QRectF& box, double scale, bool antiAlias);

// The character drawn into a cell bitmap of widthPx x heightPx pixels in white, the alpha of each
// rectangle as coverage; none outside the table or for a bitmap without area.
[[nodiscard]] std::optional<GlyphBitmap> rasterizeBlockElement(uint32_t codePoint, int widthPx, int heightPx,
                                                               double scale, bool antiAlias);

// Fills a row's items in their colours; rowOrigin is the top-left of the row's first cell.
void fillBlockElements(QPainter& painter, const std::vector<BlockElementRenderItem>& items, double cellWidth,
                       double cellHeight, QPointF rowOrigin, double scale, bool antiAlias);

} // namespace vorlith
