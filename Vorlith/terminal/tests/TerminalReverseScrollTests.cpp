/*
 * Pushes content down or sideways on small terminals and checks which cells move: reverse index
 * (ESC M), scroll down (CSI T), and back and forward column index (ESC 6, ESC 9). The usual path
 * is to fill the screen, narrow the moving area with a scroll region or with left and right
 * margins, send the sequence, then compare screen text, cursor or single cells. Positions inside
 * the sequences count from one, while buffer rows, columns and margins count from zero. Reverse
 * index fills the freed row with the current erase cell, scroll down with default blanks, and
 * neither touches the scrollback.
 */
#include "Vorlith/terminal/tests/TerminalTestSupport.h"
#include "common/tests/LogCapture.h"

#include <gtest/gtest.h>

namespace vorlith {
namespace {

using testing::feed;
using testing::rowText;
using testing::screenText;
using testing::smallOptions;

// No line break follows the 6, so a six-row screen is filled without scrolling and digit n stands
// on row n - 1.
constexpr const char* sixRows = "1\r\n2\r\n3\r\n4\r\n5\r\n6";

// Writes the region straight into the buffer, so the cursor stays where the text left it, whereas
// the escape sequence for a region also homes it. Both rows belong to the region: 1 and 3 make
// rows 1, 2 and 3 move.
void setRegionWithoutHoming(Terminal& t, int64_t top, int64_t bottom)
{
    t.buffer().setScrollTop(top);
    t.buffer().setScrollBottom(bottom);
}

// The cursor is on row 1, the region's top, so it stays there and the region shifts: 2 and 3 go
// one row down, 4 falls off at row 3, and 5 and 6 keep their places.
TEST(TerminalReverseIndex, onTheTopMarginTheRegionMovesDown)
{
    Terminal t({}, smallOptions(4, 6));
    feed(t, sixRows);
    setRegionWithoutHoming(t, 1, 3);
    Attribute blue;
    blue.bg = Attribute::Color::ansi256(4);
    t.setCurrentAttribute(blue);
    feed(t, "\x1b[2;1H\x1bM");
    EXPECT_EQ(screenText(t), "1\n\n2\n3\n5\n6");
    EXPECT_EQ(t.buffer().y(), 1);
    EXPECT_EQ(t.buffer().lines().count(), 6);
    // The blue background was set before the scroll, so the row that comes in must hold the erase
    // cell made from it, not an empty cell.
    EXPECT_EQ(t.buffer().ensureLine(1).packedCell(0), t.currentEraseBlankCell);
}

// The cursor starts on row 1, above a region that begins at row 2. The first reverse index takes
// it to row 0. The second finds it at the screen's edge but not on the region's top row, so it
// neither moves nor scrolls.
TEST(TerminalReverseIndex, aboveTheTopMarginOnlyTheCursorMoves)
{
    Terminal t({}, smallOptions(4, 6));
    feed(t, sixRows);
    setRegionWithoutHoming(t, 2, 4);
    feed(t, "\x1b[2;1H\x1bM");
    EXPECT_EQ(t.buffer().y(), 0);
    feed(t, "\x1bM");
    EXPECT_EQ(t.buffer().y(), 0);
    EXPECT_EQ(screenText(t), "1\n2\n3\n4\n5\n6");
}

// Four lines on three rows put a into the scrollback. The reverse index drops d and puts a blank
// above b; a is not pulled back, so the count stays at one scrollback line plus three rows.
TEST(TerminalReverseIndex, fullScreenKeepsTheScrollbackAndDropsTheBottomLine)
{
    Terminal t({}, smallOptions(4, 3, 10));
    feed(t, "a\r\nb\r\nc\r\nd");
    ASSERT_EQ(t.buffer().yBase(), 1);
    feed(t, "\x1b[H\x1bM");
    EXPECT_EQ(screenText(t), "\nb\nc");
    EXPECT_EQ(t.buffer().yBase(), 1);
    EXPECT_EQ(t.buffer().lines().count(), 4);
}

// Columns 1 and 2 move as a block: bc goes to row 1, fg to row 2 and jk is lost, while columns 0
// and 3 keep their letters.
TEST(TerminalReverseIndex, marginsLimitTheColumnsThatMove)
{
    Terminal t({}, smallOptions(4, 3));
    feed(t, "abcd\r\nefgh\r\nijkl");
    t.modes.marginMode = true;
    t.buffer().setMarginLeft(1);
    t.buffer().setMarginRight(2);
    // The cursor must stand between the margins for the scroll to happen; column 2 in the sequence
    // is index 1, the left margin.
    feed(t, "\x1b[1;2H\x1bM");
    EXPECT_EQ(screenText(t), "a  d\nebch\nifgl");
    feed(t, "\x1b[1;4H\x1bM"); // right of the right margin: nothing
    EXPECT_EQ(screenText(t), "a  d\nebch\nifgl");
}

// With a count of two, rows 1 to 4 lose 4 and 5 at the bottom, 2 and 3 land on rows 3 and 4, and 6
// below the region stays.
TEST(TerminalScrollDown, regionLinesMoveDownAndBlankLinesComeIn)
{
    Terminal t({}, smallOptions(4, 6));
    feed(t, sixRows);
    setRegionWithoutHoming(t, 1, 4);
    feed(t, "\x1b[2T");
    EXPECT_EQ(screenText(t), "1\n\n\n2\n3\n6");
    EXPECT_EQ(t.buffer().ensureLine(1).packedCell(0).rawValue, 0u);
}

// A count of zero or none scrolls by one. A count of 100 on three rows leaves a blank screen. The
// terminal is built anew for each case, so no scroll adds to an earlier one.
TEST(TerminalScrollDown, countsAreClampedToTheScreen)
{
    struct Case {
        const char* sequence;
        const char* screen;
    };
    const Case cases[] = {{"\x1b[0T", "\n1\n2"}, {"\x1b[T", "\n1\n2"}, {"\x1b[100T", ""}};
    for (const auto& c : cases) {
        Terminal t({}, smallOptions(4, 3));
        feed(t, "1\r\n2\r\n3");
        feed(t, c.sequence);
        EXPECT_EQ(screenText(t), c.screen) << c.sequence;
    }
}

// At two columns the text fills rows ab, cd and ef, the last two flagged as wrapped. The scroll
// drops cd from the region, so ef would appear to continue ab unless its flag is cleared.
TEST(TerminalScrollDown, theLineBelowTheRegionNoLongerContinuesIt)
{
    Terminal t({}, smallOptions(2, 4));
    feed(t, "abcdef");
    ASSERT_TRUE(t.buffer().ensureLine(2).isWrapped());
    setRegionWithoutHoming(t, 0, 1);
    feed(t, "\x1b[T");
    EXPECT_FALSE(t.buffer().ensureLine(2).isWrapped());
    EXPECT_FALSE(t.buffer().ensureLine(1).isWrapped());
    EXPECT_EQ(rowText(t, 1), "ab");
}

TEST(TerminalScrollDown, marginsLimitTheColumnsThatMove)
{
    Terminal t({}, smallOptions(4, 3));
    feed(t, "abcd\r\nefgh\r\nijkl");
    t.modes.marginMode = true;
    t.buffer().setMarginLeft(1);
    t.buffer().setMarginRight(2);
    feed(t, "\x1b[T");
    EXPECT_EQ(screenText(t), "a  d\nebch\nifgl");
}

// The same final T with a question mark or a space before it is a different sequence and must not
// scroll.
TEST(TerminalScrollDown, otherIntermediatesDoNothing)
{
    Terminal t({}, smallOptions(4, 3));
    feed(t, "1\r\n2\r\n3\x1b[?T\x1b[ T");
    EXPECT_EQ(screenText(t), "1\n2\n3");
}

using testing::rowCells;
using testing::setMargins;
using testing::setRegion;

// One row of the table: the region and margins to set, the bytes to send, then the expected screen
// and cursor. Region and margins are zero-based and inclusive, and the expected rows leave out
// trailing blanks.
struct IndexCase {
    const char* name;
    int64_t regionTop;
    int64_t regionBottom;
    int64_t marginLeft; // -1: margin mode off
    int64_t marginRight;
    std::string bytes;
    std::string screen;
    int64_t x;
    int64_t y;
};

// GoogleTest finds this by argument-dependent lookup, so it has to live in the namespace of
// IndexCase. It makes a failure show the case name instead of a dump of the struct.
void PrintTo(const IndexCase& c, std::ostream* os) { *os << c.name; }

class IndexTable : public ::testing::TestWithParam<IndexCase> {};

// A 5 x 4 screen holding abcde / fghij / klmno / pqrst.
TEST_P(IndexTable, contentOrCursorMovesExactlyThus)
{
    const IndexCase& c = GetParam();
    Terminal t({}, smallOptions(5, 4));
    feed(t, "abcde\r\nfghij\r\nklmno\r\npqrst");
    // The full-screen region and absent margins send nothing, so the cursor stays where the text
    // left it. The pending-wrap case relies on this: it gives no position and expects x 5, y 3.
    if (c.regionTop != 0 || c.regionBottom != 3)
        setRegion(t, c.regionTop, c.regionBottom);
    if (c.marginLeft >= 0)
        setMargins(t, c.marginLeft, c.marginRight);
    feed(t, c.bytes);
    EXPECT_EQ(screenText(t), c.screen);
    EXPECT_EQ(t.buffer().x(), c.x);
    EXPECT_EQ(t.buffer().y(), c.y);
}

// ESC 6 and ESC 9 are written as two adjacent literals because the digit would otherwise be read
// as part of the hex escape. As an example, ESC 6 at the left of margins 1 to 3 turns abcde into
// "a bce": a blank enters at column 1, b and c shift, d is lost, and e stays.
INSTANTIATE_TEST_SUITE_P(Terminal, IndexTable,
                         ::testing::Values(IndexCase{"riMovesUpInsideTheRegion", 0, 3, -1, 0, "\x1b[3;2H\x1bM",
                                                     "abcde\nfghij\nklmno\npqrst", 1, 1},
                                           IndexCase{"riAboveTheRegionOnRowZeroStays", 1, 2, -1, 0, "\x1b[1;1H\x1bM",
                                                     "abcde\nfghij\nklmno\npqrst", 0, 0},
                                           IndexCase{"riOnTheTopMarginScrollsTheRegion", 1, 2, -1, 0, "\x1b[2;3H\x1bM",
                                                     "abcde\n\nfghij\npqrst", 2, 1},
                                           IndexCase{"riOnTheTopMarginInsideMarginsMovesTheirColumns", 0, 3, 1, 3,
                                                     "\x1b[1;2H\x1bM", "a   e\nfbcdj\nkghio\nplmnt", 1, 0},
                                           IndexCase{"riRightOfTheRightMarginDoesNothing", 0, 3, 1, 2, "\x1b[1;5H\x1bM",
                                                     "abcde\nfghij\nklmno\npqrst", 4, 0},
                                           IndexCase{"decbiMovesLeftAwayFromTheMargin", 0, 3, -1, 0,
                                                     "\x1b[2;3H\x1b"
                                                     "6",
                                                     "abcde\nfghij\nklmno\npqrst", 1, 1},
                                           IndexCase{"decbiAtTheLeftMarginInsertsAColumnInTheRegion", 1, 2, -1, 0,
                                                     "\x1b[2;1H\x1b"
                                                     "6",
                                                     "abcde\n fghi\n klmn\npqrst", 0, 1},
                                           IndexCase{"decbiWithMarginsShiftsOnlyBetweenThem", 0, 3, 1, 3,
                                                     "\x1b[1;2H\x1b"
                                                     "6",
                                                     "a bce\nf ghj\nk lmo\np qrt", 1, 0},
                                           IndexCase{"decfiMovesRight", 0, 3, -1, 0,
                                                     "\x1b[1;2H\x1b"
                                                     "9",
                                                     "abcde\nfghij\nklmno\npqrst", 2, 0},
                                           IndexCase{"decfiAtPendingWrapDoesNothing", 0, 3, -1, 0,
                                                     "\x1b"
                                                     "9",
                                                     "abcde\nfghij\nklmno\npqrst", 5, 3},
                                           IndexCase{"decfiAtTheRightMarginDeletesTheLeftMarginColumn", 0, 1, -1, 0,
                                                     "\x1b[1;5H\x1b"
                                                     "9",
                                                     "bcde\nghij\nklmno\npqrst", 4, 0}));

TEST(ReverseIndexSequence, scrollingDownLeavesTheScrollbackAndTakesTheEraseCell)
{
    Terminal t({}, smallOptions(3, 3, 10));
    feed(t, "a\r\nb\r\nc\r\nd\x1b[41m\x1b[1;1H\x1bM");
    Buffer& b = t.buffer();
    EXPECT_EQ(screenText(t), "\nb\nc");
    EXPECT_EQ(b.yBase(), 1);
    EXPECT_EQ(b.lines().count(), 4);
    EXPECT_EQ(Terminal::rowText(b, 0, 0, -1), "a");
    // Rows here count from the oldest scrollback line, so with a base of 1 this is the screen's
    // first row.
    const PackedCell blank = b.ensureLine(1).packedCell(2);
    EXPECT_EQ(blank, t.currentEraseBlankCell);
    EXPECT_EQ(t.cellArena->cellAttribute(blank).bg, Attribute::Color::ansi256(1));
}

// Three reverse indexes empty the three-row region and the fourth scrolls blanks, so the line
// count must not grow and 4, below the region, must survive.
TEST(ReverseIndexSequence, repeatedReverseIndexFillsTheRegionWithBlanks)
{
    Terminal t({}, smallOptions(2, 4));
    feed(t, "1\r\n2\r\n3\r\n4");
    setRegion(t, 0, 2);
    feed(t, "\x1b[1;1H\x1bM\x1bM\x1bM\x1bM");
    EXPECT_EQ(screenText(t), "\n\n\n4");
    EXPECT_EQ(t.buffer().lines().count(), 4);
}

TEST(ReverseIndexSequence, riMarksTheRegionEdges)
{
    Terminal t({}, smallOptions(3, 6));
    setRegion(t, 2, 4);
    feed(t, "\x1b[3;1H");
    // A start above and an end below any row make the range empty, so what is read afterwards
    // comes from the reverse index alone: the whole region, rows 2 to 4, not just the cursor's
    // row.
    t.refreshRanges.refreshStart = INT64_MAX;
    t.refreshRanges.refreshEnd = -1;
    feed(t, "\x1bM");
    EXPECT_EQ(t.refreshRanges.refreshStart, 2);
    EXPECT_EQ(t.refreshRanges.refreshEnd, 4);
}

struct ScrollDownCase {
    const char* name;
    std::string bytes;
    std::string screen;
};

void PrintTo(const ScrollDownCase& c, std::ostream* os) { *os << c.name; }

class ScrollDownTable : public ::testing::TestWithParam<ScrollDownCase> {};

// Region rows 1-4 of a six-row screen.
TEST_P(ScrollDownTable, regionMovesDownAndRowsOutsideStay)
{
    Terminal t({}, smallOptions(3, 6));
    feed(t, sixRows);
    setRegion(t, 1, 4);
    feed(t, GetParam().bytes);
    EXPECT_EQ(screenText(t), GetParam().screen);
}

// The count of 100 blanks rows 1 to 4 but leaves 1 and 6, since the region bounds the effect. With
// > or ? before the T nothing moves.
INSTANTIATE_TEST_SUITE_P(
    Terminal, ScrollDownTable,
    ::testing::Values(ScrollDownCase{"two", "\x1b[2T", "1\n\n\n2\n3\n6"},
                      ScrollDownCase{"zeroMeansOne", "\x1b[0T", "1\n\n2\n3\n4\n6"},
                      ScrollDownCase{"absentMeansOne", "\x1b[T", "1\n\n2\n3\n4\n6"},
                      ScrollDownCase{"moreThanTheScreenBlanksTheRegion", "\x1b[100T", "1\n\n\n\n\n6"},
                      ScrollDownCase{"withIntermediatesIsNotSd", "\x1b[>T\x1b[?T", "1\n2\n3\n4\n5\n6"}));

TEST(ScrollDownSequence, newLinesAreDefaultBlanksAndKeepTheScrollback)
{
    Terminal t({}, smallOptions(3, 3, 10));
    feed(t, "a\r\nb\r\nc\r\nd\x1b[41m\x1b[T");
    Buffer& b = t.buffer();
    EXPECT_EQ(screenText(t), "\nb\nc");
    EXPECT_EQ(b.yBase(), 1);
    EXPECT_EQ(Terminal::rowText(b, 0, 0, -1), "a");
    // Red is still the current background, yet the new line holds the default cell, unlike the row
    // that a reverse index brings in.
    EXPECT_EQ(b.ensureLine(b.yBase()).packedCell(0), PackedCell{});
}

// The rows are ab, cd, ef and g. The scroll drops ef, the line g continued, so the flag on row 3
// has to go.
TEST(ScrollDownSequence, theLineBelowTheRegionNoLongerContinuesIt)
{
    Terminal t({}, smallOptions(2, 4));
    feed(t, "abcdefg"); // rows 1-3 continue row 0
    setRegion(t, 0, 2);
    feed(t, "\x1b[T");
    Buffer& b = t.buffer();
    EXPECT_FALSE(b.ensureLine(1).isWrapped()); // "ab" now below a blank row
    EXPECT_FALSE(b.ensureLine(3).isWrapped());
    EXPECT_EQ(screenText(t), "\nab\ncd\ng");
}

TEST(ScrollDownSequence, marginsMoveOnlyTheirColumns)
{
    Terminal t({}, smallOptions(5, 3));
    feed(t, "abcde\r\nfghij\r\nklmno");
    setMargins(t, 1, 3);
    feed(t, "\x1b[T");
    EXPECT_EQ(screenText(t), "a   e\nfbcdj\nkghio");
}

// The wide character covers columns 0 and 1, so the left margin at 1 runs through its middle.
// Moving one half alone would leave broken cells in both rows.
TEST(ScrollDownSequence, marginsCutWideCharactersAtTheirEdges)
{
    Terminal t({}, smallOptions(6, 2));
    feed(t, "\xE6\x97\xA5"
            "abcd"); // the wide character straddles the left margin
    setMargins(t, 1, 4);
    feed(t, "\x1b[T");
    // Both halves become blanks first. Then columns 1 to 4, a blank and abc, move down a row, and
    // d at column 5 stays.
    EXPECT_EQ(rowCells(t, 0), "_|_|_|_|_|d");
    EXPECT_EQ(rowCells(t, 1), "_|_|a|b|c");
}

} // namespace
} // namespace vorlith
