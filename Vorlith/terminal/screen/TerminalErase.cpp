/*
 * Erases parts of the screen or of the cursor line, and drops the scrollback. Each request takes
 * either the plain path, which blanks ranges or resets whole rows, or the selective path, which
 * skips protected cells. ISO character protection forces the selective path even for the ordinary
 * sequences. Wide characters at the edges of a range are split before it is filled, so no half is
 * left over.
 */
#include "Vorlith/terminal/Terminal.h"

#include <algorithm>

// ED, EL and their selective forms (DECSED, DECSEL); the row reset they share.

namespace vorlith {

// Blanks a whole screen row and returns it to an unwrapped, single-size line. The row is relative
// to the screen, and an empty bidiState keeps the one the line has.
void Terminal::resetRow(int64_t row, bool dropImages, std::optional<BidiPresentationState> bidiState)
{
    Buffer& b = *_buffer;
    const int64_t absolute = row + b.yBase();
    BufferLine& line = b.ensureLine(absolute);
    if (dropImages)
        b.clearLineImages(absolute);
    line.breakWideCharacter(_cols);
    line.fill(currentEraseBlankCell, 0, _cols);
    line.setWrapped(false);
    line.setRenderMode(BufferLine::RenderLineMode::single);
    if (bidiState)
        line.setBidiState(*bidiState);
    markRowDirty(row);
}

// Erases columns [start, end) of the cursor line with the erase cell.
void Terminal::eraseLineRange(int64_t start, int64_t end, int64_t breakAt1, int64_t breakAt2)
{
    Buffer& b = *_buffer;
    BufferLine& line = b.ensureLine(b.yBase() + b.y());
    line.breakWideCharacter(breakAt1);
    // A negative breakAt2 means there is no second edge to split. Marking the row dirty is left to
    // the caller.
    if (breakAt2 >= 0)
        line.breakWideCharacter(breakAt2);
    line.fill(currentEraseBlankCell, start, end);
}

// Erases the unprotected runs within [start, end). If columns 4 and 5 of 0 to 9 are protected, it
// fills 0 to 3, then 6 to 9.
void Terminal::selectiveEraseRange(int64_t row, int64_t start, int64_t end)
{
    end = std::min(end, _cols);
    start = std::max<int64_t>(start, 0);
    if (start < end) {
        Buffer& b = *_buffer;
        BufferLine& line = b.ensureLine(b.yBase() + row);
        const int64_t count = line.count();
        int64_t c = start;
        while (c < end) {
            if (line.packedCell(c).isProtected()) {
                ++c;
                continue;
            }
            // Finds the end of the run: e stops at the next protected cell or at end, and the
            // outer loop resumes there.
            int64_t e = c;
            while (e < end && !line.packedCell(e).isProtected())
                ++e;
            line.breakWideCharacter(c);
            line.breakWideCharacter(e);
            line.fill(currentEraseBlankCell, c, std::min(e, count));
            line.raiseUsedLength(std::min(e, count));
            c = e;
        }
    }
    markRowDirty(row);
}

// ED, DECSED
void Terminal::eraseInDisplay(const CsiParameters& p, bool selective)
{
    Buffer& b = *_buffer;
    const int64_t mode = p.valueOr(0, 0);
    selective = selective || characterProtectionMode == CharacterProtectionMode::iso; // SPA
    const int64_t x = b.x();
    const int64_t y = b.y();

    // Mode 3 takes the plain path even when selective, since it removes whole scrollback lines and
    // not cells.
    if (selective && mode <= 2) {
        switch (mode) {
        case 0:
            selectiveEraseRange(y, x, _cols);
            for (int64_t r = y + 1; r < _rows; ++r)
                selectiveEraseRange(r, 0, _cols);
            break;
        case 1:
            for (int64_t r = 0; r < y; ++r)
                selectiveEraseRange(r, 0, _cols);
            selectiveEraseRange(y, 0, x + 1);
            break;
        default:
            for (int64_t r = 0; r < _rows; ++r)
                selectiveEraseRange(r, 0, _cols);
            break;
        }
        return;
    }

    switch (mode) {
    case 0: { // below
        markRowDirty(y);
        eraseLineRange(x, _cols, x, _cols);
        int64_t r = y + 1;
        for (; r < _rows; ++r)
            resetRow(r, false, _currentBidiState);
        markRowDirty(std::max(r - 1, y));
        break;
    }
    case 1: { // above
        markRowDirty(y);
        // The cursor's own cell is included: with x 4 the range is [0, 5), and a wide character
        // across column 5 is split.
        eraseLineRange(0, x + 1, x + 1, -1);
        // The cursor row has been erased to its end, so the next row no longer continues any text.
        if (x + 1 >= _cols && y + 1 < _rows)
            b.ensureLine(b.yBase() + y + 1).setWrapped(false);
        for (int64_t r = y - 1; r >= 0; --r)
            resetRow(r, false, _currentBidiState);
        markRowDirty(0);
        break;
    }
    case 2: // all
        markRowDirty(_rows - 1);
        for (int64_t r = _rows - 1; r >= 0; --r)
            resetRow(r, true, _currentBidiState);
        // Only a full erase drops the images on each row. The partial modes pass false.
        markRowDirty(0);
        resetKittyGraphics();
        break;
    case 3: { // scrollback
        // Everything beyond one screenful is history: 1000 lines with 24 rows trims 976 from the
        // start.
        const int64_t n = b.lines().count() - _rows;
        if (n > 0) {
            b.lines().trimStart(n);
            b.linesTop = 0;
            // Both offsets index the trimmed list, so they move back by n. The view may have been
            // scrolled into the removed part, hence the floor of 0.
            b.setYBase(std::max<int64_t>(0, b.yBase() - n));
            b.setYDisp(std::max<int64_t>(0, b.yDisp() - n));
        }
        break;
    }
    default: break;
    }
}

// EL, DECSEL
void Terminal::eraseInLine(const CsiParameters& p, bool selective)
{
    Buffer& b = *_buffer;
    const int64_t mode = p.valueOr(0, 0);
    selective = selective || characterProtectionMode == CharacterProtectionMode::iso; // SPA
    const int64_t x = b.x();
    const int64_t y = b.y();
    if (selective) {
        switch (mode) {
        case 0: selectiveEraseRange(y, x, _cols); break;
        case 1: selectiveEraseRange(y, 0, x + 1); break;
        case 2: selectiveEraseRange(y, 0, _cols); break;
        default: break;
        }
        // selectiveEraseRange has already marked the row dirty, unlike eraseLineRange below.
        return;
    }
    switch (mode) {
    case 0: eraseLineRange(x, _cols, x, _cols); break;
    case 1: eraseLineRange(0, x + 1, x + 1, -1); break;
    case 2: eraseLineRange(0, _cols, _cols, -1); break;
    default: break;
    }
    markRowDirty(y);
}

} // namespace vorlith
