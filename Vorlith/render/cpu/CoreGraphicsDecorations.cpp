/*
 * Draws what accompanies a row's glyphs on a QPainter: underlines and strikethroughs, box drawing
 * characters, block elements and Powerline shapes. Positions arrive in points with y running down,
 * and widths and edges are rounded to device pixels through the scale so that lines stay crisp and
 * neighbouring cells meet. Underline styles are worked out first and then drawn once per cell
 * origin. Box and block shapes are handed on to their own renderers after the row geometry is
 * prepared. Painter state changed here is saved and restored around the drawing.
 */
#include "Vorlith/render/cpu/CoreGraphicsDecorations.h"

#include "Vorlith/render/fonts/Font.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorlith {

namespace {

double roundAway(double v) noexcept { return std::round(v); } // std::round rounds halves away from zero

// Line pattern bits of the platform underline value.
constexpr int patternDouble = 0x09;
constexpr int patternDot = 0x100;
// Covers two bits, one of which is patternDash, so either of them makes an underline dashed; a
// strikethrough tests patternDash alone.
constexpr int patternDashes = 0x600;
constexpr int patternDash = 0x200;

// The flat cap ends the line exactly at its end points. A square cap would add half the width on
// each side and run into the next cell.
QPen linePen(const QColor& color, double width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// A dash pattern given in points, as QPen wants it (in units of the pen width).
void setDashes(QPen& pen, std::initializer_list<double> lengths)
{
    QList<qreal> pattern;
    // A zero-width pen would otherwise divide by zero.
    const double w = pen.widthF() > 0 ? pen.widthF() : 1;
    for (const double l : lengths)
        pattern.push_back(l / w);
    // QPen expects dash and gap in pairs, so a single length serves as both: {2} at a width of 0.5
    // becomes {4, 4}, two points on and two off.
    if (pattern.size() == 1)
        pattern.push_back(pattern.front());
    pen.setDashPattern(pattern);
    pen.setDashOffset(0);
}

} // namespace

UnderlineStyle underlineStyle(const SnapshotTextAttributes& attributes) noexcept
{
    if (attributes.engineUnderlineStyle)
        return *attributes.engineUnderlineStyle;
    const int v = attributes.underlineStyle;
    // Compared with the whole mask because a single underline may share one of its bits: a value
    // of 1 gives 1 here, not 9, and goes on to be single.
    if ((v & patternDouble) == patternDouble)
        return UnderlineStyle::double_;
    // Tested before the dashes, so a value with both kinds of bits, such as 0x300, is dotted.
    if (v & patternDot)
        return UnderlineStyle::dotted;
    if (v & patternDashes)
        return UnderlineStyle::dashed;
    return v != 0 ? UnderlineStyle::single : UnderlineStyle::none;
}

double decorationLineWidth(double thickness, double scale) noexcept
{
    // A thickness of 1.3 at scale 2 is 2.6 pixels, rounded to 3, so 1.5 points. At scale 3 a
    // thickness of 0.4 rounds to one pixel, 0.33 points, and is raised to 0.5.
    return std::max(0.5, roundAway(thickness * scale) / scale);
}

void drawRunDecorations(QPainter& painter, const SnapshotTextAttributes& attributes,
                        const std::vector<QPointF>& origins, double span, const DecorationContext& context)
{
    // Written as a negated comparison so that a NaN scale is turned away along with zero and
    // negative ones, before the line width divides by it.
    if (!context.normalFont || !(context.scale > 0))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const double w = decorationLineWidth(context.normalFont->underlineThickness(), context.scale);

    // The platform value decides whether there is an underline at all; the engine style only
    // chooses how it looks.
    if (attributes.underlineStyle != 0) {
        const QColor color = attributes.underlineColor ? attributes.underlineColor->toQColor() : context.defaultColor;
        // The position is y up below the baseline (negative); the painter's y runs down.
        const double position = context.normalFont->underlinePosition();
        const UnderlineStyle style = underlineStyle(attributes);
        for (const QPointF& origin : origins) {
            // Subtracting the negative position moves the line down: a baseline at 20 with a
            // position of -1.5 gives 21.5. The position and width come from the normal font, so
            // the underline keeps its height across runs in other fonts.
            const QPointF p0(origin.x(), origin.y() - position);
            const QPointF p1(origin.x() + span, origin.y() - position);
            QPen pen = linePen(color, w);
            switch (style) {
            case UnderlineStyle::none: break;
            case UnderlineStyle::single:
                painter.setPen(pen);
                painter.drawLine(p0, p1);
                break;
            case UnderlineStyle::double_:
                painter.setPen(pen);
                painter.drawLine(p0, p1);
                // The distance is between line centres, so w + 1 leaves one point clear between
                // the two lines.
                painter.drawLine(p0 + QPointF(0, w + 1), p1 + QPointF(0, w + 1));
                break;
            case UnderlineStyle::curly: {
                const double amplitude = std::max(1.0, w);
                const double wavelength = std::max(4.0, 4 * w);
                QPainterPath wave(p0);
                // The wavelength is four times the amplitude for any width, so each step is a
                // quarter wave and the sine takes the values 1, 0, -1, 0: the path is a zigzag of
                // straight pieces. A remainder shorter than one step is left undrawn.
                for (double x = p0.x() + amplitude; x <= p1.x(); x += amplitude)
                    wave.lineTo(x, p0.y() - std::sin((x - p0.x()) / wavelength * 2 * std::numbers::pi) * amplitude);
                painter.strokePath(wave, pen);
                break;
            }
            case UnderlineStyle::dotted:
                pen.setCapStyle(Qt::RoundCap);
                // Round caps lengthen each dash by half the pen width at both ends, so the gap is
                // twice the dash to keep the dots apart. At a width of 1, about 2 points show and
                // 1 stays clear.
                setDashes(pen, {std::max(1.0, w), 2 * std::max(1.0, w)});
                painter.setPen(pen);
                painter.drawLine(p0, p1);
                break;
            case UnderlineStyle::dashed:
                setDashes(pen, {std::max(2.0, 2 * w)});
                painter.setPen(pen);
                painter.drawLine(p0, p1);
                break;
            }
        }
    }

    if (attributes.strikethroughStyle != 0) {
        const QColor color = attributes.strikethroughColor ? attributes.strikethroughColor->toQColor()
                                                           : context.defaultColor;
        // Unlike the underline, the strikethrough follows the run's own font, since it has to
        // cross the middle of that font's lowercase letters.
        const Font& font = attributes.font ? *attributes.font : *context.normalFont;
        const double sw = decorationLineWidth(font.underlineThickness(), context.scale);
        // With an x-height of 9 and a line width of 1 the line is centred 5 points above the
        // baseline.
        const double offset = (sw + font.xHeight()) * 0.5;
        QPen pen = linePen(color, sw);
        if (attributes.strikethroughStyle & patternDash)
            setDashes(pen, {2});
        painter.setPen(pen);
        const bool twice = (attributes.strikethroughStyle & patternDouble) == patternDouble;
        for (const QPointF& origin : origins) {
            const double y = origin.y() - offset;
            painter.drawLine(QPointF(origin.x(), y), QPointF(origin.x() + span, y));
            if (twice)
                painter.drawLine(QPointF(origin.x(), y + sw + 1), QPointF(origin.x() + span, y + sw + 1));
        }
    }
    painter.restore();
}

void drawBoxDrawings(QPainter& painter, const std::vector<BoxDrawingRenderItem>& items, const CustomGlyphRow& row)
{
    if (items.empty() || !(row.scale > 0))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const double s = row.scale;
    const int line = BoxDrawing::baseThickness(row.underlineThickness, s);
    // Columns advance by a whole number of device pixels, so adjoining boxes share an edge without
    // gaps. A 7.3 point cell at scale 2 is 14.6 pixels and becomes 15, which puts column 3 at
    // pixel 45, or 22.5 points, when there is no offset.
    const double u = std::max(1.0, roundAway(row.cellWidth * s));
    const double h = std::max(1.0, roundAway(row.cellHeight * s)) / s;
    const double y = roundAway(row.rowTop * s) / s;
    // Kept in device pixels, unlike y and h, because it is added to the pixel column before the
    // division by s.
    const double x0 = roundAway(row.xOffset * s);
    for (const BoxDrawingRenderItem& item : items) {
        QColor color = item.foregroundColor;
        color.setAlphaF(std::min(color.alphaF(), 1.0f));
        BoxDrawing::draw(item.codePoint, painter, color, line, (u * item.column + x0) / s, y, u * item.columnWidth / s,
                         h, s);
    }
    painter.restore();
}

void drawBlockElements(QPainter& painter, const std::vector<BlockElementRenderItem>& items, const CustomGlyphRow& row,
                       bool antiAlias)
{
    if (items.empty())
        return;
    fillBlockElements(painter, items, row.cellWidth, row.cellHeight, QPointF(row.xOffset, row.rowTop), row.scale,
                      antiAlias);
}

void drawPowerlineGlyphs(QPainter& painter, const std::vector<PowerlineRenderItem>& items,
                         BufferLine::RenderLineMode mode, const CustomGlyphRow& row)
{
    if (items.empty() || !(row.scale > 0))
        return;
    using Mode = BufferLine::RenderLineMode;
    // These are device pixels per painter unit. Every mode but single doubles the horizontal
    // factor, while only the two double-height modes double the vertical one.
    const double sx = mode == Mode::single ? row.scale : 2 * row.scale;
    const double sy = (mode == Mode::doubledTop || mode == Mode::doubledDown) ? 2 * row.scale : row.scale;
    double strokePx = BoxDrawing::baseThickness(row.underlineThickness, row.scale);
    // Doubled here and divided by the doubled sy below, so the width in painter units stays the
    // same: 2 pixels at scale 2 give 2 / 2, and for double height 4 / 4.
    if (mode == Mode::doubledTop || mode == Mode::doubledDown)
        strokePx *= 2;
    const double strokeWidth = std::max(1.0, strokePx) / sy;
    for (const PowerlineRenderItem& item : items) {
        const QRectF cell(item.column * row.cellWidth + row.xOffset, row.rowTop, item.columnWidth * row.cellWidth,
                          row.cellHeight);
        const auto shape = PowerlineRenderer::shape(item.codePoint);
        if (!shape)
            continue;
        // Snaps outward so the rectangle covers each pixel the cell touches: at sx 2 a left edge
        // of 10.3 moves to 10 and a right edge of 17.7 to 18.
        const QRectF snapped(QPointF(std::floor(cell.left() * sx) / sx, std::floor(cell.top() * sy) / sy),
                             QPointF(std::ceil(cell.right() * sx) / sx, std::ceil(cell.bottom() * sy) / sy));
        painter.save();
        // The seam bar beside a solid shape's base edge, one device pixel wide.
        if (PowerlineRenderer::joinRect(item.codePoint, snapped)) {
            painter.setRenderHint(QPainter::Antialiasing, false);
            // The bar lies just outside the snapped cell, before its left edge for side 1 and
            // after its right edge otherwise, to cover the seam with the neighbouring cell.
            const double x = shape->side == 1 ? snapped.left() - 1 / sx : snapped.right();
            painter.fillRect(QRectF(x, snapped.top(), 1 / sx, snapped.height()), item.foregroundColor);
        }
        // Gets the unsnapped cell along with the scales; the snapped rectangle serves only the
        // seam bar.
        PowerlineRenderer::paint(painter, item.codePoint, cell, sx, sy, strokeWidth, item.foregroundColor);
        painter.restore();
    }
}

} // namespace vorlith
