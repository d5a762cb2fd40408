#pragma once

#include "Vorlith/pipeline/FrameTypes.h"
#include "Vorlith/terminal/input/LinkMatch.h"

#include <cstdint>
#include <optional>

namespace vorlith {

// Tells the text builders which columns of a screen row are selected ([lowerBound, upperBound)).
struct SnapshotSelectionResolver {
    SnapshotSelectionState selection;
    int64_t cols = 0;

    [[nodiscard]] std::optional<ColumnRange> selectedColumns(int64_t row) const noexcept;
    friend bool operator==(const SnapshotSelectionResolver&, const SnapshotSelectionResolver&) = default;
};

} // namespace vorlith
