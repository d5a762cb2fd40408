/*
 * Draws separator characters as vector shapes sized to their cell instead of as font glyphs. A
 * code point is first mapped to a kind and a side, and the path builder, the seam bar and the
 * painter all start from that mapping. Paths are built with y up and edges snapped to device
 * pixels; the painter flips its coordinate system to match, clips to the same snapped box, then
 * strokes or fills. The flame outlines are the only shared data: constant lists built on first use
 * and reused afterwards.
 */
#include "Vorlith/render/glyphs/PowerlineRenderer.h"

#include <QPainter>
#include <QTransform>

#include <cmath>
#include <vector>

namespace vorlith::PowerlineRenderer {

namespace {

// One drawing step whose start is the end point of the step before it, so the order of a list
// matters. Moves and lines use only x and y; the control points stay zero and are read for curves
// alone.
struct FlameSegment {
    enum Op : uint8_t { move, line, curve } op;
    double c1x = 0, c1y = 0, c2x = 0, c2y = 0, x = 0, y = 0;
};

FlameSegment M(double x, double y) { return {FlameSegment::move, 0, 0, 0, 0, x, y}; }
FlameSegment L(double x, double y) { return {FlameSegment::line, 0, 0, 0, 0, x, y}; }
FlameSegment C(double c1x, double c1y, double c2x, double c2y, double x, double y)
{
    return {FlameSegment::curve, c1x, c1y, c2x, c2y, x, y};
}

// The flame outline in its design space: x from -200.971 (width 2923.131), y from -496.67
// (height 2342.33), y up. A: the lower edge from the right tip to the bottom-left corner; B: the
// base edge upwards; C: the upper edge back to the tip; D: the start of the open outline.
const std::vector<FlameSegment>& listA()
{
    static const std::vector<FlameSegment> a = {
        M(2157.17, 445.633),
        C(1962.06, 357.672, 1714.88, 239.342, 1616.59, 239.101),
        C(1569.17, 238.987, 1486.07, 221.028, 1392.25, 253.274),
        C(1245.91, 303.555, 1063.72, 418.728, 994.192, 362.44),
        C(917.992, 300.784, 905.246, 278.838, 805.399, 247.271),
        L(821.927, 233.929),
        C(905.483, 166.467, 922.354, 77.4551, 1054.89, 54.7725),
        C(1136.74, 40.7676, 1238.29, 55.0156, 1319.64, 78.1855),
        C(1191.88, 3.97754, 1007.37, -17.9238, 879.504, -16.3516),
        C(715.842, -14.3398, 525.757, 162.711, 345.399, 94.4902),
        C(263.871, 63.6289, 161.86, -26.9697, 167.859, -138.188),
        L(168.824, -156.082),
        C(279.217, -97.0234, 345.249, -108.88, 450.019, -166.715),
        C(527.24, -209.336, 617.42, -210.514, 702.477, -230.545),
        C(556.852, -255.031, 423.041, -327.984, 281.979, -294.123),
        C(125.055, -256.453, -49.3613, -525.24, -200.971, -496.67),
    };
    return a;
}

const std::vector<FlameSegment>& listB()
{
    static const std::vector<FlameSegment> b = {
        C(-196.96, -279.114, -194.395, 1058.37, -194.519, 1348.09),
        C(-194.58, 1490.43, -204.668, 1676.29, -201.389, 1845.66),
    };
    return b;
}

const std::vector<FlameSegment>& listC()
{
    static const std::vector<FlameSegment> c = {
        C(-144.492, 1843.4, -150.387, 1833.88, -99.2002, 1775.53),
        C(10.9062, 1660.2, 148.43, 1731.66, 260.156, 1801.83),
        C(367.912, 1869.49, 476.387, 1879.91, 579.878, 1828.5),
        C(449.878, 1832.89, 410.693, 1760.81, 323.836, 1658.59),
        C(297.757, 1627.91, 198.798, 1596.31, 145.898, 1557.81),
        C(118.434, 1537.83, 98.5342, 1508.98, 122.329, 1477.18),
        C(225.405, 1339.43, 472.99, 1536.32, 547.34, 1588.14),
        C(688.859, 1686.77, 792.757, 1714.67, 944.408, 1646.55),
        C(1089.46, 1581.41, 1195.5, 1618.08, 1312.36, 1685.85),
        C(1205.44, 1586.31, 1098.31, 1565.83, 951.386, 1512.45),
        C(870.913, 1483.21, 825.922, 1436.71, 816.5, 1386.12),
        C(802.2, 1309.32, 870.771, 1236.25, 988.992, 1214.43),
        C(1193.33, 1176.71, 1353.72, 1342.82, 1529.92, 1396.21),
        C(1749.13, 1462.64, 1961.54, 1426.49, 2166.16, 1319.97),
        C(2362.82, 1217.6, 2533.46, 1146.58, 2722.16, 1245.58),
        C(2419.64, 979.899, 2025.04, 1300.62, 1690.26, 1076.74),
        C(1589.48, 1009.34, 1525.91, 960.363, 1407.0, 929.312),
        L(1423.18, 915.136),
        C(1494.92, 852.272, 1625.93, 848.675, 1704.8, 832.277),
        C(1757.12, 821.396, 1813.92, 824.847, 1861.32, 833.605),
        C(1765.17, 788.387, 1679.65, 755.136, 1564.7, 748.968),
        C(1401.42, 740.213, 1281.46, 759.489, 1151.41, 619.893),
        L(1128.74, 595.568),
        L(1161.56, 600.862),
        C(1224.16, 610.959, 1343.92, 511.806, 1460.6, 444.534),
        C(1534.25, 402.074, 1609.84, 390.877, 1649.74, 379.385),
        C(1727.55, 356.962, 1966.83, 400.936, 2157.17, 445.633),
    };
    return c;
}

// Solid: A, B, C closed. Outline: D, C, then A without its move; open.
const std::vector<FlameSegment>& solidFlame()
{
    // The three lists chain end to end: A stops at the bottom-left corner where B begins, B stops
    // at the top-left where C begins, and C returns to A's starting point. Only A contains a move,
    // so the result is one subpath that can be filled.
    static const std::vector<FlameSegment> s = [] {
        std::vector<FlameSegment> v = listA();
        v.insert(v.end(), listB().begin(), listB().end());
        v.insert(v.end(), listC().begin(), listC().end());
        return v;
    }();
    return s;
}

const std::vector<FlameSegment>& lineFlame()
{
    // Starts at the point where B ends, so the base edge is left out. A's leading move is skipped
    // because C already ends at that point, and a second move would split the stroke into two
    // subpaths, losing the round join at the tip.
    static const std::vector<FlameSegment> s = [] {
        std::vector<FlameSegment> v = {M(-201.389, 1845.66)};
        v.insert(v.end(), listC().begin(), listC().end());
        v.insert(v.end(), listA().begin() + 1, listA().end());
        return v;
    }();
    return s;
}

double roundAway(double v)
{
    return std::round(v); // halves away from zero
}

} // namespace

// Mirrored characters share a kind and differ in side. The two backslash code points give equal
// shapes, as do the two slash ones, since a diagonal has no base edge to mirror. Code points
// between U+E0C3 and U+E0D6 have no shape.
std::optional<Shape> shape(uint32_t cp) noexcept
{
    switch (cp) {
    case 0xE0B0: return Shape{Kind::solidArrow, 1};
    case 0xE0B2: return Shape{Kind::solidArrow, 0};
    case 0xE0B1: return Shape{Kind::lineArrow, 1};
    case 0xE0B3: return Shape{Kind::lineArrow, 0};
    case 0xE0B4: return Shape{Kind::solidHalfCircle, 1};
    case 0xE0B6: return Shape{Kind::solidHalfCircle, 0};
    case 0xE0B5: return Shape{Kind::lineHalfCircle, 1};
    case 0xE0B7: return Shape{Kind::lineHalfCircle, 0};
    case 0xE0B8: return Shape{Kind::lowerTriangle, 1};
    case 0xE0BA: return Shape{Kind::lowerTriangle, 0};
    case 0xE0BC: return Shape{Kind::upperTriangle, 1};
    case 0xE0BE: return Shape{Kind::upperTriangle, 0};
    case 0xE0B9: return Shape{Kind::backslashLine, 1};
    case 0xE0BF: return Shape{Kind::backslashLine, 1};
    case 0xE0BB: return Shape{Kind::slashLine, 0};
    case 0xE0BD: return Shape{Kind::slashLine, 0};
    case 0xE0C0: return Shape{Kind::solidFlame, 1};
    case 0xE0C2: return Shape{Kind::solidFlame, 0};
    case 0xE0C1: return Shape{Kind::lineFlame, 1};
    case 0xE0C3: return Shape{Kind::lineFlame, 0};
    case 0xE0D6: return Shape{Kind::invertedArrow, 0};
    case 0xE0D7: return Shape{Kind::invertedArrow, 1};
    default: return std::nullopt;
    }
}

// Must agree with the path builder: the kinds listed here get open paths, and the others are
// closed for filling. A new outline kind has to be added here too, or it would be filled.
bool isStroked(Kind kind) noexcept
{
    return kind == Kind::lineArrow || kind == Kind::lineHalfCircle || kind == Kind::backslashLine
           || kind == Kind::slashLine || kind == Kind::lineFlame;
}

// Builds the outline from the snapped box, with base and tip standing for the left and right edges
// according to side, so most kinds need no separate mirrored code. The scale tests are written as
// negated comparisons so that NaN is rejected as well as zero and negative values, before anything
// is divided by them.
std::optional<QPainterPath> path(uint32_t codePoint, const QRectF& rect, double sx, double sy)
{
    const auto s = shape(codePoint);
    if (!s || !(sx > 0) || !(sy > 0)) {
        return std::nullopt;
    }
    // Minimum edges round down and maximum edges round up. At 2 pixels per point, a left edge of
    // 10.3 becomes floor(20.6) / 2 = 10 and a right edge of 17.8 becomes ceil(35.6) / 2 = 18.
    const double x0 = std::floor(rect.left() * sx) / sx;
    const double x1 = std::ceil(rect.right() * sx) / sx;
    const double y0 = std::floor(rect.top() * sy) / sy; // the minimum y: the bottom edge, y up
    const double y1 = std::ceil(rect.bottom() * sy) / sy;
    const double base = s->side == 1 ? x0 : x1;
    const double tip = s->side == 1 ? x1 : x0;
    // Puts the arrow tip on a whole device pixel. For a box from 0 to 15 at scale 1, the middle
    // 7.5 moves to 8; at scale 2 it is already pixel 15 and stays at 7.5.
    const double mid = roundAway((y0 + y1) * sy * 0.5) / sy;
    const double w = x1 - x0;
    const double h = y1 - y0;

    QPainterPath p;
    switch (s->kind) {
    case Kind::solidArrow:
        p.moveTo(base, y0);
        p.lineTo(tip, mid);
        p.lineTo(base, y1);
        p.closeSubpath();
        break;
    case Kind::lineArrow:
        p.moveTo(base, y0);
        p.lineTo(tip, mid);
        p.lineTo(base, y1);
        break;
    case Kind::solidHalfCircle: {
        // A cubic whose two control points share one x bulges three quarters of the way to them,
        // so 4/3 of the width makes the curve just touch the tip edge. For base 0 and tip 8, d is
        // 10.67 and the furthest x is 8.
        const double d = base + 4.0 / 3.0 * (tip - base);
        p.moveTo(base, y0);
        p.cubicTo(d, y0, d, y1, base, y1);
        p.closeSubpath();
        break;
    }
    case Kind::lineHalfCircle: {
        // The curve starts and ends outside the cell and relies on the painter's clip to trim it.
        // Its furthest x is halfway between start and control: for a cell from 0 to 8 on side 1,
        // these are -2 and 14, so the arc peaks at 6, inside the cell.
        const double start = s->side == 1 ? x0 - w / 4 : x1 + w / 4;
        const double control = base + (s->side == 1 ? 1.75 * w : -1.75 * w);
        p.moveTo(start, y0 - h / 3);
        p.quadTo(control, y0 + h / 2, start, y0 + 4 * h / 3);
        break;
    }
    case Kind::lowerTriangle:
        p.moveTo(base, y0);
        p.lineTo(tip, y0);
        p.lineTo(base, y1);
        p.closeSubpath();
        break;
    case Kind::upperTriangle:
        p.moveTo(base, y1);
        p.lineTo(tip, y1);
        p.lineTo(base, y0);
        p.closeSubpath();
        break;
    case Kind::backslashLine:
        p.moveTo(x0, y1);
        p.lineTo(x1, y0);
        break;
    case Kind::slashLine:
        p.moveTo(x0, y0);
        p.lineTo(x1, y1);
        break;
    case Kind::solidFlame:
    case Kind::lineFlame: {
        // The flame overhangs the cell by one device pixel above and below.
        const double fy0 = y0 - 1 / sy;
        // The height grows by two pixels because the lower edge has already moved down by one. A
        // 20 point cell at scale 2 gives a flame 21 points high.
        const double fh = y1 - y0 + 2 / sy;
        // Maps a design x to the cell, measuring from the right edge for side 0 to mirror the
        // flame. The design minimum -200.971 gives f = 0, and the tip at 2722.16 gives f = w.
        auto X = [&](double x) {
            const double f = w * (x + 200.971) / 2923.131;
            return s->side == 1 ? x0 + f : x1 - f;
        };
        auto Y = [&](double y) { return fy0 + fh * (y + 496.67) / 2342.33; };
        for (const FlameSegment& seg : s->kind == Kind::solidFlame ? solidFlame() : lineFlame()) {
            switch (seg.op) {
            case FlameSegment::move: p.moveTo(X(seg.x), Y(seg.y)); break;
            case FlameSegment::line: p.lineTo(X(seg.x), Y(seg.y)); break;
            case FlameSegment::curve:
                p.cubicTo(X(seg.c1x), Y(seg.c1y), X(seg.c2x), Y(seg.c2y), X(seg.x), Y(seg.y));
                break;
            }
        }
        if (s->kind == Kind::solidFlame) {
            p.closeSubpath();
        }
        break;
    }
    case Kind::invertedArrow:
        // Points inside the arrow lie within both subpaths, so the even-odd rule leaves them empty
        // and fills only the rest of the rectangle.
        p.setFillRule(Qt::OddEvenFill);
        p.addRect(x0, y0, x1 - x0, y1 - y0);
        p.moveTo(base, y0);
        p.lineTo(tip, mid);
        p.lineTo(base, y1);
        p.closeSubpath();
        break;
    }
    return p;
}

// Uses the rectangle as given, without pixel snapping. For a cell from x 10 to 18, side 1 gives a
// bar from 9 to 10 and side 0 one from 18 to 19.
std::optional<QRectF> joinRect(uint32_t codePoint, const QRectF& rect) noexcept
{
    const auto s = shape(codePoint);
    if (!s) {
        return std::nullopt;
    }
    switch (s->kind) {
    case Kind::solidArrow:
    case Kind::solidHalfCircle:
    case Kind::lowerTriangle:
    case Kind::upperTriangle:
    case Kind::solidFlame: return QRectF(s->side == 1 ? rect.left() - 1 : rect.right(), rect.top(), 1, rect.height());
    default: return std::nullopt;
    }
}

bool paint(QPainter& painter, uint32_t codePoint, const QRectF& cell, double sx, double sy, double lineWidth,
           const QColor& color)
{
    // Shape and path are both checked before the painter is touched, so a false return leaves its
    // state as it was.
    const auto s = shape(codePoint);
    // The path lives in a y-up copy of the cell whose bottom edge is the cell's bottom.
    const QRectF upCell(cell.left(), 0, cell.width(), cell.height());
    const auto shapePath = path(codePoint, upCell, sx, sy);
    if (!s || !shapePath) {
        return false;
    }
    painter.save();
    // Translating before flipping makes a path height y land at cell.bottom() - y. For a cell from
    // 40 to 60, path y 0 is drawn at 60 and y 20 at 40.
    painter.translate(0, cell.bottom());
    painter.scale(1, -1);
    // Repeats the path's snapping so that fills keep their full edge pixels, while the flame's
    // overhang, the arc's ends and the outer part of edge strokes are cut. It is set after the
    // flip because it is in path coordinates, and intersecting preserves any clip the caller had
    // set.
    const QRectF clip(QPointF(std::floor(upCell.left() * sx) / sx, std::floor(upCell.top() * sy) / sy),
                      QPointF(std::ceil(upCell.right() * sx) / sx, std::ceil(upCell.bottom() * sy) / sy));
    painter.setClipRect(clip, Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (isStroked(s->kind)) {
        QPen pen(color, lineWidth);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.strokePath(*shapePath, pen);
    } else {
        painter.fillPath(*shapePath, color); // the path carries its fill rule
    }
    painter.restore();
    return true;
}

} // namespace vorlith::PowerlineRenderer
