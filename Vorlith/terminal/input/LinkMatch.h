#pragma once

#include "Vorlith/buffer/SemanticTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vorlith {

// Columns [lowerBound, upperBound) of one row.
struct ColumnRange {
    int64_t lowerBound = 0;
    int64_t upperBound = 0;

    friend bool operator==(const ColumnRange&, const ColumnRange&) = default;
};

// A link under a cell: an OSC 8 hyperlink or a URL or path recognised in the text.
struct LinkMatch {
    struct RowRange {
        int64_t row = 0; // absolute
        ColumnRange range;

        friend bool operator==(const RowRange&, const RowRange&) = default;
    };

    std::string text;  // the URI (explicit) or the matched text (implicit)
    int64_t row = 0;   // absolute row of the looked-up cell
    ColumnRange range; // the link's columns on that row
    bool isExplicit = false;
    std::vector<RowRange> rowRanges; // every row the link covers, ascending

    friend bool operator==(const LinkMatch&, const LinkMatch&) = default;
};

// Where to look: a buffer position (absolute row) or a screen position (viewport row).
struct LinkLookupLocation {
    enum class Kind : uint8_t { buffer, screen };
    Kind kind = Kind::buffer;
    Position position;

    static constexpr LinkLookupLocation buffer(Position p) noexcept { return {Kind::buffer, p}; }
    static constexpr LinkLookupLocation screen(Position p) noexcept { return {Kind::screen, p}; }
};

enum class LinkLookupMode : uint8_t { explicitOnly, explicitAndImplicit };

} // namespace vorlith
