/*
 * Drives small terminals with escape sequences that insert, delete, blank, scroll or repeat, and
 * compares the screen they leave. Two parameterised tables share one path: a fixed fill, the
 * case's bytes, then the whole screen as text; the first table can also set a scroll region or
 * margins between fill and bytes. That text leaves out trailing blanks, so the stand-alone tests
 * look at the cells for fill colour, wide halves and protection, and at the lines for wrap flags.
 * Other tests follow the cursor, the scrollback base and the range of rows marked for refresh.
 * Every test builds its own terminal, so no state passes between them.
 */
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>
#include <functional>

namespace vorlith {
namespace {

using testing::feed;
using testing::rowCells;
using testing::screenText;
using testing::smallOptions;

// There is no line break after the last row, so a 5x4 screen is full without having scrolled, and
// the cursor waits in pending wrap behind "t". Cases that send no cursor position start from
// there.
constexpr const char* fourRows = "abcde\r\nfghij\r\nklmno\r\npqrst";

// Expected screens drop blank cells at the end of a row and blank rows at the bottom, so "abc"
// stands for a row whose last two cells were blanked.
struct EditCase {
    const char* name;
    std::string bytes; // fed after the four filled rows
    std::string screen;
    // Left empty by cases that need the full screen; an empty std::function tests false and is
    // skipped.
    std::function<void(Terminal&)> setUp = {};
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the struct. Failures then show the case name instead of a dump of the object.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

// Rows count from zero and both ends belong to the region: rows 1 and 2 scroll, while rows 0 and 3
// must keep "abcde" and "pqrst".
void region1to2(Terminal& t)
{
    t.buffer().setScrollTop(1);
    t.buffer().setScrollBottom(2);
}

// Columns count from zero and both ends are inside, so columns 1 to 3 are edited while columns 0
// and 4 keep their letters.
void margins1to3(Terminal& t)
{
    t.modes.marginMode = true;
    t.buffer().setMarginLeft(1);
    t.buffer().setMarginRight(3);
}

class EditTable : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditTable, sequenceEditsTheScreen)
{
    Terminal t({}, smallOptions(5, 4));
    feed(t, fourRows);
    // Runs after the fill, so that the rows are laid out at full width; margins set earlier would
    // have made the text wrap inside them.
    if (GetParam().setUp)
        GetParam().setUp(t);
    feed(t, GetParam().bytes);
    EXPECT_EQ(screenText(t), GetParam().screen);
}

// With margins, suInsideMargins moves just columns 1-3 up: row 0 keeps "a" and "e" and takes "ghi"
// from the row below, giving "aghie", and the last row ends as "p   t". In rep the cursor stands
// on column 2, so the "b" to its left is written twice, over "c" and "d". In decdc the region
// limits the rows: rows 1 and 2 lose two columns, rows 0 and 3 none.
INSTANTIATE_TEST_SUITE_P(
    Terminal, EditTable,
    ::testing::Values(
        EditCase{"ich", "\x1b[1;2H\x1b[2@", "a  bc\nfghij\nklmno\npqrst"},
        EditCase{"ichInsideMargins", "\x1b[1;2H\x1b[@", "a bce\nfghij\nklmno\npqrst", margins1to3},
        EditCase{"ichOutsideMarginsDoesNothing", "\x1b[1;5H\x1b[@", "abcde\nfghij\nklmno\npqrst", margins1to3},
        EditCase{"dch", "\x1b[1;2H\x1b[2P", "ade\nfghij\nklmno\npqrst"},
        EditCase{"dchInsideMargins", "\x1b[1;2H\x1b[9P", "a   e\nfghij\nklmno\npqrst", margins1to3},
        EditCase{"dchInPendingWrapDoesNothing", "\x1b[P", "abcde\nfghij\nklmno\npqrst"},
        EditCase{"ech", "\x1b[1;2H\x1b[3X", "a   e\nfghij\nklmno\npqrst"},
        EditCase{"echPastTheEnd", "\x1b[1;4H\x1b[99X", "abc\nfghij\nklmno\npqrst"},
        EditCase{"il", "\x1b[2;3H\x1b[L", "abcde\n\nfghij\nklmno"},
        EditCase{"ilClampedToTheRegion", "\x1b[2;1H\x1b[100L", "abcde\n\n\npqrst", region1to2},
        EditCase{"ilOutsideTheRegionDoesNothing", "\x1b[4;1H\x1b[L", "abcde\nfghij\nklmno\npqrst", region1to2},
        EditCase{"ilInsideMargins", "\x1b[2;2H\x1b[L", "abcde\nf   j\nkghio\nplmnt", margins1to3},
        EditCase{"dl", "\x1b[2;3H\x1b[M", "abcde\nklmno\npqrst"},
        EditCase{"dlWholeRegion", "\x1b[2;1H\x1b[100M", "abcde\n\n\npqrst", region1to2},
        EditCase{"dlOutsideTheRegionDoesNothing", "\x1b[1;1H\x1b[M", "abcde\nfghij\nklmno\npqrst", region1to2},
        EditCase{"dlInsideMargins", "\x1b[2;2H\x1b[M", "abcde\nflmnj\nkqrso\np   t", margins1to3},
        EditCase{"su", "\x1b[2S", "klmno\npqrst"},
        EditCase{"suInRegion", "\x1b[S", "abcde\nklmno\n\npqrst", region1to2},
        EditCase{"suInsideMargins", "\x1b[S", "aghie\nflmnj\nkqrso\np   t", margins1to3},
        EditCase{"rep", "\x1b[1;3H\x1b[2b", "abbbe\nfghij\nklmno\npqrst"},
        EditCase{"repAtColumnZeroPrintsEmptyCells", "\x1b[2;1H\x1b[3b", "abcde\n   ij\nklmno\npqrst"},
        EditCase{"decdc", "\x1b[2;2H\x1b[2'~", "abcde\nfij\nkno\npqrst", region1to2},
        EditCase{"decdcAnyOtherIntermediateDoesNothing", "\x1b[2;2H\x1b[2~", "abcde\nfghij\nklmno\npqrst"}));

// The background is set after the text, so a coloured cell can come only from a fill. Both kinds
// of fill look blank in the screen text, hence the comparison of packed cells.
TEST(TerminalEditing, suFillsWithEmptyCellsAndIlWithTheEraseCell)
{
    Terminal t({}, smallOptions(5, 3));
    feed(t, "a\r\nb\r\nc\x1b[44m");
    feed(t, "\x1b[S");
    // Lines are indexed from the start of the scrollback, so yBase has to be added to reach a
    // screen row.
    EXPECT_EQ(t.buffer().ensureLine(t.buffer().yBase() + 2).packedCell(0).rawValue, 0u);
    feed(t, "\x1b[1;1H\x1b[L");
    EXPECT_EQ(t.buffer().ensureLine(t.buffer().yBase()).packedCell(0), t.currentEraseBlankCell);
    // Keeps the comparison above meaningful: were the erase cell zero as well, it could not be
    // told from the empty cell that SU leaves.
    EXPECT_NE(t.currentEraseBlankCell.rawValue, 0u);
}

// The cursor is on "d", so "e" moves from column 4 to column 3 and the freed last column receives
// a real space, which rowCells shows as " ".
TEST(TerminalEditing, decdcFillsWithSpacesInTheEraseAttribute)
{
    Terminal t({}, smallOptions(5, 2));
    feed(t, "abcde\x1b[44m\x1b[1;4H\x1b['~");
    EXPECT_EQ(rowCells(t, 0), "a|b|c|e| ");
    EXPECT_EQ(t.buffer().ensureLine(0).packedCell(4), t.currentEraseSpaceCell);
}

// The bound is 4 x 3 x 2 = 24 repeats. With the first x that makes 25 cells, six full rows and one
// cell, of which the screen shows the last three rows. At 65535 repeats the 65536 cells would fill
// the last row too, so the single x proves the lower bound.
TEST(TerminalEditing, repeatIsBoundedByTwiceTheScreen)
{
    Terminal t({}, smallOptions(4, 3, 0));
    feed(t, "x\x1b[1000000b"); // the parser caps the count at 65535; the screen bound at 24
    EXPECT_EQ(screenText(t), "xxxx\nxxxx\nx");
}

// The colour is reset before the repeat, so red copies show that the attribute comes from the
// repeated cell and not from the current one.
TEST(TerminalEditing, repeatCarriesWideCharactersAndTheirAttribute)
{
    Terminal t({}, smallOptions(8, 2));
    feed(t, "\x1b[31m\xE6\x97\xA5\x1b[m\x1b[2b");
    EXPECT_EQ(rowCells(t, 0), "\xE6\x97\xA5(2)|~|\xE6\x97\xA5(2)|~|\xE6\x97\xA5(2)|~");
    // Column 4 holds the lead half of the second copy: the original takes columns 0-1 and the
    // first copy 2-3.
    const Attribute& a = t.cellArena->attribute(t.buffer().ensureLine(0).packedCell(4).attributeId());
    EXPECT_EQ(a.fg, Attribute::Color::ansi256(1));
}

// Two columns split "abcdef" into three rows joined by wrapping. After the insertion "cd" sits
// below a blank row, so a flag left on it would join it to text it does not continue.
TEST(TerminalEditing, insertedLinesEndTheWrapOfTheirNeighbours)
{
    Terminal t({}, smallOptions(2, 4));
    feed(t, "abcdef");
    ASSERT_TRUE(t.buffer().ensureLine(1).isWrapped());
    feed(t, "\x1b[2;1H\x1b[L");
    EXPECT_FALSE(t.buffer().ensureLine(2).isWrapped());
    EXPECT_EQ(screenText(t), "ab\n\ncd\nef");
}

// In pending wrap the cursor is one past the last column, at x 5. DL brings it back to 4 and then
// deletes the bottom row it stands on.
TEST(TerminalEditing, deleteLinesClampsTheCursorFirst)
{
    Terminal t({}, smallOptions(5, 4));
    feed(t, fourRows);
    feed(t, "\x1b[M");
    EXPECT_EQ(t.buffer().x(), 4);
    EXPECT_EQ(screenText(t), "abcde\nfghij\nklmno");
}

using testing::setMargins;
using testing::setRegion;

// Fills a 5x3 screen exactly and leaves the cursor in pending wrap on the last row.
constexpr const char* filled = "abcde\r\nfghij\r\nklmno";

struct EditSequenceCase {
    const char* name;
    std::string bytes; // fed after the three filled rows
    std::string screen;
};

void PrintTo(const EditSequenceCase& c, std::ostream* os) { *os << c.name; }

class EditSequenceTable : public ::testing::TestWithParam<EditSequenceCase> {};

// These cases run with the default region and margins, so what limits a count here is the screen
// itself.
TEST_P(EditSequenceTable, sequenceLeavesExactlyThisScreen)
{
    Terminal t({}, smallOptions(5, 3));
    feed(t, filled);
    feed(t, GetParam().bytes);
    EXPECT_EQ(screenText(t), GetParam().screen);
}

// The pending-wrap cases differ by sequence: ICH inserts at column 0 of the same row, turning
// "klmno" into " klmn", while DCH and DECDC change nothing. A count of 0 acts as 1, and counts
// such as 99 or 100 stop at the edge of the row or region.
INSTANTIATE_TEST_SUITE_P(
    Terminal, EditSequenceTable,
    ::testing::Values(EditSequenceCase{"ichShiftsRight", "\x1b[1;2H\x1b[2@", "a  bc\nfghij\nklmno"},
                      EditSequenceCase{"ichZeroMeansOne", "\x1b[1;2H\x1b[0@", "a bcd\nfghij\nklmno"},
                      EditSequenceCase{"ichAtPendingWrapInsertsAtColumnZero", "\x1b[@", "abcde\nfghij\n klmn"},
                      EditSequenceCase{"dchShiftsLeft", "\x1b[2;2H\x1b[2P", "abcde\nfij\nklmno"},
                      EditSequenceCase{"dchPastTheEdgeClearsTheRest", "\x1b[2;2H\x1b[99P", "abcde\nf\nklmno"},
                      EditSequenceCase{"dchAtPendingWrapDoesNothing", "\x1b[P", "abcde\nfghij\nklmno"},
                      EditSequenceCase{"echBlanksWithoutShifting", "\x1b[2;2H\x1b[2X", "abcde\nf  ij\nklmno"},
                      EditSequenceCase{"echStopsAtTheLineEnd", "\x1b[2;4H\x1b[9X", "abcde\nfgh\nklmno"},
                      EditSequenceCase{"repRepeatsTheCellLeftOfTheCursor", "\x1b[2;3H\x1b[2b", "abcde\nfgggj\nklmno"},
                      EditSequenceCase{"repAtColumnZeroPrintsEmptyCells", "\x1b[2;1H\x1b[3b", "abcde\n   ij\nklmno"},
                      EditSequenceCase{"ilPushesRowsOutOfTheBottom", "\x1b[2;3H\x1b[L", "abcde\n\nfghij"},
                      EditSequenceCase{"ilIsCappedAtTheRegion", "\x1b[1;1H\x1b[100L", ""},
                      EditSequenceCase{"dlPullsRowsUp", "\x1b[1;1H\x1b[M", "fghij\nklmno"},
                      EditSequenceCase{"dlIsCappedAtTheRegion", "\x1b[2;1H\x1b[100M", "abcde"},
                      EditSequenceCase{"suScrollsTheRegion", "\x1b[2S", "klmno"},
                      EditSequenceCase{"suBeyondTheScreenClearsIt", "\x1b[99S", ""},
                      EditSequenceCase{"decdcDeletesColumnsInEveryRow", "\x1b[1;2H\x1b[2'~", "ade\nfij\nkno"},
                      EditSequenceCase{"decdcAtPendingWrapDoesNothing", "\x1b['~", "abcde\nfghij\nklmno"}));

// The region is rows 1-3. IL at row 1 pushes "444" out at row 3 while "555" stays; DL of two rows
// then removes the blank row and "222", so "333" rises to row 1.
TEST(LineEditing, linesMoveOnlyInsideTheScrollRegion)
{
    Terminal t({}, smallOptions(3, 5));
    feed(t, "111\r\n222\r\n333\r\n444\r\n555");
    setRegion(t, 1, 3);
    feed(t, "\x1b[2;1H\x1b[L");
    EXPECT_EQ(screenText(t), "111\n\n222\n333\n555");
    feed(t, "\x1b[2;1H\x1b[2M");
    EXPECT_EQ(screenText(t), "111\n333\n\n\n555");
    feed(t, "\x1b[1;1H\x1b[L\x1b[5;1H\x1b[M"); // cursor outside the region: nothing
    EXPECT_EQ(screenText(t), "111\n333\n\n\n555");
}

TEST(LineEditing, suScrollsOnlyTheRegionAndKeepsTheScrollback)
{
    Terminal t({}, smallOptions(3, 4));
    feed(t, "111\r\n222\r\n333\r\n444");
    setRegion(t, 1, 2);
    feed(t, "\x1b[S");
    EXPECT_EQ(screenText(t), "111\n333\n\n444");
    // The row that left the region, "222", is dropped and not kept as scrollback, so the base does
    // not move.
    EXPECT_EQ(t.buffer().yBase(), 0);
}

TEST(LineEditing, fillCellsFollowEachSequencesRule)
{
    // IL, DL, DCH and ICH fill with the erase cell (current background); SU with empty default
    // cells; DECDC with spaces in the erase attribute.
    struct Case {
        const char* bytes;
        // Row and column name the cell where the fill appears, which need not be at the cursor:
        // DCH at column 0 frees column 4, and DECDC with the cursor on row 0 also fills row 1.
        int64_t row;
        int64_t col;
        bool background;
        bool space;
    };
    const Case cases[] = {
        {"\x1b[1;1H\x1b[L", 0, 0, true, false}, {"\x1b[1;1H\x1b[M", 2, 0, true, false},
        {"\x1b[1;1H\x1b[P", 0, 4, true, false}, {"\x1b[1;1H\x1b[@", 0, 0, true, false},
        {"\x1b[S", 2, 0, false, false},         {"\x1b[1;1H\x1b['~", 1, 4, true, true},
    };
    for (const Case& c : cases) {
        Terminal t({}, smallOptions(5, 3));
        feed(t, filled);
        // Set after the fill text, so the letters keep the default background and colour 1 marks
        // the filled cells.
        feed(t, "\x1b[41m");
        feed(t, c.bytes);
        const PackedCell cell = t.buffer().ensureLine(c.row).packedCell(c.col);
        const Attribute attribute = t.cellArena->cellAttribute(cell);
        EXPECT_EQ(attribute.bg == Attribute::Color::ansi256(1), c.background) << c.bytes;
        // An empty cell and a space both look blank, so the kind and value of the cell are
        // compared.
        EXPECT_EQ(cell.kind() == PackedCell::codePoint && cell.value() == 0x20, c.space) << c.bytes;
        if (!c.space) {
            EXPECT_EQ(testing::cellText(t, c.col, c.row), "") << c.bytes;
        }
    }
}

// In the il case "bcd" and "ghi" each move down one row and "lmn" falls out at the bottom, while
// columns 0 and 4 stay. The last two cases put the cursor just outside the margins on either side,
// where nothing may change.
TEST(LineEditing, marginsConfineLineAndCharacterEditing)
{
    struct Case {
        const char* name;
        const char* bytes;
        const char* screen;
    };
    // Margins at columns 1-3, region rows 0-2 of a 5x3 screen.
    const Case cases[] = {
        {"il", "\x1b[1;2H\x1b[L", "a   e\nfbcdj\nkghio"},
        {"dl", "\x1b[1;2H\x1b[M", "aghie\nflmnj\nk   o"},
        {"su", "\x1b[S", "aghie\nflmnj\nk   o"},
        {"ich", "\x1b[1;2H\x1b[@", "a bce\nfghij\nklmno"},
        {"dch", "\x1b[1;2H\x1b[5P", "a   e\nfghij\nklmno"},
        {"decdc", "\x1b[1;3H\x1b['~", "abd e\nfgi j\nkln o"},
        {"ilLeftOfTheMarginsDoesNothing", "\x1b[1;1H\x1b[L", "abcde\nfghij\nklmno"},
        {"ichRightOfTheMarginsDoesNothing", "\x1b[1;5H\x1b[@", "abcde\nfghij\nklmno"},
    };
    for (const Case& c : cases) {
        Terminal t({}, smallOptions(5, 3));
        feed(t, filled);
        setMargins(t, 1, 3);
        feed(t, c.bytes);
        EXPECT_EQ(screenText(t), c.screen) << c.name;
    }
}

// The insertion pushes "ghi" out of the region, so "jkl" no longer follows the text it continued.
// Row 3 therefore loses its flag although it did not move.
TEST(LineEditing, movedLinesStopClaimingToContinueUnrelatedText)
{
    Terminal t({}, smallOptions(3, 4));
    feed(t, "abcdefghijkl"); // rows 1-3 continue row 0
    for (int64_t row = 1; row < 4; ++row)
        ASSERT_TRUE(t.buffer().ensureLine(row).isWrapped());
    setRegion(t, 0, 2);
    feed(t, "\x1b[2;1H\x1b[L");
    Buffer& b = t.buffer();
    EXPECT_FALSE(b.ensureLine(1).isWrapped()); // the inserted line
    EXPECT_FALSE(b.ensureLine(2).isWrapped()); // "def", now below a blank line
    EXPECT_FALSE(b.ensureLine(3).isWrapped()); // below the region
    EXPECT_EQ(screenText(t), "abc\n\ndef\njkl");
}

TEST(LineEditing, repCopiesWideCellsAndIsBounded)
{
    Terminal t({}, smallOptions(8, 3));
    feed(t, "\xE6\x97\xA5\x1b[2b");
    EXPECT_EQ(rowCells(t, 0), "\xE6\x97\xA5(2)|~|\xE6\x97\xA5(2)|~|\xE6\x97\xA5(2)|~");

    // 80 x 24 x 2 = 3840 repeats at most: with the first x that is 48 full rows and one more x.
    Terminal big({}, smallOptions(80, 24, 100));
    feed(big, "x\x1b[1000000b");
    // 3841 cells make 49 rows; 24 fit on the screen, so 25 go to the scrollback, which has room
    // for 100.
    EXPECT_EQ(big.buffer().yBase(), 25);
    for (int64_t row = 0; row < 23; ++row)
        EXPECT_EQ(testing::rowText(big, row), std::string(80, 'x')) << row;
    EXPECT_EQ(testing::rowText(big, 23), "x");
}

// Protection covers just "cd". In ISO mode ECH blanks the cells around it; in DEC mode the same
// sequence blanks the protected cells too. ECH leaves the cursor alone, so the second one starts
// at column 0 again.
TEST(LineEditing, echInIsoModeKeepsProtectedCells)
{
    Terminal t({}, smallOptions(6, 1));
    feed(t, "ab");
    t.setCharacterProtection(true);
    feed(t, "cd");
    t.setCharacterProtection(false);
    feed(t, "ef");
    t.characterProtectionMode = Terminal::CharacterProtectionMode::iso;
    feed(t, "\x1b[1;1H\x1b[6X");
    EXPECT_EQ(rowCells(t, 0), "_|_|c|d");
    t.characterProtectionMode = Terminal::CharacterProtectionMode::dec;
    feed(t, "\x1b[6X");
    EXPECT_EQ(rowCells(t, 0), "");
}

TEST(LineEditing, dchCutsWideCharactersCleanly)
{
    Terminal t({}, smallOptions(6, 1));
    // The literal is split because "b" and "c" are hex digits and would otherwise be read as part
    // of the escape before them.
    feed(t, "a\xE6\x97\xA5"
            "bc\x1b[1;3H\x1b[P"); // delete the spacer half
    // Deleting the spacer at column 2 would leave half a character, so its lead cell at column 1
    // becomes empty while "b" and "c" move left by one.
    EXPECT_EQ(rowCells(t, 0), "a|_|b|c");
}

TEST(LineEditing, ilAndDlMarkTheCursorRowAndTheRegion)
{
    Terminal t({}, smallOptions(3, 6));
    setRegion(t, 1, 4);
    feed(t, "\x1b[3;1H");
    // An empty range, start above end, so that the rows found afterwards were marked by the IL
    // alone.
    t.refreshRanges.refreshStart = INT64_MAX;
    t.refreshRanges.refreshEnd = -1;
    feed(t, "\x1b[L");
    // The cursor is on row 2, but marking begins at the top of the region, row 1.
    EXPECT_EQ(t.refreshRanges.refreshStart, 1);
    EXPECT_GE(t.refreshRanges.refreshEnd, 4);
}

} // namespace
} // namespace vorlith
