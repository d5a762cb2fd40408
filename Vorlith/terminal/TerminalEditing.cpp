#include "Vorlith/terminal/Terminal.h"

#include <algorithm>
#include <vector>

// Inserting, deleting, erasing and repeating cells; inserting and deleting lines; SU and DECDC.

namespace vorlith {

namespace {

// A count parameter: 0, 1 and absent all mean 1.
int64_t countParameter(const CsiParameters& p)
{
    const int64_t first = p.count() > 0 ? p[0] : 0;
    return first >= 2 ? first : 1;
}

// Moves the margin columns of lines top...bottom k lines down (or up) and fills the k rows
// left behind with fill.
void moveMarginColumns(Buffer& b, int64_t top, int64_t bottom, int64_t k, bool down, PackedCell fill)
{
    const int64_t left = b.marginLeft();
    const int64_t width = b.marginRight() - left + 1;
    k = std::min(k, bottom - top + 1);
    if (width <= 0 || k <= 0)
        return;
    if (down) {
        for (int64_t row = bottom; row >= top + k; --row)
            b.ensureLine(row).copyCells(b.ensureLine(row - k), left, left, width);
        for (int64_t row = top; row < top + k; ++row)
            b.ensureLine(row).fillRange(fill, left, width);
    } else {
        for (int64_t row = top; row <= bottom - k; ++row)
            b.ensureLine(row).copyCells(b.ensureLine(row + k), left, left, width);
        for (int64_t row = bottom - k + 1; row <= bottom; ++row)
            b.ensureLine(row).fillRange(fill, left, width);
    }
}

// Moves whole line objects: k lines leave at removeAt, k new lines of fill arrive at insertAt
// (an index after the removal).
void replaceLines(Buffer& b, int64_t removeAt, int64_t insertAt, int64_t k, PackedCell fill)
{
    CircularBufferLineList& lines = b.lines();
    lines.splice(removeAt, k, {}, nullptr);
    std::vector<BufferLinePtr> fresh;
    fresh.reserve(static_cast<size_t>(k));
    for (int64_t i = 0; i < k; ++i)
        fresh.push_back(b.makeLine(b.cols(), fill, false));
    lines.splice(insertAt, 0, fresh, nullptr);
}

// The rows IL and DL report: the cursor row and the region's edges.
void markEditedRegion(Terminal& t, const Buffer& b, int64_t cursorRow)
{
    t.markRowDirty(cursorRow);
    t.markRowDirty(b.scrollBottom());
    if (!(b.scrollTop() == 0 && b.scrollBottom() == t.rows() - 1)) {
        t.markRowDirty(b.scrollTop());
        t.markRowDirty(b.scrollBottom());
    }
}

} // namespace

// Selections are kept by the selection family; none can be active without it.
void Terminal::clearSelectionsIntersecting(int64_t, int64_t, int64_t, int64_t) {}

// ICH
void Terminal::insertChars(const CsiParameters& parameters)
{
    Buffer& b = *_buffer;
    const int64_t x = b.x();
    if (marginMode && (x < b.marginLeft() || x > b.marginRight()))
        return;
    const int64_t right = marginMode ? b.marginRight() : _cols - 1;
    b.ensureLine(b.yBase() + b.y()).insertCells(x, countParameter(parameters), right, currentEraseBlankCell);
    markRowDirty(b.y());
}

// DCH
void Terminal::deleteChars(const CsiParameters& parameters)
{
    Buffer& b = *_buffer;
    const int64_t x = b.x();
    int64_t n = countParameter(parameters);
    if (marginMode) {
        if (x < b.marginLeft() || x > b.marginRight())
            return;
        n = std::min(n, b.marginRight() - x + 1);
    }
    if (x == b.cols())
        return;
    const int64_t right = marginMode ? b.marginRight() : _cols - 1;
    b.ensureLine(b.yBase() + b.y()).deleteCells(x, n, right, currentEraseBlankCell);
    markRowDirty(b.y());
}

// ECH
void Terminal::eraseChars(const CsiParameters& parameters)
{
    Buffer& b = *_buffer;
    const int64_t x = b.x();
    const int64_t n = countParameter(parameters);
    if (characterProtectionMode == CharacterProtectionMode::iso) {
        selectiveEraseRange(b.y(), x, x + std::min(n, _cols));
        return;
    }
    // No row marking: the renderer sees the line's new generation.
    BufferLine& line = b.ensureLine(b.yBase() + b.y());
    line.breakWideCharacter(x);
    line.breakWideCharacter(x + n);
    line.fill(currentEraseBlankCell, x, x + n);
}

// REP
void Terminal::repeatPrecedingCharacter(const CsiParameters& parameters)
{
    const int64_t limit = _cols * _rows * 2;
    const int64_t first = parameters.count() > 0 ? parameters[0] : 0;
    const int64_t n = first >= 2 ? std::min(first, limit) : 1;
    Buffer& b = *_buffer;
    const BufferLine& line = b.ensureLine(b.yBase() + b.y());
    const int64_t x = b.x();
    // The cell keeps its own attribute, payload and width; right of a wide character the
    // character itself repeats, not its spacer half.
    const int64_t column = std::min(x, line.count()) - 1;
    PackedCell cell = x == 0 ? PackedCell{} : line.packedCell(column);
    if (cell.isSpacerTail() && column > 0 && line.packedCell(column - 1).isWide())
        cell = line.packedCell(column - 1);
    for (int64_t i = 0; i < n; ++i)
        b.printCell(cell);
}

// IL
void Terminal::insertLines(const CsiParameters& parameters)
{
    Buffer& b = *_buffer;
    const int64_t y = b.y();
    if (y < b.scrollTop() || y > b.scrollBottom())
        return;
    const int64_t n = std::min(countParameter(parameters), b.scrollBottom() - y + 1);
    const int64_t top = y + b.yBase();
    const int64_t bottom = b.scrollBottom() + b.yBase();

    if (marginMode) {
        if (b.x() >= b.marginLeft() && b.x() <= b.marginRight()) {
            moveMarginColumns(b, top, bottom, n, true, currentEraseBlankCell);
            clearSelectionsIntersecting(top, bottom, b.marginLeft(), b.marginRight());
        }
    } else if (bottom < b.lines().count()) {
        replaceLines(b, bottom - n + 1, top, n, currentEraseBlankCell);
        if (activeSelectionCount > 0)
            adjustSelectionsForScroll(top, bottom, -n);
        unwrapRows(top, top + n, top + n > bottom, bottom);
    }
    markEditedRegion(*this, b, y);
}

// DL
void Terminal::deleteLines(const CsiParameters& parameters)
{
    restrictCursor(true);
    Buffer& b = *_buffer;
    const int64_t y = b.y();
    const int64_t n = std::min(countParameter(parameters), b.rows() + 1);
    const int64_t top = y + b.yBase();
    const int64_t bottom = b.scrollBottom() + b.yBase();
    const bool inRegion = y >= b.scrollTop() && y <= b.scrollBottom();

    if (marginMode) {
        if (inRegion && b.x() >= b.marginLeft() && b.x() <= b.marginRight()) {
            moveMarginColumns(b, top, bottom, n, false, currentEraseBlankCell);
            clearSelectionsIntersecting(top, bottom, b.marginLeft(), b.marginRight());
        }
    } else if (inRegion && bottom < b.lines().count()) {
        // Beyond the region's height more steps change nothing.
        const int64_t k = std::min(n, bottom - top + 1);
        replaceLines(b, top, bottom - k + 1, k, currentEraseBlankCell);
        if (activeSelectionCount > 0)
            adjustSelectionsForScroll(top, bottom, n);
        unwrapRows(top, top, true, bottom);
    }
    markEditedRegion(*this, b, y);
}

// SU
void Terminal::scrollUpLines(const CsiParameters& parameters)
{
    Buffer& b = *_buffer;
    const int64_t n = std::min(countParameter(parameters), 2 * _rows);
    const int64_t top = b.scrollTop() + b.yBase();
    const int64_t bottom = b.scrollBottom() + b.yBase();
    if (top < 0 || bottom < top || bottom >= b.lines().count())
        return;
    const int64_t k = std::min(n, bottom - top + 1);

    // The new rows are empty default cells, not the erase cell.
    if (marginMode) {
        moveMarginColumns(b, top, bottom, k, false, PackedCell{});
        clearSelectionsIntersecting(top, bottom, b.marginLeft(), b.marginRight());
    } else {
        replaceLines(b, top, bottom - k + 1, k, PackedCell{});
        if (activeSelectionCount > 0)
            adjustSelectionsForScroll(top, bottom, n);
    }
    unwrapRegionEdges(false, n);
    markRowDirty(b.scrollTop());
    markRowDirty(b.scrollBottom());
}

// DECDC
void Terminal::deleteColumns(const CsiParameters& parameters)
{
    Buffer& b = *_buffer;
    const int64_t x = b.x();
    if (b.y() < b.scrollTop() || b.y() > b.scrollBottom() || x == b.cols())
        return;
    if (marginMode && (x < b.marginLeft() || x > b.marginRight()))
        return;
    const int64_t n = countParameter(parameters);
    const int64_t right = marginMode ? b.marginRight() : _cols - 1;
    for (int64_t row = b.scrollTop(); row <= b.scrollBottom(); ++row) {
        BufferLine& line = b.ensureLine(row + b.yBase());
        // Spaces in the erase attribute; the used length becomes the whole line.
        line.deleteCells(x, n, right, currentEraseSpaceCell);
        line.setWrapped(false);
    }
    markRowDirty(b.scrollTop());
    markRowDirty(b.scrollBottom());
}

} // namespace vorlith
