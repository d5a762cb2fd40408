/*
 * Turns characters and prebuilt cells into stored cells at the buffer's cursor, then advances it.
 * insertRun fills as much of a row as fits in one pass, while printCell places a single cell and,
 * for a wide one, its trailing half. Both may leave the cursor one column past the right limit
 * after filling a row; wrapForPrint moves it on only when another character arrives. Both also
 * empty the leftover half of a wide character they cut through.
 */
#include "Vorlith/terminal/Terminal.h"

#include <algorithm>

// Writing printed cells into a buffer at its cursor: two run paths for plain text and the
// single-cell path with insert mode, protection and wide-character clean-up.

namespace vorlith {

namespace {

uint64_t semanticStamp(const Buffer& b) noexcept
{
    return uint64_t{b.semanticContent.code()} << PackedCell::semanticShift;
}

int64_t rightLimit(const Buffer& b) noexcept { return b.marginMode ? b.marginRight() : b.cols() - 1; }
int64_t leftLimit(const Buffer& b) noexcept { return b.marginMode ? b.marginLeft() : 0; }

void storeCell(BufferLine& line, int64_t column, PackedCell cell) noexcept
{
    line.storage()[column] = cell;
    line.raiseUsedLength(column + 1);
    line.bumpContent();
}

} // namespace

// Returns false and leaves the cursor alone when wraparound is off. At the bottom of the scroll
// region y is not advanced; the content scrolls instead.
bool Terminal::wrapForPrint(Buffer& b)
{
    if (!b.wraparound)
        return false;
    b.setX(leftLimit(b));
    if (b.y() < b.scrollBottom()) {
        // Read before y changes, because the continuation row takes over the bidi state of the row
        // it continues.
        const BidiPresentationState bidi = b.ensureLine(b.yBase() + b.y()).bidiState();
        b.setY(b.y() + 1);
        BufferLine& line = b.ensureLine(b.yBase() + b.y());
        line.setWrapped(true);
        line.setBidiState(bidi);
    } else {
        scrollUp(b, true);
    }
    return true;
}

// Returns how many values were consumed, which can be less than count: with wraparound off, 5
// narrow values at x = 78 of 80 columns stop after 2. With it on, the other 3 go to the next row.
// Unlike printCell, this applies neither insert mode nor protection.
template <typename Value>
int64_t Terminal::insertRun(Buffer& b, const Value* values, int64_t count, int64_t width, uint16_t attributeId,
                            uint16_t payload)
{
    if (b.bulkInsertBlocked || count <= 0 || width < 1 || width > 2)
        return 0;
    if (rightLimit(b) - leftLimit(b) + 1 < width)
        return 0;
    const uint64_t base = (uint64_t{attributeId} << PackedCell::attributeShift)
        | (uint64_t{payload} << PackedCell::payloadShift) | semanticStamp(b);
    int64_t written = 0;
    while (written < count) {
        if (b.x() + width - 1 > rightLimit(b) && !wrapForPrint(b))
            return written;
        // Counts whole characters only: at x = 77 with limit 79 and width 2, (79 - 77 + 1) / 2
        // gives 1, so column 79 stays unwritten and the next pass has to wrap.
        const int64_t n = std::min(count - written, (rightLimit(b) - b.x() + 1) / width);
        if (n < 1)
            return written;
        const int64_t row = b.yBase() + b.y();
        BufferLine& line = b.ensureLine(row);
        b.clearLineImages(row);
        CellStoragePage& cells = line.storage();
        const int64_t x = b.x();
        const int64_t end = x + n * width;
        // Starting on a tail orphans the head to its left, and ending just before a tail means its
        // head gets overwritten. The first test must precede the loop, which replaces cells[x].
        if (x > 0 && x < line.count() && cells[x].isSpacerTail())
            cells[x - 1] = cells[x - 1].emptied();
        if (end < line.count() && cells[end].isSpacerTail())
            cells[end] = cells[end].emptied();
        // The line can hold fewer cells than the run needs. Values past its end are not stored,
        // yet the cursor and the returned count still cover them.
        const int64_t stop = std::min(end, line.count());
        for (int64_t i = 0; i < n; ++i) {
            const int64_t column = x + i * width;
            if (column >= stop)
                break;
            const uint64_t value = uint64_t{static_cast<uint32_t>(values[written + i])} << PackedCell::valueShift;
            if (width == 1) {
                cells[column] = PackedCell{base | value};
            } else {
                cells[column] = PackedCell{base | value | (uint64_t{PackedCell::wide} << PackedCell::widthStateShift)};
                if (column + 1 < stop)
                    cells[column + 1] = PackedCell{base | (uint64_t{PackedCell::spacerTail} << PackedCell::widthStateShift)};
            }
        }
        line.raiseUsedLength(stop);
        line.bumpContent();
        b.setX(end);
        written += n;
    }
    return written;
}

int64_t Terminal::bulkInsertASCII(Buffer& b, const uint8_t* bytes, int64_t count, uint16_t attributeId,
                                  uint16_t payload)
{
    return insertRun(b, bytes, count, 1, attributeId, payload);
}

int64_t Terminal::bulkInsert(Buffer& b, const uint32_t* scalars, int64_t count, int64_t width, uint16_t attributeId,
                             uint16_t payload)
{
    return insertRun(b, scalars, count, width, attributeId, payload);
}

void Terminal::printCell(Buffer& b, PackedCell cell)
{
    cell = PackedCell{(cell.rawValue & ~PackedCell::semanticMask) | semanticStamp(b)};
    if (b.characterProtection)
        cell.rawValue |= PackedCell::protectedBit;
    const int64_t width = cell.width();
    if (b.x() + width - 1 > rightLimit(b)) {
        if (!b.wraparound) {
            if (width == 2)
                return; // a wide character that does not fit is dropped
            b.setX(rightLimit(b));
        } else {
            wrapForPrint(b);
        }
    }
    const int64_t row = b.yBase() + b.y();
    BufferLine& line = b.ensureLine(row);
    if (b.insertMode && width > 0) {
        const PackedCell gap{uint64_t{cell.attributeId()} << PackedCell::attributeShift};
        line.insertCells(b.x(), width, rightLimit(b), gap);
    }
    if (b.x() >= b.cols())
        b.setX(b.cols() - 1);
    b.clearLineImages(row);
    const int64_t lastColumn = line.count() - 1;
    if (lastColumn < 0)
        return;
    CellStoragePage& cells = line.storage();
    if (b.x() <= lastColumn) {
        const int64_t last = std::min(b.x() + width - 1, lastColumn);
        if (b.x() > 0 && cells[b.x()].isSpacerTail())
            cells[b.x() - 1] = cells[b.x() - 1].emptied();
        // When a wide cell is written at 3 over another at 4 and 5, last is 4, so the tail at 5 is
        // emptied.
        if (cells[last].isWide() && last + 1 <= lastColumn && cells[last + 1].isSpacerTail())
            cells[last + 1] = cells[last + 1].emptied();
    }
    storeCell(line, std::min(b.x(), lastColumn), cell);
    b.setX(b.x() + 1);
    if (cell.isWide() && b.x() < b.cols()) {
        // The tail shares the head's attribute, payload and semantic bits but not its value;
        // protection is not part of this mask and is set separately.
        PackedCell spacer{(cell.rawValue & (PackedCell::attributeMask | PackedCell::payloadMask | PackedCell::semanticMask))
                          | (uint64_t{PackedCell::spacerTail} << PackedCell::widthStateShift)};
        if (b.characterProtection)
            spacer.rawValue |= PackedCell::protectedBit;
        storeCell(line, std::min(b.x(), lastColumn), spacer);
        b.setX(b.x() + 1);
    }
}

// The template body lives in this source file, so other translation units can link only against
// these two value types.
template int64_t Terminal::insertRun<uint8_t>(Buffer&, const uint8_t*, int64_t, int64_t, uint16_t, uint16_t);
template int64_t Terminal::insertRun<uint32_t>(Buffer&, const uint32_t*, int64_t, int64_t, uint16_t, uint16_t);

} // namespace vorlith
