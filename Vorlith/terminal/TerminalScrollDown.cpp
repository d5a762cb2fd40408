/*
 * Moves the lines of the scroll region down and overwrites rectangles of cells. scrollDown either
 * copies cells between the left and right margins or moves whole line objects, then adjusts
 * selections and clears wrap flags at the seams. The rectangle erases share
 * rectangleFromParameters, which yields inclusive zero-based screen positions; their callers add
 * yBase() to reach buffer lines.
 */
#include "Vorlith/terminal/Terminal.h"

#include <algorithm>
#include <cstdio>

// SD, the wrap-flag clean-up after lines move, and the rectangular erases DECERA and DECSERA.

namespace vorlith {

namespace {

bool isCollect(std::span<const uint8_t> collect, uint8_t byte) { return collect.size() == 1 && collect[0] == byte; }

// Writes cell at column (the last cell for a column past the line), as the rectangle functions do.
void writeRectangleCell(BufferLine& line, int64_t column, PackedCell cell)
{
    // With 80 cells, column 85 lands on index 79; a line without cells gives -1 and is left alone.
    const int64_t index = std::min(column, line.count() - 1);
    if (index < 0)
        return;
    line.storage()[index] = cell;
    line.raiseUsedLength(index + 1);
    line.bumpContent();
}

void unwrapLineAt(Buffer& b, int64_t index)
{
    CircularBufferLineList& lines = b.lines();
    if (index >= 0 && index < lines.count())
        lines[index].setWrapped(false);
}

} // namespace

// SD
void Terminal::scrollDown(const CsiParameters& parameters)
{
    // A missing, zero or negative count scrolls by one, and a count above the screen height is cut
    // to _rows.
    const int64_t n = parameters.count() > 0 ? parameters[0] : 1;
    const int64_t count = std::min(std::max<int64_t>(n, 1), _rows);
    Buffer& b = *_buffer;
    CircularBufferLineList& lines = b.lines();
    // The scroll margins are relative to the screen, while the line list is indexed from the start
    // of the buffer, hence yBase().
    const int64_t top = b.yBase() + b.scrollTop();
    const int64_t bottom = b.yBase() + b.scrollBottom();
    if (top < 0 || bottom < top || bottom >= lines.count())
        return;
    // Past the region's height every further step only brings in more blank lines.
    const int64_t steps = std::min(count, bottom - top + 1);

    if (marginMode) {
        const int64_t left = b.marginLeft();
        const int64_t width = b.marginRight() - left + 1;
        // Wide characters across a margin are split before the copy, since only one of their
        // halves would move with the columns.
        for (int64_t row = top; row <= bottom; ++row)
            breakWideCharactersAtMargins(row);
        // Copying runs from the bottom up so that a source row is read before it is overwritten:
        // with one step, row 5 goes to row 6 only after row 6 has gone to row 7.
        for (int64_t row = bottom; row >= top + steps; --row)
            b.ensureLine(row).copyCells(b.ensureLine(row - steps), left, left, width);
        for (int64_t row = top; row < top + steps; ++row)
            b.ensureLine(row).fillRange(PackedCell{}, left, width);
        // Only a band of columns moved, not whole lines, so selections touching it are dropped
        // rather than shifted.
        clearSelectionsIntersecting(top, bottom, left, b.marginRight());
    } else {
        // Lines move as objects: the region's last lines leave, blank ones come in at its top.
        lines.splice(bottom - steps + 1, steps, {}, nullptr);
        std::vector<BufferLinePtr> fresh;
        fresh.reserve(static_cast<size_t>(steps));
        for (int64_t i = 0; i < steps; ++i)
            fresh.push_back(b.makeLine(b.cols(), PackedCell{}, false, b.defaultBidiState));
        lines.splice(top, 0, fresh, nullptr);
        // The negative amount tells the selections that the lines moved down.
        if (activeSelectionCount > 0 && _rows > 0)
            adjustSelectionsForScroll(top, bottom, -count);
    }

    unwrapRegionEdges(true, count);
    markRowDirty(b.scrollTop());
    markRowDirty(b.scrollBottom());
}

// Clears the wrap flag on lines that now follow a different line than before. For a region from 2
// to 10 scrolled down by 3 these are 2, 5 and 11. Call it after the move, because it works on the
// new positions.
void Terminal::unwrapRegionEdges(bool scrolledDown, int64_t count)
{
    Buffer& b = *_buffer;
    const int64_t top = b.yBase() + b.scrollTop();
    const int64_t bottom = b.yBase() + b.scrollBottom();
    if (top < 0 || top >= b.lines().count())
        return;
    unwrapLineAt(*_buffer, top);
    // When the count covers the whole region, no old line is left inside it and there is no inner
    // seam to clear.
    if (scrolledDown && count < bottom - top + 1)
        unwrapLineAt(*_buffer, top + count);
    unwrapLineAt(*_buffer, bottom + 1);
}

// Takes buffer indices, not screen rows. Indices outside the list are ignored, so last may be the
// final line of the buffer.
void Terminal::unwrapRows(int64_t first, int64_t second, bool skipSecond, int64_t last)
{
    unwrapLineAt(*_buffer, first);
    if (!skipSecond)
        unwrapLineAt(*_buffer, second);
    unwrapLineAt(*_buffer, last + 1);
}

// Reads top, left, bottom and right from index first on. Missing, zero or negative values select
// the screen edge. On an 80 by 24 screen without origin mode, 2;3;0;0 gives rows 1 to 23 and
// columns 2 to 79, while a top of 30 exceeds the bottom of 24 and gives no rectangle.
std::optional<Terminal::Rectangle> Terminal::rectangleFromParameters(const CsiParameters& parameters,
                                                                     int64_t first) const
{
    const auto value = [&](int64_t i) -> int64_t { return i < parameters.count() ? parameters[i] : 0; };
    int64_t top = std::max<int64_t>(value(first), 0);
    int64_t left = std::max<int64_t>(value(first + 1), 0);
    int64_t bottom = std::max<int64_t>(value(first + 2), 0);
    int64_t right = std::max<int64_t>(value(first + 3), 0);
    top = top == 0 ? 1 : top;
    left = left == 0 ? 1 : left;
    bottom = std::min(bottom == 0 ? _rows : bottom, _rows);
    right = std::min(right == 0 ? _cols : right, _cols);
    // The offsets come after the defaults and the first clamp, so bottom and right can pass the
    // screen edge here; the clamp in the result brings them back.
    if (originMode) {
        top += _buffer->scrollTop();
        bottom += _buffer->scrollTop();
        left += _buffer->marginLeft();
        right += _buffer->marginLeft();
    }
    if (bottom < top || right < left)
        return std::nullopt;
    return Rectangle{std::min(top - 1, _rows - 1), std::min(left - 1, _cols - 1), std::min(bottom - 1, _rows - 1),
                     std::min(right - 1, _cols - 1)};
}

// DECERA, DECELR
void Terminal::eraseRectangleOrEnableLocator(const CsiParameters& parameters, std::span<const uint8_t> collect)
{
    if (isCollect(collect, '$')) {
        eraseRectangle(parameters);
    } else if (isCollect(collect, '\'')) {
        std::printf("TODO: Enable Locator Reporting (DECELR)\n");
        std::fflush(stdout);
    }
}

// DECERA: spaces in the current rendition, over protected cells too.
void Terminal::eraseRectangle(const CsiParameters& parameters)
{
    const auto rect = rectangleFromParameters(parameters, 0);
    if (!rect)
        return;
    Buffer& b = *_buffer;
    const PackedCell fill = PackedCell::make(PackedCell::codePoint, 0x20, curStyleID, PackedCell::narrow, false, 0, 0);
    for (int64_t row = rect->top; row <= rect->bottom; ++row) {
        BufferLine& line = b.ensureLine(row + b.yBase());
        for (int64_t column = rect->left; column <= rect->right; ++column)
            writeRectangleCell(line, column, fill);
    }
}

// DECSERA: the characters become spaces; attributes, protection and payload stay.
void Terminal::selectiveEraseRectangle(const CsiParameters& parameters)
{
    const auto rect = rectangleFromParameters(parameters, 0);
    if (!rect)
        return;
    Buffer& b = *_buffer;
    CellArena& arena = *b.cellArena();
    static constexpr uint32_t space[] = {0x20};
    const bool iso = characterProtectionMode == CharacterProtectionMode::iso;
    for (int64_t row = rect->top; row <= rect->bottom; ++row) {
        BufferLine& line = b.ensureLine(row + b.yBase());
        for (int64_t column = rect->left; column <= rect->right; ++column) {
            const PackedCell cell = line.packedCell(column);
            // Protection holds a cell back except in iso mode, where protected cells are erased as
            // well.
            if (cell.isProtected() && !iso)
                continue;
            // If the arena returns no replacement, the cell stays as it was.
            if (const auto replaced = arena.replacingCharacter(cell, space, PackedCell::narrow))
                writeRectangleCell(line, column, *replaced);
        }
    }
}

} // namespace vorlith
