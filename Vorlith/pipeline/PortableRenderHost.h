#pragma once

#include "Vorlith/buffer/SemanticTypes.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Plain-value companions of the terminal's portable render snapshot, for a host that draws
// without a view: read and move the viewport, feed keeping the selection consistent, read the
// selection back. Each takes the terminal lock for its whole duration.

namespace vorlith {

class Terminal;
class SelectionService;

struct TerminalViewportState {
    int64_t topRow = 0;
    int64_t maximumTopRow = 0;
    bool isAlternateScreen = false;
    friend bool operator==(const TerminalViewportState&, const TerminalViewportState&) = default;
};

struct TerminalSelectionSpan {
    int64_t row = 0; // viewport row
    int64_t startColumn = 0;
    int64_t endColumn = 0;
    friend bool operator==(const TerminalSelectionSpan&, const TerminalSelectionSpan&) = default;
};

struct TerminalSelectionState {
    TerminalViewportState viewport;
    bool active = false;
    std::vector<TerminalSelectionSpan> spans;
    Position start;
    Position end;
};

[[nodiscard]] TerminalViewportState viewportState(Terminal& terminal);
// absolute: to row value; otherwise by value rows (negative: up). Cut to the valid range.
void scrollViewport(Terminal& terminal, int64_t value, bool absolute);
// Parses under the lock and drops the selection when the text under it changed.
void feedWithSelection(Terminal& terminal, std::span<const uint8_t> bytes, SelectionService* selection);
[[nodiscard]] TerminalSelectionState selectionState(Terminal& terminal, SelectionService& selection);

// Pointer events of a host, kind: 0 start, 1 extend, 2 clear, 3 select all; granularity: 0
// character, 1 word, 2 row, 3 extend from the far side. (column, row) is a viewport cell.
// False (nothing changed) for another terminal's selection, a kind or granularity outside
// those, or a cell outside the screen or the buffer.
bool applySelectionEvent(Terminal& terminal, SelectionService& selection, int kind, int64_t column, int64_t row,
                         int granularity);
// Empty while no selection is active.
[[nodiscard]] std::string selectedText(Terminal& terminal, SelectionService& selection);

} // namespace vorlith
