// Printing into the buffer: the run fast paths for plain text and the general single-cell path.
#include "Vorlith/buffer/Buffer.h"

#include <algorithm>

namespace vorlith {

// Moves the cursor to the left limit of the following row for autowrap. Above scrollBottom_ it
// steps down one row; otherwise it asks the terminal to scroll and y_ is not changed here. A false
// return, when a scroll is needed but there is no terminal, leaves x_ and y_ as they were, so
// callers can simply stop.
bool Buffer::wrapToNextRow()
{
    if (y_ < scrollBottom_) {
        // Read before y_ advances, because the continuation row takes over the state of the row
        // being left.
        const BidiPresentationState bidi = lines_[yBase_ + y_].bidiState();
        ++y_;
        BufferLine& next = lines_[yBase_ + y_];
        next.setWrapped(true);
        next.setBidiState(bidi);
        x_ = leftLimit();
        return true;
    }
    if (!terminal)
        return false;
    x_ = leftLimit();
    terminal->scrollUp(true);
    return true;
}

namespace {

// Width states shifted into place once, so a run only has to OR them in. Narrow cells add no width
// bits at all.
constexpr uint64_t wideBits = uint64_t{PackedCell::wide} << PackedCell::widthStateShift;
constexpr uint64_t spacerTailBits = uint64_t{PackedCell::spacerTail} << PackedCell::widthStateShift;

// The bits every cell of a run shares: attribute, payload and semantic stamp.
uint64_t runBase(uint16_t attributeId, uint16_t payload, SemanticContent content) noexcept
{
    return (uint64_t{attributeId} << PackedCell::attributeShift) | (uint64_t{payload} << PackedCell::payloadShift)
           | (uint64_t{content.code()} << PackedCell::semanticShift);
}

// Writes n narrow cells, base plus each value. Runs of up to 16 are written as two
// overlapping fixed-size groups (the overlap gets the same cells twice), so a short run
// costs no loop whose exit depends on its length.
template <typename Value>
void writeNarrowCells(PackedCell* out, const Value* in, int64_t n, uint64_t base) noexcept
{
    // Widening to 64 bits before the shift keeps high bits that a shift in the narrower Value type
    // could lose.
    const auto put = [&](int64_t i) { out[i].rawValue = base | (uint64_t{in[i]} << PackedCell::valueShift); };
    if (n > 16) {
        for (int64_t i = 0; i < n; ++i)
            put(i);
    } else if (n >= 8) {
        // For n = 11 the first group writes cells 0 to 7 and the second 3 to 10; cells 3 to 7 get
        // the same value twice.
        for (int64_t i = 0; i < 8; ++i)
            put(i);
        for (int64_t i = 0; i < 8; ++i)
            put(n - 8 + i);
    } else if (n >= 4) {
        for (int64_t i = 0; i < 4; ++i)
            put(i);
        for (int64_t i = 0; i < 4; ++i)
            put(n - 4 + i);
    } else {
        // Covers n of 1 to 3: n = 1 writes cell 0 three times, n = 2 writes 0, 1, 1, and n = 3
        // writes 0, 1, 2. n must be at least 1, since n = 0 would write before the start of out;
        // the caller returns earlier in that case.
        put(0);
        put(n / 2);
        put(n - 1);
    }
}

} // namespace

// Writes values row by row and returns how many were stored, which can be fewer than count when
// bulk insertion is blocked, wrapping is off or fails, or a row has no room. x_ stays just after
// the last cell written.
template <int Width, typename Value>
int64_t Buffer::bulkInsertRun(const Value* values, int64_t count, uint16_t attributeId, uint16_t payload)
{
    if (modes_->bulkInsertBlocked() || count <= 0)
        return 0;
    // Refused up front, so that a wide run in a one-column region does not wrap the cursor for a
    // cell that cannot fit.
    if (rightLimit() - leftLimit() + 1 < Width)
        return 0;
    const uint64_t base = runBase(attributeId, payload, semanticContent);
    int64_t written = 0;
    while (written < count) {
        // With a right limit of 79, a wide cell at column 79 needs column 80, so it wraps and
        // column 79 keeps its old cell.
        if (x_ + Width - 1 > rightLimit()) {
            if (!modes_->wraparound || !wrapToNextRow())
                return written;
        }
        const int64_t row = yBase_ + y_;
        BufferLine& line = lines_[row];
        // Also bounded by the line's own length, which may be less than the right limit. From
        // column 70 to 79 there is room for 10 narrow or 5 wide cells.
        const int64_t room = std::min(rightLimit(), line.count() - 1) - x_ + 1;
        const int64_t n = std::min(count - written, room / Width);
        if (n < 1)
            return written;
        if (line.hasImages())
            clearLineImages(row);
        PackedCell* cells = line.storage().cells();
        const int64_t end = x_ + n * Width;
        // Starting on the right half of a wide character orphans its left half, so that is
        // emptied. The test must precede the writes, which replace cells[x_].
        if (x_ > 0 && cells[x_].isSpacerTail())
            cells[x_ - 1] = cells[x_ - 1].emptied();
        // A spacer just past the run has lost its wide cell to the run's last column.
        if (end < line.count() && cells[end].isSpacerTail())
            cells[end] = cells[end].emptied();
        PackedCell* out = cells + x_;
        const Value* in = values + written;
        if constexpr (Width == 1) {
            writeNarrowCells(out, in, n, base);
        } else {
            for (int64_t i = 0; i < n; ++i) {
                out[2 * i].rawValue = base | wideBits | (uint64_t{in[i]} << PackedCell::valueShift);
                out[2 * i + 1].rawValue = base | spacerTailBits;
            }
        }
        // These writes bypass the line's own setters, so the used length must be raised here; a
        // recycle that rewrites only the used part would otherwise leave these cells behind.
        line.raiseUsedLength(end);
        line.bumpContent();
        // After a full row this is one past the right limit; the wrap waits until another value
        // arrives.
        x_ = end;
        written += n;
    }
    return written;
}

int64_t Buffer::bulkInsertASCII(const uint8_t* bytes, int64_t count, uint16_t attributeId, uint16_t payload)
{
    return bulkInsertRun<1>(bytes, count, attributeId, payload);
}

int64_t Buffer::bulkInsert(const uint32_t* codePoints, int64_t count, int width, uint16_t attributeId, uint16_t payload)
{
    if (width == 1)
        return bulkInsertRun<1>(codePoints, count, attributeId, payload);
    if (width == 2)
        return bulkInsertRun<2>(codePoints, count, attributeId, payload);
    return 0;
}

// Like bulkInsertRun, but widths may be mixed: the bulkTwoColumns flag in each character selects
// two columns instead of one.
int64_t Buffer::bulkInsertCells(const uint32_t* characters, int64_t count, uint16_t attributeId, uint16_t payload)
{
    if (modes_->bulkInsertBlocked() || count <= 0)
        return 0;
    const uint64_t base = runBase(attributeId, payload, semanticContent);
    const int64_t right = rightLimit();
    const int64_t columns = right - leftLimit() + 1;
    const auto widthOf = [](uint32_t c) -> int64_t { return (c & bulkTwoColumns) ? 2 : 1; };
    int64_t written = 0;
    // One row at a time, as the equal-width runs do.
    while (written < count) {
        const int64_t width = widthOf(characters[written]);
        if (columns < width)
            return written;
        if (x_ + width - 1 > right) {
            if (!modes_->wraparound || !wrapToNextRow())
                return written;
        }
        const int64_t row = yBase_ + y_;
        BufferLine& line = lines_[row];
        const int64_t end = std::min(right, line.count() - 1) + 1;
        // Guarantees that the first character fits, so every pass of the outer loop stores at
        // least one and the loop ends.
        if (x_ + width > end)
            return written;
        if (line.hasImages())
            clearLineImages(row);
        PackedCell* cells = line.storage().cells();
        if (x_ > 0 && cells[x_].isSpacerTail())
            cells[x_ - 1] = cells[x_ - 1].emptied();
        int64_t x = x_;
        // Stops at the first character that does not fit and leaves written pointing at it; the
        // outer loop then wraps or returns.
        for (; written < count; ++written) {
            const uint32_t character = characters[written];
            if (!(character & bulkTwoColumns)) {
                if (x >= end)
                    break;
                cells[x++].rawValue = base | character;
            } else {
                if (x + 2 > end || columns < 2)
                    break;
                // The flag is removed because the character is ORed in unshifted and the flag
                // would end up in the cell.
                cells[x].rawValue = base | wideBits | (character & ~bulkTwoColumns);
                cells[x + 1].rawValue = base | spacerTailBits;
                x += 2;
            }
        }
        // Checked after the loop, since with mixed widths the end column is known only now.
        if (x < line.count() && cells[x].isSpacerTail())
            cells[x] = cells[x].emptied();
        line.raiseUsedLength(x);
        line.bumpContent();
        x_ = x;
    }
    return written;
}

// Stores one cell, plus a spacer when it is wide, and advances x_ past them. Returns false when
// the cell was not stored.
bool Buffer::printCell(PackedCell cell)
{
    cell = cell.withSemantic(semanticContent.code());
    if (modes_->characterProtection)
        cell.rawValue |= PackedCell::protectedBit;
    const int w = cell.width();
    if (x_ + w - 1 > rightLimit()) {
        if (!modes_->wraparound) {
            if (w == 2)
                return false;
            // Without wraparound, further narrow cells keep replacing the one at the right limit,
            // while a wide cell is refused above.
            x_ = rightLimit();
        } else if (!wrapToNextRow()) {
            return false;
        }
    }
    const int64_t row = yBase_ + y_;
    BufferLine& line = lines_[row];
    if (line.count() == 0)
        return false;
    // Opens the gap before the neighbouring cells are read below, so the wide-character check sees
    // the shifted row. The gap keeps only the new cell's attribute.
    if (modes_->insertMode)
        line.insertCells(x_, w, rightLimit(), PackedCell{cell.rawValue & PackedCell::attributeMask});
    if (x_ >= cols_)
        x_ = cols_ - 1;
    if (line.hasImages())
        clearLineImages(row);
    const int64_t lastColumn = line.count() - 1;
    if (x_ < line.count()) {
        const int64_t last = std::min(x_ + w - 1, lastColumn);
        const PackedCell atX = line.storage()[x_];
        const PackedCell atLast = line.storage()[last];
        // Two narrow cells at the ends mean no wide character is cut, so the common case skips the
        // repair.
        if (atX.widthState() != PackedCell::narrow || atLast.widthState() != PackedCell::narrow)
            line.clearWideCharacterEdges(x_, atX, last, atLast, line.count());
    }
    const int64_t at = std::min(x_, lastColumn);
    line.storage()[at] = cell;
    line.raiseUsedLength(at + 1);
    line.bumpContent();
    ++x_;
    if (w == 2 && x_ < cols_) {
        // The spacer shares the wide cell's attribute, payload and semantic tag but not its value.
        const uint64_t keep = PackedCell::attributeMask | PackedCell::payloadMask | PackedCell::semanticMask;
        PackedCell spacer{(cell.rawValue & keep) | (uint64_t{PackedCell::spacerTail} << PackedCell::widthStateShift)};
        if (modes_->characterProtection)
            spacer.rawValue |= PackedCell::protectedBit;
        const int64_t spacerAt = std::min(x_, lastColumn);
        line.storage()[spacerAt] = spacer;
        line.raiseUsedLength(spacerAt + 1);
        line.bumpContent();
        ++x_;
    }
    return true;
}

} // namespace vorlith
