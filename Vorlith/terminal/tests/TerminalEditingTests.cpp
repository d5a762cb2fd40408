#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace vorlith {
namespace {

using testing::feed;
using testing::rowCells;
using testing::screenText;
using testing::smallOptions;

constexpr const char* fourRows = "abcde\r\nfghij\r\nklmno\r\npqrst";

struct EditCase {
    const char* name;
    std::string bytes; // fed after the four filled rows
    std::string screen;
    std::function<void(Terminal&)> setUp = {};
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

void region1to2(Terminal& t)
{
    t.buffer().setScrollTop(1);
    t.buffer().setScrollBottom(2);
}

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
    if (GetParam().setUp)
        GetParam().setUp(t);
    feed(t, GetParam().bytes);
    EXPECT_EQ(screenText(t), GetParam().screen);
}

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

TEST(TerminalEditing, suFillsWithEmptyCellsAndIlWithTheEraseCell)
{
    Terminal t({}, smallOptions(5, 3));
    feed(t, "a\r\nb\r\nc\x1b[44m");
    feed(t, "\x1b[S");
    EXPECT_EQ(t.buffer().ensureLine(t.buffer().yBase() + 2).packedCell(0).rawValue, 0u);
    feed(t, "\x1b[1;1H\x1b[L");
    EXPECT_EQ(t.buffer().ensureLine(t.buffer().yBase()).packedCell(0), t.currentEraseBlankCell);
    EXPECT_NE(t.currentEraseBlankCell.rawValue, 0u);
}

TEST(TerminalEditing, decdcFillsWithSpacesInTheEraseAttribute)
{
    Terminal t({}, smallOptions(5, 2));
    feed(t, "abcde\x1b[44m\x1b[1;4H\x1b['~");
    EXPECT_EQ(rowCells(t, 0), "a|b|c|e| ");
    EXPECT_EQ(t.buffer().ensureLine(0).packedCell(4), t.currentEraseSpaceCell);
}

TEST(TerminalEditing, repeatIsBoundedByTwiceTheScreen)
{
    Terminal t({}, smallOptions(4, 3, 0));
    feed(t, "x\x1b[1000000b"); // the parser caps the count at 65535; the screen bound at 24
    EXPECT_EQ(screenText(t), "xxxx\nxxxx\nx");
}

TEST(TerminalEditing, repeatCarriesWideCharactersAndTheirAttribute)
{
    Terminal t({}, smallOptions(8, 2));
    feed(t, "\x1b[31m\xE6\x97\xA5\x1b[m\x1b[2b");
    EXPECT_EQ(rowCells(t, 0), "\xE6\x97\xA5(2)|~|\xE6\x97\xA5(2)|~|\xE6\x97\xA5(2)|~");
    const Attribute& a = t.cellArena->attribute(t.buffer().ensureLine(0).packedCell(4).attributeId());
    EXPECT_EQ(a.fg, Attribute::Color::ansi256(1));
}

TEST(TerminalEditing, insertedLinesEndTheWrapOfTheirNeighbours)
{
    Terminal t({}, smallOptions(2, 4));
    feed(t, "abcdef");
    ASSERT_TRUE(t.buffer().ensureLine(1).isWrapped());
    feed(t, "\x1b[2;1H\x1b[L");
    EXPECT_FALSE(t.buffer().ensureLine(2).isWrapped());
    EXPECT_EQ(screenText(t), "ab\n\ncd\nef");
}

TEST(TerminalEditing, deleteLinesClampsTheCursorFirst)
{
    Terminal t({}, smallOptions(5, 4));
    feed(t, fourRows);
    feed(t, "\x1b[M");
    EXPECT_EQ(t.buffer().x(), 4);
    EXPECT_EQ(screenText(t), "abcde\nfghij\nklmno");
}

} // namespace
} // namespace vorlith
