/*
 * Draws block-element characters as filled rectangles instead of font glyphs. A static table lists
 * each character's rectangles in eighths of a box, and blockElementRect maps one of them onto a
 * real box, snapping it to device pixels when anti-aliasing is off. Two paths share that mapping:
 * rasterizeBlockElement looks the character up and paints white coverage into a new bitmap, while
 * fillBlockElements paints the rectangles already stored in a row's items straight onto a painter
 * in their own colours.
 */
#include "Vorlith/render/glyphs/BlockElements.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace vorlith {

double rawValue(BlockAlpha alpha) noexcept
{
    switch (alpha) {
    case BlockAlpha::full: return 1.0;
    case BlockAlpha::dark: return 0.75;
    case BlockAlpha::medium: return 0.5;
    case BlockAlpha::light: return 0.25;
    }
    // Reached only when alpha holds a value outside the enumerators; it then counts as opaque.
    return 1.0;
}

std::optional<BlockAlpha> blockAlphaFromRaw(double value) noexcept
{
    for (const BlockAlpha a : {BlockAlpha::full, BlockAlpha::dark, BlockAlpha::medium, BlockAlpha::light}) {
        // Exact comparison works here because all four values are exact binary fractions: 0.75
        // matches dark, 0.7501 matches nothing.
        if (rawValue(a) == value) {
            return a;
        }
    }
    return std::nullopt;
}

const std::vector<BlockElementRect>* blockElementRects(uint32_t codePoint)
{
    using R = BlockElementRect;
    constexpr auto F = BlockAlpha::full;
    // Built on the first call and not changed afterwards, so the pointers returned below stay
    // valid until static destruction.
    static const std::unordered_map<uint32_t, std::vector<R>> table = {
        {0x2580, {{0, 8, 0, 4, F}}},
        {0x2581, {{0, 8, 7, 8, F}}},
        {0x2582, {{0, 8, 6, 8, F}}},
        {0x2583, {{0, 8, 5, 8, F}}},
        {0x2584, {{0, 8, 4, 8, F}}},
        {0x2585, {{0, 8, 3, 8, F}}},
        {0x2586, {{0, 8, 2, 8, F}}},
        {0x2587, {{0, 8, 1, 8, F}}},
        {0x2588, {{0, 8, 0, 8, F}}},
        {0x2589, {{0, 7, 0, 8, F}}},
        {0x258A, {{0, 6, 0, 8, F}}},
        {0x258B, {{0, 5, 0, 8, F}}},
        {0x258C, {{0, 4, 0, 8, F}}},
        {0x258D, {{0, 3, 0, 8, F}}},
        {0x258E, {{0, 2, 0, 8, F}}},
        {0x258F, {{0, 1, 0, 8, F}}},
        {0x2590, {{4, 8, 0, 8, F}}},
        {0x2591, {{0, 8, 0, 8, BlockAlpha::light}}},
        {0x2592, {{0, 8, 0, 8, BlockAlpha::medium}}},
        {0x2593, {{0, 8, 0, 8, BlockAlpha::dark}}},
        {0x2594, {{0, 8, 0, 1, F}}},
        {0x2595, {{7, 8, 0, 8, F}}},
        {0x2596, {{0, 4, 4, 8, F}}},
        {0x2597, {{4, 8, 4, 8, F}}},
        {0x2598, {{0, 4, 0, 4, F}}},
        {0x2599, {{0, 4, 0, 4, F}, {0, 4, 4, 8, F}, {4, 8, 4, 8, F}}},
        {0x259A, {{0, 4, 0, 4, F}, {4, 8, 4, 8, F}}},
        {0x259B, {{0, 4, 0, 4, F}, {4, 8, 0, 4, F}, {0, 4, 4, 8, F}}},
        {0x259C, {{0, 4, 0, 4, F}, {4, 8, 0, 4, F}, {4, 8, 4, 8, F}}},
        {0x259D, {{4, 8, 0, 4, F}}},
        {0x259E, {{4, 8, 0, 4, F}, {0, 4, 4, 8, F}}},
        {0x259F, {{4, 8, 0, 4, F}, {0, 4, 4, 8, F}, {4, 8, 4, 8, F}}},
    };
    const auto it = table.find(codePoint);
    return it == table.end() ? nullptr : &it->second;
}

QRectF blockElementRect(const BlockElementRect& r, const QRectF& box, double scale, bool antiAlias)
{
    double left = box.x() + r.x0 * box.width() / 8;
    double right = box.x() + r.x1 * box.width() / 8;
    double top = box.y() + r.y0 * box.height() / 8;
    double bottom = box.y() + r.y1 * box.height() / 8;
    // Rounding outward keeps neighbouring parts from leaving a gap. In a box 9 wide at scale 1 the
    // halves meet at 4.5: the left one ends at 5 and the right one starts at 4, so they overlap by
    // one pixel.
    if (!antiAlias && scale > 0) {
        left = std::floor(scale * left) / scale;
        top = std::floor(scale * top) / scale;
        right = std::ceil(scale * right) / scale;
        bottom = std::ceil(scale * bottom) / scale;
    }
    return QRectF(left, top, std::max(0.0, right - left), std::max(0.0, bottom - top));
}

std::optional<GlyphBitmap> rasterizeBlockElement(uint32_t codePoint, int widthPx, int heightPx, double scale,
                                                 bool antiAlias)
{
    const auto* rects = blockElementRects(codePoint);
    // Written as !(scale > 0) so that NaN is rejected along with zero and negative scales, before
    // the divisions below.
    if (!rects || widthPx < 1 || heightPx < 1 || !(scale > 0)) {
        return std::nullopt;
    }
    GlyphBitmap bitmap;
    bitmap.width = widthPx;
    bitmap.height = heightPx;
    bitmap.pixels.assign(static_cast<std::size_t>(widthPx) * heightPx * 4, 0);
    // The image wraps bitmap.pixels without copying, so painting writes into the result itself.
    // The vector must not be resized while the image is in use.
    QImage image(bitmap.pixels.data(), widthPx, heightPx, widthPx * 4, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing, antiAlias);
    // The box is in points, and the painter's scale brings it back to exactly widthPx x heightPx
    // pixels.
    const QRectF box(0, 0, widthPx / scale, heightPx / scale);
    for (const BlockElementRect& r : *rects) {
        const QRectF area = blockElementRect(r, box, scale, antiAlias);
        if (area.width() <= 0 || area.height() <= 0) {
            continue;
        }
        painter.fillRect(area, QColor::fromRgbF(1, 1, 1, static_cast<float>(std::min(rawValue(r.alpha), 1.0))));
    }
    painter.end();
    return bitmap;
}

void fillBlockElements(QPainter& painter, const std::vector<BlockElementRenderItem>& items, double cellWidth,
                       double cellHeight, QPointF rowOrigin, double scale, bool antiAlias)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, antiAlias);
    for (const BlockElementRenderItem& item : items) {
        // With cells 8 wide, an item at column 3 that is 2 columns wide covers x from 24 to 40,
        // measured from rowOrigin.
        const QRectF box(rowOrigin.x() + item.column * cellWidth, rowOrigin.y(), item.columnWidth * cellWidth,
                         cellHeight);
        for (const BlockElementRect& r : item.rects) {
            const QRectF area = blockElementRect(r, box, scale, antiAlias);
            if (area.width() <= 0 || area.height() <= 0) {
                continue;
            }
            QColor color = item.foregroundColor;
            // The shade multiplies the colour's own alpha: a half-transparent foreground with a
            // medium block gives 0.25.
            color.setAlphaF(static_cast<float>(std::min(item.foregroundColor.alphaF() * rawValue(r.alpha), 1.0)));
            painter.fillRect(area, color);
        }
    }
    painter.restore();
}

} // namespace vorlith
