/*
 * Holds the selection's two ends, its mode and its anchors, and keeps them tied to the text they
 * were set on. Shapers such as setRange, selectAll and selectRow write the ends and then announce
 * them through setActiveAndNotify, and columnRange turns the ends into columns for one row. When
 * lines scroll, adjustForScroll moves the rows along or drops the selection. When content may have
 * changed, a snapshot taken beforehand is passed to validate, which clears the selection unless
 * the text still matches.
 */
#include "Vorlith/selection/SelectionService.h"

#include "Vorlith/terminal/Terminal.h"

#include <algorithm>

// The selection's model: registration, activity, the column rule, the simple shapers, and the
// checks that keep it on its text while lines scroll and change.

namespace vorlith {

namespace {

// Runs body under the terminal's lock, taking it only when this thread does not hold it.
template <typename Body>
void underLock(Terminal& t, Body body)
{
    TerminalLock& lock = t.selectionLock();
    if (lock.isHeldByCurrentThread()) {
        body();
        return;
    }
    lock.lock();
    body();
    lock.unlock();
}

// A cell read at a column clamped into the line; an empty line reads as the blank cell.
PackedCell clampedCell(const BufferLine& line, int64_t column)
{
    const int64_t length = line.count();
    if (length <= 0)
        return PackedCell{};
    return line.packedCell(std::clamp<int64_t>(column, 0, length - 1));
}

} // namespace

std::string debugText(Position position)
{
    return "col=" + std::to_string(position.col) + " row=" + std::to_string(position.row);
}

// The terminal is handed a reference to this object until the destructor takes it back, so the
// terminal has to outlive the selection.
SelectionService::SelectionService(Terminal& terminal, bool exclusiveEnd)
    : terminal_(terminal), exclusiveEnd_(exclusiveEnd)
{
    underLock(terminal_, [this] { terminal_.registerSelection(*this); });
}

SelectionService::~SelectionService()
{
    underLock(terminal_, [this] { terminal_.unregisterSelection(*this); });
}

Buffer& SelectionService::buffer() const { return terminal_.buffer(); }

// With 80 columns this is 80 when the end is exclusive and 79 when it is not.
int64_t SelectionService::lastColumn() const { return exclusiveEnd_ ? terminal_.cols() : terminal_.cols() - 1; }

void SelectionService::report() { terminal_.reportSelectionChanged(); }

// Announces only a real change of state. The pivot is dropped on each call that leaves the
// selection inactive, even if it was so before.
void SelectionService::setActive(bool active)
{
    if (active != _active) {
        _active = active;
        terminal_.selectionActivityChanged(active);
        report();
    }
    if (!_active)
        pivot.reset();
}

// Reports even when already active, because callers use it after moving the ends. setActive would
// stay silent there.
void SelectionService::setActiveAndNotify()
{
    if (!_active) {
        _active = true;
        terminal_.selectionActivityChanged(true);
    }
    report();
}

void SelectionService::setStart(Position p) noexcept
{
    start_ = p;
    hasSelectionRange_ = start_ != end_;
}

void SelectionService::setEnd(Position p) noexcept
{
    end_ = p;
    hasSelectionRange_ = start_ != end_;
}

void SelectionService::setCollapsed(Position p) noexcept
{
    start_ = p;
    end_ = p;
    hasSelectionRange_ = false;
}

// Resets the mode, the anchors and the block flag. The ends, the pivot and the active state stay,
// so callers that need those changed do it themselves.
void SelectionService::plainReset() noexcept
{
    selectionMode = SelectionMode::character;
    wordSelectionAnchor.reset();
    rowSelectionAnchor.reset();
    selectingRows = false;
    isBlock = false;
}

// The ends keep their old positions; only the inactive state says that they no longer count.
void SelectionService::clear()
{
    setActive(false);
    plainReset();
}

void SelectionService::clearSelection()
{
    if (_active)
        clear();
}

// Half-open columns selected in one row, or none. The ends may be in either order, so rows are
// tested against their minimum and maximum.
std::optional<ColumnRange> SelectionService::columnRange(int64_t row, int64_t cols) const
{
    const int64_t sc = start_.col;
    const int64_t sr = start_.row;
    const int64_t ec = end_.col;
    const int64_t er = end_.row;
    if (row < std::min(sr, er) || row > std::max(sr, er))
        return std::nullopt;
    // Without an exclusive end, an end on the last column covers that column.
    const auto last = [&](int64_t x) { return !exclusiveEnd_ && x == cols - 1 ? x + 1 : x; };
    int64_t lo = 0;
    int64_t hi = 0;
    // A block takes the same columns in each of its rows, whichever corner was set first.
    if (isBlock) {
        if (sc == ec)
            return std::nullopt;
        lo = std::min(sc, ec);
        hi = last(std::max(sc, ec));
    } else if (sr == er) {
        if (sc == ec)
            return std::nullopt;
        lo = std::min(sc, ec);
        hi = sc < ec ? last(ec) : sc;
    } else {
        const bool forwards = sr < er;
        const int64_t firstRow = forwards ? sr : er;
        const int64_t firstCol = forwards ? sc : ec;
        const int64_t lastRow = forwards ? er : sr;
        const int64_t lastCol = forwards ? ec : sc;
        // With 80 columns, a start at column 10 of row 2 and an end at column 5 of row 4 give 10
        // to 80, then 0 to 80, then 0 to 5.
        lo = row == firstRow ? firstCol : 0;
        hi = row == lastRow ? last(lastCol) : cols;
    }
    // Ends may lie beyond a row that is shorter than the position expects. After clamping, such a
    // row gives an empty range and is reported as none.
    lo = std::max<int64_t>(std::min(lo, cols), 0);
    hi = std::min(hi, cols);
    if (hi <= lo)
        return std::nullopt;
    return ColumnRange{lo, hi};
}

// Holds a position inside the buffer. An exclusive end may also rest one past the last column, and
// a buffer without rows or columns gives 0.
Position SelectionService::clampedPosition(Buffer& buffer, int64_t col, int64_t row) const
{
    const int64_t maxCol = exclusiveEnd_ ? buffer.cols() : buffer.cols() - 1;
    const int64_t maxRow = std::max<int64_t>(buffer.lines().count() - 1, 0);
    return {std::clamp<int64_t>(col, 0, std::max<int64_t>(maxCol, 0)), std::clamp<int64_t>(row, 0, maxRow)};
}

void SelectionService::beginAt(int64_t screenRow, int64_t col)
{
    setCollapsed({col, screenRow + buffer().yDisp()});
    setActiveAndNotify();
    plainReset();
    setActiveAndNotify();
}

void SelectionService::caretAtScreenRow(int64_t screenRow, int64_t col) { caretAt(col, screenRow + buffer().yDisp()); }

// Moves the empty selection without touching mode or anchors, where beginAt also returns to
// character mode.
void SelectionService::caretAt(int64_t col, int64_t row)
{
    setCollapsed({col, row});
    setActiveAndNotify();
}

void SelectionService::beginBlock(int64_t col, int64_t row)
{
    setCollapsed(clampedPosition(buffer(), col, row));
    pivot.reset();
    plainReset();
    // Has to follow plainReset, which clears this flag.
    isBlock = true;
    setActiveAndNotify();
}

void SelectionService::setRange(int64_t startCol, int64_t startRow, int64_t endCol, int64_t endRow)
{
    Buffer& b = buffer();
    start_ = clampedPosition(b, startCol, startRow);
    end_ = clampedPosition(b, endCol, endRow);
    hasSelectionRange_ = start_ != end_;
    pivot.reset();
    plainReset();
    setActiveAndNotify();
}

void SelectionService::collapseToStart()
{
    // The end is given up and the start stays, leaving an empty selection that is still active.
    setCollapsed(start_);
    plainReset();
    setActiveAndNotify();
}

void SelectionService::selectAll()
{
    plainReset();
    pivot.reset();
    start_ = {0, 0};
    end_ = {lastColumn(), buffer().lines().count() - 1};
    hasSelectionRange_ = start_ != end_;
    setActiveAndNotify();
}

void SelectionService::selectRow(int64_t row)
{
    selectingRows = true;
    selectionMode = SelectionMode::row;
    wordSelectionAnchor.reset();
    // selectRows measures later extensions from this row, so the clicked row stays selected in
    // both directions.
    rowSelectionAnchor = row;
    isBlock = false;
    selectRows(row, row);
    setActiveAndNotify();
}

// Takes its rows in either order and widens to whole wrapped lines. If rows 3 to 5 are one wrapped
// line, asking for 4 and 7 starts at row 3.
void SelectionService::selectRows(int64_t a, int64_t b)
{
    start_ = {0, logicalLineRows(std::min(a, b)).first};
    end_ = {lastColumn(), logicalLineRows(std::max(a, b)).second};
    hasSelectionRange_ = start_ != end_;
}

// First and last row of the wrapped line holding row, however long that line is. A row outside the
// buffer is returned as its own line.
std::pair<int64_t, int64_t> SelectionService::logicalLineRows(int64_t row)
{
    Buffer& b = buffer();
    const int64_t count = b.lines().count();
    if (row < 0 || row >= count)
        return {row, row};
    int64_t first = row;
    while (first > 0 && b.ensureLine(first).isWrapped())
        --first;
    int64_t last = row;
    while (last + 1 < count && b.ensureLine(last + 1).isWrapped())
        ++last;
    return {first, last};
}

// Follows a scroll by n of the rows top to bottom, both inclusive; a positive n moves text to
// smaller row numbers. A selection wholly outside the region is untouched, one wholly inside moves
// with it, and one that cannot follow is cleared.
void SelectionService::adjustForScroll(int64_t top, int64_t bottom, int64_t n)
{
    if (n == 0 || !_active)
        return;
    const int64_t first = std::min(start_.row, end_.row);
    const int64_t last = std::max(start_.row, end_.row);
    if (bottom < first || last < top)
        return;
    // Part of the selected text would move and part would stay, so no single pair of ends could
    // still describe it.
    if (first < top || last > bottom) {
        clear();
        return;
    }
    bool left = false;
    // With top 0, bottom 23 and n = 2, row 5 becomes 3. Row 1 becomes -1 and sets left, which
    // means its text has gone from the region.
    const auto shift = [&](int64_t row) {
        if (row < top || row > bottom)
            return row;
        const int64_t moved = row - n;
        if (moved < top || moved > bottom)
            left = true;
        return moved;
    };
    const Position newStart{start_.col, shift(start_.row)};
    const Position newEnd{end_.col, shift(end_.row)};
    std::optional<Position> newPivot = pivot;
    // Without an exclusive end, the pivot moves only if it coincides with one of the ends,
    // compared before they are replaced below.
    if (pivot && (exclusiveEnd_ || *pivot == start_ || *pivot == end_))
        newPivot = Position{pivot->col, shift(pivot->row)};
    auto newWord = wordSelectionAnchor;
    if (newWord) {
        newWord->first.row = shift(newWord->first.row);
        newWord->second.row = shift(newWord->second.row);
    }
    std::optional<int64_t> newRow = rowSelectionAnchor;
    if (newRow)
        newRow = shift(*newRow);
    // An anchor that left the region clears the selection too, even if both ends still fit. The
    // new values were kept in copies, so nothing is half moved at this point.
    if (left) {
        clear();
        return;
    }
    start_ = newStart;
    end_ = newEnd;
    pivot = newPivot;
    wordSelectionAnchor = newWord;
    rowSelectionAnchor = newRow;
    hasSelectionRange_ = start_ != end_;
    report();
}

// Records what the selected rows hold so that validate can compare later. Returns none when
// inactive or when an end lies outside the buffer.
std::optional<SelectionService::SelectedContentSnapshot> SelectionService::selectedContentSnapshot()
{
    if (!_active)
        return std::nullopt;
    Buffer& b = buffer();
    const int64_t first = std::min(start_.row, end_.row);
    const int64_t last = std::max(start_.row, end_.row);
    if (first < 0 || last >= b.lines().count())
        return std::nullopt;
    SelectedContentSnapshot snapshot;
    snapshot.buffer = &b;
    for (int64_t row = first; row <= last; ++row) {
        const BufferLinePtr& line = b.lines().line(row);
        // Uses the line's own length, and contentMatches does the same, so the recorded columns
        // can be compared directly.
        const std::optional<ColumnRange> range = columnRange(row, line->count());
        if (!range)
            continue;
        SelectedContentSnapshot::Row entry{line,         line->contentGeneration(), *range,
                                           std::nullopt, line->isWrapped(),         line->bidiState()};
        // Fully selected rows above yBase are recorded by line and generation alone, which avoids
        // copying long scrollback. If either differs later, there are no cells to fall back on and
        // the row counts as changed.
        const bool wholeScrollbackRow = row < b.yBase() && range->lowerBound == 0 && range->upperBound == line->count();
        if (!wholeScrollbackRow) {
            std::vector<PackedCell> cells;
            cells.reserve(static_cast<size_t>(range->upperBound - range->lowerBound));
            for (int64_t col = range->lowerBound; col < range->upperBound; ++col)
                cells.push_back(clampedCell(*line, col));
            entry.cells = std::move(cells);
        }
        snapshot.rows.push_back(std::move(entry));
    }
    return snapshot;
}

// Walks the present selection and the recorded rows in step. Rows without selected columns were
// not recorded, so they are skipped here without advancing next.
bool SelectionService::contentMatches(const std::vector<SelectedContentSnapshot::Row>& rows, Buffer& buffer)
{
    const int64_t first = std::min(start_.row, end_.row);
    const int64_t last = std::max(start_.row, end_.row);
    if (first < 0 || last >= buffer.lines().count())
        return false;
    size_t next = 0;
    for (int64_t row = first; row <= last; ++row) {
        const BufferLinePtr& line = buffer.lines().line(row);
        const std::optional<ColumnRange> range = columnRange(row, line->count());
        if (!range)
            continue;
        if (next >= rows.size())
            return false;
        const SelectedContentSnapshot::Row& recorded = rows[next++];
        if (!(recorded.columns == *range))
            return false;
        // The same line at the same generation has not changed, so its cells need no comparing.
        if (recorded.line == line && recorded.contentGeneration == line->contentGeneration())
            continue;
        // The line was replaced or written to, yet the selection may survive if the wrap flag, the
        // bidi state and the selected cells are all equal. Changes outside the selected columns do
        // not matter.
        if (!recorded.cells || recorded.isWrapped != line->isWrapped() || !(recorded.bidiState == line->bidiState()))
            return false;
        // The ranges are known to be equal by now, so each column has its recorded cell at col -
        // lowerBound.
        for (int64_t col = range->lowerBound; col < range->upperBound; ++col)
            if (clampedCell(*line, col).rawValue
                != (*recorded.cells)[static_cast<size_t>(col - range->lowerBound)].rawValue)
                return false;
    }
    // Rows left over in the record mean that the selection now covers fewer rows than it did.
    return next == rows.size();
}

// Clears an active selection whose text has changed. A snapshot of another buffer fails before its
// rows are looked at.
void SelectionService::validate(const SelectedContentSnapshot& snapshot)
{
    if (!_active)
        return;
    if (snapshot.buffer == &buffer() && contentMatches(snapshot.rows, buffer()))
        return;
    clear();
}

std::string SelectionService::debugDescription() const
{
    const auto flag = [](bool v) { return std::string(v ? "true" : "false"); };
    return "[Selection (active=" + flag(_active) + ", start=" + debugText(start_) + " end=" + debugText(end_)
           + " hasSR=" + flag(hasSelectionRange_) + " pivot=" + (pivot ? debugText(*pivot) : std::string("nil")) + "]";
}

} // namespace vorlith
