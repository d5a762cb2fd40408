/*
 * Checks how a SelectionService turns positions into column ranges and logical lines, and whether
 * a selection survives a change to its text. Tests feed a HostedTerminal, shape a selection over
 * its buffer, then compare positions, the host's event log or the terminal's activeSelectionCount.
 * The survival tests need a fixed order: take selectedContentSnapshot, change the buffer, then
 * hand the old snapshot to validate, which deactivates the selection on a mismatch. A Position is
 * column first, then buffer row, with rows counted from the top of the scrollback.
 */
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include "Vorlith/selection/SelectionService.h"

#include <gtest/gtest.h>

#include <optional>

namespace vorlith {
namespace {

using testing::feed;
using testing::HostedTerminal;
using testing::smallOptions;

using Events = std::vector<std::string>;

// Feeds bytes as the view's feed path does: content snapshot before, validation after.
void feedChecked(Terminal& t, SelectionService& s, std::string_view bytes)
{
    // One lock hold spans all three steps, so no other lock holder can change the buffer between
    // them. An inactive selection, or one reaching outside the buffer, gives no snapshot, and
    // validation is skipped.
    t.terminalLock.withLock([&] {
        const std::optional<SelectionService::SelectedContentSnapshot> content = s.selectedContentSnapshot();
        t.feedText(bytes);
        if (content)
            s.validate(*content);
    });
}

// One selection and the cells it covers on a single row. The expected range is half-open:
// ColumnRange{2, 40} covers columns 2 to 39, and nullopt means no cell is covered.
struct ColumnCase {
    const char* name;
    Position start, end;
    bool block;
    bool exclusiveEnd;
    int64_t row;
    std::optional<ColumnRange> expected;
};

TEST(SelectionModel, columnRangeOfEachRowOnAnEightyColumnRow)
{
    // The end column is normally left out, but with exclusiveEnd false an end on the last column
    // takes that cell too: {2, 5} to {79, 5} gives 2 to 80. This applies to the end and not to the
    // start, so going back from 79 to 2 gives 2 to 79. With exclusiveEnd true, 79 stays 79 and
    // full coverage needs an end of 80. Columns past the row clamp to 80, so 90 to 120 collapses
    // to nothing.
    const ColumnCase cases[] = {
        {"forwardsToTheLastColumnCoversIt", {2, 5}, {79, 5}, false, false, 5, ColumnRange{2, 80}},
        {"backwardsFromTheLastColumnStopsBeforeIt", {79, 5}, {2, 5}, false, false, 5, ColumnRange{2, 79}},
        {"forwardsInsideTheRow", {2, 5}, {40, 5}, false, false, 5, ColumnRange{2, 40}},
        {"exclusiveEndNeverCoversItsCell", {2, 5}, {79, 5}, false, true, 5, ColumnRange{2, 79}},
        {"exclusiveEndMayEqualTheColumnCount", {2, 5}, {80, 5}, false, true, 5, ColumnRange{2, 80}},
        {"emptyStream", {7, 5}, {7, 5}, false, false, 5, std::nullopt},
        {"rowOutsideTheSelection", {2, 5}, {40, 6}, false, false, 7, std::nullopt},
        {"firstRowOfAForwardStream", {2, 5}, {40, 7}, false, false, 5, ColumnRange{2, 80}},
        {"middleRowOfAStream", {2, 5}, {40, 7}, false, false, 6, ColumnRange{0, 80}},
        {"lastRowOfAForwardStream", {2, 5}, {40, 7}, false, false, 7, ColumnRange{0, 40}},
        {"lastRowEndingOnTheLastColumn", {2, 5}, {79, 7}, false, false, 7, ColumnRange{0, 80}},
        {"firstRowOfABackwardStream", {40, 7}, {2, 5}, false, false, 5, ColumnRange{2, 80}},
        {"lastRowOfABackwardStream", {40, 7}, {2, 5}, false, false, 7, ColumnRange{0, 40}},
        {"lastRowEndingAtColumnZero", {2, 5}, {0, 6}, false, false, 6, std::nullopt},
        {"blockEveryRow", {30, 4}, {10, 8}, true, false, 6, ColumnRange{10, 30}},
        {"blockToTheLastColumn", {10, 4}, {79, 8}, true, false, 4, ColumnRange{10, 80}},
        {"blockWithEqualColumnsIsEmpty", {10, 4}, {10, 8}, true, false, 5, std::nullopt},
        {"columnsPastTheRowAreClamped", {70, 5}, {120, 5}, false, false, 5, ColumnRange{70, 80}},
        {"startPastTheRowIsEmpty", {90, 5}, {120, 5}, false, false, 5, std::nullopt},
    };
    HostedTerminal h;
    for (const ColumnCase& c : cases) {
        SCOPED_TRACE(c.name);
        SelectionService s(h.terminal, c.exclusiveEnd);
        s.setStart(c.start);
        s.setEnd(c.end);
        s.isBlock = c.block;
        EXPECT_EQ(s.columnRange(c.row, 80), c.expected);
    }
}

TEST(SelectionModel, shapersSetPositionsModesAndReports)
{
    HostedTerminal h(smallOptions(20, 5));
    Terminal& t = h.terminal;
    // The cursor move is clamped to the last of the five screen rows, so each line feed scrolls
    // one line out and the buffer ends up with rows 0 to 7.
    feed(t, "\x1b[20;1H\n\n\n"); // three rows of scrollback; yDisp 3
    SelectionService s(t, false);
    h.host->events.clear();

    s.selectionMode = SelectionMode::word;
    // beginAt takes the screen row first, then the column, and adds yDisp: screen row 1 plus 3 is
    // buffer row 4. It also resets the word mode set above.
    s.beginAt(1, 4);
    EXPECT_EQ(s.start(), (Position{4, 4}));
    EXPECT_EQ(s.end(), (Position{4, 4}));
    EXPECT_TRUE(s.active());
    EXPECT_EQ(s.selectionMode, SelectionMode::character);
    EXPECT_EQ(h.host->events, (Events{"selectionChanged", "selectionChanged"}));

    s.isBlock = true;
    s.caretAtScreenRow(0, 2);
    EXPECT_EQ(s.start(), (Position{2, 3}));
    EXPECT_TRUE(s.isBlock) << "a caret keeps the mode";

    // setRange takes column and row pairs in buffer coordinates and clamps both ends, here to the
    // first and the last cell of the buffer.
    s.setRange(-4, -1, 99, 99);
    EXPECT_EQ(s.start(), (Position{0, 0}));
    EXPECT_EQ(s.end(), (Position{19, 7}));
    EXPECT_FALSE(s.pivot);
    EXPECT_FALSE(s.isBlock);

    s.beginBlock(50, 2);
    EXPECT_EQ(s.start(), (Position{19, 2}));
    EXPECT_TRUE(s.isBlock);
    EXPECT_FALSE(s.hasSelectionRange());

    s.setEnd({3, 5});
    s.collapseToStart();
    EXPECT_EQ(s.end(), (Position{19, 2}));
    EXPECT_FALSE(s.isBlock);

    s.selectAll();
    EXPECT_EQ(s.start(), (Position{0, 0}));
    EXPECT_EQ(s.end(), (Position{19, 7}));
    EXPECT_TRUE(s.hasSelectionRange());
    EXPECT_EQ(t.activeSelectionCount, 1);

    // With an exclusive end the column may equal the column count, so selecting everything ends at
    // 20 instead of 19. Both services on this terminal are counted.
    SelectionService exclusive(t, true);
    exclusive.selectAll();
    EXPECT_EQ(exclusive.end(), (Position{20, 7}));
    EXPECT_EQ(exclusive.clampedPosition(t.buffer(), 99, 2), (Position{20, 2}));
    EXPECT_EQ(t.activeSelectionCount, 2);
}

TEST(SelectionModel, rowSelectionCoversWholeLogicalLines)
{
    HostedTerminal h(smallOptions(10, 6));
    Terminal& t = h.terminal;
    feed(t, "0123456789abcdefghijKLM\r\nshort\r\n0123456789z");
    SelectionService s(t, false);
    // At ten columns the first text fills rows 0 to 2, "short" is row 3, and the last text wraps
    // over rows 4 and 5. A row outside the buffer comes back as its own one-row line.
    EXPECT_EQ(s.logicalLineRows(1), (std::pair<int64_t, int64_t>{0, 2}));
    EXPECT_EQ(s.logicalLineRows(3), (std::pair<int64_t, int64_t>{3, 3}));
    EXPECT_EQ(s.logicalLineRows(4), (std::pair<int64_t, int64_t>{4, 5}));
    EXPECT_EQ(s.logicalLineRows(-3), (std::pair<int64_t, int64_t>{-3, -3}));

    // Row 2 is the tail of the wrapped line, so the selection grows back to row 0, while the
    // anchor keeps the row that was asked for.
    s.selectRow(2);
    EXPECT_EQ(s.start(), (Position{0, 0}));
    EXPECT_EQ(s.end(), (Position{9, 2}));
    EXPECT_EQ(s.selectionMode, SelectionMode::row);
    EXPECT_EQ(s.rowSelectionAnchor, std::optional<int64_t>(2));
    EXPECT_TRUE(s.selectingRows);

    s.selectRows(5, 3);
    EXPECT_EQ(s.start(), (Position{0, 3}));
    EXPECT_EQ(s.end(), (Position{9, 5}));
}

TEST(SelectionModel, logicalLineOfAWrappedFirstRowStopsThere)
{
    HostedTerminal h(smallOptions(10, 4));
    Terminal& t = h.terminal;
    // A wrapped flag marks a row as continuing the one before it. Row 0 has no such row, so the
    // walk back must stop there.
    t.buffer().ensureLine(0).setWrapped(true);
    SelectionService s(t, false);
    EXPECT_EQ(s.logicalLineRows(0), (std::pair<int64_t, int64_t>{0, 0}));
}

TEST(SelectionModel, debugDescription)
{
    HostedTerminal h;
    SelectionService s(h.terminal, false);
    EXPECT_EQ(s.debugDescription(), "[Selection (active=false, start=col=0 row=0 end=col=0 row=0 hasSR=false "
                                    "pivot=col=0 row=0]");
    s.setRange(3, 1, 7, 2);
    EXPECT_EQ(s.debugDescription(), "[Selection (active=true, start=col=3 row=1 end=col=7 row=2 hasSR=true "
                                    "pivot=nil]");
}

// A selection over screen text, then a feed: whether the selection survives.
struct ContentCase {
    const char* name;
    std::string bytes;
    bool kept;
};

TEST(SelectionModel, feedsThatChangeTheSelectedTextDropTheSelection)
{
    // The selection covers "cdef", columns 2 to 5 of row 1. Escape sequences count from 1, so CSI
    // 2;5H lands on the "e" at column 4. Only the state after the whole feed is compared: erasing
    // and repainting the same text keeps the selection, and so does a round trip to the alternate
    // screen.
    const ContentCase cases[] = {
        {"sameCharactersRewritten", "\x1b[2;3Hcdef", true},
        {"sameLineRepaintedWhole", "\x1b[2;1H\x1b[2Kabcdefgh", true},
        {"textOutsideTheColumnsChanged", "\x1b[2;1HZZ\x1b[2;8HZ", true},
        {"otherRowsChanged", "\x1b[4;1Hchanged", true},
        {"oneSelectedCellChanged", "\x1b[2;5HX", false},
        {"attributesOfASelectedCellChanged", "\x1b[2;5H\x1b[1me", false},
        {"selectedRowsErased", "\x1b[2J", false},
        {"alternateScreen", "\x1b[?1049h", false},
        {"alternateScreenAndBack", "\x1b[?1047h\x1b[?1047l", true},
    };
    for (const ContentCase& c : cases) {
        SCOPED_TRACE(c.name);
        HostedTerminal h(smallOptions(20, 6));
        Terminal& t = h.terminal;
        feed(t, "top\r\nabcdefgh\r\nijklmnop\r\nqrst");
        SelectionService s(t, false);
        t.terminalLock.withLock([&] { s.setRange(2, 1, 6, 1); });
        feedChecked(t, s, c.bytes);
        EXPECT_EQ(s.active(), c.kept);
    }
}

TEST(SelectionModel, aChangedWrapFlagOrBidiStateDropsTheSelection)
{
    const std::pair<const char*, void (*)(BufferLine&)> changes[] = {
        {"unwrapped", [](BufferLine& line) { line.setWrapped(false); }},
        {"mirrored",
         [](BufferLine& line) {
             BidiPresentationState state = line.bidiState();
             state.boxMirroring = !state.boxMirroring;
             line.setBidiState(state);
         }},
        {"sameStateAgain", [](BufferLine& line) { line.setBidiState(line.bidiState()); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        HostedTerminal h(smallOptions(10, 6));
        Terminal& t = h.terminal;
        feed(t, "0123456789abc");
        SelectionService s(t, false);
        t.terminalLock.withLock([&] {
            s.setRange(0, 1, 2, 1);
            const auto content = s.selectedContentSnapshot();
            ASSERT_TRUE(content);
            // Thirteen characters wrap at ten columns, leaving "abc" on row 1. If that row did not
            // start out wrapped, clearing the flag would change nothing and the first case would
            // prove nothing.
            ASSERT_TRUE(content->rows[0].isWrapped);
            change(t.buffer().ensureLine(1));
            s.validate(*content);
        });
        EXPECT_EQ(s.active(), std::string(name) == "sameStateAgain");
    }
}

TEST(SelectionModel, wholeScrollbackRowsAreComparedByIdentityAndGeneration)
{
    HostedTerminal h(smallOptions(10, 3, 2));
    Terminal& t = h.terminal;
    feed(t, "one\r\ntwo\r\nthree\r\nfour\r\nfive"); // rows 0-1 scrollback, 2-4 screen
    SelectionService s(t, false);
    std::optional<SelectionService::SelectedContentSnapshot> content;
    t.terminalLock.withLock([&] {
        // Column 9 is the last one, so each row is covered in full. Rows 0 and 1 are then whole
        // scrollback rows, and row 2 is the first screen row.
        s.setRange(0, 0, 9, 2);
        content = s.selectedContentSnapshot();
    });
    ASSERT_TRUE(content);
    ASSERT_EQ(content->rows.size(), 3u);
    EXPECT_FALSE(content->rows[0].cells) << "a whole scrollback row keeps no cells";
    EXPECT_FALSE(content->rows[1].cells);
    EXPECT_TRUE(content->rows[2].cells) << "screen rows keep their cells";
    EXPECT_EQ(content->rows[2].columns, (ColumnRange{0, 10}));

    // The full buffer drops its oldest line: the selection touching row 0 goes.
    feedChecked(t, s, "\r\nsix");
    EXPECT_FALSE(s.active());

    // A scrollback row whose line object is recycled for new text no longer matches.
    t.terminalLock.withLock([&] {
        s.setRange(0, 1, 9, 1);
        content = s.selectedContentSnapshot();
    });
    ASSERT_TRUE(content);
    t.terminalLock.withLock([&] {
        BufferLine& line = t.buffer().ensureLine(1);
        // The line object stays in place, so identity alone would still match; the rewrite has to
        // show in its generation.
        line.fillAll(CharData{});
        s.validate(*content);
    });
    EXPECT_FALSE(s.active());
}

TEST(SelectionModel, snapshotsOutsideTheBufferAreNoneAndNeverMatch)
{
    HostedTerminal h(smallOptions(10, 3, 0));
    Terminal& t = h.terminal;
    SelectionService s(t, false);
    EXPECT_FALSE(s.selectedContentSnapshot()) << "inactive";
    s.setStart({0, 1});
    // setEnd stores row 7 as it is although the buffer has three rows, which gives a selection
    // reaching outside it.
    s.setEnd({4, 7});
    s.setActiveAndNotify();
    EXPECT_FALSE(s.selectedContentSnapshot());
    EXPECT_FALSE(s.contentMatches({}, t.buffer()));
    // A snapshot without rows is a mismatch even when it names the current buffer, so validating
    // against it clears the selection.
    s.validate(SelectionService::SelectedContentSnapshot{&t.buffer(), {}});
    EXPECT_FALSE(s.active());
}

TEST(SelectionModel, countOfActiveSelectionsStaysExact)
{
    HostedTerminal h;
    Terminal& t = h.terminal;
    SelectionService s(t, false);
    s.setActiveAndNotify();
    s.setActiveAndNotify();
    EXPECT_EQ(t.activeSelectionCount, 1);
    s.setActive(true);
    EXPECT_EQ(t.activeSelectionCount, 1);
    s.clearSelection();
    s.clearSelection();
    EXPECT_EQ(t.activeSelectionCount, 0);
    EXPECT_FALSE(s.pivot) << "deactivation drops the pivot";
    s.setActive(true);
    EXPECT_FALSE(s.pivot) << "activation does not bring it back";
}

} // namespace
} // namespace vorlith
