// Buffer resize: rows added or removed at the bottom or pulled from the scrollback, and
// reflow of soft-wrapped lines when the normal screen changes width.
#include "Vorlith/buffer/Buffer.h"

#include "common/Log.h"

#include <algorithm>
#include <cstdlib>

namespace vorlith {

namespace {

constexpr PackedCell zeroCell{};

} // namespace

// Works in a fixed order: widen the lines, fit the row count, then reflow, then cut the lines if
// the buffer narrows. The reflow needs lines at the larger of the two widths, since it still reads
// cells at the old one. rows_ and cols_ are stored last because the steps before them compare
// against the old size.
void Buffer::resize(int64_t newCols, int64_t newRows)
{
    newCols = std::max<int64_t>(newCols, 1);
    newRows = std::max<int64_t>(newRows, 1);
    // The right margin is clamped first, because the left one is then bounded by the new right
    // margin.
    marginRight_ = std::min(marginRight_, newCols - 1);
    marginLeft_ = std::min(marginLeft_, marginRight_);

    const int64_t capacity = ringCapacity(newRows);
    // Growing the ring comes before rows are pushed; shrinking it waits until the row count has
    // settled.
    if (lines_.maxLength() < capacity)
        lines_.setMaxLength(capacity);

    if (lines_.count() > 0) {
        // Widening happens up front so that reflowLarger can copy cells into the new columns.
        if (cols_ < newCols)
            for (int64_t i = 0; i < lines_.count(); ++i)
                lines_[i].resize(newCols, zeroCell);

        // Counts the rows pulled down from the scrollback, so that the cursor can be moved down by
        // as many afterwards.
        int64_t added = 0;
        if (rows_ < newRows) {
            for (int64_t k = rows_; k < newRows; ++k) {
                if (lines_.count() >= newRows + yBase_)
                    continue;
                // With nothing below the cursor, the screen grows upward into the scrollback.
                // Going from 24 to 26 rows with 100 lines, yBase_ 76 and y_ 23, the test reads 100
                // <= 100 both times: yBase_ drops to 74, added becomes 2 and y_ ends at 25, still
                // on ring row 99.
                if (yBase_ > 0 && lines_.count() <= yBase_ + y_ + added + 1) {
                    --yBase_;
                    ++added;
                    if (yDisp_ > 0)
                        --yDisp_;
                } else {
                    // With lines below the cursor, or no scrollback left to pull from, the screen
                    // grows by blank rows at the bottom.
                    lines_.push(makeLine(newCols, zeroCell, false));
                }
            }
        } else if (rows_ > newRows) {
            for (int64_t k = newRows; k < rows_; ++k) {
                if (lines_.count() <= newRows + yBase_)
                    continue;
                // Lines below the cursor go first. When the cursor is on the last line, the top
                // screen row moves into the scrollback instead. From 24 to 22 rows with 24 lines
                // and y_ 23, yBase_ becomes 2 and y_ is clamped to 21, which is still ring row 23.
                if (lines_.count() > yBase_ + y_ + 1) {
                    lines_.setCount(lines_.count() - 1);
                } else {
                    ++yBase_;
                    ++yDisp_;
                }
            }
        }

        if (capacity < lines_.maxLength()) {
            const int64_t excess = lines_.count() - capacity;
            // Surplus rows are taken off the top before the maximum is lowered, so the oldest ones
            // go, and the ring indexes are corrected by the same count.
            if (excess > 0) {
                lines_.trimStart(excess);
                lowerAfterTrim(excess);
            }
            lines_.setMaxLength(capacity);
        }

        x_ = std::min(x_, newCols - 1);
        // The cursor stays on the screen even if more rows were pulled down than it can move.
        y_ = std::min(std::min(y_, newRows - 1) + added, newRows - 1);
        savedX = std::min(savedX, newCols - 1);
        // Together with scrollBottom_ below, this widens the scroll region to the full new screen.
        scrollTop_ = 0;
    }
    scrollBottom_ = newRows - 1;
    // Columns that are kept hold on to their tab stops; added columns start without one.
    tabStops.resize(static_cast<size_t>(newCols), false);

    // A buffer without scrollback is not reflowed. When it narrows, its lines also keep their
    // extra columns, which the check below accepts, since it tests just for lines that are too
    // short.
    if (hasScrollback_ && newCols != cols_) {
        if (newCols > cols_)
            reflowLarger(cols_, newCols, newRows);
        else
            reflowSmaller(cols_, newCols, newRows);
        // Reflow may have added, dropped or pushed out lines, so the count is taken again from the
        // ring.
        recountLinesWithImages();
        // Cutting has to wait until here, because reflowSmaller reads cells up to the old width.
        if (newCols < cols_)
            for (int64_t i = 0; i < lines_.count(); ++i)
                lines_[i].resize(newCols, zeroCell);
    }

    // Code that indexes columns up to the buffer width depends on lines being at least that long,
    // so a shorter one stops the program. Slots without a line are passed over.
    for (int64_t i = 0; i < lines_.count(); ++i) {
        const BufferLinePtr& line = lines_.peek(i);
        if (line && line->count() < newCols) {
            corvane::systemLogf("stop here newCols=%lld but the element has: %lld", static_cast<long long>(newCols),
                                static_cast<long long>(line->count()));
            corvane::fatalError("A resized line is shorter than the buffer width");
        }
    }
    rows_ = newRows;
    cols_ = newCols;
}

// Gives the number of cells a row contributes to its wrapped group. The last row counts up to its
// content. An earlier row counts in full, except that a blank last cell followed by a wide
// character is padding from the wrap: at 80 columns such a row counts 79. Without this, the
// padding would become a space inside the rejoined text.
int64_t Buffer::wrappedLineTrimmedLength(const std::vector<BufferLine*>& group, size_t index, int64_t cols)
{
    const BufferLine& line = *group[index];
    if (index + 1 == group.size())
        return line.contentLength();
    // Uses the cols passed in rather than the line's own length, because resize may already have
    // widened the line.
    const PackedCell last = line.packedCell(cols - 1);
    const bool lastEmptyNarrow = !line.hasContent(cols - 1) && last.widthState() == PackedCell::narrow;
    return lastEmptyNarrow && group[index + 1]->packedCell(0).isWide() ? cols - 1 : cols;
}

// Joins wrapped rows by moving their cells within the existing lines, and returns pairs of first
// row and row count to drop, in ascending order. The ring itself is not shortened here, so row
// numbers stay valid during the walk; reflowLarger drops the rows afterwards.
std::vector<std::pair<int64_t, int64_t>> Buffer::reflowLargerLinesToRemove(int64_t oldCols, int64_t newCols,
                                                                           int64_t cursorRow)
{
    std::vector<std::pair<int64_t, int64_t>> removals;
    const int64_t n = lines_.count();
    int64_t y = 0;
    while (y < n - 1) {
        if (!lines_[y + 1].isWrapped()) {
            ++y;
            continue;
        }
        int64_t e = y + 1;
        while (e < n && lines_[e].isWrapped())
            ++e;
        // The group that holds the cursor is skipped whole, so the cursor stays on its cell and
        // those rows keep their old breaks.
        if (cursorRow >= y && cursorRow < e) {
            y = e;
            continue;
        }
        std::vector<BufferLine*> group;
        for (int64_t r = y; r < e; ++r)
            group.push_back(&lines_[r]);
        const auto size = static_cast<int64_t>(group.size());

        size_t dest = 0;
        // Writing begins right after the first row's text, reading at the second row. From 10 to
        // 15 columns with lengths 10 and 8, five cells fill the first row, then the remaining
        // three go to the start of the second.
        int64_t destCol = wrappedLineTrimmedLength(group, 0, oldCols);
        size_t src = 1;
        int64_t srcCol = 0;
        while (static_cast<int64_t>(src) < size) {
            const int64_t srcLength = wrappedLineTrimmedLength(group, src, oldCols);
            // An empty row gives a count of zero and is then stepped over, so the loop still
            // advances.
            const int64_t count = std::max<int64_t>(std::min(srcLength - srcCol, newCols - destCol), 0);
            group[dest]->copyCells(*group[src], srcCol, destCol, count);
            destCol += count;
            if (destCol >= newCols) {
                ++dest;
                destCol = 0;
            }
            srcCol += count;
            if (srcCol >= srcLength) {
                ++src;
                srcCol = 0;
            }
            // A wide character never ends a row in its first half.
            if (destCol == 0 && dest != 0 && group[dest - 1]->packedCell(newCols - 1).isWide()) {
                // The first half moves to the next row and leaves a blank behind, the same padding
                // that wrappedLineTrimmedLength discounts.
                group[dest]->copyCells(*group[dest - 1], newCols - 1, 0, 1);
                group[dest - 1]->fill(zeroCell, newCols - 1, newCols);
                destCol = 1;
            }
        }
        // Clears what remains of the old text after the last cell written; those cells have
        // already been copied forward.
        group[dest]->fill(zeroCell, destCol, newCols);

        int64_t removable = 0;
        for (int64_t i = size - 1; i >= 1; --i) {
            // A row counts as removable when it lies past the last one written or was left empty.
            // The second case arises when text ends exactly at the edge: 10 and 5 cells at width
            // 15 fill row 0, dest moves on to row 1, and that row is blank. Row 0 of the group is
            // never counted.
            if (i > static_cast<int64_t>(dest) || group[static_cast<size_t>(i)]->contentLength() == 0)
                ++removable;
            else
                break;
        }
        if (removable > 0)
            removals.emplace_back(y + size - removable, removable);
        y = e;
    }
    return removals;
}

// Drops the rows that joining has emptied, then shifts the viewport and both cursors up to match.
void Buffer::reflowLarger(int64_t oldCols, int64_t newCols, int64_t newRows)
{
    const auto removals = reflowLargerLinesToRemove(oldCols, newCols, yBase_ + y_);
    if (removals.empty())
        return;
    std::vector<BufferLinePtr> layout;
    int64_t removed = 0;
    size_t next = 0;
    for (int64_t r = 0; r < lines_.count(); ++r) {
        if (next < removals.size() && r == removals[next].first) {
            // The loop's own increment adds the last step, so the walk resumes just after the
            // dropped run. This relies on the removals being in ascending order.
            r += removals[next].second - 1;
            removed += removals[next].second;
            ++next;
            continue;
        }
        layout.push_back(lines_.line(r));
    }
    for (size_t i = 0; i < layout.size(); ++i)
        lines_.set(static_cast<int64_t>(i), layout[i]);
    lines_.setCount(static_cast<int64_t>(layout.size()));

    for (int64_t k = 0; k < removed; ++k) {
        // Removed rows are paid for out of the scrollback first. Once it is used up, the cursor
        // moves up and blank rows refill the screen. With yBase_ 1, y_ 10 and three rows removed,
        // yBase_ ends at 0 and y_ at 8.
        if (yBase_ > 0) {
            // A view that sits at the bottom follows it; one scrolled back keeps its position.
            if (yDisp_ == yBase_)
                --yDisp_;
            --yBase_;
        } else {
            if (y_ > 0)
                --y_;
            if (lines_.count() < newRows)
                lines_.push(makeLine(newCols, zeroCell, false));
        }
    }
    savedY = std::max<int64_t>(savedY - removed, 0);
}

// Plans the length of each new row without moving a cell. Ten cells at width 4 give 4, 4, 2. If
// cell 3 is the first half of a wide character, the first row stops at 3 and the rest becomes 4
// and 3, provided no other wide character falls on a break. A group without content gives an empty
// list, which the caller skips.
std::vector<int64_t> Buffer::reflowSmallerLineLengths(const std::vector<BufferLine*>& group, int64_t oldCols,
                                                      int64_t newCols)
{
    std::vector<int64_t> lengths;
    int64_t needed = 0;
    for (size_t i = 0; i < group.size(); ++i)
        needed += wrappedLineTrimmedLength(group, i, oldCols);
    int64_t srcCol = 0;
    size_t src = 0;
    int64_t available = 0;
    while (available < needed) {
        if (needed - available < newCols) {
            lengths.push_back(needed - available);
            break;
        }
        srcCol += newCols;
        if (src < group.size()) {
            const int64_t length = wrappedLineTrimmedLength(group, src, oldCols);
            // srcCol is one past the row's last cell, so equality still belongs to the current
            // source row: the cell tested below is srcCol - 1.
            if (srcCol > length) {
                srcCol -= length;
                ++src;
            }
        }
        int64_t length = newCols;
        // The row ends before a wide character it would cut; a one-column row takes it whole.
        if (src < group.size() && newCols > 1 && group[src]->packedCell(srcCol - 1).isWide()) {
            --srcCol;
            length = newCols - 1;
        }
        lengths.push_back(length);
        available += length;
    }
    return lengths;
}

// Walks the ring from the bottom up, so rows still to be visited keep their numbers. New lines are
// collected in insertions and put into the ring in one pass at the end; until then the viewport
// arithmetic counts them through insertedSoFar.
void Buffer::reflowSmaller(int64_t oldCols, int64_t newCols, int64_t newRows)
{
    std::vector<InsertionSet> insertions;
    int64_t insertedSoFar = 0;
    for (int64_t y = lines_.count() - 1; y >= 0; --y) {
        BufferLine* line = &lines_[y];
        if (!line->isWrapped() && line->contentLength() <= newCols)
            continue;
        std::vector<BufferLine*> group{line};
        // Leaves y on the first row of the group, so the outer loop goes on with the row above it.
        while (group.front()->isWrapped() && y > 0) {
            --y;
            group.insert(group.begin(), &lines_[y]);
        }
        const auto groupSize = static_cast<int64_t>(group.size());
        const int64_t cursorRow = yBase_ + y_;
        if (cursorRow >= y && cursorRow < y + groupSize)
            continue;
        // Measured before new lines are appended to the group, since group.back() is a different
        // line after that.
        const int64_t lastLineLength = group.back()->contentLength();
        const auto lengths = reflowSmallerLineLengths(group, oldCols, newCols);
        if (lengths.empty())
            continue;
        const int64_t linesToAdd = static_cast<int64_t>(lengths.size()) - groupSize;
        const int64_t base = yBase_ == 0 && y_ != lines_.count() - 1 ? y_ : lines_.count();
        // Rows that will not fit in the ring. With a maximum of 100, 98 lines and 5 to add, it is
        // 3, so the viewport loop below runs for just 2. While there is no scrollback and the
        // cursor is above the last line, the count starts from y_, because lines below the cursor
        // can give way.
        const int64_t trimmedLines = std::max<int64_t>(0, base - lines_.maxLength() + linesToAdd);

        const BidiPresentationState bidi = group.front()->bidiState();
        std::vector<BufferLinePtr> newLines;
        // New lines are made at the old width, like their neighbours; resize cuts them together
        // afterwards.
        for (int64_t k = 0; k < linesToAdd; ++k)
            newLines.push_back(makeLine(oldCols, zeroCell, true, bidi));
        if (!newLines.empty()) {
            // The start includes rows already inserted further down, which is how
            // applyReflowInsertions counts when it works upward.
            insertions.push_back({newLines, y + groupSize + insertedSoFar, false});
            insertedSoFar += linesToAdd;
        }
        for (const auto& l : newLines)
            group.push_back(l.get());
        for (BufferLine* l : group)
            l->setBidiState(bidi);

        // Copy backwards so that no cell is overwritten before it has moved.
        auto dest = static_cast<int64_t>(lengths.size()) - 1;
        int64_t destCol = lengths[static_cast<size_t>(dest)];
        if (destCol == 0) {
            --dest;
            destCol = dest >= 0 ? lengths[static_cast<size_t>(dest)] : 0;
        }
        int64_t src = groupSize - 1;
        int64_t srcCol = lastLineLength;
        while (src >= 0 && dest >= 0 && dest < static_cast<int64_t>(group.size())) {
            // Moves the longest piece that fits both ends. Ten cells going to 4, 4, 2 move as
            // cells 8-9 to row 2, 4-7 to row 1, and 0-3 stay in row 0.
            const int64_t count = std::min(srcCol, destCol);
            group[static_cast<size_t>(dest)]->copyCells(*group[static_cast<size_t>(src)], srcCol - count,
                                                        destCol - count, count);
            destCol -= count;
            if (destCol == 0) {
                --dest;
                destCol = dest >= 0 ? lengths[static_cast<size_t>(dest)] : 0;
            }
            srcCol -= count;
            if (srcCol == 0) {
                --src;
                srcCol = wrappedLineTrimmedLength(group, static_cast<size_t>(std::max<int64_t>(src, 0)), oldCols);
            }
        }

        for (size_t i = 0; i < group.size() && i < lengths.size(); ++i) {
            if (lengths[i] >= newCols)
                continue;
            BufferLine& l = *group[i];
            if (l.count() == 0)
                continue;
            // Blanks the column just after the row's text. At width 4 with a length of 3, that is
            // column 3, left free because a wide character moved to the next row.
            const int64_t col = std::min(lengths[i], l.count() - 1);
            l.storage()[col] = zeroCell;
            // The cell was written straight into storage, so the used length and the content
            // counter are brought up to date by hand.
            l.raiseUsedLength(col + 1);
            l.bumpContent();
        }

        for (int64_t k = 0; k < linesToAdd - trimmedLines; ++k) {
            // Without scrollback, a cursor above the bottom row moves down and a line at the end
            // is given up for it. Otherwise the extra row pushes the screen down by one.
            if (yBase_ == 0) {
                if (y_ < newRows - 1) {
                    ++y_;
                    lines_.setCount(lines_.count() - 1);
                } else {
                    ++yBase_;
                    ++yDisp_;
                }
            } else if (yBase_ < std::min(lines_.maxLength(), lines_.count() + insertedSoFar) - newRows) {
                if (yDisp_ == yBase_)
                    ++yDisp_;
                ++yBase_;
            }
        }
        savedY = std::min(savedY + linesToAdd, yBase_ + newRows - 1);
    }
    applyReflowInsertions(insertions, insertedSoFar);
}

// Merges old and new lines from the last slot towards the first. With lines A, B, C and X to go
// after B (start 2), C lands in slot 3, X in 2, B in 1 and A in 0. If the ring is too small, the
// slots run out first and the topmost rows are left out.
void Buffer::applyReflowInsertions(const std::vector<InsertionSet>& insertions, int64_t total)
{
    if (insertions.empty())
        return;
    // Keeps references to the lines, because the ring slots are overwritten while old lines are
    // still waiting to be placed.
    std::vector<BufferLinePtr> old;
    old.reserve(static_cast<size_t>(lines_.count()));
    for (int64_t i = 0; i < lines_.count(); ++i)
        old.push_back(lines_.line(i));
    const int64_t oldCount = lines_.count();
    lines_.setCount(std::min(oldCount + total, lines_.maxLength()));
    int64_t i = std::min(oldCount + total - 1, lines_.maxLength() - 1);
    int64_t oldIndex = oldCount - 1;
    int64_t inserted = 0;
    size_t next = 0;
    while (i >= 0) {
        // True once the old lines below the insertion point have been placed. Both sides include
        // the rows inserted so far, so the comparison stays valid from one insertion to the next.
        if (next < insertions.size() && insertions[next].start > oldIndex + inserted) {
            const auto& lines = insertions[next].lines;
            for (auto it = lines.rbegin(); it != lines.rend() && i >= 0; ++it)
                lines_.set(i--, *it);
            inserted += static_cast<int64_t>(lines.size());
            ++next;
        } else if (oldIndex >= 0) {
            lines_.set(i--, old[static_cast<size_t>(oldIndex--)]);
        } else {
            break;
        }
    }
}

} // namespace vorlith
