/*
 * Covers the three sequences that move the cursor or shift content at an edge: reverse index (ESC
 * M), back index (ESC 6) and forward index (ESC 9). Away from the edge they just move the cursor;
 * on it they shift the cells inside the scroll region and margins while the cursor stays. The
 * table checks text and cursor position, and the single tests check scrollback, the attributes of
 * new blanks, cut wide characters and the refresh range. ESC 6 and ESC 9 are written as split
 * literals, since the digit would otherwise join the hex escape.
 */
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

namespace vorlith {
namespace {

using testing::feed;
using testing::rowCells;
using testing::screenText;
using testing::setMargins;
using testing::setRegion;
using testing::smallOptions;

// Region, margins and the expected cursor count from 0 with inclusive ends, while positions inside
// the bytes count from 1.
struct IndexCase {
    const char* name;
    int64_t regionTop;
    int64_t regionBottom;
    int64_t marginLeft; // -1: margin mode off
    int64_t marginRight;
    std::string bytes;
    std::string screen;
    // May equal the column count: 5 on this five-column screen means a wrap is pending after the
    // last column.
    int64_t x;
    int64_t y;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// IndexCase. Failures then show the case name.
void PrintTo(const IndexCase& c, std::ostream* os) { *os << c.name; }

class IndexTable : public ::testing::TestWithParam<IndexCase> {};

// A 5 x 4 screen holding abcde / fghij / klmno / pqrst.
TEST_P(IndexTable, contentOrCursorMovesExactlyThus)
{
    const IndexCase& c = GetParam();
    Terminal t({}, smallOptions(5, 4));
    // Leaves the cursor at x 5, y 3 with a wrap pending, which decfiAtPendingWrapDoesNothing
    // relies on by not moving it first.
    feed(t, "abcde\r\nfghij\r\nklmno\r\npqrst");
    if (c.regionTop != 0 || c.regionBottom != 3)
        setRegion(t, c.regionTop, c.regionBottom);
    if (c.marginLeft >= 0)
        setMargins(t, c.marginLeft, c.marginRight);
    feed(t, c.bytes);
    EXPECT_EQ(screenText(t), c.screen);
    EXPECT_EQ(t.buffer().x(), c.x);
    EXPECT_EQ(t.buffer().y(), c.y);
}

// In riOnTheTopMarginScrollsTheRegion the region is rows 1 to 2 and the cursor sits on row 1: a
// blank row enters there, fghij moves to row 2 and klmno drops out. In
// decbiWithMarginsShiftsOnlyBetweenThem columns 1 to 3 shift right, so abcde becomes "a bce": d is
// lost and e, outside the margin, stays.
INSTANTIATE_TEST_SUITE_P(
    Terminal, IndexTable,
    ::testing::Values(
        IndexCase{"riMovesUpInsideTheRegion", 0, 3, -1, 0, "\x1b[3;2H\x1bM", "abcde\nfghij\nklmno\npqrst", 1, 1},
        IndexCase{"riAboveTheRegionOnRowZeroStays", 1, 2, -1, 0, "\x1b[1;1H\x1bM", "abcde\nfghij\nklmno\npqrst", 0, 0},
        IndexCase{"riOnTheTopMarginScrollsTheRegion", 1, 2, -1, 0, "\x1b[2;3H\x1bM", "abcde\n\nfghij\npqrst", 2, 1},
        IndexCase{"riOnTheTopMarginInsideMarginsMovesTheirColumns", 0, 3, 1, 3, "\x1b[1;2H\x1bM",
                  "a   e\nfbcdj\nkghio\nplmnt", 1, 0},
        IndexCase{"riRightOfTheRightMarginDoesNothing", 0, 3, 1, 2, "\x1b[1;5H\x1bM", "abcde\nfghij\nklmno\npqrst", 4,
                  0},
        IndexCase{"decbiMovesLeftAwayFromTheMargin", 0, 3, -1, 0, "\x1b[2;3H\x1b" "6", "abcde\nfghij\nklmno\npqrst", 1,
                  1},
        IndexCase{"decbiAtTheLeftMarginInsertsAColumnInTheRegion", 1, 2, -1, 0, "\x1b[2;1H\x1b" "6",
                  "abcde\n fghi\n klmn\npqrst", 0, 1},
        IndexCase{"decbiWithMarginsShiftsOnlyBetweenThem", 0, 3, 1, 3, "\x1b[1;2H\x1b" "6",
                  "a bce\nf ghj\nk lmo\np qrt", 1, 0},
        IndexCase{"decfiMovesRight", 0, 3, -1, 0, "\x1b[1;2H\x1b" "9", "abcde\nfghij\nklmno\npqrst", 2, 0},
        IndexCase{"decfiAtPendingWrapDoesNothing", 0, 3, -1, 0, "\x1b" "9", "abcde\nfghij\nklmno\npqrst", 5, 3},
        IndexCase{"decfiAtTheRightMarginDeletesTheLeftMarginColumn", 0, 1, -1, 0, "\x1b[1;5H\x1b" "9",
                  "bcde\nghij\nklmno\npqrst", 4, 0}));

TEST(ReverseIndexSequence, scrollingDownLeavesTheScrollbackAndTakesTheEraseCell)
{
    Terminal t({}, smallOptions(3, 3, 10));
    // Four lines on three rows leave "a" in the scrollback. The reverse index must not pull it
    // back: d falls off the bottom and a fresh row appears at the top.
    feed(t, "a\r\nb\r\nc\r\nd\x1b[41m\x1b[1;1H\x1bM");
    Buffer& b = t.buffer();
    EXPECT_EQ(screenText(t), "\nb\nc");
    EXPECT_EQ(b.yBase(), 1);
    EXPECT_EQ(b.lines().count(), 4);
    EXPECT_EQ(Terminal::rowText(b, 0, 0, -1), "a");
    const PackedCell blank = b.ensureLine(1).packedCell(2);
    EXPECT_EQ(blank, t.currentEraseBlankCell);
    EXPECT_EQ(t.cellArena->cellAttribute(blank).bg, Attribute::Color::ansi256(1));
}

TEST(ReverseIndexSequence, repeatedReverseIndexFillsTheRegionWithBlanks)
{
    Terminal t({}, smallOptions(2, 4));
    feed(t, "1\r\n2\r\n3\r\n4");
    setRegion(t, 0, 2);
    // One step more than the region has rows, so the last one scrolls a region that is already
    // blank. The line count must still be four.
    feed(t, "\x1b[1;1H\x1bM\x1bM\x1bM\x1bM");
    EXPECT_EQ(screenText(t), "\n\n\n4");
    EXPECT_EQ(t.buffer().lines().count(), 4);
}

TEST(TerminalColumnScroll, insertedAndTrailingBlanksCarryDifferentAttributes)
{
    Terminal t({}, smallOptions(4, 1));
    feed(t, "abcd\x1b[41m\x1b[1;1H\x1b" "6");
    const PackedCell inserted = t.buffer().ensureLine(0).packedCell(0);
    EXPECT_EQ(inserted.value(), 0x20u);
    // The column inserted on the left ignores the red background in force.
    const Attribute insertedAttribute = t.cellArena->cellAttribute(inserted);
    EXPECT_EQ(insertedAttribute.fg, Attribute::Color::defaultColor());
    EXPECT_EQ(insertedAttribute.bg, Attribute::Color::defaultInvertedColor());

    feed(t, "\x1b[1;4H\x1b" "9");
    // The column freed on the right does take the current erase colour.
    const PackedCell trailing = t.buffer().ensureLine(0).packedCell(3);
    EXPECT_EQ(trailing, t.currentEraseSpaceCell);
    EXPECT_EQ(t.cellArena->cellAttribute(trailing).bg, Attribute::Color::ansi256(1));
    EXPECT_EQ(testing::rowText(t, 0), "abc");
}

TEST(TerminalColumnScroll, wideCharactersCutByTheShiftBecomeBlanks)
{
    Terminal t({}, smallOptions(5, 1));
    feed(t, "ab\xE6\x97\xA5" "c\x1b[1;1H\x1b" "6"); // the wide character is pushed over the edge
    EXPECT_EQ(rowCells(t, 0), " |a|b|\xE6\x97\xA5(2)|~"); // the inserted blank is a space
    // The first shift left the wide character whole in columns 3 and 4. This one would leave just
    // its first half in column 4, so that cell is blanked.
    feed(t, "\x1b" "6");
    EXPECT_EQ(rowCells(t, 0), " | |a|b");
}

TEST(ReverseIndexSequence, riMarksTheRegionEdges)
{
    Terminal t({}, smallOptions(3, 6));
    setRegion(t, 2, 4);
    // Row 3 is index 2, the region's top margin, so the sequence scrolls instead of moving the
    // cursor.
    feed(t, "\x1b[3;1H");
    t.refreshRanges.refreshStart = INT64_MAX;
    t.refreshRanges.refreshEnd = -1;
    feed(t, "\x1bM");
    EXPECT_EQ(t.refreshRanges.refreshStart, 2);
    EXPECT_EQ(t.refreshRanges.refreshEnd, 4);
}

} // namespace
} // namespace vorlith
