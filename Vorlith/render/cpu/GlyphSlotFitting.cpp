/*
 * Computes how a glyph is shifted and scaled to sit in its terminal cells, and where the origins
 * of a segment's cells lie. The fits combine a font's advance or ink bounds with the cell size and
 * line metrics held in GlyphFitGeometry. Their shifts are relative to the glyph's origin on the
 * baseline, y up, and without a cell size they return the default fit. Nothing is kept between
 * calls.
 */
#include "Vorlith/render/cpu/GlyphSlotFitting.h"

#include <algorithm>
#include <cmath>

namespace vorlith {

GlyphFitGeometry GlyphFitGeometry::of(std::optional<QSizeF> cell, const Font& normalFont) noexcept
{
    return {cell, normalFont.ascent(), normalFont.descent(), normalFont.leading()};
}

double baselineOffset(double cellHeight, double ascent, double descent, double leading) noexcept
{
    // Spare height is split evenly, rounded down, and a cell shorter than the line has none. With
    // height 20, ascent 12.4, descent 3.2 and leading 0, this gives ceil(3.2) + floor((20 - 16) /
    // 2) = 6.
    return std::ceil(descent + leading)
           + std::floor(std::max(0.0, cellHeight - std::ceil(ascent + descent + leading)) * 0.5);
}

double GlyphFitGeometry::baselineOffset() const noexcept
{
    return cellDimension ? vorlith::baselineOffset(cellDimension->height(), ascent, descent, leading) : 0;
}

GlyphSlotFit fitGlyphInCells(const Font& font, uint32_t glyph, int cells, const GlyphFitGeometry& geometry) noexcept
{
    if (!geometry.cellDimension || cells < 2)
        return {};
    const double targetWidth = cells * geometry.cellDimension->width();
    const double cellHeight = geometry.cellDimension->height();
    const double advance = font.advance(glyph);
    if (!(advance > 0))
        return {};
    const QRectF box = font.glyphBounds(glyph);
    // A glyph that already fits, or has no ink, is centred by its advance and stays on the
    // baseline.
    if ((box.width() <= targetWidth && box.height() <= cellHeight) || box.width() <= 0 || box.height() <= 0)
        return {(targetWidth - advance) / 2, 0, 1, 1};
    // Ink 20 wide in two cells of 8 gives 16 / 20 = 0.8. Below the 0.1 floor a huge glyph may
    // still overflow.
    const double s = std::max(0.1, std::min({1.0, cellHeight / box.height(), targetWidth / box.width()}));
    const double dx = (targetWidth - advance * s) / 2;
    // Moves the middle of the scaled ink to the middle of the cell, both measured from the
    // baseline.
    const double dy = s == 1 ? 0 : cellHeight / 2 - geometry.baselineOffset() - s * (box.y() + box.height() / 2);
    return {dx, dy, s, s};
}

GlyphSlotFit fitGlyphInCell(const Font& font, uint32_t glyph, const GlyphFitGeometry& geometry) noexcept
{
    if (!geometry.cellDimension)
        return {};
    const double cellWidth = geometry.cellDimension->width();
    const double advance = font.advance(glyph);
    if (cellWidth > 0 && advance > cellWidth) {
        const double s = cellWidth / advance;
        return {0, 0, s, s};
    }
    return {};
}

GlyphSlotFit policyFit(const Font& font, uint32_t glyph, int columnWidth, const TerminalGlyphPlacementPolicy& policy,
                       const GlyphFitGeometry& geometry) noexcept
{
    if (!geometry.cellDimension)
        return {};
    // The shared placement rule works relative to the cell's bottom edge; the fit is relative to
    // the baseline.
    const GlyphPlacement p = placeGlyph(policy, geometry.cellDimension->width(), geometry.cellDimension->height(),
                                        columnWidth, geometry.ascent, font.glyphBounds(glyph));
    if (!p.applied)
        return {};
    return {p.gx, p.gy - geometry.baselineOffset(), p.sx, p.sy};
}

bool isOneOfFonts(const Font* font, const std::array<FontPtr, 4>& fonts) noexcept
{
    return std::any_of(fonts.begin(), fonts.end(), [&](const FontPtr& f) { return f.get() == font; });
}

std::vector<GlyphSlotFit> narrowFallbackFits(const Font& font, const std::vector<uint16_t>& glyphs,
                                             const std::vector<int64_t>& ordinals, int64_t sourceUpper,
                                             const GlyphFitGeometry& geometry)
{
    std::vector<GlyphSlotFit> fits(glyphs.size());
    for (size_t i = 0; i < glyphs.size() && i < ordinals.size(); ++i) {
        if (i > 0 && ordinals[i] == ordinals[i - 1])
            continue;
        // For ordinals 4, 4, 5, 7 and end 8, only the last glyph is fitted: the first two share a
        // cell and the third spans two.
        const int64_t next = i + 1 < ordinals.size() ? ordinals[i + 1] : sourceUpper;
        if (next != ordinals[i] + 1)
            continue;
        fits[i] = fitGlyphInCell(font, glyphs[i], geometry);
    }
    return fits;
}

std::vector<QPointF> glyphPositions(int64_t first, int64_t end, int64_t offset, int64_t stride, double originX,
                                    double baselineY, double cellWidth)
{
    std::vector<QPointF> out;
    // Each x comes from a whole column number, so rounding does not build up along the row.
    for (int64_t i = first; i < end; ++i)
        out.emplace_back(originX + cellWidth * static_cast<double>(i * stride + offset), baselineY);
    return out;
}

} // namespace vorlith
