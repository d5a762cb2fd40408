#pragma once

#include "Vorlith/render/fonts/Font.h"
#include "Vorlith/render/fonts/GlyphPlacementPolicy.h"
#include "Vorlith/render/text/ViewLineSegment.h"

#include <QPointF>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace vorlith {

// What every fit reads of the view: its cell (absent before set-up) and the normal font's line
// metrics. Points; y up.
struct GlyphFitGeometry {
    std::optional<QSizeF> cellDimension;
    double ascent = 0;
    double descent = 0;
    double leading = 0;

    [[nodiscard]] static GlyphFitGeometry of(std::optional<QSizeF> cell, const Font& normalFont) noexcept;
    // Baseline height above the cell's bottom edge.
    [[nodiscard]] double baselineOffset() const noexcept;
};

// The baseline offset for a cell height and a font's line metrics.
[[nodiscard]] double baselineOffset(double cellHeight, double ascent, double descent, double leading) noexcept;

// A glyph spanning n >= 2 cells: shrunk to fit when wider or taller, centred in the cells.
[[nodiscard]] GlyphSlotFit fitGlyphInCells(const Font& font, uint32_t glyph, int cells,
                                           const GlyphFitGeometry& geometry) noexcept;
// A single-cell glyph of a font that is none of the view's: shrunk to the cell width.
[[nodiscard]] GlyphSlotFit fitGlyphInCell(const Font& font, uint32_t glyph, const GlyphFitGeometry& geometry) noexcept;
// A glyph marked with a placement policy, centred in the padded area of its cells.
[[nodiscard]] GlyphSlotFit policyFit(const Font& font, uint32_t glyph, int columnWidth,
                                     const TerminalGlyphPlacementPolicy& policy,
                                     const GlyphFitGeometry& geometry) noexcept;

[[nodiscard]] bool isOneOfFonts(const Font* font, const std::array<FontPtr, 4>& fonts) noexcept;

// The narrow fallback rule for a run of one-column cells: ordinals[i] is the cell ordinal of
// glyph i and sourceUpper the run's end ordinal. Only a glyph that alone occupies exactly one
// cell is fitted (to the cell width); later glyphs of a cell and glyphs spanning more stay.
[[nodiscard]] std::vector<GlyphSlotFit> narrowFallbackFits(const Font& font, const std::vector<uint16_t>& glyphs,
                                                           const std::vector<int64_t>& ordinals, int64_t sourceUpper,
                                                           const GlyphFitGeometry& geometry);

// Origins of cells [first, end) of a segment: x = originX + cellWidth × (i × stride + offset).
[[nodiscard]] std::vector<QPointF> glyphPositions(int64_t first, int64_t end, int64_t offset, int64_t stride,
                                                  double originX, double baselineY, double cellWidth);

} // namespace vorlith
