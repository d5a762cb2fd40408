/*
 * Plain value type holding a grid size and a cell size, zero by default and compared field by
 * field.
 */
#pragma once

#include <cstdint>

namespace vorlith {

struct TerminalPixelGeometry {
    std::int64_t rows = 0;
    std::int64_t columns = 0;
    std::int64_t cellWidth = 0;
    std::int64_t cellHeight = 0;

    friend bool operator==(const TerminalPixelGeometry&, const TerminalPixelGeometry&) = default;
};

} // namespace vorlith
