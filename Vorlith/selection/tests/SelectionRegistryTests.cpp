/*
 * Checks the bookkeeping that ties selections to a Terminal and the ways buffer changes reach
 * them. A SelectionService joins the terminal's list when built and leaves it when destroyed,
 * while activeSelectionCount follows the active ones. Changes arrive by three routes:
 * clearSelectionsIntersecting with a changed area, adjustForScroll with a moved region, and escape
 * sequences fed to the terminal. A selection then either stays with its text, its rows shifted
 * where needed, or is deactivated.
 */
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include "Vorlith/selection/SelectionService.h"

#include <gtest/gtest.h>

#include <memory>

namespace vorlith {
namespace {

using testing::HostedTerminal;

using Events = std::vector<std::string>;

// Activation has to be asked for, since setting positions alone leaves a selection inactive and
// uncounted. Tests that compare the host's events afterwards clear the log first.
void select(SelectionService& s, Position start, Position end)
{
    s.setStart(start);
    s.setEnd(end);
    s.setActiveAndNotify();
}

TEST(TerminalSelections, registrationCountsActiveSelectionsOnce)
{
    HostedTerminal h;
    Terminal& t = h.terminal;
    auto a = std::make_unique<SelectionService>(t, false);
    SelectionService b(t, false);
    EXPECT_EQ(t.selections.size(), 2u);
    EXPECT_EQ(t.activeSelectionCount, 0);

    select(*a, {0, 0}, {3, 0});
    EXPECT_EQ(t.activeSelectionCount, 1);
    t.registerSelection(*a);
    EXPECT_EQ(t.selections.size(), 2u) << "the same selection is registered once";
    EXPECT_EQ(t.activeSelectionCount, 1);

    a.reset();
    EXPECT_EQ(t.selections.size(), 1u);
    EXPECT_EQ(t.activeSelectionCount, 0) << "an active selection is uncounted when it goes";

    // The second call finds nothing to remove and must leave the list and the count as they are.
    t.unregisterSelection(b);
    t.unregisterSelection(b);
    EXPECT_TRUE(t.selections.empty());
    EXPECT_EQ(t.activeSelectionCount, 0);
    t.registerSelection(b); // the destructor unregisters it again
}

TEST(TerminalSelections, deactivatingAnInactiveSelectionOnlyDropsThePivot)
{
    HostedTerminal h;
    SelectionService s(h.terminal, false);
    // A new selection has a pivot although it is inactive. setActive(false) still drops it, but
    // must not take the count below zero or notify the host.
    EXPECT_EQ(s.pivot, std::optional<Position>(Position{0, 0}));
    s.setActive(false);
    EXPECT_FALSE(s.pivot);
    EXPECT_EQ(h.terminal.activeSelectionCount, 0);
    EXPECT_TRUE(h.host->events.empty());
}

struct IntersectCase {
    const char* name;
    Position start, end;
    int64_t startRow, endRow, startColumn, endColumn;
    bool cleared;
};

// GoogleTest finds PrintTo through the namespace of the case type, so it has to stay beside that
// type; failures then show the case name instead of raw bytes.
void PrintTo(const IntersectCase& c, std::ostream* os) { *os << c.name; }

class IntersectTable : public ::testing::TestWithParam<IntersectCase> {};

TEST_P(IntersectTable, selectionsTouchingTheChangeAreCleared)
{
    const IntersectCase& c = GetParam();
    HostedTerminal h;
    Terminal& t = h.terminal;
    SelectionService s(t, false);
    select(s, c.start, c.end);
    // A mode other than character is set so that the reset on clearing can be seen.
    s.selectionMode = SelectionMode::word;
    h.host->events.clear();

    t.clearSelectionsIntersecting(c.startRow, c.endRow, c.startColumn, c.endColumn);
    EXPECT_EQ(s.active(), !c.cleared);
    EXPECT_EQ(t.activeSelectionCount, c.cleared ? 0 : 1);
    EXPECT_EQ(h.host->events, c.cleared ? Events{"selectionChanged"} : Events{});
    if (c.cleared) {
        EXPECT_EQ(s.selectionMode, SelectionMode::character);
        EXPECT_EQ(s.start(), c.start) << "clearing keeps the positions";
    }
}

// Columns matter only for a selection on one row, and the limits are inclusive: ending at column 9
// misses a change at 10 to 20, ending at 10 touches it. Ends are ordered first, so 30 back to 21
// lies right of 20. A selection over two rows is cleared on row overlap alone, even if it covers
// just column 0 of the changed row.
INSTANTIATE_TEST_SUITE_P(
    Terminal, IntersectTable,
    ::testing::Values(IntersectCase{"oneRowEndingBeforeTheColumns", {2, 5}, {9, 5}, 5, 5, 10, 20, false},
                      IntersectCase{"oneRowReachingTheColumns", {2, 5}, {10, 5}, 5, 5, 10, 20, true},
                      IntersectCase{"oneRowBackwards", {30, 5}, {21, 5}, 5, 5, 10, 20, false},
                      IntersectCase{"oneRowOnAnotherRow", {2, 4}, {30, 4}, 5, 5, 0, 79, false},
                      IntersectCase{"twoRowsWhateverTheColumns", {70, 4}, {1, 5}, 5, 5, 10, 20, true},
                      IntersectCase{"twoRowsBackwards", {1, 9}, {70, 8}, 3, 8, 10, 20, true},
                      IntersectCase{"rowsBelowTheChange", {0, 9}, {5, 10}, 3, 8, 0, 79, false}));

TEST(TerminalSelections, nothingIsClearedWithoutActiveSelections)
{
    HostedTerminal h;
    Terminal& t = h.terminal;
    SelectionService s(t, false);
    // The positions overlap the change, but the selection was never activated, so it is skipped
    // and the host hears nothing.
    s.setStart({0, 0});
    s.setEnd({5, 0});
    t.clearSelectionsIntersecting(0, 10, 0, 79);
    EXPECT_TRUE(h.host->events.empty());
}

// Positive n moves the region's rows up and negative n moves them down; top and bottom are
// inclusive. The new rows are read only when the selection is kept.
struct ScrollCase {
    const char* name;
    int64_t startRow, endRow;
    int64_t top, bottom, n;
    bool kept;
    int64_t newStartRow, newEndRow;
};

void PrintTo(const ScrollCase& c, std::ostream* os) { *os << c.name; }

class SelectionScrollTable : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(SelectionScrollTable, selectionFollowsItsTextOrIsCleared)
{
    const ScrollCase& c = GetParam();
    HostedTerminal h;
    SelectionService s(h.terminal, false);
    select(s, {4, c.startRow}, {9, c.endRow});
    s.adjustForScroll(c.top, c.bottom, c.n);
    EXPECT_EQ(s.active(), c.kept);
    if (c.kept) {
        EXPECT_EQ(s.start(), (Position{4, c.newStartRow}));
        EXPECT_EQ(s.end(), (Position{9, c.newEndRow}));
    }
}

// A selection inside the region moves by n, one outside stays, and one across an edge is cleared.
// Rows 11 and 12 with n = -2 become 13 and 14; rows 19 and 20 with n = -1 would reach 21, past
// bottom 20, so that selection goes.
INSTANTIATE_TEST_SUITE_P(Terminal, SelectionScrollTable,
                         ::testing::Values(ScrollCase{"movesUpWithTheRegion", 3, 4, 0, 23, 1, true, 2, 3},
                                           ScrollCase{"clearedWhenItLeavesTheTop", 0, 1, 0, 23, 1, false, 0, 0},
                                           ScrollCase{"clearedWhenItStraddlesTheRegion", 3, 12, 10, 20, 1, false, 0, 0},
                                           ScrollCase{"untouchedOutsideTheRegion", 3, 4, 10, 20, 1, true, 3, 4},
                                           ScrollCase{"movesDown", 11, 12, 10, 20, -2, true, 13, 14},
                                           ScrollCase{"clearedWhenItLeavesTheBottom", 19, 20, 10, 20, -1, false, 0, 0},
                                           ScrollCase{"noMoveIsNothing", 0, 1, 0, 23, 0, true, 0, 1}));

TEST(TerminalSelections, aWordAnchorLeavingTheRegionClearsTheSelection)
{
    HostedTerminal h;
    SelectionService s(h.terminal, false);
    select(s, {0, 12}, {5, 12});
    // The selection on row 12 would move to 11 and stay inside, but the anchor on row 10 would
    // move to 9, above the region, and that alone clears the selection.
    s.wordSelectionAnchor = std::pair<Position, Position>{{0, 10}, {5, 10}};
    s.adjustForScroll(10, 20, 1);
    EXPECT_FALSE(s.active());
}

// What the screen's scroll, insert and delete paths do to a selection over the text they move.
struct EditCase {
    const char* name;
    std::string bytes;
    Position start, end;
    bool kept;
    Position newStart, newEnd;
    // With room for 500 lines a full-screen scroll stores the top line, so buffer rows keep their
    // numbers. With 0 that line is dropped and the rows shift up by one.
    int64_t scrollback = 500;
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class SelectionEditTable : public ::testing::TestWithParam<EditCase> {};

TEST_P(SelectionEditTable, editedTextTakesItsSelectionAlongOrClearsIt)
{
    const EditCase& c = GetParam();
    HostedTerminal h(testing::smallOptions(20, 10, c.scrollback));
    Terminal& t = h.terminal;
    SelectionService s(t, false);
    select(s, c.start, c.end);
    testing::feed(t, c.bytes);
    EXPECT_EQ(s.active(), c.kept);
    EXPECT_EQ(t.activeSelectionCount, c.kept ? 1 : 0);
    if (c.kept) {
        EXPECT_EQ(s.start(), c.newStart);
        EXPECT_EQ(s.end(), c.newEnd);
    }
}

// Region rows 2-7; with DECLRMM the margins are columns 4-14.
const std::string region = "\x1b[3;8r";
// CSI ?69h has to come first, because without that mode CSI s saves the cursor instead of setting
// left and right margins.
const std::string margins = "\x1b[?69h\x1b[5;15s\x1b[3;8r";

// Two lines inserted at row 3 move rows 4 and 5 to 6 and 7, while rows 6 and 7 would pass the
// region's last row 7, so that selection is cleared. With margins only part of each row moves, so
// a selection touching the moved cells is cleared instead of shifted; columns 0 to 3 lie left of
// the margins and stay. The escape byte stands in its own literal before "D", which would
// otherwise be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Terminal, SelectionEditTable,
    ::testing::Values(
        EditCase{"lineFeedAtRegionBottomMovesItUp", region + "\x1b[8;1H\n", {1, 4}, {5, 5}, true, {1, 3}, {5, 4}},
        EditCase{"indexAtRegionBottomMovesItUp",
                 region
                     + "\x1b[8;1H\x1b"
                       "D",
                 {1, 4},
                 {5, 5},
                 true,
                 {1, 3},
                 {5, 4}},
        EditCase{"scrollingPastTheRegionTopClearsIt", region + "\x1b[8;1H\n", {1, 2}, {5, 3}, false, {}, {}},
        EditCase{"outsideTheScrolledRegionItStays", region + "\x1b[8;1H\n", {1, 0}, {5, 1}, true, {1, 0}, {5, 1}},
        EditCase{"straddlingTheRegionClearsIt", region + "\x1b[8;1H\n", {1, 1}, {5, 3}, false, {}, {}},
        EditCase{"insertLinesMovesItDown", region + "\x1b[4;1H\x1b[2L", {1, 4}, {5, 5}, true, {1, 6}, {5, 7}},
        EditCase{"insertLinesPushingItOutClearsIt", region + "\x1b[4;1H\x1b[2L", {1, 6}, {5, 7}, false, {}, {}},
        EditCase{"deleteLinesMovesItUp", region + "\x1b[4;1H\x1b[M", {1, 5}, {5, 6}, true, {1, 4}, {5, 5}},
        EditCase{"deletingItsLinesClearsIt", region + "\x1b[4;1H\x1b[M", {1, 3}, {5, 4}, false, {}, {}},
        EditCase{"scrollUpMovesItUp", region + "\x1b[2S", {1, 5}, {5, 6}, true, {1, 3}, {5, 4}},
        EditCase{"scrollDownMovesItDown", region + "\x1b[2T", {1, 3}, {5, 4}, true, {1, 5}, {5, 6}},
        EditCase{"reverseIndexAtRegionTopMovesItDown", region + "\x1b[3;1H\x1bM", {1, 3}, {5, 4}, true, {1, 4}, {5, 5}},
        EditCase{"fullScreenScrollDroppingTheTopLineMovesItUp", "\x1b[10;1H\n", {1, 4}, {5, 5}, true, {1, 3}, {5, 4}, 0},
        EditCase{"fullScreenScrollIntoScrollbackKeepsItsRows", "\x1b[10;1H\n", {1, 4}, {5, 5}, true, {1, 4}, {5, 5}},
        EditCase{"marginLineFeedClearsIt", margins + "\x1b[8;6H\n", {1, 4}, {5, 5}, false, {}, {}},
        EditCase{"marginIndexClearsIt",
                 margins
                     + "\x1b[8;6H\x1b"
                       "D",
                 {1, 4},
                 {5, 5},
                 false,
                 {},
                 {}},
        EditCase{"marginScrollUpClearsIt", margins + "\x1b[S", {1, 4}, {5, 5}, false, {}, {}},
        EditCase{"marginScrollDownClearsIt", margins + "\x1b[T", {1, 4}, {5, 5}, false, {}, {}},
        EditCase{"marginReverseIndexClearsIt", margins + "\x1b[3;6H\x1bM", {1, 4}, {5, 5}, false, {}, {}},
        EditCase{"marginInsertLinesClearsIt", margins + "\x1b[4;6H\x1b[L", {1, 4}, {5, 5}, false, {}, {}},
        EditCase{"marginDeleteLinesClearsIt", margins + "\x1b[4;6H\x1b[M", {1, 4}, {5, 5}, false, {}, {}},
        EditCase{"marginScrollKeepsOneRowLeftOfTheMargins", margins + "\x1b[T", {0, 4}, {3, 4}, true, {0, 4}, {3, 4}},
        EditCase{"marginScrollKeepsRowsAboveTheRegion", margins + "\x1b[T", {1, 0}, {5, 1}, true, {1, 0}, {5, 1}}));

} // namespace
} // namespace vorlith
