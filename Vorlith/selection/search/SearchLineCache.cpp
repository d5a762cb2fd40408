/*
 * Turns terminal rows into searchable UTF-16 text and keeps the built lines, one slot per buffer
 * row. A lookup goes through line(), which returns the slot if isCurrent() still matches its row
 * stamps and otherwise rebuilds it with logicalLine(). The cell helpers decide what each cell
 * contributes, and SearchCellText exposes the same rules, so offsets counted cell by cell agree
 * with the text rules used for whole lines. touch() creates the slots and drops them after
 * idleness or a change in row count; without it, line() builds into a shared scratch line.
 */
#include "Vorlith/selection/search/SearchLineCache.h"

#include "Vorlith/terminal/Terminal.h"
#include "Vorlith/unicode/Utf8.h"

#include "common/Date.h"

#include <algorithm>

namespace vorlith {

namespace {

// The first scalar of a cell, 0 for an empty one (the rule that finds wide-character spacers).
uint32_t cellCode(const CellArena& arena, PackedCell cell) noexcept
{
    if (cell.kind() == PackedCell::codePoint)
        return cell.value();
    if (cell.kind() == PackedCell::grapheme) {
        const auto* cluster = arena.grapheme(cell.value());
        return cluster && !cluster->empty() ? (*cluster)[0] : 0;
    }
    return 0;
}

// Expects a valid scalar. Above U+FFFF it writes a surrogate pair: U+1F600 less 0x10000 is 0xF600,
// giving 0xD83D and 0xDE00.
void appendUtf16(std::u16string& out, uint32_t scalar)
{
    if (scalar < 0x10000) {
        out.push_back(static_cast<char16_t>(scalar));
    } else {
        scalar -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (scalar >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (scalar & 0x3FF)));
    }
}

// Cell `column` of a line of `count` cells: the skipped half of a wide character adds
// nothing; an empty cell (or NUL) reads as a space, an invalid scalar as a space.
inline bool isSkippedSpacer(const CellArena& arena, const CellStoragePage& cells, int64_t column, PackedCell cell)
{
    // Emptiness alone does not make a spacer: an empty cell after a narrow one is a real blank and
    // must read as a space.
    return column > 0 && cells[column - 1].isWide() && cellCode(arena, cell) == 0;
}

inline void appendCell(const CellArena& arena, const CellStoragePage& cells, int64_t column, std::u16string& out)
{
    const PackedCell cell = cells[column];
    if (cell.kind() == PackedCell::codePoint) {
        const uint32_t v = cell.value();
        // Below 0xD800 every nonzero value is a valid scalar of one unit, so the validity check
        // can be skipped.
        if (v != 0 && v < 0xD800) {
            out.push_back(static_cast<char16_t>(v));
            return;
        }
        if (v == 0) {
            if (!isSkippedSpacer(arena, cells, column, cell))
                out.push_back(u' ');
            return;
        }
        if (isUnicodeScalar(v))
            appendUtf16(out, v);
        else
            out.push_back(u' ');
        return;
    }
    if (cell.kind() != PackedCell::grapheme) {
        if (!isSkippedSpacer(arena, cells, column, cell))
            out.push_back(u' ');
        return;
    }
    const auto* cluster = arena.grapheme(cell.value());
    if (!cluster || cluster->empty()) {
        if (!isSkippedSpacer(arena, cells, column, cell))
            out.push_back(u' ');
        return;
    }
    // The whole cluster is checked before anything is written, so one invalid scalar turns the
    // cell into a single space rather than leaving half a cluster in the text.
    for (const uint32_t s : *cluster)
        if (!isUnicodeScalar(s)) {
            out.push_back(u' ');
            return;
        }
    for (const uint32_t s : *cluster)
        appendUtf16(out, s == 0 ? uint32_t{' '} : s);
}

// Columns to advance past this cell: 2 when a wide cell is followed by its empty spacer, otherwise
// 1, including a wide cell in the last column.
inline int64_t cellStep(const CellArena& arena, const CellStoragePage& cells, int64_t count, int64_t column)
{
    return cells[column].isWide() && column + 1 < count && cellCode(arena, cells[column + 1]) == 0 ? 2 : 1;
}

} // namespace

// Tells whether offset falls between cells rather than inside one. With a cell recorded as {4, 2},
// offsets 4 and 6 are boundaries and 5 is not. The binary search relies on multiUnitCells being in
// ascending order, which logicalLine() ensures by appending left to right.
bool SearchLine::isCharacterBoundary(int64_t offset) const noexcept
{
    if (multiUnitCells.empty())
        return true;
    // The last cell starting before offset.
    auto it = std::lower_bound(multiUnitCells.begin(), multiUnitCells.end(), offset,
                               [](const std::pair<int64_t, int64_t>& cell, int64_t o) { return cell.first < o; });
    if (it == multiUnitCells.begin())
        return true;
    --it;
    return offset >= it->first + it->second;
}

// Expects the offset of a cell's start: it looks for a multi-unit cell beginning exactly there, so
// an offset in the middle of such a cell is not detected. Offsets outside the text give false.
bool SearchLine::isSingleUnitAt(int64_t offset) const noexcept
{
    if (offset < 0 || offset >= static_cast<int64_t>(lineAsString.size()))
        return false;
    auto it = std::lower_bound(multiUnitCells.begin(), multiUnitCells.end(), offset,
                               [](const std::pair<int64_t, int64_t>& cell, int64_t o) { return cell.first < o; });
    return it == multiUnitCells.end() || it->first != offset;
}

void SearchCellText::append(const CellArena& arena, const BufferLine& line, int64_t column, std::u16string& out)
{
    if (column >= 0 && column < line.count())
        appendCell(arena, line.storage(), column, out);
}

// Measured by really appending the cell, so the count cannot drift from the text rules. A spacer
// or a column outside the line gives 0.
int64_t SearchCellText::units(const CellArena& arena, const BufferLine& line, int64_t column)
{
    std::u16string text;
    append(arena, line, column, text);
    return static_cast<int64_t>(text.size());
}

int64_t SearchCellText::step(const CellArena& arena, const BufferLine& line, int64_t column)
{
    // Still 1 outside the line, so a loop that adds the step always moves forward.
    if (column < 0 || column >= line.count())
        return 1;
    return cellStep(arena, line.storage(), line.count(), column);
}

SearchLineCache::SearchLineCache(Terminal& terminal)
    : now([] { return corvane::Date::now().referenceSeconds(); }), terminal_(terminal)
{}

void SearchLineCache::touch()
{
    const double t = now();
    const auto count = static_cast<size_t>(std::max<int64_t>(terminal_.buffer().lines().count(), 0));
    // Slots are indexed by row, so a different row count discards them all. Expiry runs from the
    // last touch, not from when the slots were created.
    if (!linesCache_ || t - lastAccessTimestamp_ >= expirySeconds || linesCache_->size() != count) {
        linesCache_.emplace();
        linesCache_->resize(count);
    }
    lastAccessTimestamp_ = t;
}

// Joins row and the wrapped rows after it into one text. It does not look back, so row should be
// the first row of its logical line. A row outside the buffer gives a result with empty
// lineOffsets, which line() treats as not built.
SearchLine SearchLineCache::logicalLine(int64_t row) const
{
    SearchLine result;
    Buffer& buffer = terminal_.buffer();
    const int64_t count = buffer.lines().count();
    if (row < 0 || row >= count)
        return result;
    // The rows of the line, to size the text once.
    int64_t last = row;
    int64_t cells = buffer.ensureLine(row).count();
    while (last + 1 < count && buffer.ensureLine(last + 1).isWrapped()) {
        ++last;
        cells += buffer.ensureLine(last).count();
    }
    result.lineOffsets.reserve(static_cast<size_t>(last - row + 1));
    // One stamp per row, plus one for the row that follows the line.
    result.rowStamps.reserve(static_cast<size_t>(last - row + 2));
    result.lineOffsets.push_back(0);
    std::u16string& text = result.lineAsString;
    // An estimate of one unit per cell; clusters and surrogate pairs may still make the text grow.
    text.reserve(static_cast<size_t>(cells));
    for (int64_t r = row; r < count; ++r) {
        BufferLine& line = buffer.ensureLine(r);
        const bool continues = r + 1 < count && buffer.ensureLine(r + 1).isWrapped();
        const CellArena& arena = line.arena();
        const CellStoragePage& cells = line.storage();
        const int64_t n = line.count();
        result.rowStamps.emplace_back(line.renderIdentity(), line.generation());
        // A row that wraps keeps its blanks, since they lie inside the line: "ab" and two empty
        // cells followed by "cd" reads "ab  cd", with lineOffsets 0 and 4.
        int64_t end = n;
        if (!continues) {
            // Trailing empty cells are dropped on the last row only.
            end = 0;
            for (int64_t i = n - 1; i >= 0; --i)
                if (cellCode(arena, cells[i]) != 0) {
                    // Adding the step keeps a final wide character's spacer in range: a wide cell
                    // at column 3 gives an end of 5.
                    end = i + cellStep(arena, cells, n, i);
                    break;
                }
        }
        size_t lastCellStart = text.size();
        for (int64_t i = 0; i < end; ++i) {
            const PackedCell cell = cells[i];
            // ASCII fast path.
            if (cell.kind() == PackedCell::codePoint && cell.value() - 1 < 0x7F && !cell.isWide()) {
                lastCellStart = text.size();
                text.push_back(static_cast<char16_t>(cell.value()));
                continue;
            }
            const size_t before = text.size();
            appendCell(arena, cells, i, text);
            const size_t added = text.size() - before;
            // A spacer adds nothing, so lastCellStart stays on the last cell that produced text.
            if (added > 0)
                lastCellStart = before;
            if (added > 1)
                result.multiUnitCells.emplace_back(static_cast<int64_t>(before), static_cast<int64_t>(added));
            for (size_t k = before; k < text.size(); ++k)
                if (text[k] >= 0x80) {
                    result.ascii = false;
                    break;
                }
        }
        if (!continues) {
            // The row after the line is stamped too, because a change there could make it a
            // continuation and lengthen this line.
            if (r + 1 < count) {
                const BufferLine& after = buffer.ensureLine(r + 1);
                result.rowStamps.emplace_back(after.renderIdentity(), after.generation());
            }
            break;
        }
        // The empty cell left where a wide character moved on to the next row.
        const BufferLine& next = buffer.ensureLine(r + 1);
        // Drops the blank only if it is the one unit the last cell added and the next row opens
        // with a wide character. Otherwise a space that was never written would split the text at
        // the wrap.
        if (n > 0 && end == n && cellCode(arena, cells[n - 1]) == 0 && !cells[n - 1].isWide()
            && !isSkippedSpacer(arena, cells, n - 1, cells[n - 1]) && next.count() > 0 && next.storage()[0].isWide()
            && lastCellStart + 1 == text.size()) {
            text.pop_back();
        }
        // Taken after the blank is removed, so the offset is where the next row's text really
        // starts.
        result.lineOffsets.push_back(static_cast<int64_t>(text.size()));
    }
    return result;
}

// Without slots, or with a row outside them, the line is silently discarded.
void SearchLineCache::store(SearchLine line, int64_t row)
{
    if (row < 0 || !linesCache_ || row >= static_cast<int64_t>(linesCache_->size()))
        return;
    (*linesCache_)[static_cast<size_t>(row)] = std::move(line);
}

// The reference points into a slot or into scratch_. It is overwritten when that slot is rebuilt
// or the next uncached row is read, and slot references end when touch() or clear() drops the
// slots.
const SearchLine& SearchLineCache::line(int64_t row)
{
    if (row >= 0 && linesCache_ && row < static_cast<int64_t>(linesCache_->size())) {
        auto& slot = (*linesCache_)[static_cast<size_t>(row)];
        if (slot.lineOffsets.empty() || !isCurrent(slot, row)) {
            slot = logicalLine(row);
            ++builtLineCount_;
        }
        return slot;
    }
    scratch_ = logicalLine(row);
    ++builtLineCount_;
    return scratch_;
}

// Compares each stamped row's identity and generation with the buffer as it is now, so both a
// replaced row and an edited one force a rebuild.
bool SearchLineCache::isCurrent(const SearchLine& line, int64_t row) const
{
    Buffer& buffer = terminal_.buffer();
    const int64_t count = buffer.lines().count();
    for (size_t k = 0; k < line.rowStamps.size(); ++k) {
        const int64_t r = row + static_cast<int64_t>(k);
        if (r >= count)
            return false;
        const BufferLine& l = buffer.ensureLine(r);
        if (l.renderIdentity() != line.rowStamps[k].first || l.generation() != line.rowStamps[k].second)
            return false;
    }
    // A row appended after the line's last row may continue it.
    const int64_t after = row + static_cast<int64_t>(line.rowStamps.size());
    // More stamps than offsets means the following row was already stamped and compared above. A
    // line of two rows that ended the buffer has 2 of each, so a wrapped third row appearing later
    // makes it stale.
    return after >= count || !buffer.ensureLine(after).isWrapped() || line.rowStamps.size() > line.lineOffsets.size();
}

// Until the next touch(), line() rebuilds its text on every call.
void SearchLineCache::clear() noexcept
{
    linesCache_.reset();
    lastAccessTimestamp_ = 0;
}

} // namespace vorlith
