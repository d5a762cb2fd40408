#pragma once

#include "Vorlith/buffer/SemanticTypes.h"

#include <cstdint>
#include <string>

namespace vorlith {

struct SearchOptions {
    bool caseSensitive = false;
    bool regex = false;
    bool wholeWord = false;

    friend bool operator==(const SearchOptions&, const SearchOptions&) = default;
};

// A match in buffer rows of the active buffer: it starts at (col, row) and covers `size`
// cells counted across soft wraps ((end column - start column) + (end row - start row) * cols).
struct SearchResult {
    // The matched text for a regular expression, else the search term.
    std::string term;
    int64_t col = 0;
    int64_t row = 0;
    int64_t size = 0;

    friend bool operator==(const SearchResult&, const SearchResult&) = default;
};

// Where the next search continues from; start is not after end in reading order.
struct SearchSelection {
    Position start;
    Position end;

    friend bool operator==(const SearchSelection&, const SearchSelection&) = default;
};

} // namespace vorlith
