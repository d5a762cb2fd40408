#include "Vorlith/render/glyphs/BoxDrawing.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace vorlith {

namespace {

struct ArmEntry {
    uint32_t codePoint;
    uint32_t arms;
};

// From the characters' names: weights 1 light, 2 heavy, 3 double; up, right, down, left bytes.
constexpr ArmEntry armTable[] = {
    {0x2500, 0x01000100}, // light horizontal
    {0x2501, 0x02000200}, // heavy horizontal
    {0x2502, 0x00010001}, // light vertical
    {0x2503, 0x00020002}, // heavy vertical
    {0x250C, 0x00010100}, // light down and right
    {0x250D, 0x00010200}, // down light and right heavy
    {0x250E, 0x00020100}, // down heavy and right light
    {0x250F, 0x00020200}, // heavy down and right
    {0x2510, 0x01010000}, // light down and left
    {0x2511, 0x02010000}, // down light and left heavy
    {0x2512, 0x01020000}, // down heavy and left light
    {0x2513, 0x02020000}, // heavy down and left
    {0x2514, 0x00000101}, // light up and right
    {0x2515, 0x00000201}, // up light and right heavy
    {0x2516, 0x00000102}, // up heavy and right light
    {0x2517, 0x00000202}, // heavy up and right
    {0x2518, 0x01000001}, // light up and left
    {0x2519, 0x02000001}, // up light and left heavy
    {0x251A, 0x01000002}, // up heavy and left light
    {0x251B, 0x02000002}, // heavy up and left
    {0x251C, 0x00010101}, // light vertical and right
    {0x251D, 0x00010201}, // vertical light and right heavy
    {0x251E, 0x00010102}, // up heavy and right down light
    {0x251F, 0x00020101}, // down heavy and right up light
    {0x2520, 0x00020102}, // vertical heavy and right light
    {0x2521, 0x00010202}, // down light and right up heavy
    {0x2522, 0x00020201}, // up light and right down heavy
    {0x2523, 0x00020202}, // heavy vertical and right
    {0x2524, 0x01010001}, // light vertical and left
    {0x2525, 0x02010001}, // vertical light and left heavy
    {0x2526, 0x01010002}, // up heavy and left down light
    {0x2527, 0x01020001}, // down heavy and left up light
    {0x2528, 0x01020002}, // vertical heavy and left light
    {0x2529, 0x02010002}, // down light and left up heavy
    {0x252A, 0x02020001}, // up light and left down heavy
    {0x252B, 0x02020002}, // heavy vertical and left
    {0x252C, 0x01010100}, // light down and horizontal
    {0x252D, 0x02010100}, // left heavy and right down light
    {0x252E, 0x01010200}, // right heavy and left down light
    {0x252F, 0x02010200}, // down light and horizontal heavy
    {0x2530, 0x01020100}, // down heavy and horizontal light
    {0x2531, 0x02020100}, // right light and left down heavy
    {0x2532, 0x01020200}, // left light and right down heavy
    {0x2533, 0x02020200}, // heavy down and horizontal
    {0x2534, 0x01000101}, // light up and horizontal
    {0x2535, 0x02000101}, // left heavy and right up light
    {0x2536, 0x01000201}, // right heavy and left up light
    {0x2537, 0x02000201}, // up light and horizontal heavy
    {0x2538, 0x01000102}, // up heavy and horizontal light
    {0x2539, 0x02000102}, // right light and left up heavy
    {0x253A, 0x01000202}, // left light and right up heavy
    {0x253B, 0x02000202}, // heavy up and horizontal
    {0x253C, 0x01010101}, // light vertical and horizontal
    {0x253D, 0x02010101}, // left heavy and right vertical light
    {0x253E, 0x01010201}, // right heavy and left vertical light
    {0x253F, 0x02010201}, // vertical light and horizontal heavy
    {0x2540, 0x01010102}, // up heavy and down horizontal light
    {0x2541, 0x01020101}, // down heavy and up horizontal light
    {0x2542, 0x01020102}, // vertical heavy and horizontal light
    {0x2543, 0x02010102}, // left up heavy and right down light
    {0x2544, 0x01010202}, // right up heavy and left down light
    {0x2545, 0x02020101}, // left down heavy and right up light
    {0x2546, 0x01020201}, // right down heavy and left up light
    {0x2547, 0x02010202}, // down light and up horizontal heavy
    {0x2548, 0x02020201}, // up light and down horizontal heavy
    {0x2549, 0x02020102}, // right light and left vertical heavy
    {0x254A, 0x01020202}, // left light and right vertical heavy
    {0x254B, 0x02020202}, // heavy vertical and horizontal
    {0x2550, 0x03000300}, // double horizontal
    {0x2551, 0x00030003}, // double vertical
    {0x2552, 0x00010300}, // down single and right double
    {0x2553, 0x00030100}, // down double and right single
    {0x2554, 0x00030300}, // double down and right
    {0x2555, 0x03010000}, // down single and left double
    {0x2556, 0x01030000}, // down double and left single
    {0x2557, 0x03030000}, // double down and left
    {0x2558, 0x00000301}, // up single and right double
    {0x2559, 0x00000103}, // up double and right single
    {0x255A, 0x00000303}, // double up and right
    {0x255B, 0x03000001}, // up single and left double
    {0x255C, 0x01000003}, // up double and left single
    {0x255D, 0x03000003}, // double up and left
    {0x255E, 0x00010301}, // vertical single and right double
    {0x255F, 0x00030103}, // vertical double and right single
    {0x2560, 0x00030303}, // double vertical and right
    {0x2561, 0x03010001}, // vertical single and left double
    {0x2562, 0x01030003}, // vertical double and left single
    {0x2563, 0x03030003}, // double vertical and left
    {0x2564, 0x03010300}, // down single and horizontal double
    {0x2565, 0x01030100}, // down double and horizontal single
    {0x2566, 0x03030300}, // double down and horizontal
    {0x2567, 0x03000301}, // up single and horizontal double
    {0x2568, 0x01000103}, // up double and horizontal single
    {0x2569, 0x03000303}, // double up and horizontal
    {0x256A, 0x03010301}, // vertical single and horizontal double
    {0x256B, 0x01030103}, // vertical double and horizontal single
    {0x256C, 0x03030303}, // double vertical and horizontal
    {0x2574, 0x01000000}, // light left
    {0x2575, 0x00000001}, // light up
    {0x2576, 0x00000100}, // light right
    {0x2577, 0x00010000}, // light down
    {0x2578, 0x02000000}, // heavy left
    {0x2579, 0x00000002}, // heavy up
    {0x257A, 0x00000200}, // heavy right
    {0x257B, 0x00020000}, // heavy down
    {0x257C, 0x01000200}, // light left and heavy right
    {0x257D, 0x00020001}, // light up and heavy down
    {0x257E, 0x02000100}, // heavy left and light right
    {0x257F, 0x00010002}, // heavy up and light down
};

enum Weight : int { none = 0, light = 1, heavy = 2, doubled = 3 };

int half(int v) { return std::max(0, v) / 2; }

int roundAway(double v)
{
    return static_cast<int>(std::lround(v)); // halves away from zero
}

class Grid {
public:
    Grid(QPainter& painter, const QColor& color, double ox, double oy, double s, int W, int H)
        : p_(painter), color_(color), ox_(ox), oy_(oy), s_(s), W_(W), H_(H)
    {}

    // Fills pixel columns [x0, x1) x rows [y0, y1) (rows counted down from the top), clamped.
    void fill(int x0, int x1, int y0, int y1) const
    {
        x0 = std::clamp(x0, 0, W_);
        x1 = std::clamp(x1, 0, W_);
        y0 = std::clamp(y0, 0, H_);
        y1 = std::clamp(y1, 0, H_);
        if (x1 <= x0 || y1 <= y0) {
            return;
        }
        p_.fillRect(QRectF(ox_ + x0 / s_, oy_ + y0 / s_, (x1 - x0) / s_, (y1 - y0) / s_), color_);
    }

    // Runs f with the painter in pixel space (y down from the box's top-left), anti-aliased.
    template <typename F>
    void inPixelSpace(F&& f) const
    {
        p_.save();
        p_.translate(ox_, oy_);
        p_.scale(1 / s_, 1 / s_);
        p_.setRenderHint(QPainter::Antialiasing, true);
        f(p_);
        p_.restore();
    }

    const QColor& color() const { return color_; }

private:
    QPainter& p_;
    QColor color_;
    double ox_, oy_, s_;
    int W_, H_;
};

struct Bands {
    int l0, l1; // light
    int h0, h1; // heavy
    int d0, d1; // outer edges of a double line's strokes
};

Bands bands(int extent, int L)
{
    Bands b{};
    b.l0 = half(extent - L);
    b.l1 = std::min(b.l0 + L, extent);
    b.h0 = half(extent - 2 * L);
    b.h1 = std::min(b.h0 + 2 * L, extent);
    b.d0 = std::max(0, b.l0 - L);
    b.d1 = std::min(b.l1 + L, extent);
    return b;
}

void drawLines(const Grid& g, uint32_t spec, int W, int H, int L)
{
    const int up = spec & 0xFF;
    const int right = (spec >> 8) & 0xFF;
    const int down = (spec >> 16) & 0xFF;
    const int left = (spec >> 24) & 0xFF;
    const Bands hb = bands(H, L); // rows of horizontal lines
    const Bands vb = bands(W, L); // columns of vertical lines

    // Where the vertical arms meet the horizontal ones; a vertical stub stops at the near edge
    // of a straight horizontal line.
    std::pair<int, int> jy{hb.l0, hb.l1};
    if (left == heavy || right == heavy) {
        jy = {hb.h0, hb.h1};
    } else if (left == right && up != down) {
        jy = left == none ? std::pair{hb.l0, hb.l1} : std::pair{hb.l1, hb.l0};
    } else if (left == doubled || right == doubled) {
        jy = {hb.d0, hb.d1};
    }
    std::pair<int, int> jx{vb.l0, vb.l1};
    if (up == heavy || down == heavy) {
        jx = {vb.h0, vb.h1};
    } else if (up == down && left != right) {
        jx = up == none ? std::pair{vb.l0, vb.l1} : std::pair{vb.l1, vb.l0};
    } else if (up == doubled || down == doubled) {
        jx = {vb.d0, vb.d1};
    }
    const auto [jy0, jy1] = jy;
    const auto [jx0, jx1] = jx;

    // Double lines close their corners: inner strokes stop at each other, outer strokes run on.
    switch (up) {
    case light: g.fill(vb.l0, vb.l1, 0, jy1); break;
    case heavy: g.fill(vb.h0, vb.h1, 0, jy1); break;
    case doubled:
        g.fill(vb.d0, vb.l0, 0, left == doubled ? hb.l0 : jy1);
        g.fill(vb.l1, vb.d1, 0, right == doubled ? hb.l0 : jy1);
        break;
    }
    switch (right) {
    case light: g.fill(jx0, W, hb.l0, hb.l1); break;
    case heavy: g.fill(jx0, W, hb.h0, hb.h1); break;
    case doubled:
        g.fill(up == doubled ? vb.l1 : jx0, W, hb.d0, hb.l0);
        g.fill(down == doubled ? vb.l1 : jx0, W, hb.l1, hb.d1);
        break;
    }
    switch (down) {
    case light: g.fill(vb.l0, vb.l1, jy0, H); break;
    case heavy: g.fill(vb.h0, vb.h1, jy0, H); break;
    case doubled:
        g.fill(vb.d0, vb.l0, left == doubled ? hb.l1 : jy0, H);
        g.fill(vb.l1, vb.d1, right == doubled ? hb.l1 : jy0, H);
        break;
    }
    switch (left) {
    case light: g.fill(0, jx1, hb.l0, hb.l1); break;
    case heavy: g.fill(0, jx1, hb.h0, hb.h1); break;
    case doubled:
        g.fill(0, up == doubled ? vb.l0 : jx1, hb.d0, hb.l0);
        g.fill(0, down == doubled ? vb.l0 : jx1, hb.l1, hb.d1);
        break;
    }
}

struct Dashes {
    uint32_t codePoint;
    bool horizontal;
    int count;
    int thicknessFactor; // thickness = factor x L
    int gapKind;         // largest gap: 0 max(L, 4); 1 L; 2 2L
};

constexpr Dashes dashTable[] = {
    {0x2504, true, 3, 1, 0}, {0x2505, true, 3, 2, 0}, {0x2506, false, 3, 1, 0}, {0x2507, false, 3, 2, 0},
    {0x2508, true, 4, 1, 0}, {0x2509, true, 4, 2, 0}, {0x250A, false, 4, 1, 0}, {0x250B, false, 4, 2, 0},
    {0x254C, true, 2, 1, 1}, {0x254D, true, 2, 2, 2}, {0x254E, false, 2, 1, 2}, {0x254F, false, 2, 2, 2},
};

void drawDashes(const Grid& g, const Dashes& d, int W, int H, int L, int base)
{
    const int n = d.count;
    const int t = d.thicknessFactor * L;
    const int maxGap = d.gapKind == 0 ? std::max(L, 4) : d.gapKind == 1 ? L : 2 * L;
    const int D = d.horizontal ? W : H;
    if (D < 2 * n) {
        // Too short for dashes: one solid line of the caller's thickness.
        const int solid = std::max(1, base);
        if (d.horizontal) {
            g.fill(0, W, half(H - solid), half(H - solid) + solid);
        } else {
            g.fill(half(W - solid), half(W - solid) + solid, 0, H);
        }
        return;
    }
    const int gap = std::min(D / (2 * n), maxGap);
    const int dash = (D - n * gap) / n;
    int extra = (D - n * gap) % n;
    int at = d.horizontal ? gap / 2 : 0;
    for (int i = 0; i < n; ++i) {
        const int length = dash + (extra > 0 ? 1 : 0);
        extra = std::max(0, extra - 1);
        if (d.horizontal) {
            g.fill(at, at + length, half(H - t), half(H - t) + t);
        } else {
            g.fill(half(W - t), half(W - t) + t, at, at + length);
        }
        at += length + gap;
    }
}

void drawRoundedCorner(const Grid& g, uint32_t codePoint, int W, int H, int L)
{
    const bool upArm = codePoint == 0x256F || codePoint == 0x2570;
    const bool leftArm = codePoint == 0x256E || codePoint == 0x256F;
    const Bands hb = bands(H, L);
    const Bands vb = bands(W, L);
    const double cx = vb.l0 + L / 2.0;
    const double cy = hb.l0 + L / 2.0;
    const double r = std::min(0.3 * std::min(W, H), std::max(0.0, std::min(W, H) / 2.0 - L / 2.0));

    if (upArm) {
        g.fill(vb.l0, vb.l0 + L, 0, static_cast<int>(std::ceil(cy - r)));
    } else {
        g.fill(vb.l0, vb.l0 + L, static_cast<int>(std::floor(cy + r)), H);
    }
    if (leftArm) {
        g.fill(0, static_cast<int>(std::ceil(cx - r)), hb.l0, hb.l0 + L);
    } else {
        g.fill(static_cast<int>(std::floor(cx + r)), W, hb.l0, hb.l0 + L);
    }

    const double ax = leftArm ? cx - r : cx + r;
    const double ay = upArm ? cy - r : cy + r;
    // Only the quadrant between the ring's centre and the box corner away from the arms.
    const double cornerX = leftArm ? W : 0;
    const double cornerY = upArm ? H : 0;
    const QRectF quadrant(QPointF(std::min(ax, cornerX), std::min(ay, cornerY)),
                          QPointF(std::max(ax, cornerX), std::max(ay, cornerY)));
    const double outer = r + L / 2.0;
    const double inner = std::max(0.0, r - L / 2.0);
    g.inPixelSpace([&](QPainter& p) {
        QPainterPath ring;
        ring.setFillRule(Qt::OddEvenFill);
        ring.addEllipse(QPointF(ax, ay), outer, outer);
        if (inner > 0) {
            ring.addEllipse(QPointF(ax, ay), inner, inner);
        }
        p.setClipRect(quadrant, Qt::IntersectClip);
        p.fillPath(ring, g.color());
    });
}

void drawDiagonal(const Grid& g, bool rising, int W, int H, int L)
{
    // Overshoot half a pixel along the line so that neighbouring cells join.
    const double ex = W >= H ? 1.0 : static_cast<double>(W) / H;
    const double ey = W >= H ? static_cast<double>(H) / W : 1.0;
    const QLineF line = rising ? QLineF(W + ex / 2, -ey / 2, -ex / 2, H + ey / 2)
                               : QLineF(-ex / 2, -ey / 2, W + ex / 2, H + ey / 2);
    g.inPixelSpace([&](QPainter& p) {
        QPen pen(g.color(), L > 1 ? L + 1 : 1);
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        p.drawLine(line);
    });
}

} // namespace

std::optional<uint32_t> BoxDrawing::arms(uint32_t codePoint) noexcept
{
    for (const ArmEntry& e : armTable) {
        if (e.codePoint == codePoint) {
            return e.arms;
        }
    }
    return std::nullopt;
}

int BoxDrawing::baseThickness(double underlineThickness, double scale) noexcept
{
    return std::max({1, roundAway(scale), roundAway(underlineThickness * scale * 1.35)});
}

void BoxDrawing::draw(uint32_t codePoint, QPainter& painter, const QColor& color, int baseThickness, double originX,
                      double originY, double width, double height, double scale)
{
    if (!draws(codePoint) || !(scale > 0)) {
        return;
    }
    const int W = std::max(1, roundAway(width * scale));
    const int H = std::max(1, roundAway(height * scale));
    const int S = std::max(1, roundAway(scale));
    const int L = std::max(S, baseThickness);
    painter.save();
    painter.setPen(color);
    painter.setBrush(color);
    const Grid grid(painter, color, originX, originY, scale, W, H);
    if (const auto spec = arms(codePoint)) {
        drawLines(grid, *spec, W, H, L);
    } else if (codePoint >= 0x256D && codePoint <= 0x2570) {
        drawRoundedCorner(grid, codePoint, W, H, L);
    } else if (codePoint >= 0x2571 && codePoint <= 0x2573) {
        if (codePoint != 0x2572) {
            drawDiagonal(grid, true, W, H, L);
        }
        if (codePoint != 0x2571) {
            drawDiagonal(grid, false, W, H, L);
        }
    } else {
        for (const Dashes& d : dashTable) {
            if (d.codePoint == codePoint) {
                drawDashes(grid, d, W, H, L, baseThickness);
            }
        }
    }
    painter.restore();
}

std::optional<GlyphBitmap> BoxDrawing::rasterize(uint32_t codePoint, int widthPx, int heightPx, double scale,
                                                 int baseThickness)
{
    if (!draws(codePoint) || widthPx < 1 || heightPx < 1 || !(scale > 0)) {
        return std::nullopt;
    }
    GlyphBitmap bitmap;
    bitmap.width = widthPx;
    bitmap.height = heightPx;
    bitmap.pixels.assign(static_cast<std::size_t>(widthPx) * heightPx * 4, 0);
    QImage image(bitmap.pixels.data(), widthPx, heightPx, widthPx * 4, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing, false);
    draw(codePoint, painter, Qt::white, baseThickness, 0, 0, widthPx / scale, heightPx / scale, scale);
    painter.end();
    return bitmap;
}

} // namespace vorlith
