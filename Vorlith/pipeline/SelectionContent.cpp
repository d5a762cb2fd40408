#include "Vorlith/pipeline/SelectionContent.h"

#include "Vorlith/selection/SelectionService.h"
#include "Vorlith/terminal/Terminal.h"

#include <algorithm>

namespace vorlith {

namespace {

std::vector<std::pair<uint64_t, uint64_t>> linesUnder(Terminal& terminal, int64_t first, int64_t last)
{
    Buffer& buffer = terminal.buffer();
    std::vector<std::pair<uint64_t, uint64_t>> lines;
    const int64_t count = buffer.lines().count();
    for (int64_t row = std::max<int64_t>(first, 0); row <= last && row < count; ++row) {
        const BufferLine& line = buffer.ensureLine(row);
        lines.emplace_back(line.renderIdentity(), line.contentGeneration());
    }
    return lines;
}

} // namespace

std::optional<SelectedContentSnapshot> selectedContentSnapshot(const SelectionService& selection, Terminal& terminal)
{
    if (!selection.active())
        return std::nullopt;
    const int64_t first = std::min(selection.start().row, selection.end().row);
    const int64_t last = std::max(selection.start().row, selection.end().row);
    return SelectedContentSnapshot{&terminal.buffer(), first, linesUnder(terminal, first, last)};
}

void validateSelection(SelectionService& selection, Terminal& terminal, const SelectedContentSnapshot& snapshot)
{
    if (!selection.active())
        return;
    // The selection follows its lines when they scroll, so compare at its current rows.
    const bool sameBuffer = &terminal.buffer() == snapshot.buffer;
    const int64_t first = std::min(selection.start().row, selection.end().row);
    const int64_t last = std::max(selection.start().row, selection.end().row);
    if (!sameBuffer || linesUnder(terminal, first, last) != snapshot.lines)
        selection.clearSelection();
}

SnapshotSelectionState selectionRenderSnapshot(const SelectionService* selection)
{
    if (!selection)
        return {};
    selection->terminal().selectionLock().assertHeld();
    return {selection->active(), selection->start(), selection->end(), selection->isBlock};
}

} // namespace vorlith
