/*
 * Turns the two selection positions into text, either as a stream or, in block mode, as a
 * rectangle read row by row. The stream path orders the endpoints, bounds the rows to the buffer
 * and joins the fragments that Terminal::getLines returns; the block path cuts the same columns
 * from each row through Terminal::rowText. Neither path changes the selection itself.
 */
#include "Vorlith/selection/SelectionService.h"

#include "Vorlith/terminal/Terminal.h"

#include <algorithm>

// The selected text: a stream joined across soft wraps, or a block with one line per row.

namespace vorlith {

std::string SelectionService::selectedText()
{
    if (isBlock)
        return selectedBlockText();
    Position first = std::min(start_, end_);
    Position last = std::max(start_, end_);
    // Replacing the end column lets a row selection collapsed at column 0 still yield its row:
    // with 80 columns it spans 0 to 80 and passes the equality test below.
    if (selectionMode == SelectionMode::row)
        last.col = terminal_.cols();
    if (first.row == last.row) {
        if (first.col == last.col)
            return {};
        const auto [lo, hi] = std::minmax(first.col, last.col);
        first.col = lo;
        last.col = hi;
    }
    Buffer& b = buffer();
    const int64_t count = b.lines().count();
    if (first.row < 0 || first.row >= count)
        return {};
    std::string text;
    for (const Line& line : Terminal::getLines(first.col, first.row, last.col, std::min(last.row, count - 1), b))
        for (const LineFragment& piece : line.fragments)
            if (piece.text)
                text += *piece.text;
    return text;
}

std::string SelectionService::selectedBlockText()
{
    Buffer& b = buffer();
    const int64_t firstRow = std::max<int64_t>(std::min(start_.row, end_.row), 0);
    const int64_t lastRow = std::min(std::max(start_.row, end_.row), b.lines().count() - 1);
    if (firstRow > lastRow)
        return {};
    const std::optional<ColumnRange> columns = columnRange(firstRow, terminal_.cols());
    if (!columns)
        return {};
    std::string text;
    for (int64_t row = firstRow; row <= lastRow; ++row) {
        const BufferLine& line = b.ensureLine(row);
        const int64_t length = line.count();
        // A wide character cut by either edge is taken whole.
        int64_t lo = columns->lowerBound;
        // With a wide character at columns 4 and 5, a block starting at 5 is widened to start at
        // 4, and one ending before 5 to end before 6.
        if (lo > 0 && lo < length && line.packedCell(lo).width() == 0 && line.packedCell(lo - 1).isWide())
            --lo;
        int64_t hi = std::min(length, columns->upperBound);
        if (hi > 0 && hi < length && line.packedCell(hi - 1).isWide())
            ++hi;
        std::string rowText = lo < hi ? Terminal::rowText(b, row, lo, hi) : std::string();
        while (!rowText.empty() && rowText.back() == ' ')
            rowText.pop_back();
        // A row too short to reach the block adds no text but keeps its line break.
        if (row > firstRow)
            text += '\n';
        text += rowText;
    }
    return text;
}

} // namespace vorlith
