/*
 * Works out, one row at a time, which columns a selection covers. A block gives the same columns
 * on each of its rows; otherwise the first row runs to the right edge, middle rows are whole and
 * the last stops at the end position. An empty result is nullopt.
 */
#include "Vorlith/render/text/SnapshotSelectionResolver.h"

#include <algorithm>

namespace vorlith {

std::optional<ColumnRange> SnapshotSelectionResolver::selectedColumns(int64_t row) const noexcept
{
    if (!selection.active)
        return std::nullopt;
    const Position& s = selection.start;
    const Position& e = selection.end;
    if (row < std::min(s.row, e.row) || row > std::max(s.row, e.row))
        return std::nullopt;
    const int64_t c = cols;
    // An end on the last column includes it.
    const auto endOf = [c](int64_t x) { return x == c - 1 ? x + 1 : x; };

    int64_t lower = 0;
    int64_t upper = 0;
    if (selection.isBlock) {
        if (s.col == e.col)
            return std::nullopt;
        lower = std::min(s.col, e.col);
        upper = endOf(std::max(s.col, e.col));
    } else if (s.row == e.row) {
        if (s.col == e.col)
            return std::nullopt;
        if (s.col < e.col) {
            lower = s.col;
            // In 80 columns, 10 to 40 gives [10, 40), while 10 to 79 gives [10, 80).
            upper = endOf(e.col);
        } else {
            lower = e.col;
            upper = s.col;
        }
    } else {
        // a is the upper position and b the lower, whichever way the selection was made.
        const Position& a = s.row < e.row ? s : e;
        const Position& b = s.row < e.row ? e : s;
        if (row == a.row) {
            lower = a.col;
            upper = c;
        } else if (row == b.row) {
            lower = 0;
            upper = endOf(b.col);
        } else {
            lower = 0;
            upper = c;
        }
    }
    lower = std::max<int64_t>(0, std::min(c, lower));
    upper = std::min(c, upper);
    if (lower >= upper)
        return std::nullopt;
    return ColumnRange{lower, upper};
}

} // namespace vorlith
