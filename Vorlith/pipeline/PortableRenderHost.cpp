#include "Vorlith/pipeline/PortableRenderHost.h"

#include "Vorlith/pipeline/SelectionContent.h"
#include "Vorlith/selection/SelectionService.h"
#include "Vorlith/terminal/Terminal.h"

#include <algorithm>
#include <limits>

namespace vorlith {

namespace {

TerminalViewportState viewportLocked(Terminal& terminal)
{
    Buffer& buffer = terminal.buffer();
    return {buffer.yDisp(), std::max<int64_t>(0, buffer.lines().count() - buffer.rows()),
            terminal.isAlternateBufferActive()};
}

int64_t saturatingAdd(int64_t a, int64_t b)
{
    int64_t sum = 0;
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
        std::optional<SelectedContentSnapshot> content;
        if (selection)
            content = selectedContentSnapshot(*selection, terminal);
        ++terminal.parseDepth;
        terminal.feedBytes(bytes);
        terminal.endParse();
        if (content)
            validateSelection(*selection, terminal, *content);
    });
}

TerminalSelectionState selectionState(Terminal& terminal, SelectionService& selection)
{
    return terminal.terminalLock.withLock([&] {
        TerminalSelectionState state;
        state.viewport = viewportLocked(terminal);
        state.start = selection.start();
        state.end = selection.end();
        state.active = selection.active() && selection.hasSelectionRange();
        if (!selection.active())
            return state;
        const Position first = std::min(selection.start(), selection.end());
        const Position last = std::max(selection.start(), selection.end());
        const int64_t cols = terminal.cols();
        for (int64_t row = 0; row < terminal.rows(); ++row) {
            const int64_t line = state.viewport.topRow + row;
            if (line < first.row || line > last.row)
                continue;
            int64_t from = 0;
            int64_t to = cols;
            if (selection.isBlock) {
                from = std::min(selection.start().col, selection.end().col);
                to = std::max(selection.start().col, selection.end().col) + 1;
            } else {
                if (line == first.row)
                    from = first.col;
                if (line == last.row)
                    to = last.col + 1;
            }
            from = std::clamp<int64_t>(from, 0, cols);
            to = std::clamp<int64_t>(to, from, cols);
            if (to > from)
                state.spans.push_back({row, from, to});
        }
        return state;
    });
}

} // namespace vorlith
