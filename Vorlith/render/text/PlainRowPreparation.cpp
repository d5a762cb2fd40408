/*
 * Supplies the pieces for preparing rows of plain text: font analyses and colour components from
 * bounded caches, and the arithmetic that places glyphs and lines in device pixels. A cache that
 * has reached its limit is emptied before the next entry goes in. The geometry functions keep no
 * state; their scale converts the cell's units to device pixels.
 */
#include "Vorlith/render/text/PlainRowPreparation.h"

#include "Vorlith/render/fonts/FontLookup.h"

#include <algorithm>
#include <cmath>

namespace vorlith {

std::shared_ptr<const PlainTextFont> PlainTextFontCache::plainFont(const FontPtr& font)
{
    if (!font)
        return nullptr;
    if (const auto it = analyses_.find(font.get()); it != analyses_.end())
        return it->second.second;
    if (analyses_.size() >= limit)
        analyses_.clear();
    auto plain = PlainTextFont::analyse(font, lookup_);
    ++analysed_;
    // The font is stored beside its analysis to keep its address, the key, from being reused. A
    // null analysis is cached too, so a font that yields none is not analysed again.
    analyses_.emplace(font.get(), std::make_pair(font, plain));
    return plain;
}

// One run with an index outside 0 to 3 or a font without an analysis rejects the whole set. Slots
// that no run uses stay null.
std::optional<PlainFontSlots> PlainTextFontCache::plainFontsForRuns(const std::vector<PlainRun>& runs,
                                                                    const FrameFontSet& fonts)
{
    PlainFontSlots chosen;
    std::array<bool, 4> seen{};
    const FontPtr* frameFonts[] = {&fonts.normalReference, &fonts.boldReference, &fonts.italicReference,
                                   &fonts.boldItalicReference};
    for (const PlainRun& run : runs) {
        if (run.style.fontIndex < 0 || run.style.fontIndex > 3)
            return std::nullopt;
        const auto slot = static_cast<size_t>(run.style.fontIndex);
        if (seen[slot])
            continue;
        seen[slot] = true;
        chosen[slot] = plainFont(*frameFonts[slot]);
        if (!chosen[slot])
            return std::nullopt;
    }
    return chosen;
}

ColorComponents PlainColorComponentCache::componentsOf(const RenderColor& c) noexcept
{
    return {static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
            static_cast<float>(c.alpha)};
}

ColorComponents PlainColorComponentCache::components(const PlainColor& color)
{
    if (color.isRgb()) {
        if (const auto it = rgb_.find(color.rgbValue); it != rgb_.end())
            return it->second;
        if (rgb_.size() >= rgbLimit)
            rgb_.clear();
        // The lowest byte goes in first: 0x332211 passes 0x11, 0x22, 0x33.
        const uint32_t v = color.rgbValue;
        const ColorComponents made = componentsOf(RenderColor::fromBytes(static_cast<uint8_t>(v & 0xFF),
                                                                         static_cast<uint8_t>((v >> 8) & 0xFF),
                                                                         static_cast<uint8_t>((v >> 16) & 0xFF)));
        rgb_.emplace(v, made);
        return made;
    }
    if (const auto it = colors_.find(color.colorValue); it != colors_.end())
        return it->second;
    if (colors_.size() >= colorLimit)
        colors_.clear();
    const ColorComponents made = componentsOf(color.colorValue);
    colors_.emplace(color.colorValue, made);
    return made;
}

double plainLineThickness(double thickness, double scale) noexcept
{
    // Rounds to whole device pixels, then returns to unscaled units: 1.3 at scale 2 becomes 3
    // pixels, or 1.5. A thin line that rounds to 0 still gets 0.5.
    return std::max(0.5, std::round(thickness * scale) / scale);
}

double plainFitFactor(double cellWidthPx, double advancePx) noexcept
{
    // Only shrinks: width 8 and advance 10 give 0.8. The advance 0 that plainFitAdvance returns
    // without a cell width gives 1.
    return cellWidthPx > 0 && cellWidthPx < advancePx ? cellWidthPx / advancePx : 1;
}

PlainGlyphGeometry plainGlyphGeometry(QPointF bearing, QSizeF size, double k, int64_t column, double cellWidth,
                                      double scale) noexcept
{
    PlainGlyphGeometry g;
    // k shrinks the glyph but not its column offset: bearing 1, k 0.5, column 3, width 8 and scale
    // 2 give 0.5 + 48 = 48.5.
    g.x0 = bearing.x() * k + static_cast<double>(column) * cellWidth * scale;
    g.x1 = g.x0 + size.width() * k;
    g.bearingY = bearing.y() * k;
    g.height = size.height() * k;
    return g;
}

std::vector<PlainDecorationSpan> plainDecorationSpans(int64_t start, int64_t end, double cellWidth, double scale)
{
    std::vector<PlainDecorationSpan> spans;
    for (int64_t c = start; c < end; ++c) {
        const double left = static_cast<double>(c) * cellWidth;
        // The rounded-up width makes neighbours overlap instead of leaving a gap: at width 7.5 and
        // scale 2, columns 0 and 1 span 0..16 and 15..31.
        spans.push_back({left * scale, (left + std::ceil(cellWidth)) * scale});
    }
    return spans;
}

PlainDecorationMetrics plainUnderlineMetrics(const Font& normalFont, double scale) noexcept
{
    const double t = plainLineThickness(normalFont.underlineThickness(), scale);
    return {t * scale, normalFont.underlinePosition(), t};
}

PlainDecorationMetrics plainStrikethroughMetrics(const Font& slotFont, double scale) noexcept
{
    const double h = plainLineThickness(slotFont.underlineThickness(), scale);
    // Half the x-height plus half the line: 6 and 1 give 3.5.
    return {h * scale, (slotFont.xHeight() + h) * 0.5, h};
}

PlainUnderlineStyle plainUnderlineStyle(UnderlineStyle style) noexcept
{
    // A double underline becomes a single one with the flag set; other styles pass through.
    if (style == UnderlineStyle::double_)
        return {UnderlineStyle::single, true};
    return {style, false};
}

} // namespace vorlith
