/*
 * Gives a host lock-protected calls for scrolling, feeding and selecting in a terminal. Each call
 * does its work under one hold of the terminal's lock, so the values it returns belong to the same
 * moment. Rows from the host count from the top of the screen, and the buffer's yDisp turns them
 * into absolute lines.
 */
#include "Vorlith/pipeline/PortableRenderHost.h"

#include "Vorlith/selection/SelectionService.h"
#include "Vorlith/terminal/Terminal.h"

#include <algorithm>
#include <limits>

namespace vorlith {

namespace {

// The caller must hold the terminal's lock. With 1000 lines and 24 rows the highest top row is
// 976; a buffer with fewer lines than rows gives 0 instead of a negative value.
TerminalViewportState viewportLocked(Terminal& terminal)
{
    Buffer& buffer = terminal.buffer();
    return {buffer.yDisp(), std::max<int64_t>(0, buffer.lines().count() - buffer.rows()),
            terminal.isAlternateBufferActive()};
}

int64_t saturatingAdd(int64_t a, int64_t b)
{
    int64_t sum = 0;
    // Overflow needs two operands of the same sign, so the sign of b alone tells which limit was
    // passed.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return sum;
}

} // namespace

TerminalViewportState viewportState(Terminal& terminal)
{
    return terminal.terminalLock.withLock([&] { return viewportLocked(terminal); });
}

void scrollViewport(Terminal& terminal, int64_t value, bool absolute)
{
    terminal.terminalLock.withLock([&] {
        const auto viewport = viewportLocked(terminal);
        const int64_t wanted = absolute ? value : saturatingAdd(viewport.topRow, value);
        const int64_t top = std::clamp<int64_t>(wanted, 0, viewport.maximumTopRow);
        // Set even when the top row stays the same. From top row 970 with a maximum of 976, a
        // scroll by 10 is clamped to 976 and clears the flag, because the view is at the bottom
        // again.
        terminal.userScrolling = top != viewport.maximumTopRow;
        if (top == viewport.topRow)
            return;
        terminal.buffer().setYDisp(top);
        terminal.markRowDirty(0);
        terminal.markRowDirty(terminal.rows() - 1);
    });
}

void feedWithSelection(Terminal& terminal, std::span<const uint8_t> bytes, SelectionService* selection)
{
    terminal.terminalLock.withLock([&] {
        std::optional<SelectionService::SelectedContentSnapshot> content;
        // Taken before the bytes can change the buffer, then checked against the result after
        // parsing. Both happen under the same lock, so no other holder of it can change the text
        // in between.
        if (selection)
            content = selection->selectedContentSnapshot();
        ++terminal.parseDepth;
        terminal.feedBytes(bytes);
        terminal.endParse();
        if (content)
            selection->validate(*content);
    });
}

TerminalSelectionState selectionState(Terminal& terminal, SelectionService& selection)
{
    return terminal.terminalLock.withLock([&] {
        TerminalSelectionState state;
        state.viewport = viewportLocked(terminal);
        state.start = selection.start();
        state.end = selection.end();
        // An active selection without a range is reported as inactive, though its start and end
        // are still filled in.
        state.active = selection.active() && selection.hasSelectionRange();
        if (!selection.active())
            return state;
        const int64_t cols = terminal.cols();
        for (int64_t row = 0; row < terminal.rows(); ++row) {
            if (const auto range = selection.columnRange(state.viewport.topRow + row, cols))
                state.spans.push_back({row, range->lowerBound, range->upperBound});
        }
        return state;
    });
}

bool applySelectionEvent(Terminal& terminal, SelectionService& selection, int kind, int64_t column, int64_t row,
                         int granularity)
{
    // A selection of another terminal is refused, since only this terminal's lock is taken below.
    if (&selection.terminal() != &terminal || kind < 0 || kind >= 4 || granularity < 0 || granularity >= 4)
        return false;
    return terminal.terminalLock.withLock([&] {
        // Kinds 3 and 2 select all and clear; they ignore column and row. Clearing without an
        // active selection still counts as handled.
        switch (kind) {
        case 3: selection.selectAll(); return true;
        case 2:
            if (selection.active())
                selection.clearSelection();
            return true;
        default: break;
        }
        Buffer& buffer = terminal.buffer();
        const int64_t line = buffer.yDisp() + row;
        // The last test matters when the buffer holds fewer lines than the screen has rows: a cell
        // on the screen may then have no line behind it.
        if (column < 0 || column >= terminal.cols() || row < 0 || row >= terminal.rows()
            || line >= buffer.lines().count())
            return false;
        selection.pointerSelection(column, line, kind == 0, granularity);
        return true;
    });
}

std::string selectedText(Terminal& terminal, SelectionService& selection)
{
    return terminal.terminalLock.withLock(
        [&] { return selection.active() ? selection.selectedText() : std::string(); });
}

} // namespace vorlith
