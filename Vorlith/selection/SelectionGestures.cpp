/*
 * Turns pointer presses, drags and extensions into the selection's start and end. pointerSelect is
 * the entry for presses and drags: it widens the pointed cell to a whole character, then starts a
 * character, word or row selection or hands over to dragAt. A word press tries expressionRange
 * first and falls back on selectWord. The mode and anchors left by the press decide how later
 * drags grow, so they have to be set before the first drag. The selection ends on the column after
 * its last character, and changes are announced through setActiveAndNotify.
 */
#include "Vorlith/selection/SelectionService.h"

#include "Vorlith/selection/SelectionCharacters.h"
#include "Vorlith/selection/SelectionExpressions.h"
#include "Vorlith/terminal/Terminal.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

// Pointer gestures: Shift-click, pivot spans, drags by granularity, and the double-click rule
// that picks a URL, path, quoted string, word, blank run or bracketed text under the pointer.

namespace vorlith {

namespace {

// Rows a logical line is followed up and down from the clicked row.
constexpr int64_t logicalLineReach = 100;
// Characters on either side of the clicked one that the expression rules look at: keeps a
// double click on a pathological line (tens of thousands of characters) quick.
constexpr size_t expressionReach = 4096;

// One visible character of a logical line.
struct LineCell {
    CellCharacter character;
    int64_t row = 0;
    int64_t col = 0;
    int64_t width = 1;
};

// Rows outside the buffer read as NUL, in line with what cellCharacter does for columns.
CellCharacter characterAt(Buffer& buffer, int64_t col, int64_t row)
{
    if (row < 0 || row >= buffer.lines().count())
        return {};
    return cellCharacter(buffer.ensureLine(row), col);
}

// Cells outside the buffer count as one column wide. Width 0 directly after a cell of width 2 is
// the second half of a wide character.
int cellWidth(Buffer& buffer, int64_t col, int64_t row)
{
    if (row < 0 || row >= buffer.lines().count())
        return 1;
    const BufferLine& line = buffer.ensureLine(row);
    if (col < 0 || col >= line.count())
        return 1;
    return line.packedCell(col).width();
}

// The visible characters of the soft-wrapped line holding row, at most 100 rows either way.
std::vector<LineCell> logicalLineCells(Buffer& buffer, int64_t row, int64_t cols)
{
    const int64_t count = buffer.lines().count();
    int64_t first = row;
    // The wrapped flag sits on the continuing row, not on the one it continues. Going up therefore
    // tests the current row, and going down tests the next one.
    while (first > 0 && row - first < logicalLineReach && buffer.ensureLine(first).isWrapped())
        --first;
    int64_t last = row;
    while (last + 1 < count && last - row < logicalLineReach && buffer.ensureLine(last + 1).isWrapped())
        ++last;
    std::vector<LineCell> cells;
    cells.reserve(static_cast<size_t>((last - first + 1) * std::max<int64_t>(cols, 0)));
    for (int64_t r = first; r <= last; ++r) {
        const BufferLine& line = buffer.ensureLine(r);
        const int64_t width = std::min(line.count(), cols);
        for (int64_t c = 0; c < width; ++c) {
            // The second half of a wide character gets no entry, so neighbours in the result are
            // neighbours in the text.
            const int w = line.packedCell(c).width();
            if (w == 0)
                continue;
            const CellCharacter ch = cellCharacter(line, c);
            // A row that wrapped early leaves a blank last cell that is not part of the text.
            if (r != last && c == width - 1 && isNulCharacter(ch))
                continue;
            cells.push_back({ch, r, c, w});
        }
    }
    return cells;
}

bool inNulClass(const CellCharacter& c) { return isNulCharacter(c); }

bool inSpaceClass(const CellCharacter& c) { return isSpaceCharacter(c); }

bool inWordClass(const CellCharacter& c) { return isWordCharacter(c); }

// The run predicate a cell's character starts, if any.
bool (*runClassOf(const CellCharacter& c))(const CellCharacter&)
{
    // A run of word characters has to start on a letter or number, although it may then take in
    // ".", "_" and "-". A click on a lone "-" starts no run.
    if (isNulCharacter(c))
        return inNulClass;
    if (isSpaceCharacter(c))
        return inSpaceClass;
    if (isLetterOrNumber(c))
        return inWordClass;
    return nullptr;
}

std::optional<char32_t> closerOf(const CellCharacter& c)
{
    if (c.is(U'('))
        return U')';
    if (c.is(U'['))
        return U']';
    if (c.is(U'{'))
        return U'}';
    return std::nullopt;
}

std::optional<char32_t> openerOf(const CellCharacter& c)
{
    if (c.is(U')'))
        return U'(';
    if (c.is(U']'))
        return U'[';
    if (c.is(U'}'))
        return U'{';
    return std::nullopt;
}

} // namespace

// Screen rows count from the top of the view. Adding yDisp gives the buffer row that the rest of
// the class works with.
void SelectionService::shiftExtendAtScreenRow(int64_t screenRow, int64_t col)
{
    shiftExtend(col, screenRow + buffer().yDisp());
}

void SelectionService::pivotExtendAtScreenRow(int64_t screenRow, int64_t col)
{
    pivotExtend(col, screenRow + buffer().yDisp());
}

void SelectionService::extendSelectionAtScreenRow(int64_t screenRow, int64_t col)
{
    extendSelection(col, screenRow + buffer().yDisp());
}

// Moves one end of the existing selection to the given point and keeps the other. Which end stays
// depends on the shape: the far corner for a block, the anchor row for rows, and otherwise the end
// that keeps the old selection covered.
void SelectionService::shiftExtend(int64_t col, int64_t row)
{
    Buffer& b = buffer();
    if (isBlock) {
        const Position p = clampedPosition(b, col, row);
        // The corner farthest from the point stays; ties keep the smaller coordinate.
        const auto farthest = [](int64_t v, int64_t a, int64_t c) {
            const int64_t lo = std::min(a, c);
            const int64_t hi = std::max(a, c);
            // For v = 2 between 5 and 9 the distances are 3 and 7, so 9 stays. For v = 7 both are
            // 2 and 5 stays.
            return std::llabs(v - lo) < std::llabs(v - hi) ? hi : lo;
        };
        // Column and row are chosen separately, so the corner that stays may be one that was
        // neither start nor end. Both choices need the old end_, so it is replaced afterwards.
        start_ = {farthest(p.col, start_.col, end_.col), farthest(p.row, start_.row, end_.row)};
        end_ = p;
        hasSelectionRange_ = start_ != end_;
        setActiveAndNotify();
        return;
    }
    // In word mode the point moves outwards to the edge of its run, away from the start, so that
    // whole words are taken.
    Position point{col, row};
    if (selectionMode == SelectionMode::word)
        point = wordBoundary(point.col, point.row, b, point < start_ ? -1 : 1);
    if (selectionMode == SelectionMode::row) {
        selectRows(rowSelectionAnchor.value_or(start_.row), row);
        setActiveAndNotify();
        return;
    }
    // The point lies on the other side of start from end. With start at column 5, end at 10 and
    // the point at 2, start becomes 10 and end 2, so the text already selected stays covered.
    const bool crosses = (point < start_ && start_ < end_) || (start_ < point && end_ < start_);
    if (crosses)
        start_ = end_;
    end_ = point;
    hasSelectionRange_ = start_ != end_;
    setActiveAndNotify();
}

// Extends from the fixed pivot, whatever the present ends are, and does nothing without one.
// Outside row mode the result is stored with the smaller position first, so the pivot may become
// either end.
void SelectionService::pivotExtend(int64_t col, int64_t row)
{
    if (!pivot)
        return;
    const Position anchor = *pivot;
    if (selectionMode == SelectionMode::row) {
        selectRows(anchor.row, row);
        setActiveAndNotify();
        return;
    }
    Position point{col, row};
    if (selectionMode == SelectionMode::word)
        point = wordBoundary(point.col, point.row, buffer(), point < anchor ? -1 : 1);
    if (point < anchor) {
        start_ = point;
        end_ = anchor;
    } else {
        start_ = anchor;
        end_ = anchor < point ? point : anchor;
    }
    hasSelectionRange_ = start_ != end_;
    setActiveAndNotify();
}

// Follows a drag. Unlike shiftExtend it leaves the origin in place: the block corner, the anchored
// word or the anchor row, or start_ in character mode.
void SelectionService::extendSelection(int64_t col, int64_t row)
{
    Buffer& b = buffer();
    const Position point{col, row};
    if (isBlock) {
        end_ = clampedPosition(b, col, row);
    } else if (selectionMode == SelectionMode::word && wordSelectionAnchor) {
        // The word first selected stays covered through the whole drag. With an anchor over
        // columns 4 to 9, a drag left to column 2 ends at 9, a return to column 6 gives 4 to 9
        // again, and a drag right starts at 4.
        const auto [a, bEnd] = *wordSelectionAnchor;
        if (point < a) {
            start_ = wordBoundary(col, row, b, -1);
            end_ = bEnd;
        } else if (row < bEnd.row || (row == bEnd.row && col <= bEnd.col)) {
            start_ = a;
            end_ = bEnd;
        } else {
            start_ = a;
            end_ = wordBoundary(col, row, b, 1);
        }
    } else if (selectionMode == SelectionMode::word) {
        // Without an anchor, start_ is the origin and the moving end snaps outwards, away from it.
        end_ = wordBoundary(col, row, b, point < start_ ? -1 : 1);
    } else if (selectionMode == SelectionMode::row) {
        selectRows(rowSelectionAnchor.value_or(start_.row), row);
    } else {
        end_ = point;
    }
    hasSelectionRange_ = start_ != end_;
    setActiveAndNotify();
}

// Edge of the run holding the cell, within its own row. A negative direction gives the first
// column, otherwise the column after the last: in "foo bar" column 1 gives 0 or 3. A cell that
// starts no run gives back its own position.
Position SelectionService::wordBoundary(int64_t col, int64_t row, Buffer& buffer, int direction)
{
    bool (*inClass)(const CellCharacter&) = runClassOf(characterAt(buffer, col, row));
    if (!inClass)
        return {col, row};
    if (direction < 0) {
        int64_t c = col;
        while (c > 0 && inClass(characterAt(buffer, c - 1, row)))
            --c;
        return {c, row};
    }
    const int64_t cols = terminal_.cols();
    int64_t c = col;
    while (c < cols && inClass(characterAt(buffer, c, row)))
        ++c;
    return {c, row};
}

void SelectionService::selectWordOrExpression(int64_t col, int64_t row, Buffer& buffer)
{
    // With no columns or no rows the upper bound is kept at 0, because clamp needs its bounds in
    // order.
    col = std::clamp<int64_t>(col, 0, std::max<int64_t>(terminal_.cols() - 1, 0));
    row = std::clamp<int64_t>(row, 0, std::max<int64_t>(buffer.lines().count() - 1, 0));
    isBlock = false;
    if (const auto span = expressionRange(col, row, buffer)) {
        start_ = span->first;
        end_ = span->second;
        hasSelectionRange_ = start_ != end_;
    } else {
        selectWord(col, row, buffer);
    }
    selectionMode = SelectionMode::word;
    // extendSelection keeps this span covered when the press turns into a drag.
    wordSelectionAnchor = std::pair{start_, end_};
    rowSelectionAnchor.reset();
    selectingRows = false;
    setActiveAndNotify();
}

// Flattens the wrapped line into characters, applies the expression rules to a window of them and
// maps the answer back to buffer positions. An expression that wraps can therefore start and end
// on different rows.
std::optional<std::pair<Position, Position>> SelectionService::expressionRange(int64_t col, int64_t row, Buffer& buffer)
{
    if (row < 0 || row >= buffer.lines().count())
        return std::nullopt;
    const std::vector<LineCell> cells = logicalLineCells(buffer, row, terminal_.cols());
    // The test covers the full width, so the second column of a wide character finds that
    // character. A column with no entry, such as the blank left by an early wrap, finds none.
    const auto hit = std::find_if(cells.begin(), cells.end(), [&](const LineCell& c) {
        return c.row == row && c.col <= col && col < c.col + c.width;
    });
    if (hit == cells.end())
        return std::nullopt;
    const size_t index = static_cast<size_t>(hit - cells.begin());
    // The window holds at most 4096 + 1 + 4096 = 8193 characters, and an expression reaching
    // beyond it is cut there.
    const size_t from = index > expressionReach ? index - expressionReach : 0;
    const size_t to = std::min(cells.size(), index + expressionReach + 1);
    std::vector<CellCharacter> chars;
    chars.reserve(to - from);
    for (size_t k = from; k < to; ++k)
        chars.push_back(cells[k].character);
    const size_t i = index - from;
    std::optional<IndexRange> span = urlRange(chars, i);
    if (!span)
        span = pathRange(chars, i);
    if (!span)
        span = quotedRange(chars, i);
    if (!span)
        return std::nullopt;
    // The span is relative to the window, hence the added from. Its end is exclusive, so the last
    // character is one index back, and adding its width takes in both columns of a wide one:
    // column 8 and width 2 end at 10.
    const LineCell& first = cells[from + span->first];
    const LineCell& last = cells[from + span->second - 1];
    return std::pair{Position{first.col, first.row}, Position{last.col + last.width, last.row}};
}

// The kind of the clicked character picks the rule. Openers search forwards and closers backwards,
// and anything else leaves an empty selection, which pointerSelect then widens to the one
// character.
void SelectionService::selectWord(int64_t col, int64_t row, Buffer& buffer)
{
    const CellCharacter c = characterAt(buffer, col, row);
    if (isNulCharacter(c))
        selectNullRun(col, row, buffer);
    else if (isSpaceCharacter(c))
        selectSpaceRun(col, row, buffer);
    else if (isLetterOrNumber(c))
        selectWordRun(col, row, buffer);
    else if (closerOf(c))
        selectBracketForward(col, row, buffer);
    else if (openerOf(c))
        selectBracketBackward(col, row, buffer);
    else
        setCollapsed({col, row});
}

// Grows both ways within the row while inClass holds. Callers pass a predicate that accepts the
// clicked cell, so the run has at least that cell.
void SelectionService::selectRun(int64_t col, int64_t row, Buffer& buffer, bool (*inClass)(const CellCharacter&))
{
    int64_t first = col;
    while (first > 0 && inClass(characterAt(buffer, first - 1, row)))
        --first;
    const int64_t cols = terminal_.cols();
    int64_t end = col;
    while (end < cols && inClass(characterAt(buffer, end, row)))
        ++end;
    start_ = {first, row};
    end_ = {end, row};
    hasSelectionRange_ = first != end;
}

void SelectionService::selectNullRun(int64_t col, int64_t row, Buffer& buffer)
{
    selectRun(col, row, buffer, inNulClass);
}

void SelectionService::selectSpaceRun(int64_t col, int64_t row, Buffer& buffer)
{
    selectRun(col, row, buffer, inSpaceClass);
}

void SelectionService::selectWordRun(int64_t col, int64_t row, Buffer& buffer)
{
    selectRun(col, row, buffer, inWordClass);
}

// Selects from an opener through its matching closer, using a stack of the closers still owed. For
// "(a[b]c)" it pushes ")" and "]", pops both in turn and ends at column 7. A closer that is not
// the one owed next is skipped.
void SelectionService::selectBracketForward(int64_t col, int64_t row, Buffer& buffer)
{
    start_ = {col, row};
    const int64_t cols = terminal_.cols();
    // The forward search ends at the last row in view. The backward search has no such limit and
    // runs up to the first row of the buffer.
    const int64_t lastRow = std::min(buffer.yDisp() + terminal_.rows() - 1, buffer.lines().count() - 1);
    std::vector<char32_t> expected;
    for (int64_t r = row; r <= lastRow; ++r) {
        for (int64_t c = r == row ? col : 0; c < cols; ++c) {
            const CellCharacter ch = characterAt(buffer, c, r);
            if (const auto closer = closerOf(ch))
                expected.push_back(*closer);
            else if (!expected.empty() && ch.is(expected.back()))
                expected.pop_back();
            else
                continue;
            // The scan begins on the bracket itself, which fills the stack, so the stack can first
            // be empty again at its partner.
            if (expected.empty()) {
                end_ = {c + 1, r};
                hasSelectionRange_ = start_ != end_;
                return;
            }
        }
    }
    setCollapsed({col, row});
}

// Mirror of selectBracketForward: it stacks the openers owed while moving left and up. The end is
// one past the clicked closer so that the closer is included.
void SelectionService::selectBracketBackward(int64_t col, int64_t row, Buffer& buffer)
{
    const int64_t cols = terminal_.cols();
    std::vector<char32_t> expected;
    for (int64_t r = std::min(row, buffer.lines().count() - 1); r >= 0; --r) {
        for (int64_t c = r == row ? col : cols - 1; c >= 0; --c) {
            const CellCharacter ch = characterAt(buffer, c, r);
            if (const auto opener = openerOf(ch))
                expected.push_back(*opener);
            else if (!expected.empty() && ch.is(expected.back()))
                expected.pop_back();
            else
                continue;
            if (expected.empty()) {
                start_ = {c, r};
                end_ = {col + 1, row};
                hasSelectionRange_ = start_ != end_;
                return;
            }
        }
    }
    setCollapsed({col, row});
}

// Reads the word under a cell without changing the selection. Unlike a word press it also starts
// on ".", "_" or "-", and it stays within one row.
std::optional<SelectionService::WordAtResult> SelectionService::wordAt(int64_t col, int64_t row, Buffer& buffer)
{
    const int64_t cols = terminal_.cols();
    if (col < 0 || col >= cols || row < 0 || row >= buffer.lines().count())
        return std::nullopt;
    if (!isWordCharacter(characterAt(buffer, col, row)))
        return std::nullopt;
    int64_t s = col;
    while (s > 0 && isWordCharacter(characterAt(buffer, s - 1, row)))
        --s;
    int64_t e = col;
    while (e < cols && isWordCharacter(characterAt(buffer, e, row)))
        ++e;
    std::string text;
    for (const Line& line : Terminal::getLines(s, row, e, row, buffer))
        for (const LineFragment& piece : line.fragments)
            if (piece.text)
                text += *piece.text;
    if (text.empty())
        return std::nullopt;
    return WordAtResult{std::move(text), s, row};
}

// Columns of the whole character at a cell. With a wide character on columns 4 and 5, a point on 5
// steps back and gives 4 to 6. The width counts as at least 1, and the end is held to the
// terminal's column count.
std::pair<Position, Position> SelectionService::characterSpan(int64_t col, int64_t row)
{
    Buffer& b = buffer();
    if (col > 0 && cellWidth(b, col, row) == 0 && cellWidth(b, col - 1, row) == 2)
        --col;
    const int64_t end = std::min<int64_t>(col + std::max(cellWidth(b, col, row), 1), terminal_.cols());
    return {{col, row}, {end, row}};
}

// Keeps an end from splitting a wide character: the start moves left to its first column and the
// end moves right past its second. A start at the column count is past the last cell and is left
// alone.
void SelectionService::snapToCharacters()
{
    Buffer& b = buffer();
    const int64_t cols = terminal_.cols();
    if (start_.col < cols)
        start_ = characterSpan(start_.col, start_.row).first;
    if (end_.col > 0 && end_.col < cols && cellWidth(b, end_.col, end_.row) == 0
        && cellWidth(b, end_.col - 1, end_.row) == 2)
        ++end_.col;
    hasSelectionRange_ = start_ != end_;
}

// Moves the selection to the pointed character, given as its start and end columns. In character
// mode the anchor character stays selected in both directions: with an anchor over 5 to 6, a drag
// to column 2 gives 2 to 6 and a drag to column 8 gives 5 to 9.
void SelectionService::dragAt(Position pointStart, Position pointEnd, bool extendPress)
{
    if (selectionMode == SelectionMode::character) {
        const Position anchor = pivot.value_or(start_);
        const auto [anchorStart, anchorEnd] = characterSpan(anchor.col, anchor.row);
        if (pointStart < anchorStart) {
            start_ = pointStart;
            end_ = anchorEnd;
        } else {
            start_ = anchorStart;
            end_ = pointEnd;
        }
        hasSelectionRange_ = start_ != end_;
        // Stored again because the anchor may have come from start_, which a backward drag has
        // just overwritten.
        pivot = anchorStart;
        setActiveAndNotify();
        return;
    }
    if (extendPress)
        shiftExtend(pointStart.col, pointStart.row);
    else
        extendSelection(pointStart.col, pointStart.row);
    // A point outside any run still takes the character under it.
    if (selectionMode == SelectionMode::word && end_ == pointStart && !(pointStart < start_))
        end_ = pointEnd;
    // Snapping can move the ends after the extension has already announced them, so the final
    // positions are announced again.
    snapToCharacters();
    setActiveAndNotify();
}

// A call with begin false is a drag and is ignored while nothing is active. For a press,
// granularity 1 selects a word or expression, 2 a row, and 3 extends an active selection; every
// other case, including 3 with nothing active, starts a character selection.
void SelectionService::pointerSelect(int64_t col, int64_t row, bool begin, int granularity)
{
    const auto [pointStart, pointEnd] = characterSpan(col, row);
    if (!begin) {
        if (_active)
            dragAt(pointStart, pointEnd, false);
        return;
    }
    if (granularity == 3 && _active) {
        dragAt(pointStart, pointEnd, true);
        return;
    }
    if (granularity == 1) {
        // A pivot from an earlier press would otherwise survive into this selection and mislead
        // pivotExtend.
        pivot.reset();
        selectWordOrExpression(pointStart.col, pointStart.row, buffer());
        // Punctuation and unmatched brackets select nothing by the word rules, so the character
        // itself is taken.
        if (start_ == end_) {
            start_ = pointStart;
            end_ = pointEnd;
        }
        snapToCharacters();
        // selectWordOrExpression stored its anchor before the ends were widened and snapped, so it
        // is set again to what is now selected.
        wordSelectionAnchor = std::pair{start_, end_};
        setActiveAndNotify();
        return;
    }
    if (granularity == 2) {
        pivot.reset();
        selectingRows = true;
        selectionMode = SelectionMode::row;
        wordSelectionAnchor.reset();
        rowSelectionAnchor = row;
        isBlock = false;
        selectRows(row, row);
        setActiveAndNotify();
        setActiveAndNotify();
        return;
    }
    setCollapsed(pointStart);
    setActiveAndNotify();
    // Back to character mode, so that following drags take the first branch of dragAt.
    plainReset();
    setActiveAndNotify();
    end_ = pointEnd;
    hasSelectionRange_ = start_ != end_;
    // The pressed character becomes the fixed point for those drags. It is set last, once the new
    // selection is in place.
    pivot = pointStart;
    setActiveAndNotify();
}

} // namespace vorlith
