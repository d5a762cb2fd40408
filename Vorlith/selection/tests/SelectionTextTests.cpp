/*
 * Checks the text that selectedText builds from buffer cells in stream, row and block form. Each
 * case feeds a small terminal without scrollback, sets the two ends and the form, and compares the
 * joined string. Soft-wrapped rows join without a line feed, while separate rows get one.
 */
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include "Vorlith/selection/SelectionService.h"

#include <gtest/gtest.h>

namespace vorlith {
namespace {

using testing::feed;
using testing::HostedTerminal;
using testing::smallOptions;

// Block is set through isBlock and row through selectionMode; stream leaves both at their
// defaults.
enum class Shape { stream, row, block };

// Screen text fed to a 10-column terminal, a selection over it, and the text it yields.
struct TextCase {
    const char* name;
    const char* screen;
    Position start, end;
    Shape shape;
    const char* expected;
};

TEST(SelectedText, streamsAcrossSoftWrapsAndBlocksRowByRow)
{
    // A stream leaves out the end column even when it is the last one, so 0 to 9 yields nine
    // characters, while row mode yields all ten. A block edge on either half of a wide character
    // takes it whole: in the left-edge case it fills columns 1 and 2, and a block from column 2
    // still includes it.
    const TextCase cases[] = {
        {"emptyWhereStartEqualsEnd", "hello", {3, 0}, {3, 0}, Shape::stream, ""},
        {"oneRow", "hello world", {1, 0}, {4, 0}, Shape::stream, "ell"},
        {"startAfterEndReadsAsSwapped", "hello", {4, 0}, {1, 0}, Shape::stream, "ell"},
        {"wrappedCommandIsOneLine",
         "0123456789abcdefghijKLMNO",
         {0, 0},
         {5, 2},
         Shape::stream,
         "0123456789abcdefghijKLMNO"},
        {"separateRowsGetOneLineFeed", "ls -l\r\npwd", {0, 0}, {3, 1}, Shape::stream, "ls -l\npwd"},
        {"lastColumnIsNotReadByAStream", "0123456789", {0, 0}, {9, 0}, Shape::stream, "012345678"},
        {"lastColumnIsReadInRowMode", "0123456789", {0, 0}, {9, 0}, Shape::row, "0123456789"},
        {"rowModeDropsTrailingBlanksAndTheFinalLineFeed", "text\r\nnext", {0, 0}, {9, 0}, Shape::row, "text"},
        {"trailingEmptyRowsAddNothing", "top\r\n", {0, 0}, {5, 4}, Shape::stream, "top"},
        {"emptyRowsBeforeTextKeepTheirLineFeeds", "a\r\n\r\n\r\nb", {0, 0}, {1, 3}, Shape::stream, "a\n\n\nb"},
        {"unwrittenCellsInsideTextReadAsSpaces", "ab\x1b[6Gcd", {0, 0}, {8, 0}, Shape::stream, "ab   cd"},
        {"startRowPastTheBufferIsEmpty", "abc", {0, 40}, {3, 41}, Shape::stream, ""},
        {"endRowPastTheBufferIsClamped", "abc", {1, 0}, {3, 90}, Shape::stream, "bc"},
        {"blockDropsPrintedTrailingSpaces", "ab  \r\nc", {0, 0}, {4, 1}, Shape::block, "ab\nc"},
        {"blockKeepsEmptyMiddleRows", "xy\r\n\r\nzw", {0, 0}, {1, 2}, Shape::block, "x\n\nz"},
        {"blockColumnsFromEveryRow", "0123456789\r\nabcdefghij", {7, 1}, {2, 0}, Shape::block, "23456\ncdefg"},
        {"blockWithEqualColumnsIsEmpty", "abc\r\ndef", {1, 0}, {1, 1}, Shape::block, ""},
        {"blockLeftEdgeOnAWideCharacterTakesItWhole",
         "a\xe4\xb8\x80"
         "bc\r\nwxyz",
         {2, 0},
         {4, 1},
         Shape::block,
         "\xe4\xb8\x80"
         "b\nyz"},
        {"blockRightEdgeOnAWideCharacterTakesItWhole",
         "ab\xe4\xb8\x80"
         "c\r\nwxyz",
         {0, 0},
         {3, 1},
         Shape::block,
         "ab\xe4\xb8\x80\nwxy"},
        {"blockRowsPastTheBufferAreClamped", "abc\r\ndef", {1, -5}, {3, 1}, Shape::block, "bc\nef"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        HostedTerminal h(smallOptions(10, 5, 0));
        Terminal& t = h.terminal;
        feed(t, c.screen);
        SelectionService s(t, false);
        t.terminalLock.withLock([&] {
            s.setStart(c.start);
            s.setEnd(c.end);
            s.isBlock = c.shape == Shape::block;
            if (c.shape == Shape::row)
                s.selectionMode = SelectionMode::row;
            // The selection was never activated, so the text comes from the positions and form
            // alone.
            EXPECT_EQ(s.selectedText(), c.expected);
        });
    }
}

TEST(SelectedText, tripleClickRowOfAWrappedCommand)
{
    HostedTerminal h(smallOptions(10, 5, 0));
    Terminal& t = h.terminal;
    feed(t, "$ echo 0123456789abc\r\nnext");
    SelectionService s(t, false);
    t.terminalLock.withLock([&] {
        // The command is exactly 20 characters and fills rows 0 and 1, so selecting row 1 has to
        // reach back to row 0 and read the last column to get the final "c". The line feed after
        // it keeps "next" out.
        s.selectRow(1);
        EXPECT_EQ(s.selectedText(), "$ echo 0123456789abc");
    });
}

} // namespace
} // namespace vorlith
