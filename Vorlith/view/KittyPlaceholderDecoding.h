#pragma once

#include "Vorlith/buffer/Attribute.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace vorlith {

// A placeholder cell's decoded values, as the drawing paths' text builder takes them.
struct KittyPlaceholderCellValues {
    int64_t row = 0;
    int64_t col = 0;
    uint32_t imageId = 0;
    uint32_t placementId = 0;
    int64_t placeholderRow = 0;
    int64_t placeholderCol = 0;
    int64_t msb = 0;
    Attribute::Color foreground{};
    std::optional<Attribute::Color> underline{};
};

// The protocol's reading of one cell (U+10EEEE with its diacritics, the image id in the
// foreground colour, the placement id in the underline colour); none for any other cell.
// `previous` is the row's previous cell when that was a placeholder: a bare cell continues it
// while its colours carry the same image and placement ids.
[[nodiscard]] std::optional<KittyPlaceholderCellValues>
decodeKittyPlaceholderCell(std::u32string_view text, const Attribute& attribute, int64_t row, int64_t col,
                           const KittyPlaceholderCellValues* previous);

} // namespace vorlith
