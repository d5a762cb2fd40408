/*
 * Computes the rectangles, texture coordinates and vertices that the draw lists carry.
 * decorationCells and imageDraw share one path: build a quad, pass it through renderModeTransform,
 * clip it, then emit a record or vertices. The transform comes before the clip because the clip
 * bounds apply to the enlarged result. Where nothing remains to draw, the functions return no
 * value or add no record, so callers need no separate test for empty areas.
 */
#include "Vorlith/render/gl/DrawGeometry.h"

#include <algorithm>
#include <numbers>

namespace vorlith {

// Adds each list at the end of its counterpart, so the order of calls is the drawing order within
// a layer. A list added to DrawLists needs a line here too, or its records would be lost when rows
// are merged.
void DrawLists::append(const DrawLists& o)
{
    auto add = [](auto& into, const auto& from) { into.insert(into.end(), from.begin(), from.end()); };
    add(backgroundCells, o.backgroundCells);
    add(powerlineJoinCells, o.powerlineJoinCells);
    add(glyphCellsGray, o.glyphCellsGray);
    add(glyphCellsColor, o.glyphCellsColor);
    add(decorationCells, o.decorationCells);
    add(belowBackgroundImageDraws, o.belowBackgroundImageDraws);
    add(underImageDraws, o.underImageDraws);
    add(placeholderImageDraws, o.placeholderImageDraws);
    add(overImageDraws, o.overImageDraws);
    add(otherImageDraws, o.otherImageDraws);
}

std::optional<TexturedQuad> clipTexturedQuad(const TexturedQuad& q, Float2 clipLo, Float2 clipHi, bool noClip) noexcept
{
    if (noClip) {
        return q;
    }
    const float w = q.hi.x - q.lo.x;
    const float h = q.hi.y - q.lo.y;
    // Written as negated comparisons so that NaN sizes are rejected as well. This has to precede
    // the cuts below, which divide by w and h.
    if (!(w > 0) || !(h > 0)) {
        return std::nullopt;
    }
    const Float2 lo{std::max(q.lo.x, clipLo.x), std::max(q.lo.y, clipLo.y)};
    const Float2 hi{std::min(q.hi.x, clipHi.x), std::min(q.hi.y, clipHi.y)};
    // Quads that merely touch the clip edge have no area left and are dropped.
    if (hi.x <= lo.x || hi.y <= lo.y) {
        return std::nullopt;
    }
    // Linear interpolation along one axis: for a quad from x 10 to 20 with u from 0 to 1, a cut at
    // 15 gives u 0.5. It also holds when t1 is below t0, as in a mirrored texture.
    auto cut = [](float t0, float t1, float v, float min, float extent) { return t0 + (v - min) / extent * (t1 - t0); };
    TexturedQuad out;
    out.lo = lo;
    out.hi = hi;
    out.uvLo = {cut(q.uvLo.x, q.uvHi.x, lo.x, q.lo.x, w), cut(q.uvLo.y, q.uvHi.y, lo.y, q.lo.y, h)};
    out.uvHi = {cut(q.uvLo.x, q.uvHi.x, hi.x, q.lo.x, w), cut(q.uvLo.y, q.uvHi.y, hi.y, q.lo.y, h)};
    return out;
}

std::optional<PlainQuad> clipRect(const PlainQuad& q, Float2 clipLo, Float2 clipHi, bool noClip) noexcept
{
    // The quad is returned before the area test, so with noClip even an empty one comes back.
    if (noClip) {
        return q;
    }
    const Float2 lo{std::max(q.lo.x, clipLo.x), std::max(q.lo.y, clipLo.y)};
    const Float2 hi{std::min(q.hi.x, clipHi.x), std::min(q.hi.y, clipHi.y)};
    if (hi.x <= lo.x || hi.y <= lo.y) {
        return std::nullopt;
    }
    return PlainQuad{lo, hi};
}

PlainQuad renderModeTransform(RenderLineMode mode, PlainQuad q, double referenceY) noexcept
{
    // x is doubled about 0, so positions must be measured from the row's left edge for the row to
    // stay in place.
    if (mode != RenderLineMode::single) {
        q.lo.x *= 2;
        q.hi.x *= 2;
    }
    // With referenceY 100, a quad from 90 to 110 becomes 80 to 120. Both doubled-height modes get
    // the same formula, so the upper and lower halves differ only by the referenceY and clip that
    // the caller passes.
    if (mode == RenderLineMode::doubledTop || mode == RenderLineMode::doubledDown) {
        q.lo.y = static_cast<float>((q.lo.y - referenceY) * 2 + referenceY);
        q.hi.y = static_cast<float>((q.hi.y - referenceY) * 2 + referenceY);
    }
    return PlainQuad{{std::min(q.lo.x, q.hi.x), std::min(q.lo.y, q.hi.y)},
                     {std::max(q.lo.x, q.hi.x), std::max(q.lo.y, q.hi.y)}};
}

void decorationCells(UnderlineStyle style, RenderLineMode mode, Float2 clipLo, Float2 clipHi, bool noClip,
                     std::vector<ColorCell>& cells, double x0, double x1, double y, double thickness,
                     const Float4& color, double onePoint, double referenceY)
{
    const double half = thickness / 2;
    // Each piece is transformed and clipped on its own, so a dash outside the clip adds no cell
    // and one across its edge is shortened.
    auto addCell = [&](double ax, double ay, double bx, double by) {
        PlainQuad q{{static_cast<float>(ax), static_cast<float>(ay)}, {static_cast<float>(bx), static_cast<float>(by)}};
        q = renderModeTransform(mode, q, referenceY);
        if (auto c = clipRect(q, clipLo, clipHi, noClip)) {
            cells.push_back(ColorCell{c->lo, {c->hi.x - c->lo.x, c->hi.y - c->lo.y}, color});
        }
    };
    // The unit of every pattern below, at least one point so that thin lines keep visible gaps. It
    // must be positive, since the loops advance x by multiples of it.
    const double m = std::max(thickness, onePoint);
    switch (style) {
    case UnderlineStyle::none: return;
    case UnderlineStyle::single:
    // A double underline gets one rectangle per call, so its second line needs another call with a
    // different y.
    case UnderlineStyle::double_: addCell(x0, y - half, x1, y + half); return;
    case UnderlineStyle::dotted:
    case UnderlineStyle::dashed: {
        if (!(x1 > x0)) {
            return;
        }
        // With thickness 1 and onePoint 2, m is 2: dots are 2 wide every 6, dashes 4 wide every 8.
        const double dash = style == UnderlineStyle::dotted ? m : 2 * m;
        const double period = style == UnderlineStyle::dotted ? 3 * m : 4 * m;
        for (double x = x0; x < x1; x += period) {
            // The last dash is cut at x1 so that the pattern does not run past the span.
            addCell(x, y - half, std::min(x + dash, x1), y + half);
        }
        return;
    }
    case UnderlineStyle::curly: {
        if (!(x1 > x0)) {
            return;
        }
        const double wavelength = 4 * m;
        for (double x = x0; x < x1;) {
            // Sampled at the left edge of each step, a quarter wave apart, so the centres run y, y
            // + m, y, y - m and repeat. The phase counts from x0, which makes each span start on
            // y.
            const double c = y + m * std::sin(2 * std::numbers::pi * (x - x0) / wavelength);
            const double next = std::min(x + m, x1);
            addCell(x, c - half, next, c + half);
            // Taking over the capped value lets x land exactly on x1 and end the loop.
            x = next;
        }
        return;
    }
    }
}

std::optional<VisibleLineRange> visibleLineRange(const TerminalSnapshot& s) noexcept
{
    if (s.linesCount < 1 || s.rowCount < 1 || s.rows.empty()) {
        return std::nullopt;
    }
    const int64_t first = s.firstRow;
    // Capped by the rows held, the row count and the last existing line: firstRow 90 with 24 rows
    // and 100 lines gives 99, not 113.
    const int64_t last = std::min(s.linesCount - 1,
                                  first + std::min(static_cast<int64_t>(s.rows.size()), s.rowCount) - 1);
    // Happens when firstRow lies beyond the last line.
    if (last < first) {
        return std::nullopt;
    }
    return VisibleLineRange{first, last, s.yDisp};
}

int64_t cellOrdinal(int64_t stringIndex, int64_t utf16Offset, const std::vector<int64_t>& table) noexcept
{
    if (table.empty()) {
        return 0;
    }
    const int64_t i = utf16Offset + stringIndex;
    // A negative index also falls back to the last entry, not the first. The floor of 0 applies to
    // this fallback alone; entries inside the table are returned as stored.
    if (i < 0 || i >= static_cast<int64_t>(table.size())) {
        return std::max<int64_t>(table.back(), 0);
    }
    return table[static_cast<size_t>(i)];
}

FRect aspectFit(double width, double height, const FRect& rect) noexcept
{
    if (!(width > 0) || !(height > 0) || !(rect.width > 0) || !(rect.height > 0)) {
        return rect;
    }
    // The smaller ratio lets both sides fit: 200 x 100 in a 100 x 100 rectangle gives 0.5, so 100
    // x 50 with 25 left above and below.
    const double s = std::min(rect.width / width, rect.height / height);
    const double w = width * s;
    const double h = height * s;
    return FRect{rect.x + (rect.width - w) / 2, rect.y + (rect.height - h) / 2, w, h};
}

std::optional<KittyPlacementGeometry> kittyPlacementGeometry(const KittyGraphicsPixelRect& source, int64_t textureWidth,
                                                             int64_t textureHeight, double scale, const FRect& cellRect,
                                                             const FRect& clip) noexcept
{
    if (source.width < 1 || source.height < 1 || textureWidth < 1 || textureHeight < 1 || !(scale > 0)) {
        return std::nullopt;
    }
    // Dividing both sides by scale keeps their ratio, so the fitted rectangle follows from the
    // source's shape and cellRect.
    const FRect fitted = aspectFit(source.width / scale, source.height / scale, cellRect);
    // aspectFit returns cellRect itself when that has no area, so the test is needed before the
    // divisions by the fitted size.
    if (!(fitted.width > 0) || !(fitted.height > 0)) {
        return std::nullopt;
    }
    const double vx0 = std::max(fitted.x, clip.x);
    const double vy0 = std::max(fitted.y, clip.y);
    const double vx1 = std::min(fitted.maxX(), clip.maxX());
    const double vy1 = std::min(fitted.maxY(), clip.maxY());
    if (vx1 <= vx0 || vy1 <= vy0) {
        return std::nullopt;
    }
    const FRect visible{vx0, vy0, vx1 - vx0, vy1 - vy0};
    // The visible part's edges as fractions of the fitted rectangle, which then pick the same
    // fractions of the source rectangle.
    const double fx = (visible.x - fitted.x) / fitted.width;
    const double gx = (visible.maxX() - fitted.x) / fitted.width;
    const double fy = (visible.y - fitted.y) / fitted.height;
    const double gy = (visible.maxY() - fitted.y) / fitted.height;
    const double tw = static_cast<double>(textureWidth);
    const double th = static_cast<double>(textureHeight);
    // source.y counts from the image's top but texture rows start at its bottom, so this is the
    // row of the source's bottom edge: height 100, y 10 and source height 30 give 60. The smallest
    // y of the visible part maps to it.
    const double base = th - source.y - source.height;
    const double u0 = (source.x + fx * source.width) / tw;
    const double v0 = (base + fy * source.height) / th;
    const double u1 = (source.x + gx * source.width) / tw;
    const double v1 = (base + gy * source.height) / th;
    return KittyPlacementGeometry{fitted,
                                  visible,
                                  {static_cast<float>(u0), static_cast<float>(v0)},
                                  {static_cast<float>(u1 - u0), static_cast<float>(v1 - v0)}};
}

std::optional<std::vector<uint8_t>> premultipliedRows(const std::vector<uint8_t>& rgba, int64_t width, int64_t height)
{
    // The sign tests come first because a negative size would turn into a huge number when cast to
    // unsigned.
    if (width < 1 || height < 1 || static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4 != rgba.size()) {
        return std::nullopt;
    }
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> out(rgba.size());
    for (int64_t r = 0; r < height; ++r) {
        const uint8_t* src = &rgba[static_cast<size_t>(r) * rowBytes];
        // Row 0 of three goes to row 2, which puts the bottom row first.
        uint8_t* dst = &out[static_cast<size_t>(height - 1 - r) * rowBytes];
        for (size_t i = 0; i < rowBytes; i += 4) {
            const unsigned a = src[i + 3];
            // Adding 127 rounds to the nearest value instead of down: 3 at alpha 128 gives 511 /
            // 255 = 2, where plain division would give 1. Alpha 255 leaves the colour unchanged.
            dst[i] = static_cast<uint8_t>((src[i] * a + 127) / 255);
            dst[i + 1] = static_cast<uint8_t>((src[i + 1] * a + 127) / 255);
            dst[i + 2] = static_cast<uint8_t>((src[i + 2] * a + 127) / 255);
            dst[i + 3] = static_cast<uint8_t>(a);
        }
    }
    return out;
}

void appendQuadVertices(std::vector<GlyphVertex>& out, const TexturedQuad& q, const Float4& color)
{
    // A corner's 0 picks the low side and anything else the high side. Position and texture
    // coordinate use the same corner, which keeps the image aligned with the quad.
    for (const Float2& c : quadCorners) {
        out.push_back(GlyphVertex{{c.x == 0 ? q.lo.x : q.hi.x, c.y == 0 ? q.lo.y : q.hi.y},
                                  {c.x == 0 ? q.uvLo.x : q.uvHi.x, c.y == 0 ? q.uvLo.y : q.uvHi.y},
                                  color});
    }
}

void appendQuadVertices(std::vector<ColorVertex>& out, const PlainQuad& q, const Float4& color)
{
    for (const Float2& c : quadCorners) {
        out.push_back(ColorVertex{{c.x == 0 ? q.lo.x : q.hi.x, c.y == 0 ? q.lo.y : q.hi.y}, {}, color});
    }
}

std::optional<ImageDraw> imageDraw(const GpuTexturePtr& texture, RenderLineMode mode, Float2 clipLo, Float2 clipHi,
                                   bool noClip, const FRect& d, const FRect& uv, double referenceY, double scale)
{
    // Scaling comes first, so referenceY and the clip bounds must already be in scaled units. An x
    // of 10 at scale 2 becomes 20, and 40 in a double-width row.
    PlainQuad q{{static_cast<float>(d.x * scale), static_cast<float>(d.y * scale)},
                {static_cast<float>(d.maxX() * scale), static_cast<float>(d.maxY() * scale)}};
    q = renderModeTransform(mode, q, referenceY);
    // The texture rectangle skips the mode transform: an enlarged row stretches the same part of
    // the image, and only the clip narrows it.
    TexturedQuad t{q.lo,
                   q.hi,
                   {static_cast<float>(uv.x), static_cast<float>(uv.y)},
                   {static_cast<float>(uv.maxX()), static_cast<float>(uv.maxY())}};
    auto clipped = clipTexturedQuad(t, clipLo, clipHi, noClip);
    if (!clipped) {
        return std::nullopt;
    }
    ImageDraw draw{texture, {}};
    appendQuadVertices(draw.vertices, *clipped, Float4{1, 1, 1, 1});
    return draw;
}

} // namespace vorlith
