/*
 * Runs a table of selections through SnapshotSelectionResolver and compares the columns that each
 * one covers on the queried row. Every entry builds its own resolver for ten columns, so entries
 * share no state and may stand in any order. Results are half-open column ranges, and nullopt
 * stands for a row where nothing is selected.
 */
#include "Vorlith/render/text/SnapshotSelectionResolver.h"

#include <gtest/gtest.h>

using namespace vorlith;

namespace {

struct Case {
    const char* name;
    // The entries brace this as active flag, start, end, block flag. Start is where the drag
    // began, so it may lie after end.
    SnapshotSelectionState selection;
    int64_t row;
    std::optional<ColumnRange> expected;
};

} // namespace

TEST(SnapshotSelectionResolverTest, selectedColumnsOfARow)
{
    // 10 columns; Position is (col, row).
    const Case cases[] = {
        {"inactive", {false, {3, 0}, {7, 0}, false}, 0, std::nullopt},
        {"forward on one row", {true, {3, 0}, {7, 0}, false}, 0, ColumnRange{3, 7}},
        {"backward on one row", {true, {7, 0}, {3, 0}, false}, 0, ColumnRange{3, 7}},
        {"forward to the last column includes it", {true, {3, 0}, {9, 0}, false}, 0, ColumnRange{3, 10}},
        {"backward from the last column stops before it", {true, {9, 0}, {3, 0}, false}, 0, ColumnRange{3, 9}},
        {"empty on one row", {true, {4, 0}, {4, 0}, false}, 0, std::nullopt},
        {"row outside", {true, {3, 1}, {7, 2}, false}, 0, std::nullopt},
        {"first row of several", {true, {3, 1}, {7, 3}, false}, 1, ColumnRange{3, 10}},
        {"middle row", {true, {3, 1}, {7, 3}, false}, 2, ColumnRange{0, 10}},
        {"last row", {true, {3, 1}, {7, 3}, false}, 3, ColumnRange{0, 7}},
        {"last row ending on the last column", {true, {3, 1}, {9, 3}, false}, 3, ColumnRange{0, 10}},
        {"dragged upwards: end's row", {true, {5, 3}, {6, 1}, false}, 1, ColumnRange{6, 10}},
        {"dragged upwards: start's row", {true, {5, 3}, {6, 1}, false}, 3, ColumnRange{0, 5}},
        {"block", {true, {6, 1}, {2, 3}, true}, 2, ColumnRange{2, 6}},
        {"block to the last column", {true, {2, 1}, {9, 3}, true}, 3, ColumnRange{2, 10}},
        {"block in one column", {true, {4, 1}, {4, 3}, true}, 2, std::nullopt},
        {"clamped past the right edge", {true, {12, 0}, {15, 0}, false}, 0, std::nullopt},
        {"clamped negative start", {true, {-4, 0}, {3, 0}, false}, 0, ColumnRange{0, 3}},
        {"start past the edge on a wrapped selection", {true, {14, 0}, {2, 1}, false}, 0, std::nullopt},
    };
    // An end on the last column counts that column in: from 3 to 9 gives {3, 10}. Dragged the
    // other way, from 9 to 3, the result is {3, 9}, so the exception follows the end of the drag
    // and not the larger column.
    for (const Case& c : cases) {
        const SnapshotSelectionResolver resolver{c.selection, 10};
        EXPECT_EQ(resolver.selectedColumns(c.row), c.expected) << c.name;
    }
}
