/*
 * Edits cells and lines around the cursor or across the scroll region of the active buffer.
 * Character edits work on the cursor's line, up to the right margin where margins apply. Line
 * edits have two paths: with margin mode on they copy only the columns between the margins from
 * row to row, and otherwise they splice whole lines in the buffer's list. Either path then updates
 * selections and kitty image placements to match, and the changed rows are marked dirty.
 */
#include "Vorlith/terminal/Terminal.h"

#include <algorithm>

// Inserting, deleting, erasing and repeating cells, inserting and deleting lines, scrolling
// the region up and deleting columns.

namespace vorlith {

namespace {

// A missing parameter, 0 and 1 all mean one.
int64_t countOf(const CsiParameters& p)
{
    const int64_t v = p.valueOr(0, 0);
    return v >= 2 ? v : 1;
}

} // namespace

int64_t Terminal::rightEdge() const noexcept { return modes.marginMode ? _buffer->marginRight() : _cols - 1; }

bool Terminal::cursorInsideMargins() const noexcept
{
    const Buffer& b = *_buffer;
    return b.x() >= b.marginLeft() && b.x() <= b.marginRight();
}

// Copies the margin columns of line `from` onto line `to` (absolute rows).
void Terminal::copyMarginColumns(int64_t from, int64_t to)
{
    Buffer& b = *_buffer;
    const int64_t left = b.marginLeft();
    // Both margins are inclusive, so columns 10 to 19 make 10 cells.
    b.ensureLine(to).copyCells(b.ensureLine(from), left, left, b.marginRight() - left + 1);
}

void Terminal::fillMarginColumns(int64_t row, PackedCell cell)
{
    Buffer& b = *_buffer;
    const int64_t left = b.marginLeft();
    b.ensureLine(row).fillRange(cell, left, b.marginRight() - left + 1);
}

// Unwraps the lines that no longer follow the text they continued. The line just below the region
// is among them, since the row above it has changed.
void Terminal::unwrapEditedLines(int64_t first, std::optional<int64_t> second, int64_t regionBottom)
{
    unwrapLine(first);
    if (second)
        unwrapLine(*second);
    unwrapLine(regionBottom + 1);
}

// ICH
void Terminal::insertChars(const CsiParameters& p)
{
    Buffer& b = *_buffer;
    if (modes.marginMode && !cursorInsideMargins())
        return;
    BufferLine& line = b.ensureLine(b.yBase() + b.y());
    line.insertCells(b.x(), countOf(p), rightEdge(), currentEraseBlankCell);
    markRowDirty(b.y());
}

// DCH
void Terminal::deleteChars(const CsiParameters& p)
{
    Buffer& b = *_buffer;
    int64_t n = countOf(p);
    if (modes.marginMode) {
        if (!cursorInsideMargins())
            return;
        // Counts the cells from the cursor to the right margin, both included, so the deletion
        // cannot ask for more than that.
        n = std::min(n, b.marginRight() - b.x() + 1);
    }
    if (b.x() == b.cols())
        return;
    BufferLine& line = b.ensureLine(b.yBase() + b.y());
    line.deleteCells(b.x(), n, rightEdge(), currentEraseBlankCell);
    markRowDirty(b.y());
}

// ECH
void Terminal::eraseChars(const CsiParameters& p)
{
    Buffer& b = *_buffer;
    const int64_t n = countOf(p);
    // In ISO protection mode, protected cells must survive, so the erase goes through the
    // selective path, which also marks the row dirty.
    if (characterProtectionMode == CharacterProtectionMode::iso) {
        selectiveEraseRange(b.y(), b.x(), b.x() + std::min(n, _cols));
        return;
    }
    BufferLine& line = b.ensureLine(b.yBase() + b.y());
    // The count is capped before it is added to x, so a huge parameter cannot overflow the sum.
    const int64_t end = b.x() + std::min(n, line.count());
    line.breakWideCharacter(b.x());
    line.breakWideCharacter(end);
    line.fill(currentEraseBlankCell, b.x(), end);
}

// REP
void Terminal::repeatPrecedingCharacter(const CsiParameters& p)
{
    Buffer& b = *_buffer;
    // Caps the repeat at two screenfuls, for example 3840 cells on an 80 by 24 screen, so a huge
    // parameter cannot keep the loop busy.
    const int64_t limit = _cols * _rows * 2;
    const int64_t first = p.valueOr(0, 0);
    const int64_t n = first >= 2 ? std::min(first, limit) : 1;
    BufferLine& line = b.ensureLine(b.yBase() + b.y());
    // With the cursor in column 0 there is no cell before it on this row, and this default cell is
    // what gets printed.
    PackedCell cell{};
    if (b.x() > 0 && line.count() > 0) {
        // A wide character is repeated whole, not as its spacer half.
        int64_t column = std::min(b.x(), line.count()) - 1;
        if (line.packedCell(column).isSpacerTail() && column > 0 && line.packedCell(column - 1).isWide())
            --column;
        cell = line.packedCell(column);
    }
    for (int64_t i = 0; i < n; ++i)
        b.printCell(cell);
}

void Terminal::markEditedRegion()
{
    Buffer& b = *_buffer;
    markRowDirty(b.y());
    markRowDirty(b.scrollBottom());
    if (!(b.scrollTop() == 0 && b.scrollBottom() == _rows - 1)) {
        markRowDirty(b.scrollTop());
        markRowDirty(b.scrollBottom());
    }
}

// IL
void Terminal::insertLines(const CsiParameters& p)
{
    Buffer& b = *_buffer;
    if (b.y() < b.scrollTop() || b.y() > b.scrollBottom())
        return;
    // No more lines can be inserted than fit from the cursor to the region's bottom: row 5 with
    // bottom 9 allows 5.
    const int64_t n = std::min(countOf(p), b.scrollBottom() - b.y() + 1);
    const int64_t top = b.y() + b.yBase();
    const int64_t bottom = b.scrollBottom() + b.yBase();
    if (modes.marginMode) {
        if (cursorInsideMargins()) {
            // Wide characters across a margin are split first, since the copies below take only
            // the columns between the margins and would tear them.
            breakWideCharactersAtMargins(top, bottom);
            for (int64_t i = 0; i < n; ++i) {
                // Rows are copied from the bottom up so that each one is read before it is
                // overwritten.
                for (int64_t row = bottom; row > top; --row)
                    copyMarginColumns(row - 1, row);
                fillMarginColumns(top, currentEraseBlankCell);
            }
            clearSelectionsIntersecting(top, bottom, b.marginLeft(), b.marginRight());
            scrollKittyPlacements(top, bottom, b.marginLeft(), b.marginRight(), n);
        }
    } else if (bottom < b.lines().count()) {
        for (int64_t i = 0; i < n; ++i) {
            // One line leaves at the bottom for each one that enters at the top, so the list keeps
            // its length and the lines below the region keep their index.
            b.lines().splice(bottom, 1, {}, this);
            const BufferLinePtr line = b.makeLine(std::nullopt, currentEraseBlankCell);
            b.lines().splice(top, 0, std::span<const BufferLinePtr>(&line, 1), this);
        }
        // Selections and placements take opposite signs here: moving content down is -n for the
        // first and n for the second.
        adjustSelectionsForScroll(top, bottom, -n);
        scrollKittyPlacements(top, bottom, 0, _cols - 1, n);
        unwrapEditedLines(top, top + n <= bottom ? std::optional<int64_t>(top + n) : std::nullopt, bottom);
    }
    markEditedRegion();
}

// DL
void Terminal::deleteLines(const CsiParameters& p)
{
    // Pulls a cursor past the last cell back onto it, so that it can pass the margin test below.
    // In origin mode it also brings the row into the region.
    restrictCursor(true);
    Buffer& b = *_buffer;
    const int64_t n = std::min(countOf(p), b.rows() + 1);
    const int64_t top = b.y() + b.yBase();
    const int64_t bottom = b.scrollBottom() + b.yBase();
    const bool inRegion = b.y() >= b.scrollTop() && b.y() <= b.scrollBottom();
    if (modes.marginMode) {
        if (cursorInsideMargins() && inRegion) {
            breakWideCharactersAtMargins(top, bottom);
            for (int64_t i = 0; i < n; ++i) {
                // Content moves up, so the copy runs from the top down, the reverse of
                // insertLines.
                for (int64_t row = top; row < bottom; ++row)
                    copyMarginColumns(row + 1, row);
                fillMarginColumns(bottom, currentEraseBlankCell);
            }
            clearSelectionsIntersecting(top, bottom, b.marginLeft(), b.marginRight());
            scrollKittyPlacements(top, bottom, b.marginLeft(), b.marginRight(), -n);
        }
    } else if (inRegion && bottom < b.lines().count()) {
        for (int64_t i = 0; i < n; ++i) {
            b.lines().splice(top, 1, {}, this);
            const BufferLinePtr line = b.makeLine(std::nullopt, currentEraseBlankCell);
            // After the removal, index bottom is the slot just behind the region's remaining
            // lines, so the blank becomes its last line.
            b.lines().splice(bottom, 0, std::span<const BufferLinePtr>(&line, 1), this);
        }
        adjustSelectionsForScroll(top, bottom, n);
        scrollKittyPlacements(top, bottom, 0, _cols - 1, -n);
        unwrapEditedLines(top, std::nullopt, bottom);
    }
    markEditedRegion();
}

// SU
void Terminal::scrollUpLines(const CsiParameters& p)
{
    Buffer& b = *_buffer;
    // Rounds beyond the region's height only move blanks, so the count is capped at two screen
    // heights.
    const int64_t n = std::min(countOf(p), 2 * _rows);
    const int64_t top = b.scrollTop() + b.yBase();
    const int64_t bottom = b.scrollBottom() + b.yBase();
    if (modes.marginMode) {
        breakWideCharactersAtMargins(top, bottom);
        for (int64_t i = 0; i < n; ++i) {
            for (int64_t row = top; row < bottom; ++row)
                copyMarginColumns(row + 1, row);
            // Scrolled-in cells are default cells here, not the current erase cell that
            // insertLines and deleteLines use.
            fillMarginColumns(bottom, PackedCell{});
        }
        clearSelectionsIntersecting(top, bottom, b.marginLeft(), b.marginRight());
        scrollKittyPlacements(top, bottom, b.marginLeft(), b.marginRight(), -n);
    } else if (top >= 0 && bottom < b.lines().count()) {
        for (int64_t i = 0; i < n; ++i) {
            b.lines().splice(top, 1, {}, this);
            const BufferLinePtr line = b.makeLine(std::nullopt, PackedCell{});
            b.lines().splice(bottom, 0, std::span<const BufferLinePtr>(&line, 1), this);
        }
        adjustSelectionsForScroll(top, bottom, n);
        scrollKittyPlacements(top, bottom, 0, _cols - 1, -n);
    }
    unwrapRegionEdges(false, n);
    markRowDirty(b.scrollTop());
    markRowDirty(b.scrollBottom());
}

// DECDC
void Terminal::deleteColumns(const CsiParameters& p)
{
    Buffer& b = *_buffer;
    if (b.y() < b.scrollTop() || b.y() > b.scrollBottom() || b.x() == b.cols()
        || (modes.marginMode && !cursorInsideMargins()))
        return;
    const int64_t n = countOf(p);
    // The same columns are removed from every row of the region, not just from the cursor's line.
    for (int64_t row = b.scrollTop(); row <= b.scrollBottom(); ++row) {
        BufferLine& line = b.ensureLine(b.yBase() + row);
        line.deleteCells(b.x(), n, rightEdge(), currentEraseSpaceCell);
        line.raiseUsedLength(line.count());
        line.setWrapped(false);
    }
    markRowDirty(b.scrollTop());
    markRowDirty(b.scrollBottom());
}

} // namespace vorlith
