/*
 * Checks what clicks, drags and Shift-clicks select in a terminal of known content. Each test
 * feeds text, builds a SelectionService over the terminal and, under the terminal's lock, calls
 * the gesture methods and reads back start, end and text. A first gesture sets the mode and an
 * anchor or pivot, and later ones extend from it, so the calls within a test build on each other.
 * Ends are exclusive cell positions, and in several gestures the start may lie after the end.
 */
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include "Vorlith/selection/SelectionService.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlith {
namespace {

using testing::feed;
using testing::HostedTerminal;
using testing::smallOptions;

// Positions are (column, row). end is the cell after the last selected one, and start equal to end
// means that the click selected nothing.
struct DoubleClickCase {
    const char* name;
    std::string screen;
    Position click;
    Position start, end;
    const char* text;
};

TEST(SelectionGestures, doubleClickSelectsTheExpressionOrRunUnderThePointer)
{
    // In the first case the URL starts at column 4 and its 16 characters end at column 20: the
    // second ")" has no opener and the period closes the sentence, so both are left out. The
    // scheme in "x=1+https" begins at the "h" in column 4, as a scheme must start with a letter. A
    // click at column 99 is clamped into the 40-column row and selects the unwritten cells from 3
    // to 40, whose text is empty.
    const DoubleClickCase cases[] = {
        {"urlDropsUnbalancedCloserAndFinalPeriod", "see ftp://host/a_(b)).", {4, 0}, {4, 0}, {20, 0}, "ftp://host/a_(b)"},
        {"urlClickedInItsPath", "see ftp://host/a_(b)).", {15, 0}, {4, 0}, {20, 0}, "ftp://host/a_(b)"},
        {"urlSchemeStartsAtItsFirstLetter",
         "x=1+https://a.io/q?x=1, next",
         {8, 0},
         {4, 0},
         {22, 0},
         "https://a.io/q?x=1"},
        {"urlKeepsBalancedSquareBrackets", "see http://a.io/x[1]], ok", {5, 0}, {4, 0}, {20, 0}, "http://a.io/x[1]"},
        {"urlWithNonAsciiLetters",
         "at http://b\xc3\xbc"
         "cher.de/\xc3\xa4 .",
         {3, 0},
         {3, 0},
         {21, 0},
         "http://b\xc3\xbc"
         "cher.de/\xc3\xa4"},
        {"urlStopsAtAngleBrackets", "<https://x.org/p>", {3, 0}, {1, 0}, {16, 0}, "https://x.org/p"},
        {"schemeWithoutALetterIsNoUrl", "1://x", {0, 0}, {0, 0}, {1, 0}, "1"},
        {"webPrefixStartsAUrl", "go www.example.com now", {9, 0}, {3, 0}, {18, 0}, "www.example.com"},
        {"webPrefixInCapitals", "go WWW.example.com now", {4, 0}, {3, 0}, {18, 0}, "WWW.example.com"},
        {"webPrefixAfterASlashIsAPath", "x/www.site.org", {8, 0}, {0, 0}, {14, 0}, "x/www.site.org"},
        {"webPrefixAfterAnAtSignFallsBackToTheWord", "me@www.site.org", {8, 0}, {3, 0}, {15, 0}, "www.site.org"},
        {"pathWithLineAndColumn", "at src/main.c:12:5: error", {15, 0}, {3, 0}, {18, 0}, "src/main.c:12:5"},
        {"pathWithLine", "see ./a.txt:7 here", {6, 0}, {4, 0}, {13, 0}, "./a.txt:7"},
        {"pathLosesAFinalSentencePeriod", "open /etc/hosts.", {8, 0}, {5, 0}, {15, 0}, "/etc/hosts"},
        {"noSlashNoPath", "foo.c:12", {0, 0}, {0, 0}, {5, 0}, "foo.c"},
        {"slashesAloneAreNoPath", "a // b", {2, 0}, {2, 0}, {2, 0}, ""},
        {"doubleQuotedString", "say \"a b\" ok", {4, 0}, {4, 0}, {9, 0}, "\"a b\""},
        {"closingQuoteFindsItsOpener", "say \"a b\" ok", {8, 0}, {4, 0}, {9, 0}, "\"a b\""},
        {"escapedQuoteIsPassedOver", "x \"a\\\"b\" y", {2, 0}, {2, 0}, {8, 0}, "\"a\\\"b\""},
        {"doubleBackslashEndsTheString", "x \"a\\\\\" y", {2, 0}, {2, 0}, {7, 0}, "\"a\\\\\""},
        {"singleQuotesAroundWordsWithApostrophes", "'don't go'", {0, 0}, {0, 0}, {10, 0}, "'don't go'"},
        {"apostropheInsideAWordSelectsNothing", "don't", {3, 0}, {3, 0}, {3, 0}, ""},
        {"backquotedCommand", "run `make all` now", {4, 0}, {4, 0}, {14, 0}, "`make all`"},
        {"wordRunsOverPeriods", "foo.bar baz", {0, 0}, {0, 0}, {7, 0}, "foo.bar"},
        {"wordRunsBackOverHyphens", "a-b_c d", {4, 0}, {0, 0}, {5, 0}, "a-b_c"},
        {"periodStartsNoWord", "foo.bar baz", {3, 0}, {3, 0}, {3, 0}, ""},
        {"accentedWord", "caf\xc3\xa9 ol\xc3\xa9", {1, 0}, {0, 0}, {4, 0}, "caf\xc3\xa9"},
        {"digitsAreAWord", "pid 4242 up", {5, 0}, {4, 0}, {8, 0}, "4242"},
        {"openingBracketToItsCloser", "f(a[1], {b})", {1, 0}, {1, 0}, {12, 0}, "(a[1], {b})"},
        {"closingBracketBackToItsOpener", "f(a[1], {b})", {11, 0}, {1, 0}, {12, 0}, "(a[1], {b})"},
        {"innerBracket", "f(a[1], {b})", {3, 0}, {3, 0}, {6, 0}, "[1]"},
        {"bracketsAcrossRows", "(ab\r\ncd)", {0, 0}, {0, 0}, {3, 1}, "(ab\ncd)"},
        {"unmatchedBracketSelectsNothing", "f(a b", {1, 0}, {1, 0}, {1, 0}, ""},
        {"blankPartOfARowIsARunOfUnwrittenCells", "ab", {10, 0}, {2, 0}, {40, 0}, ""},
        {"printedSpacesAreASpaceRun", "ab    cd", {4, 0}, {2, 0}, {6, 0}, "    "},
        {"otherPunctuationSelectsNothing", "a = b", {2, 0}, {2, 0}, {2, 0}, ""},
        {"clickPastTheRowIsClamped", "xyz", {99, 0}, {3, 0}, {40, 0}, ""},
    };
    for (const DoubleClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        HostedTerminal h(smallOptions(40, 5, 0));
        Terminal& t = h.terminal;
        feed(t, c.screen);
        SelectionService s(t, false);
        t.terminalLock.withLock([&] {
            s.selectWordOrExpression(c.click.col, c.click.row, t.buffer());
            EXPECT_EQ(s.start(), c.start);
            EXPECT_EQ(s.end(), c.end);
            EXPECT_EQ(s.selectedText(), c.text);
            // Holds for the cases that select nothing too: the selection is active with an empty
            // range, in word mode and with an anchor, so a following drag has something to extend.
            EXPECT_TRUE(s.active());
            EXPECT_EQ(s.selectionMode, SelectionMode::word);
            // Stops before the optional is read. Inside the lambda it leaves just the lambda, so
            // the remaining cases still run.
            ASSERT_TRUE(s.wordSelectionAnchor);
            EXPECT_EQ(s.wordSelectionAnchor->first, c.start);
            EXPECT_EQ(s.wordSelectionAnchor->second, c.end);
        });
    }
}

// At 10 columns the URL takes offsets 4 to 20 of the text, from (4, 0) to (0, 2), which puts the
// exclusive end at (1, 2). The click on the middle row has to search across the wrap in both
// directions.
TEST(SelectionGestures, urlWrappedOverRowsIsSelectedWhole)
{
    HostedTerminal h(smallOptions(10, 5, 0));
    Terminal& t = h.terminal;
    feed(t, "see http://ex.com/a/b end");
    SelectionService s(t, false);
    t.terminalLock.withLock([&] {
        s.selectWordOrExpression(5, 1, t.buffer()); // the "m" on the second row
        EXPECT_EQ(s.start(), (Position{4, 0}));
        EXPECT_EQ(s.end(), (Position{1, 2}));
        EXPECT_EQ(s.selectedText(), "http://ex.com/a/b");
    });
}

// The 1507 characters fill 151 rows of 10, more than the limit. From row 0 the selection may reach
// row 100, and it stops at that row's right edge, (10, 100), although the URL goes on.
TEST(SelectionGestures, expressionsReachAtMostAHundredRowsFromTheClick)
{
    HostedTerminal h(smallOptions(10, 200, 0));
    Terminal& t = h.terminal;
    feed(t, "http://" + std::string(1500, 'a'));
    SelectionService s(t, false);
    t.terminalLock.withLock([&] {
        s.selectWordOrExpression(0, 0, t.buffer());
        EXPECT_EQ(s.start(), (Position{0, 0}));
        EXPECT_EQ(s.end(), (Position{10, 100}));
    });
}

TEST(SelectionGestures, pathologicalLinesComeBackBounded)
{
    // 64 KiB on one logical line: URL scheme markers, then a long run of periods, then quotes
    // behind backslashes.
    HostedTerminal h(smallOptions(656, 101, 0));
    // 656 x 101 = 66256 cells hold the roughly 65538 characters built below, so nothing scrolls
    // away and row and column follow directly from the offset.
    Terminal& t = h.terminal;
    std::string line;
    while (line.size() < 24 * 1024)
        line += "a://";
    line += std::string(24 * 1024, '.');
    while (line.size() < 64 * 1024)
        line += "\\\\\"";
    feed(t, line);
    SelectionService s(t, false);
    t.terminalLock.withLock([&] {
        // On a scheme marker: a URL around the click, cut to a bounded span.
        s.selectWordOrExpression(100, 20, t.buffer());
        EXPECT_TRUE(s.hasSelectionRange());
        // Together with the next line: the click lies in the half-open range from start to end.
        EXPECT_FALSE((Position{100, 20}) < s.start());
        EXPECT_LT((Position{100, 20}), s.end());
        // Distance in cells between the ends, counting full rows of 656. The bound of 8193 allows
        // 4096 cells on either side of the click and the clicked cell itself.
        const int64_t cells = (s.end().row - s.start().row) * 656 + s.end().col - s.start().col;
        EXPECT_LE(cells, 2 * 4096 + 1);
        // The cut span must begin at the head of a marker and not somewhere inside one.
        EXPECT_EQ(s.selectedText().substr(0, 4), "a://");

        // In the periods: the URL rule finds no marker within reach, and a period starts no word.
        s.selectWordOrExpression(300, 55, t.buffer());
        EXPECT_FALSE(s.hasSelectionRange());

        // Among the escaped quotes.
        s.selectWordOrExpression(200, 95, t.buffer());
        EXPECT_EQ(s.selectionMode, SelectionMode::word);
    });
}

// In the first row "word" takes columns 4 to 7, its end of 8 is short of the last column and the
// range is (4, 8). In the second row the end is 9, the last column itself, and an end there is
// widened to the full width: (5, 10).
TEST(SelectionGestures, wordEndingBeforeTheLastColumnCoversIt)
{
    HostedTerminal h(smallOptions(10, 3, 0));
    Terminal& t = h.terminal;
    feed(t, "abc word");
    SelectionService s(t, false);
    t.terminalLock.withLock([&] {
        s.selectWordOrExpression(5, 0, t.buffer());
        EXPECT_EQ(s.end(), (Position{8, 0}));
        EXPECT_EQ(s.columnRange(0, 10), (ColumnRange{4, 8}));
    });
    feed(t, "\r\nabcd word");
    t.terminalLock.withLock([&] {
        s.selectWordOrExpression(6, 1, t.buffer());
        EXPECT_EQ(s.end(), (Position{9, 1})) << "the end lands on the last column";
        EXPECT_EQ(s.columnRange(1, 10), (ColumnRange{5, 10})) << "which then covers the last cell too";
    });
}

// A drag or Shift-click after a double click on "beta" of "alpha beta gamma.delta".
struct WordDragCase {
    const char* name;
    bool shift;
    Position point;
    Position start, end;
};

// Both gestures extend to the edge of the word under the pointer and keep the anchor word covered.
// They differ to the left: a drag to column 2 gives 0 to 10, while a Shift-click keeps the far end
// of the anchor as the start and so runs backwards, from 10 to 0.
TEST(SelectionGestures, wordModeDragsAndShiftClicksMoveByWords)
{
    const WordDragCase cases[] = {
        {"dragInsideTheAnchorKeepsTheWord", false, {7, 0}, {6, 0}, {10, 0}},
        {"dragToTheAnchorEndKeepsTheWord", false, {10, 0}, {6, 0}, {10, 0}},
        {"dragRightExtendsToTheRunEnd", false, {13, 0}, {6, 0}, {22, 0}},
        {"dragLeftExtendsToTheRunStart", false, {2, 0}, {0, 0}, {10, 0}},
        {"dragOntoPunctuationStopsAtIt", false, {23, 0}, {6, 0}, {23, 0}},
        {"shiftClickRightExtendsByWord", true, {13, 0}, {6, 0}, {22, 0}},
        {"shiftClickLeftSwapsTheEnds", true, {2, 0}, {10, 0}, {0, 0}},
    };
    for (const WordDragCase& c : cases) {
        SCOPED_TRACE(c.name);
        HostedTerminal h(smallOptions(40, 3, 0));
        Terminal& t = h.terminal;
        feed(t, "alpha beta gamma.delta !");
        SelectionService s(t, false);
        t.terminalLock.withLock([&] {
            // The double click sets word mode and the anchor, which the extension below depends
            // on.
            s.selectWordOrExpression(7, 0, t.buffer());
            if (c.shift)
                s.shiftExtend(c.point.col, c.point.row);
            else
                s.extendSelection(c.point.col, c.point.row);
            EXPECT_EQ(s.start(), c.start);
            EXPECT_EQ(s.end(), c.end);
        });
    }
}

// The start is the fixed side. When the point falls on the other side of the start than the
// current end, the old end becomes the start, so the former range stays covered.
TEST(SelectionGestures, shiftClicksInCharacterMode)
{
    HostedTerminal h(smallOptions(40, 5, 0));
    Terminal& t = h.terminal;
    SelectionService s(t, false);
    t.terminalLock.withLock([&] {
        s.caretAt(10, 2);
        s.shiftExtend(3, 2);
        EXPECT_EQ(s.start(), (Position{10, 2})) << "start = end never swaps";
        EXPECT_EQ(s.end(), (Position{3, 2}));

        s.setRange(10, 2, 20, 2);
        s.shiftExtend(5, 1);
        EXPECT_EQ(s.start(), (Position{20, 2})) << "the old end becomes the start";
        EXPECT_EQ(s.end(), (Position{5, 1}));
        s.shiftExtend(2, 1);
        EXPECT_EQ(s.start(), (Position{20, 2})) << "same side: no swap";
        EXPECT_EQ(s.end(), (Position{2, 1}));
        // The range runs from (20, 2) back to (2, 1), and the point now lies after the start, so
        // (2, 1) takes over as the fixed side.
        s.shiftExtend(30, 3);
        EXPECT_EQ(s.start(), (Position{2, 1}));
        EXPECT_EQ(s.end(), (Position{30, 3}));
    });
}

// The block's corners are at columns 5 and 21 and rows 3 and 11, and the start moves to the corner
// farthest from the point. For (12, 8), column 21 is 9 away against 7 and row 3 is 5 away against
// 3, so the start is (21, 3). The point (13, 7) is the exact centre and shows the tie.
TEST(SelectionGestures, blockShiftClickKeepsTheFarthestCorner)
{
    const std::pair<Position, Position> cases[] = {
        // point, expected start
        {{2, 1}, {21, 11}}, {{19, 9}, {5, 3}},  {{13, 7}, {5, 3}},  // ties keep the smaller corner
        {{12, 8}, {21, 3}}, {{18, 2}, {5, 11}}, {{99, 99}, {5, 3}}, // clamped to (39, 24)
    };
    for (const auto& [point, expected] : cases) {
        HostedTerminal h(smallOptions(40, 25, 0));
        SelectionService s(h.terminal, false);
        h.terminal.terminalLock.withLock([&] {
            s.beginBlock(5, 3);
            s.extendSelection(21, 11);
            EXPECT_EQ(s.end(), (Position{21, 11}));
            s.shiftExtend(point.col, point.row);
            EXPECT_EQ(s.start(), expected) << debugText(point);
            EXPECT_TRUE(s.isBlock);
        });
    }
}

// Row gestures snap to whole rows, from column 0 to the last column, 9, whichever column the
// pointer is in. The row first selected, 3, stays included whether the pointer goes up to row 1 or
// down to row 4.
TEST(SelectionGestures, rowDragsAndPivotSpans)
{
    HostedTerminal h(smallOptions(10, 8, 0));
    Terminal& t = h.terminal;
    feed(t, "one\r\n0123456789abc\r\nthree\r\nfour");
    SelectionService s(t, false);
    t.terminalLock.withLock([&] {
        s.selectRow(3);
        s.extendSelection(4, 1);
        EXPECT_EQ(s.start(), (Position{0, 1}));
        EXPECT_EQ(s.end(), (Position{9, 3}));
        s.shiftExtend(0, 4);
        EXPECT_EQ(s.start(), (Position{0, 3}));
        EXPECT_EQ(s.end(), (Position{9, 4}));

        s.setRange(0, 0, 0, 0);
        EXPECT_FALSE(s.pivot);
        s.pivotExtend(5, 3);
        EXPECT_EQ(s.end(), (Position{0, 0})) << "no pivot, no change";
        // The pivot stays fixed while the pointer moves. A point before it becomes the start, one
        // after it the end, so the range stays in order, and a point on the pivot leaves an empty
        // range.
        s.pivot = Position{4, 3};
        s.pivotExtend(2, 1);
        EXPECT_EQ(s.start(), (Position{2, 1}));
        EXPECT_EQ(s.end(), (Position{4, 3}));
        s.pivotExtend(6, 4);
        EXPECT_EQ(s.start(), (Position{4, 3}));
        EXPECT_EQ(s.end(), (Position{6, 4}));
        s.pivotExtend(4, 3);
        EXPECT_EQ(s.start(), s.end());
    });
}

// Unlike a double click, the lookup doesn't clamp: column 20 is one past the last cell and row 5
// is below the 3-row buffer, and both yield no word. The reported column is the start of the word,
// 4, not the column asked for.
TEST(SelectionGestures, quickLookWord)
{
    HostedTerminal h(smallOptions(20, 3, 0));
    Terminal& t = h.terminal;
    feed(t, "see foo.bar_x now");
    SelectionService s(t, false);
    t.terminalLock.withLock([&] {
        const auto word = s.wordAt(6, 0, t.buffer());
        ASSERT_TRUE(word);
        EXPECT_EQ(word->text, "foo.bar_x");
        EXPECT_EQ(word->col, 4);
        EXPECT_FALSE(s.wordAt(3, 0, t.buffer())) << "a space is no word";
        EXPECT_FALSE(s.wordAt(20, 0, t.buffer()));
        EXPECT_FALSE(s.wordAt(0, 5, t.buffer()));
        EXPECT_FALSE(s.active()) << "asking selects nothing";
    });
}

TEST(SelectionGestures, pointerSelectKeepsWideCharactersWhole)
{
    HostedTerminal h(smallOptions(20, 3, 0));
    Terminal& t = h.terminal;
    // The literal is split because a hex escape takes in as many hex digits as follow, and the "c"
    // after \x8c would count as one.
    feed(t, "ab\xe4\xb8\x80\xe4\xba\x8c"
            "cd ef"); // a b 一(2-3) 二(4-5) c d
    SelectionService s(t, false);
    t.terminalLock.withLock([&] {
        // The third argument is true for a press and false for a drag; the fourth picks the unit:
        // 0 character, 1 word, 2 row, 3 extend. A press on the right half of a wide character
        // moves the start back to its left half and the end behind it.
        s.pointerSelect(3, 0, true, 0); // the right half of 一
        EXPECT_EQ(s.start(), (Position{2, 0}));
        EXPECT_EQ(s.end(), (Position{4, 0}));
        EXPECT_EQ(s.pivot, std::optional<Position>(Position{2, 0}));
        s.pointerSelect(5, 0, false, 0);
        EXPECT_EQ(s.selectedText(), "\xe4\xb8\x80\xe4\xba\x8c");
        // Dragging left of the pivot keeps the pressed character covered, so the end is (4, 0),
        // behind it, and not the pivot at (2, 0).
        s.pointerSelect(0, 0, false, 0);
        EXPECT_EQ(s.start(), (Position{0, 0}));
        EXPECT_EQ(s.end(), (Position{4, 0}));

        s.pointerSelect(7, 0, true, 1); // word press on "d"
        EXPECT_EQ(s.selectedText(), "cd");
        s.pointerSelect(8, 0, true, 1); // a press on the space: the run of one space
        EXPECT_EQ(s.start(), (Position{8, 0}));
        EXPECT_EQ(s.end(), (Position{9, 0}));

        s.pointerSelect(1, 0, true, 2);
        EXPECT_EQ(s.selectionMode, SelectionMode::row);
        EXPECT_EQ(s.selectedText(), "ab\xe4\xb8\x80\xe4\xba\x8c"
                                    "cd ef");

        s.clearSelection();
        s.pointerSelect(4, 0, true, 3); // extend on an inactive selection: a character press
        EXPECT_EQ(s.start(), (Position{4, 0}));
        EXPECT_EQ(s.end(), (Position{6, 0}));
        // Extends the press on columns 4 and 5 over the "e" in column 9, so the end is column 10.
        s.pointerSelect(9, 0, true, 3);
        EXPECT_EQ(s.selectedText(), "\xe4\xba\x8c"
                                    "cd e");
    });
}

// The wide character takes columns 1 and 2, and both give the same span. In the last column the
// span ends at (6, 0), the row's width, and doesn't move on to column 0 of the next row.
TEST(SelectionGestures, characterSpanAndSnapping)
{
    HostedTerminal h(smallOptions(6, 3, 0));
    Terminal& t = h.terminal;
    feed(t, "a\xe4\xb8\x80"
            "bcd");
    SelectionService s(t, false);
    t.terminalLock.withLock([&] {
        EXPECT_EQ(s.characterSpan(2, 0), (std::pair<Position, Position>{{1, 0}, {3, 0}}));
        EXPECT_EQ(s.characterSpan(1, 0), (std::pair<Position, Position>{{1, 0}, {3, 0}}));
        EXPECT_EQ(s.characterSpan(5, 0), (std::pair<Position, Position>{{5, 0}, {6, 0}}));
        // Start and end both sit on the right half. Snapping moves the start left to 1 and the end
        // right to 3, so an empty range becomes one whole character.
        s.setStart({2, 0});
        s.setEnd({2, 0});
        s.snapToCharacters();
        EXPECT_EQ(s.start(), (Position{1, 0}));
        EXPECT_EQ(s.end(), (Position{3, 0}));
        EXPECT_TRUE(s.hasSelectionRange());
    });
}

} // namespace
} // namespace vorlith
