/*
 * Steps the cursor one column sideways or, when it already sits on the matching margin, leaves it
 * in place and shifts the region's columns by one. backOrForwardIndex makes that choice, and
 * scrollColumns edits each row of the region in place. Both work on the cursor and margins of the
 * active buffer.
 */
#include "Vorlith/terminal/Terminal.h"

#include <algorithm>
#include <cstring>

// DECBI and DECFI: cursor motions that scroll the region's columns when the cursor sits on the
// left or right margin.

namespace vorlith {

// DECBI (back) and DECFI
void Terminal::backOrForwardIndex(bool back)
{
    Buffer& b = *_buffer;
    if (back) {
        if (b.x() != b.marginLeft())
            cursorBackward(1);
        else
            scrollColumns(true, b.x());
        return;
    }
    // A cursor at x == cols, past the last cell, neither moves nor scrolls.
    if (b.x() != b.marginRight()) {
        if (b.x() != b.cols())
            cursorForward(1);
    } else {
        scrollColumns(false, b.marginLeft());
    }
}

void Terminal::scrollColumns(bool insert, int64_t column)
{
    Buffer& b = *_buffer;
    if (b.y() < b.scrollTop() || b.y() > b.scrollBottom() || b.x() < b.marginLeft() || b.x() > b.marginRight())
        return;
    const int64_t requestedLast = modes.marginMode ? b.marginRight() : _cols - 1;
    // DECBI's blank shows in the inverted default colours; DECFI's uses the erase attribute.
    Attribute inverted;
    inverted.fg = Attribute::Color::defaultColor();
    inverted.bg = Attribute::Color::defaultInvertedColor();
    const PackedCell blank = insert ? PackedCell::make(PackedCell::codePoint, 0x20,
                                                       b.cellArena()->attributeIdOrDefault(inverted),
                                                       PackedCell::narrow, false, 0, 0)
                                    : currentEraseSpaceCell;

    for (int64_t row = b.scrollTop(); row <= b.scrollBottom(); ++row) {
        BufferLine& line = b.ensureLine(b.yBase() + row);
        // A line may hold fewer cells than the margin asks for, so the shift ends at its last
        // cell, and a row too short to reach the column is skipped.
        const int64_t last = std::min(requestedLast, line.count() - 1);
        if (column < 0 || column > last)
            continue;
        PackedCell* cells = line.storage().cells();
        // With column 2 and last 5, three cells move: 2..4 go to 3..5 on insert, and 3..5 go to
        // 2..4 otherwise.
        const size_t moved = static_cast<size_t>(last - column) * sizeof(PackedCell);
        if (insert) {
            // Wide characters across an edge of the shifted range are split first, because memmove
            // copies raw cells and would leave half of one behind.
            line.breakWideCharacter(column);
            line.breakWideCharacter(last + 1);
            if (last > column) {
                line.breakWideCharacter(last);
                std::memmove(static_cast<void*>(cells + column + 1), cells + column, moved);
            }
            cells[column] = blank;
            line.shiftSemanticMarks(column, 1, last);
        } else {
            line.breakWideCharacter(column);
            line.breakWideCharacter(column + 1);
            line.breakWideCharacter(last + 1);
            if (last > column)
                std::memmove(static_cast<void*>(cells + column), cells + column + 1, moved);
            cells[last] = blank;
            line.shiftSemanticMarks(column, -1, last);
        }
        line.bumpContent();
        line.raiseUsedLength(line.count());
    }
    markRowDirty(b.scrollTop());
    markRowDirty(b.scrollBottom());
}

} // namespace vorlith
