/*
 * Moves the cursor one step up, left or right, and shifts the content instead when the cursor is
 * on the matching edge. The vertical move shifts whole line objects if the margins span the full
 * width, and otherwise copies only the cells between the margins, row by row. The horizontal moves
 * share one routine that inserts or deletes a column in each row of the scroll region. Buffer line
 * indexes are screen rows plus yBase.
 */
#include "Vorlith/terminal/Terminal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// RI, DECBI and DECFI: cursor motions that move the content when the cursor sits on an edge of
// the scroll region.

namespace vorlith {

// RI
void Terminal::reverseIndex()
{
    restrictCursor(true);
    Buffer& b = *_buffer;
    const int64_t y = b.y();
    // Only the exact top row of the region scrolls. Elsewhere, even above the region, the cursor
    // moves up and stops at row 0.
    if (y != b.scrollTop()) {
        if (y > 0)
            b.setY(y - 1);
        return;
    }
    // On the top row but outside the left and right margins, neither the cursor nor the content
    // moves.
    if (marginMode && (b.x() < b.marginLeft() || b.x() > b.marginRight()))
        return;

    CircularBufferLineList& lines = b.lines();
    const int64_t start = b.yBase() + y;
    const int64_t end = b.yBase() + b.scrollBottom();
    const char* alternate = isAlternateBufferActive() ? "true" : "false";
    // The line to shift from must exist in the buffer; otherwise the state is printed and nothing
    // is changed.
    if (start >= lines.count()) {
        std::printf("reverseIndex: start index %lld >= lines.count %lld, state: y=%lld yBase=%lld scrollTop=%lld "
                    "scrollBottom=%lld isAlternate=%s\n",
                    static_cast<long long>(start), static_cast<long long>(lines.count()), static_cast<long long>(y),
                    static_cast<long long>(b.yBase()), static_cast<long long>(b.scrollTop()),
                    static_cast<long long>(b.scrollBottom()), alternate);
        std::fflush(stdout);
        return;
    }

    const int64_t left = b.marginLeft();
    const int64_t right = b.marginRight();
    if (!marginMode || (left < 1 && right >= _cols - 1)) {
        // The region's lines move down one slot as objects; the one at the bottom margin is lost.
        if (!lines.shiftElements(start, b.scrollBottom() - y, 1)) {
            std::printf("Assertion on reverseIndex, state was: y=%lld scrollTop=%lld  yDisp=%lld linesTop=%lld "
                        "isAlternate=%s\n",
                        static_cast<long long>(y), static_cast<long long>(b.scrollTop()),
                        static_cast<long long>(b.yDisp()), static_cast<long long>(b.linesTop), alternate);
            std::fflush(stdout);
        }
        lines.set(start, b.makeLine(b.cols(), currentEraseBlankCell, false, b.defaultBidiState));
        if (activeSelectionCount > 0)
            adjustSelectionsForScroll(start, end, -1);
    } else {
        const int64_t width = right - left + 1;
        // Runs from the bottom up so that each source row is read before it is overwritten. Going
        // down from the top would copy the first row into all the others.
        for (int64_t k = b.scrollBottom() - y; k >= 1; --k) {
            BufferLine& destination = b.ensureLine(start + k);
            destination.copyCells(b.ensureLine(start + k - 1), left, left, width);
            // The row now mixes moved cells with cells that stayed outside the margins, so its
            // wrap flag, images and line rendering mode no longer describe it and are reset.
            destination.setWrapped(false);
            b.clearLineImages(start + k);
            destination.setRenderMode(BufferLine::RenderLineMode::single);
        }
        BufferLine& first = b.ensureLine(start);
        // The top row has been copied down by now, so its part between the margins can be blanked.
        first.fillRange(currentEraseBlankCell, left, width);
        first.setWrapped(false);
        b.clearLineImages(start);
        first.setRenderMode(BufferLine::RenderLineMode::single);
        clearSelectionsIntersecting(start, end, left, right);
    }
    markRowDirty(b.scrollTop());
    markRowDirty(b.scrollBottom());
}

// DECBI (back) and DECFI
void Terminal::backOrForwardIndex(bool back)
{
    Buffer& b = *_buffer;
    if (back) {
        // At the left margin the cursor stays where it is and a blank column is inserted under it;
        // the column at the right margin is lost.
        if (b.x() != b.marginLeft())
            cursorBackward(1);
        else
            scrollColumns(true, b.x());
        return;
    }
    if (b.x() != b.marginRight()) {
        // A cursor just past the last column has nowhere to go, so it is left there.
        if (b.x() != b.cols())
            cursorForward(1);
    } else {
        // Deleting at the left margin moves the content left and opens a blank column at the right
        // margin, where the cursor stays.
        scrollColumns(false, b.marginLeft());
    }
}

// Shifts the cells from column to the right limit by one place in each row of the region. The
// cursor must be inside the region and the margins, or nothing happens.
void Terminal::scrollColumns(bool insert, int64_t column)
{
    Buffer& b = *_buffer;
    if (b.y() < b.scrollTop() || b.y() > b.scrollBottom() || b.x() < b.marginLeft() || b.x() > b.marginRight())
        return;
    const int64_t requestedLast = marginMode ? b.marginRight() : _cols - 1;
    // DECBI's blank shows in the inverted default colours; DECFI's uses the erase attribute.
    Attribute inverted;
    inverted.fg = Attribute::Color::defaultColor();
    inverted.bg = Attribute::Color::defaultInvertedColor();
    const PackedCell blank = insert ? PackedCell::make(PackedCell::codePoint, 0x20, b.cellArena()->attributeIdOrDefault(inverted),
                                                       PackedCell::narrow, false, 0, 0)
                                    : currentEraseSpaceCell;

    for (int64_t row = b.scrollTop(); row <= b.scrollBottom(); ++row) {
        BufferLine& line = b.ensureLine(b.yBase() + row);
        // Lines can differ in length, so the limit is set for each line. If a line has 5 cells,
        // last is at most 4 and a column of 6 skips it.
        const int64_t last = std::min(requestedLast, line.count() - 1);
        if (column < 0 || column > last)
            continue;
        // This pointer is used after the breakWideCharacter calls, so those must not move the
        // line's storage.
        PackedCell* cells = line.storage().cells();
        const size_t moved = static_cast<size_t>(last - column) * sizeof(PackedCell);
        if (insert) {
            // Wide characters are split at each boundary before cells move, so that no half is
            // carried off without its partner: at the insertion point, at the right limit, and at
            // the cell that falls off the end.
            line.breakWideCharacter(column);
            line.breakWideCharacter(last + 1);
            if (last > column) {
                line.breakWideCharacter(last);
                // With column 2 and last 9, seven cells go from 2...8 to 3...9. The ranges
                // overlap, hence memmove, and the blank is written afterwards because cell 2 still
                // holds its old content.
                std::memmove(static_cast<void*>(cells + column + 1), cells + column, moved);
            }
            cells[column] = blank;
            line.shiftSemanticMarks(column, 1, last);
        } else {
            line.breakWideCharacter(column);
            // The removed cell needs a boundary on both sides, since its neighbour on the right
            // moves into its place.
            line.breakWideCharacter(column + 1);
            line.breakWideCharacter(last + 1);
            if (last > column)
                std::memmove(static_cast<void*>(cells + column), cells + column + 1, moved);
            // Cells column + 1 to last have moved left by one, so the free place is at the right
            // limit rather than at column.
            cells[last] = blank;
            line.shiftSemanticMarks(column, -1, last);
        }
        // The cells were written directly through the storage pointer, so the line's own record of
        // its content and used length is brought up to date here.
        line.bumpContent();
        line.raiseUsedLength(line.count());
    }
    markRowDirty(b.scrollTop());
    markRowDirty(b.scrollBottom());
}

} // namespace vorlith
