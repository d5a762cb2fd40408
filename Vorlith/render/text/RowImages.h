#pragma once

// What both drawing paths read of a snapshot row besides its cells: the visual order of a row
// with a bidi layout, and the pixels of the row's inline image strips.

#include "Vorlith/pipeline/TerminalSnapshot.h"
#include "Vorlith/render/text/SnapshotTextBuilder.h"

#include <optional>
#include <vector>

namespace vorlith {

// The row's cells in visual order; none for a row shown in logical order.
[[nodiscard]] std::optional<std::vector<BidiVisualCell>> bidiVisualCells(const TerminalSnapshot::Row& row);

// A strip's pixels, checked: none when it has none, its size is not positive or its bytes do not
// hold width x height x 4 (rows bytesPerLine apart).
[[nodiscard]] std::optional<TerminalViewImagePixels> checkedImagePixels(const SnapshotImage& image);

// Where a strip is drawn: its top edge on the row's top edge, its pixel counts taken as points,
// clamped to the row (the columns from its own to the last, one cell high). The clamped part is
// cut off, not squeezed: only the matching top-left part of its pixels is shown. None when
// nothing of it lies inside the row.
struct RowImageRect {
    int64_t column = 0;
    int64_t width = 0;       // points
    int64_t height = 0;      // points
    int64_t sourceWidth = 0; // pixels of the strip shown
    int64_t sourceHeight = 0;
    friend bool operator==(const RowImageRect&, const RowImageRect&) = default;
};
[[nodiscard]] std::optional<RowImageRect> rowImageRect(const SnapshotImage& image,
                                                       const TerminalViewImagePixels& pixels, double cellWidth,
                                                       double cellHeight, int64_t cols);

} // namespace vorlith
