#include "app/model/session/TerminalOutputGrid.h"

#include <algorithm>

namespace corvane {

Json TerminalOutputGrid::toJson(const JsonCoding& coding) const
{
    Json j = Json::object();
    put(j, "generation", generation, coding);
    put(j, "offset", static_cast<std::int64_t>(offset), coding);
    put(j, "columns", columns, coding);
    put(j, "rows", rows, coding);
    return j;
}

TerminalOutputGrid TerminalOutputGrid::fromJson(const Json& json, const JsonCoding& coding)
{
    const Json& j = codec::requireObject(json);
    TerminalOutputGrid grid;
    grid.generation = required<Uuid>(j, "generation", coding);
    const auto offset = required<std::int64_t>(j, "offset", coding);
    if (offset < 0)
        throw JsonDecodeError("offset", "a journal offset is never negative");
    grid.offset = static_cast<std::uint64_t>(offset);
    grid.columns = required<std::int64_t>(j, "columns", coding);
    grid.rows = required<std::int64_t>(j, "rows", coding);
    using TerminalOutputGrids::largestSide;
    if (grid.columns < 1 || grid.columns > largestSide)
        throw JsonDecodeError("columns", "outside 1 to 1000");
    if (grid.rows < 1 || grid.rows > largestSide)
        throw JsonDecodeError("rows", "outside 1 to 1000");
    return grid;
}

namespace TerminalOutputGrids {

void remember(std::vector<TerminalOutputGrid>& grids, const TerminalOutputGrid& grid)
{
    if (grid.columns < 1 || grid.rows < 1 || grid.columns > largestSide || grid.rows > largestSide)
        return;
    std::erase_if(grids, [&](const auto& g) { return g.generation != grid.generation; });
    if (!grids.empty() && grids.back().columns == grid.columns && grids.back().rows == grid.rows)
        return;
    // Several changes at one offset: the last is the one the output after it was written for.
    std::erase_if(grids, [&](const auto& g) { return g.offset >= grid.offset; });
    grids.push_back(grid);
    if (grids.size() > maximumGrids)
        grids.erase(grids.begin(), grids.begin() + static_cast<std::ptrdiff_t>(grids.size() - maximumGrids));
}

std::optional<TerminalOutputGrid> at(const std::vector<TerminalOutputGrid>& grids, const Uuid& generation,
                                     std::uint64_t offset)
{
    std::optional<TerminalOutputGrid> found;
    for (const auto& grid : grids) {
        if (grid.generation != generation)
            continue;
        if (!found || grid.offset <= offset)
            found = grid;
        if (grid.offset > offset)
            break;
    }
    return found;
}

} // namespace TerminalOutputGrids

} // namespace corvane
