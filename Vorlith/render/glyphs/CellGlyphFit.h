#pragma once

#include "Vorlith/render/fonts/GlyphPlacementPolicy.h"

#include <QRectF>

#include <optional>

namespace vorlith {

// One glyph and the cells it is drawn in, all lengths in one unit (points or device pixels), y up.
struct CellGlyphFitInput {
    double cellWidth = 0;
    double cellHeight = 0;
    double baseline = 0;      // baseline offset from the cell's bottom
    int columns = 1;          // cells the character occupies
    double primaryAscent = 0; // ascent of the view's primary font
    double advance = 0;
    QRectF ink;               // the glyph's bounding rectangle, relative to its origin
    bool standsAlone = false; // a lone fallback glyph in a single-width cell
};

// Shift of the glyph's origin from the cell's left edge and baseline, and its scale.
struct CellGlyphFit {
    double dx = 0;
    double dy = 0;
    double sx = 1;
    double sy = 1;
    friend bool operator==(const CellGlyphFit&, const CellGlyphFit&) = default;
};

// How a glyph is fitted into its cells, the same for every drawing path: by its placement policy;
// a lone glyph wider than its cell shrunk to it; a wide character's glyph centred by its advance
// and, when its ink overflows the cells, scaled down (never below 0.1) with the ink centred on the
// cells' middle. Any other glyph is drawn as shaped.
[[nodiscard]] CellGlyphFit fitGlyphInCells(const CellGlyphFitInput& input,
                                           const std::optional<TerminalGlyphPlacementPolicy>& policy) noexcept;

} // namespace vorlith
