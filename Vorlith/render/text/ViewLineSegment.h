#pragma once

#include "Vorlith/render/colors/RenderColor.h"
#include "Vorlith/render/text/SnapshotTextAttributes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vorlith {

// UTF-16 units [start, start + length) of a segment's text drawn with one set of attributes.
struct AttributeRun {
    int64_t start = 0;
    int64_t length = 0;
    std::shared_ptr<const SnapshotTextAttributes> attributes;
};

// Characters of equal cell width within a row, with one attributed text. The character with
// ordinal k sits at screen column `column` + `columnWidth` × k.
struct ViewLineSegment {
    int64_t column = 0;
    int64_t columnWidth = 1;
    int64_t characterCount = 0; // appends that built the text
    std::u16string text;
    std::vector<AttributeRun> runs;          // in order, covering the text
    std::vector<int64_t> utf16ToCellOrdinal; // one entry per UTF-16 unit
};

// A per-glyph offset (points) and scale about the glyph's origin; the identity fit is (0, 0, 1, 1).
struct GlyphSlotFit {
    double dx = 0;
    double dy = 0;
    double scaleX = 1;
    double scaleY = 1;
    friend bool operator==(const GlyphSlotFit&, const GlyphSlotFit&) = default;
};

} // namespace vorlith
