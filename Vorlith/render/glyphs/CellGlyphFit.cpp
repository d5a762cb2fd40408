/*
 * Computes a glyph's shift and scale within its cells, trying the placement policy first, then the
 * narrow case, then the wide one.
 */
#include "Vorlith/render/glyphs/CellGlyphFit.h"

#include <algorithm>

namespace vorlith {

CellGlyphFit fitGlyphInCells(const CellGlyphFitInput& in,
                             const std::optional<TerminalGlyphPlacementPolicy>& policy) noexcept
{
    if (policy) {
        const GlyphPlacement p = placeGlyph(*policy, in.cellWidth, in.cellHeight, in.columns, in.primaryAscent, in.ink);
        if (!p.applied) {
            return {};
        }
        return {p.gx, p.gy - in.baseline, p.sx, p.sy};
    }
    if (in.columns < 2) {
        if (in.standsAlone && in.cellWidth > 0 && in.advance > in.cellWidth) {
            const double s = in.cellWidth / in.advance;
            return {0, 0, s, s};
        }
        return {};
    }
    if (!(in.advance > 0)) {
        return {};
    }
    const double boxWidth = static_cast<double>(in.columns) * in.cellWidth;
    const QRectF& r = in.ink;
    if ((r.width() <= boxWidth && r.height() <= in.cellHeight) || !(r.width() > 0) || !(r.height() > 0)) {
        return {(boxWidth - in.advance) / 2, 0, 1, 1};
    }
    // With two 10 by 20 cells, baseline 4, advance 25 and ink 25 by 20 starting at y -5, s is 0.8,
    // dx is 0 and dy is 10 - 4 - 5 * 0.8 = 2.
    const double s = std::max(std::min({in.cellHeight / r.height(), boxWidth / r.width(), 1.0}), 0.1);
    return {(boxWidth - in.advance * s) / 2, in.cellHeight / 2 - in.baseline - (r.y() + r.height() / 2) * s, s, s};
}

} // namespace vorlith
