#pragma once

#include "runtime-core/codec/JsonCodec.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace corvane {

// The grid a session's terminal had in the daemon from a journal offset on: the output from
// there was written for `columns` x `rows`, so a replay feeds it at that size.
struct TerminalOutputGrid {
    Uuid generation{};
    std::uint64_t offset = 0;
    std::int64_t columns = 0;
    std::int64_t rows = 0;

    bool operator==(const TerminalOutputGrid&) const = default;

    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalOutputGrid fromJson(const Json& json, const JsonCoding& coding = {});
};

namespace TerminalOutputGrids {

// The most changes a tab keeps; the oldest go first (their output has mostly left the journal).
// Sixty-four tabs' worth stays a small part of a recovery record.
inline constexpr std::size_t maximumGrids = 16;
// The daemon's own bound for a side of its terminal.
inline constexpr std::int64_t largestSide = 1000;

// Notes the grid reported at `grid.offset`: nothing when it is the one in force, and grids of
// other generations go.
void remember(std::vector<TerminalOutputGrid>& grids, const TerminalOutputGrid& grid);

// The grid the output at `offset` of `generation` was written for: the last change at or
// before it, else the first known (the terminal's size when it was made); none when the
// generation has none.
[[nodiscard]] std::optional<TerminalOutputGrid> at(const std::vector<TerminalOutputGrid>& grids, const Uuid& generation,
                                                   std::uint64_t offset);

} // namespace TerminalOutputGrids

} // namespace corvane
