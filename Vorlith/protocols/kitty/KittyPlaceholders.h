#pragma once

#include "Vorlith/buffer/Attribute.h"
#include "Vorlith/terminal/TerminalKittyGraphics.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vorlith {

class Terminal;

inline constexpr uint32_t kittyPlaceholderCharacter = 0x10EEEE;

// Combining character → its row/column value (0-296); made once, read-only.
[[nodiscard]] const std::unordered_map<uint32_t, int64_t>& kittyPlaceholderDiacritics();

// One cell showing a piece of a virtual placement.
struct KittyPlaceholderCell {
    int64_t row = 0;
    int64_t col = 0;
    uint32_t imageId = 0;
    uint32_t placementId = 0;
    int64_t placeholderRow = 0;
    int64_t placeholderCol = 0;
    int64_t msb = 0;

    // The cell's scalars (or text) with its position and colours; previous is the last cell
    // decoded in the same row, if any. None when the cell is not a placeholder.
    [[nodiscard]] static std::optional<KittyPlaceholderCell>
    decode(std::span<const uint32_t> scalars, int64_t row, int64_t col, const Attribute::Color& foreground,
           const std::optional<Attribute::Color>& underline, const std::optional<KittyPlaceholderCell>& previous,
           const std::optional<Attribute::Color>& previousForeground = std::nullopt,
           const std::optional<std::optional<Attribute::Color>>& previousUnderline = std::nullopt);
    [[nodiscard]] static std::optional<KittyPlaceholderCell>
    decode(std::string_view text, int64_t row, int64_t col, const Attribute::Color& foreground,
           const std::optional<Attribute::Color>& underline, const std::optional<KittyPlaceholderCell>& previous,
           const std::optional<Attribute::Color>& previousForeground = std::nullopt,
           const std::optional<std::optional<Attribute::Color>>& previousUnderline = std::nullopt);

    friend bool operator==(const KittyPlaceholderCell&, const KittyPlaceholderCell&) = default;
};

struct TerminalKittyPlaceholderRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const TerminalKittyPlaceholderRect&, const TerminalKittyPlaceholderRect&) = default;
};

struct TerminalKittyPlaceholderPlacement {
    uint32_t imageId = 0;
    uint64_t token = 0;
    uint64_t insertionOrder = 0;
    TerminalKittyPlaceholderRect source;      // image pixels
    TerminalKittyPlaceholderRect destination; // page pixels, from the first displayed row
    friend bool operator==(const TerminalKittyPlaceholderPlacement&,
                           const TerminalKittyPlaceholderPlacement&) = default;
};

// The image pieces the placeholder cells of the displayed page show, row by row. The caller
// holds the terminal's lock and passes a snapshot of the same terminal.
[[nodiscard]] std::vector<TerminalKittyPlaceholderPlacement>
kittyPlaceholderPlacements(Terminal& terminal, const KittyGraphicsRenderSnapshot& snapshot, int64_t cellWidth,
                           int64_t cellHeight);

} // namespace vorlith
