/*
 * Fits a glyph into the terminal cells it occupies and supplies the comparison, hashing and text
 * helpers that go with the placement rules. A policy and a glyph rectangle go into placeGlyph,
 * which returns a scale and an origin and keeps no state. Equality and hashing of policies both
 * normalise the relative bounds first. The singleScalarWithVariationSelector overloads for UTF-8
 * and QStringView decode to scalars and leave the decision to the UTF-32 one.
 */
#include "Vorlith/render/fonts/GlyphPlacementPolicy.h"

#include "Vorlith/base/HashCombine.h"
#include "Vorlith/render/fonts/Font.h"
#include "Vorlith/unicode/Utf8.h"

#include <QList>

#include <algorithm>
#include <functional>

namespace vorlith {

bool TerminalGlyphPlacementPolicy::operator==(const TerminalGlyphPlacementPolicy& other) const
{
    if (placement != other.placement || maximumCellWidth != other.maximumCellWidth || !(padding == other.padding)) {
        return false;
    }
    if (relativeBounds.has_value() != other.relativeBounds.has_value()) {
        return false;
    }
    // Rectangles compare geometrically: a negative size describes the same area as its mirror.
    return !relativeBounds || relativeBounds->normalized() == other.relativeBounds->normalized();
}

GlyphPlacement placeGlyph(const TerminalGlyphPlacementPolicy& policy, double cellW, double cellH, int columns,
                          double primaryAscent, const QRectF& glyphRect) noexcept
{
    using Placement = TerminalGlyphPlacementPolicy::Placement;
    const TerminalGlyphPadding& pad = policy.padding;
    const int c = (!policy.maximumCellWidth || *policy.maximumCellWidth >= columns) ? columns
                                                                                    : *policy.maximumCellWidth;
    // Padding is a fraction of one cell's width even when the character spans several. With cellW
    // 10, two columns, a limit of 1 and 0.1 on both sides, c is 1 and bw is 10 - 2 = 8. The lower
    // bound of 1 keeps the box positive when padding uses it up.
    const double bw = std::max(1.0, cellW * std::max(1, c) - (pad.left + pad.right) * cellW);
    const double bh = std::max(1.0, cellH - (pad.top + pad.bottom) * cellH);

    double rx = glyphRect.x();
    double ry = glyphRect.y();
    double rw = glyphRect.width();
    double rh = glyphRect.height();
    if (policy.placement == Placement::grouped && policy.relativeBounds && policy.relativeBounds->width() > 0
        && policy.relativeBounds->height() > 0) {
        const QRectF& b = *policy.relativeBounds;
        // Turns the glyph's rectangle into that of its whole group, so that the scale and centring
        // below are those of the group. A glyph 5 wide, at x 0.5 with width 0.5 in its group,
        // gives a group 10 wide that starts 5 to the left of the glyph.
        const double gw = rw / b.width();
        const double gh = rh / b.height();
        rx -= b.x() * gw;
        ry -= b.y() * gh;
        rw = gw;
        rh = gh;
    }
    // Negated comparisons also catch NaN, and the test precedes the divisions by rw and rh.
    if (!(rw > 0) || !(rh > 0)) {
        return {};
    }

    GlyphPlacement out;
    out.applied = true;
    switch (policy.placement) {
    case Placement::cover: out.sx = out.sy = std::max(0.1, std::min(bw / rw, bh / rh)); break;
    case Placement::stretch:
        out.sx = bw / rw;
        out.sy = bh / rh;
        break;
    case Placement::icon:
    case Placement::explicitWidth:
    case Placement::grouped: {
        // A single cell also limits the height to the primary ascent, while the centring below
        // still uses the full bh. The cap of 1.0 lets these placements shrink a glyph but not
        // enlarge it: bw 8, rw 16, hl 15 and rh 10 give 0.5.
        const double hl = (c < 2 && primaryAscent > 0) ? std::min(primaryAscent, bh) : bh;
        out.sx = out.sy = std::max(0.1, std::min({1.0, bw / rw, hl / rh}));
        break;
    }
    }
    out.gx = pad.left * cellW + (bw - rw * out.sx) / 2 - rx * out.sx;
    out.gy = pad.bottom * cellH + bh / 2 - (ry + rh / 2) * out.sy;
    return out;
}

uint64_t TerminalGlyphFallbackProvider::cacheIdentity() const noexcept
{
    const auto self = static_cast<uint64_t>(std::hash<const void*>{}(this));
    return self + static_cast<uint64_t>(fallbackIdentity()); // wraps
}

bool isVariationSelector(char32_t c) noexcept
{
    return (c >= 0x180B && c <= 0x180D) || c == 0x180F || (c >= 0xFE00 && c <= 0xFE0F)
           || (c >= 0xE0100 && c <= 0xE01EF);
}

std::optional<char32_t> singleScalarWithVariationSelector(std::u32string_view text) noexcept
{
    if (text.size() == 1) {
        return text[0];
    }
    if (text.size() == 2 && isVariationSelector(text[1])) {
        return text[0];
    }
    return std::nullopt;
}

std::optional<char32_t> singleScalarWithVariationSelector(std::string_view utf8) noexcept
{
    char32_t scalars[3] = {};
    std::size_t n = 0;
    forEachUtf8Scalar(utf8, [&](uint32_t s) {
        if (n < 3) {
            scalars[n] = s;
        }
        ++n;
    });
    return n > 2 ? std::nullopt : singleScalarWithVariationSelector(std::u32string_view(scalars, n));
}

std::optional<char32_t> singleScalarWithVariationSelector(QStringView text) noexcept
{
    char32_t scalars[3] = {};
    std::size_t n = 0;
    // toUcs4 joins surrogate pairs, so an emoji outside the BMP plus U+FE0F is three UTF-16 units
    // but two scalars.
    for (const char32_t s : text.toUcs4()) {
        if (n < 3) {
            scalars[n] = s;
        }
        ++n;
    }
    return n > 2 ? std::nullopt : singleScalarWithVariationSelector(std::u32string_view(scalars, n));
}

bool fontHasGlyph(const Font& font, char32_t codePoint) noexcept { return font.glyphForCodePoint(codePoint) != 0; }

} // namespace vorlith

std::size_t std::hash<vorlith::TerminalGlyphPadding>::operator()(const vorlith::TerminalGlyphPadding& p) const noexcept
{
    std::size_t seed = 0;
    for (const double v : {p.top, p.left, p.bottom, p.right}) {
        vorlith::hashCombine(seed, std::hash<double>{}(v));
    }
    return seed;
}

std::size_t std::hash<vorlith::TerminalGlyphPlacementPolicy>::operator()(
    const vorlith::TerminalGlyphPlacementPolicy& p) const noexcept
{
    std::size_t seed = static_cast<std::size_t>(p.placement);
    vorlith::hashCombine(seed, p.maximumCellWidth ? std::hash<int>{}(*p.maximumCellWidth) : 0x5bd1e995);
    if (p.relativeBounds) {
        // Normalised as in operator==: x 10 with width -4 and x 6 with width 4 are equal and must
        // hash alike.
        const QRectF r = p.relativeBounds->normalized();
        for (const double v : {r.x(), r.y(), r.width(), r.height()}) {
            vorlith::hashCombine(seed, std::hash<double>{}(v));
        }
    }
    vorlith::hashCombine(seed, std::hash<vorlith::TerminalGlyphPadding>{}(p.padding));
    return seed;
}
