/*
 * Moves the cursor of the active buffer for control characters and CSI sequences, and saves and
 * restores it. Parameters are turned into counts or 0-based positions, then clamped to the screen,
 * the scroll region or the left and right margins, depending on the modes and on where the cursor
 * starts. Column x may equal _cols, one past the last cell, so several methods pull it back before
 * or after moving. A line feed can also scroll, clear a wrap flag and carry prompt semantics to
 * the next line.
 */
#include "Vorlith/terminal/Terminal.h"

#include <algorithm>

// Cursor motion, C0 controls and the CSI cursor-positioning bodies.

namespace vorlith {

namespace {

// A count: the parameter when it is 2 or more, else 1.
int64_t countParameter(const CsiParameters& p, int64_t index = 0)
{
    const int64_t v = p.valueOr(index, 0);
    return v >= 2 ? v : 1;
}

// A 1-based position made 0-based: the parameter minus 1 when it is 2 or more, else 0.
int64_t positionParameter(const CsiParameters& p, int64_t index)
{
    const int64_t v = p.valueOr(index, 0);
    return v >= 2 ? v - 1 : 0;
}

} // namespace

// Clamps the cursor after a move. With limitToLastColumn false, x may stay at _cols, one past the
// last cell. In origin mode the row is held inside the scroll region instead of the whole screen.
void Terminal::restrictCursor(bool limitToLastColumn)
{
    Buffer& b = *_buffer;
    const int64_t lastColumn = limitToLastColumn ? _cols - 1 : _cols;
    if (lastColumn >= 0)
        b.setX(std::min(std::max(b.x(), int64_t{0}), lastColumn));
    const int64_t row = modes.originMode ? std::min(std::max(b.y(), b.scrollTop()), b.scrollBottom())
                                         : std::min(std::max(b.y(), int64_t{0}), _rows - 1);
    b.setY(row);
    markRowDirty(b.y());
}

// Takes 0-based positions that origin mode counts from the region's corner: with scrollTop 5, row
// 2 becomes 7. The old row is marked dirty here, and restrictCursor marks the new one after
// clamping.
void Terminal::setCursor(int64_t col, int64_t row)
{
    Buffer& b = *_buffer;
    markRowDirty(b.y());
    if (modes.originMode) {
        b.setX(col + (modes.marginMode ? b.marginLeft() : 0));
        b.setY(row + b.scrollTop());
    } else {
        b.setX(col);
        b.setY(row);
    }
    restrictCursor(true);
}

void Terminal::lineFeed(Buffer& b)
{
    bool moved = false;
    const bool atBottom = b.y() == b.scrollBottom();
    const bool inMargins = b.x() >= b.marginLeft() && b.x() <= b.marginRight();
    // On the bottom margin the region scrolls and the cursor's row stays the same. With margin
    // mode on, this happens only if the cursor is between the left and right margins.
    if (atBottom && (!modes.marginMode || inMargins)) {
        scrollUp(b, false);
        moved = true;
    } else if (atBottom) {
        // Outside the left/right margins on the bottom margin: nothing moves.
    } else if (b.y() != _rows - 1) {
        // This also covers a cursor below the region, which steps down without scrolling until it
        // reaches the last screen row.
        const int64_t oldRow = b.y();
        b.setY(oldRow + 1);
        moved = true;
        BufferLine& line = b.ensureLine(b.yBase() + b.y());
        // A row reached by a line feed starts a new line, so it must no longer count as the
        // continuation of the row above.
        if (line.isWrapped()) {
            line.setWrapped(false);
            markRowDirty(oldRow);
            markRowDirty(b.y());
        }
        if (line.bidiState() != _currentBidiState)
            line.setBidiState(_currentBidiState);
    }
    if (b.x() >= _cols)
        b.setX(b.x() - 1);
    semanticLineFeedContinuation(b, moved);
    if (modes.lineFeedMode)
        b.setX(modes.originMode && modes.marginMode ? b.marginLeft() : 0);
}

void Terminal::carriageReturn()
{
    Buffer& b = *_buffer;
    // A cursor left of the left margin returns to column 0, not to the margin.
    b.setX(modes.marginMode && b.x() >= b.marginLeft() ? b.marginLeft() : 0);
}

void Terminal::backspace()
{
    if (modes.wraparound && (modes.reverseWraparound || modes.reverseWraparoundExtended)) {
        reverseWrapBackward(1);
        return;
    }
    restrictCursor(true);
    Buffer& b = *_buffer;
    const int64_t left = modes.marginMode ? b.marginLeft() : 0;
    // The left margin stops a cursor that comes from its right, while one already left of it can
    // go on to column 0. With left 5, x 6 becomes 5, 5 stays, and 3 becomes 2.
    if (b.x() > left || (b.x() > 0 && b.x() < left))
        b.setX(b.x() - 1);
}

void Terminal::tabSet()
{
    Buffer& b = *_buffer;
    if (b.x() < static_cast<int64_t>(b.tabStops.size()))
        b.tabStops[static_cast<size_t>(b.x())] = true;
}

void Terminal::cursorForward(int64_t n)
{
    Buffer& b = *_buffer;
    // The right margin holds back only a cursor that is at or before it. One already beyond it may
    // run to the last column.
    int64_t limit = modes.marginMode ? b.marginRight() : _cols - 1;
    if (b.x() > limit)
        limit = b.cols() - 1;
    n = std::max<int64_t>(n, 1);
    b.setX(std::min(b.x() + n, limit));
}

void Terminal::cursorBackward(int64_t n)
{
    Buffer& b = *_buffer;
    n = std::max<int64_t>(n, 1);
    const int64_t left = modes.marginMode ? b.marginLeft() : 0;
    const int64_t lower = b.x() < left ? 0 : left;
    b.setX(std::max(b.x() - n, lower));
}

// Moves back n columns and continues at the right edge of another row when the left edge is
// passed. With edges 0 and 79, x 2 and n 5, three steps lead to column 79 of the row above and the
// remaining two to column 77.
void Terminal::reverseWrapBackward(int64_t n)
{
    restrictCursor(false);
    Buffer& b = *_buffer;
    const int64_t left = modes.marginMode ? b.marginLeft() : 0;
    const int64_t right = modes.marginMode ? b.marginRight() : _cols - 1;
    // Coming back from beyond the right edge lands on the edge itself and uses up one step.
    if (b.x() > right) {
        b.setX(right);
        --n;
    }
    const int64_t lower = b.x() < left ? 0 : left;
    while (n > 0) {
        if (b.x() - n >= lower) {
            b.setX(b.x() - n);
            break;
        }
        // The extra 1 is the step that crosses from the left edge to the other row.
        const int64_t steps = b.x() - lower + 1;
        if (!modes.reverseWraparoundExtended) {
            // Without the extended mode, the cursor climbs only from a row that is flagged as
            // wrapped, and never past the region's top or row 0.
            if (b.y() <= 0 || b.y() == b.scrollTop() || !b.ensureLine(b.yBase() + b.y()).isWrapped()) {
                b.setX(lower);
                break;
            }
            b.setY(b.y() - 1);
        } else if (b.y() == b.scrollTop()) {
            // The extended mode ignores wrap flags and goes round from the top of the region to
            // its bottom.
            b.setY(b.scrollBottom());
        } else if (b.y() <= 0) {
            b.setX(lower);
            break;
        } else {
            b.setY(b.y() - 1);
        }
        b.setX(right);
        n -= steps;
    }
    markRowDirty(b.y());
}

// CUU
void Terminal::cursorUp(const CsiParameters& p)
{
    Buffer& b = *_buffer;
    // The region's top stops a cursor that starts at or below it. One that starts above the region
    // can reach row 0.
    const int64_t bound = b.y() < b.scrollTop() ? 0 : b.scrollTop();
    b.setY(std::max(b.y() - countParameter(p), bound));
}

// CUD
void Terminal::cursorDown(const CsiParameters& p)
{
    Buffer& b = *_buffer;
    // A cursor already below the region is limited by the screen's last row instead of the
    // region's bottom.
    const int64_t bound = b.scrollBottom() < b.y() ? b.rows() - 1 : b.scrollBottom();
    b.setY(std::min(b.y() + countParameter(p), bound));
    if (b.x() >= _cols)
        b.setX(_cols - 1);
}

// CHA
void Terminal::cursorCharAbsolute(const CsiParameters& p) { charPosAbsolute(p); }

// CUP
void Terminal::cursorPosition(CsiParameters p)
{
    const int64_t row = positionParameter(p, 0);
    const int64_t col = positionParameter(p, 1);
    if (modes.originMode || _cols <= 0 || _rows <= 0) {
        setCursor(col, row);
        return;
    }
    // setCursor without origin mode: both values are at least 0, so only the far clamps apply.
    Buffer& b = *_buffer;
    markRowDirty(b.y());
    b.setX(std::min(col, _cols - 1));
    b.setY(std::min(row, _rows - 1));
    markRowDirty(b.y());
}

// HPA
void Terminal::charPosAbsolute(const CsiParameters& p)
{
    Buffer& b = *_buffer;
    const int64_t n = countParameter(p);
    // With both modes on, columns count from the left margin: margin 10 and parameter 5 give
    // column 14, capped at the right margin.
    if (modes.originMode && modes.marginMode)
        b.setX(std::min(b.marginRight(), b.marginLeft() + n - 1));
    else
        b.setX(std::min(_cols - 1, n - 1));
}

// HPR
void Terminal::charPosRelative(const CsiParameters& p)
{
    Buffer& b = *_buffer;
    int64_t x = b.x() + countParameter(p);
    if (x >= _cols)
        x = _cols - 1;
    b.setX(x);
}

// VPA
void Terminal::linePosAbsolute(const CsiParameters& p)
{
    Buffer& b = *_buffer;
    const int64_t n = countParameter(p);
    if (modes.originMode)
        b.setY(std::min(b.scrollBottom(), b.scrollTop() + n - 1));
    else
        b.setY(std::min(_rows - 1, n - 1));
}

// VPR
void Terminal::linePosRelative(const CsiParameters& p)
{
    Buffer& b = *_buffer;
    b.setY(std::min(b.y() + countParameter(p), _rows - 1));
    if (b.x() >= _cols)
        b.setX(_cols - 1);
}

// HVP
void Terminal::horizontalVerticalPosition(const CsiParameters& p)
{
    Buffer& b = *_buffer;
    int64_t y = countParameter(p, 0) - 1 + (modes.originMode ? b.scrollTop() : 0);
    if (y >= _rows)
        y = _rows - 1;
    int64_t x = positionParameter(p, 1) + (modes.originMode && modes.marginMode ? b.marginLeft() : 0);
    if (x >= _cols)
        x = _cols - 1;
    b.setY(y);
    b.setX(x);
}

// TBC
void Terminal::tabClear(const CsiParameters& p)
{
    Buffer& b = *_buffer;
    const int64_t mode = p.valueOr(0, 0);
    // Mode 0 clears the stop at the cursor and mode 3 clears them all. Other values are ignored.
    if (mode == 0) {
        if (b.x() >= 0 && b.x() < static_cast<int64_t>(b.tabStops.size()))
            b.tabStops[static_cast<size_t>(b.x())] = false;
    } else if (mode == 3) {
        std::fill(b.tabStops.begin(), b.tabStops.end(), false);
    }
}

} // namespace vorlith

namespace vorlith {

void Terminal::saveCursor(const CsiParameters& parameters)
{
    // The sequence counts as a cursor save only when it has no parameters.
    if (!parameters.isEmpty())
        return;
    Buffer& b = *_buffer;
    b.savedX = b.x();
    b.savedY = b.y();
    b.savedAttr = curAttr;
    b.savedCharset = charset;
    b.savedOriginMode = modes.originMode;
    b.savedMarginMode = modes.marginMode;
    b.savedCharacterProtection = modes.characterProtection;
}

void Terminal::restoreCursor(const CsiParameters& parameters)
{
    if (!parameters.isEmpty())
        return;
    Buffer& b = *_buffer;
    // The saved position is clamped to the buffer's present size, which may be smaller than when
    // it was saved.
    b.setX(std::min(b.cols() - 1, std::max<int64_t>(b.savedX, 0)));
    b.setY(std::min(b.rows() - 1, std::max<int64_t>(b.savedY, 0)));
    if (!(b.savedAttr == curAttr))
        setCurrentAttribute(b.savedAttr);
    charset = b.savedCharset;
    modes.originMode = b.savedOriginMode;
    modes.marginMode = b.savedMarginMode;
    modes.characterProtection = b.savedCharacterProtection;
}

// Ties the row reached by a line feed to the active prompt group, so that input over several lines
// stays together. It does nothing unless the cursor or region moved and the semantic state is
// prompt or armed.
void Terminal::semanticLineFeedContinuation(Buffer& b, bool moved)
{
    if (!moved || (b.semanticInput != SemanticInputState::prompt && b.semanticInput != SemanticInputState::armed))
        return;
    BufferLine& line = b.ensureLine(b.yBase() + b.y());
    const uint64_t active = b.activeSemanticGroupID();
    const auto group = line.semanticHardContinuationGroup();
    // Marks left by a different group are cleared before the row is claimed.
    if (group && *group != active)
        line.clearPromptSemantics();
    // An empty group also differs from active, so an untagged row gets tagged here.
    if (group != active)
        line.setSemanticHardContinuationGroup(active);
}

} // namespace vorlith
