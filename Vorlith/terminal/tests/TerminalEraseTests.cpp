/*
 * Checks which cells the erase-in-line and erase-in-display sequences clear, and what they leave
 * alone. A table feeds sequences to a filled 5x3 screen and compares its text; the other tests
 * read cells and line state for what the text leaves out, such as background, wrap flags, text
 * direction and the refresh range. Several depend on protected cells, which the selective forms
 * keep and the plain forms keep only in ISO mode. Each test uses a fresh terminal, and sequences
 * within a test build on each other because erasing leaves the cursor where it was.
 */
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

namespace vorlith {
namespace {

using testing::feed;
using testing::rowCells;
using testing::screenText;
using testing::smallOptions;

// Ends without a line break, so the cursor is left in pending wrap on the last row.
constexpr const char* filled = "abcde\r\nfghij\r\nklmno";

struct EraseCase {
    const char* name;
    std::string bytes; // fed after the three filled rows
    std::string screen;
};

// Called by GoogleTest to print a failing case by its name.
void PrintTo(const EraseCase& c, std::ostream* os) { *os << c.name; }

class EraseTable : public ::testing::TestWithParam<EraseCase> {};

TEST_P(EraseTable, sequenceErasesExactlyTheseCells)
{
    Terminal t({}, smallOptions(5, 3));
    feed(t, filled);
    feed(t, GetParam().bytes);
    EXPECT_EQ(screenText(t), GetParam().screen);
}

// The cell under the cursor belongs to both directions: at column 2 of "fghij", erasing to the end
// leaves "fg" and erasing to the start leaves "   ij". Blank rows at the bottom vanish from the
// expected text, but blank rows above text stay as line breaks, as in edAbove.
INSTANTIATE_TEST_SUITE_P(
    Terminal, EraseTable,
    ::testing::Values(EraseCase{"elToEnd", "\x1b[2;3H\x1b[K", "abcde\nfg\nklmno"},
                      EraseCase{"elToStart", "\x1b[2;3H\x1b[1K", "abcde\n   ij\nklmno"},
                      EraseCase{"elWhole", "\x1b[2;3H\x1b[2K", "abcde\n\nklmno"},
                      EraseCase{"elOtherValuesDoNothing", "\x1b[2;3H\x1b[3K\x1b[9K", "abcde\nfghij\nklmno"},
                      EraseCase{"elToStartFromPendingWrap", "\x1b[1K", "abcde\nfghij"},
                      EraseCase{"edBelow", "\x1b[2;3H\x1b[J", "abcde\nfg"},
                      EraseCase{"edAbove", "\x1b[2;3H\x1b[1J", "\n   ij\nklmno"},
                      EraseCase{"edAll", "\x1b[2;3H\x1b[2J", ""},
                      EraseCase{"edScrollbackLeavesTheScreen", "\x1b[3J", "abcde\nfghij\nklmno"},
                      EraseCase{"edFourAndAboveDoNothing", "\x1b[4J\x1b[9J", "abcde\nfghij\nklmno"}));

TEST(TerminalErase, erasedCellsTakeTheCurrentBackground)
{
    Terminal t({}, smallOptions(5, 2));
    feed(t, "abcde\x1b[41m\x1b[1;3H\x1b[K");
    const BufferLine& line = t.buffer().ensureLine(0);
    // The cell just left of the cursor must survive, which pins the first erased column to 2.
    EXPECT_EQ(line.packedCell(1).value(), uint32_t{'b'});
    for (int64_t col = 2; col < 5; ++col)
        EXPECT_EQ(t.cellArena->cellAttribute(line.packedCell(col)).bg, Attribute::Color::ansi256(1)) << col;
    EXPECT_EQ(t.buffer().x(), 2);
}

// The cursor stands on the second half of the wide character. Its first half, at column 1, lies
// before the erased range but has to go as well.
TEST(TerminalErase, erasingFromTheSpacerHalfBlanksTheWholeWideCharacter)
{
    Terminal t({}, smallOptions(6, 2));
    feed(t, "a\xE6\x97\xA5"
            "bc\x1b[1;3H\x1b[K");
    EXPECT_EQ(rowCells(t, 0), "a");
}

// Row 1 continues row 0 as long as some of row 0 survives: erasing up to column 1 keeps "cd" and
// the flag. Erasing up to the last column empties the row, so "efg" then stands on its own.
TEST(TerminalErase, edAboveFromTheLastColumnUnwrapsTheNextRow)
{
    Terminal t({}, smallOptions(4, 3));
    feed(t, "abcdefg");
    ASSERT_TRUE(t.buffer().ensureLine(1).isWrapped());
    feed(t, "\x1b[1;2H\x1b[1J");
    EXPECT_TRUE(t.buffer().ensureLine(1).isWrapped());
    feed(t, "\x1b[1;4H\x1b[1J");
    EXPECT_FALSE(t.buffer().ensureLine(1).isWrapped());
    EXPECT_EQ(screenText(t), "\nefg");
}

TEST(TerminalErase, edAllResetsWrapAndBidiStateOfEveryRow)
{
    Terminal t({}, smallOptions(4, 3));
    feed(t, "abcdefg");
    // Changed after the text was written, so the rows can have this direction only if the erase
    // gave it to them.
    t._currentBidiState.fallbackDirection = BidiDirection::rightToLeft;
    feed(t, "\x1b[2J");
    for (int64_t row = 0; row < 3; ++row) {
        EXPECT_FALSE(t.buffer().ensureLine(row).isWrapped()) << row;
        EXPECT_EQ(t.buffer().ensureLine(row).bidiState().fallbackDirection, BidiDirection::rightToLeft) << row;
    }
    EXPECT_EQ(t.buffer().x(), 3);
    EXPECT_EQ(t.buffer().y(), 1);
}

TEST(TerminalErase, edScrollbackRemovesExactlyTheScrollback)
{
    Terminal t({}, smallOptions(4, 2, 100));
    for (int i = 0; i < 10; ++i)
        feed(t, std::to_string(i) + "\r\n");
    feed(t, "x");
    Buffer& b = t.buffer();
    // Ten numbered lines and the "x" make 11 lines; two are on the screen and nine in the
    // scrollback.
    ASSERT_EQ(b.yBase(), 9);
    // Scrolls the view back, so that the erase must also reset a display position that pointed
    // into the removed lines.
    b.setYDisp(3);
    feed(t, "\x1b[3J");
    EXPECT_EQ(b.lines().count(), 2);
    EXPECT_EQ(b.yBase(), 0);
    EXPECT_EQ(b.yDisp(), 0);
    EXPECT_EQ(b.linesTop, 0);
    EXPECT_EQ(screenText(t), "9\nx");
    // With no scrollback left, the same sequence changes nothing.
    feed(t, "\x1b[3J");
    EXPECT_EQ(screenText(t), "9\nx");
}

// The protected wide character keeps both its halves, while the unprotected cells on either side
// are erased.
TEST(TerminalErase, selectiveFormsKeepProtectedCells)
{
    Terminal t({}, smallOptions(6, 2));
    feed(t, "ab");
    t.setCharacterProtection(true);
    feed(t, "\xE6\x97\xA5");
    t.setCharacterProtection(false);
    feed(t, "cd\r\nefghij");
    feed(t, "\x1b[?2J");
    EXPECT_EQ(rowCells(t, 0), "_|_|\xE6\x97\xA5(2)|~");
    EXPECT_EQ(rowCells(t, 1), "");
    feed(t, "\x1b[?3J"); // the scrollback erase, not a selective one
    EXPECT_EQ(rowCells(t, 0), "_|_|\xE6\x97\xA5(2)|~");
}

TEST(TerminalErase, isoProtectionMakesThePlainFormsSelective)
{
    Terminal t({}, smallOptions(6, 2));
    t.setCharacterProtection(true);
    feed(t, "ab");
    t.setCharacterProtection(false);
    feed(t, "cd");
    t.characterProtectionMode = Terminal::CharacterProtectionMode::iso;
    feed(t, "\x1b[2K");
    EXPECT_EQ(rowCells(t, 0), "a|b");
    t.characterProtectionMode = Terminal::CharacterProtectionMode::dec;
    feed(t, "\x1b[2K");
    EXPECT_EQ(rowCells(t, 0), "");
}

// From column 3, the first form covers columns 0-3 and spares the protected "P"; the second covers
// columns 3-5 and removes "e" and "f".
TEST(TerminalErase, selectiveLineFormsCoverTheirColumns)
{
    Terminal t({}, smallOptions(6, 1));
    t.setCharacterProtection(true);
    feed(t, "P");
    t.setCharacterProtection(false);
    feed(t, "bcdef\x1b[1;4H");
    feed(t, "\x1b[?1K");
    EXPECT_EQ(rowCells(t, 0), "P|_|_|_|e|f");
    feed(t, "\x1b[?K");
    EXPECT_EQ(rowCells(t, 0), "P");
}

TEST(TerminalErase, onlyTheTouchedRowsAreMarkedDirty)
{
    Terminal t({}, smallOptions(5, 4));
    feed(t, "\x1b[2;2H");
    // Starts from an empty range, so the rows reported are those the next sequences touch.
    t.refreshRanges.refreshStart = INT64_MAX;
    t.refreshRanges.refreshEnd = -1;
    feed(t, "\x1b[K");
    EXPECT_EQ(t.refreshRanges.refreshStart, 1);
    EXPECT_EQ(t.refreshRanges.refreshEnd, 1);
    feed(t, "\x1b[J");
    // The range is not reset in between: it still starts at row 1 and now grows to the last row,
    // 3.
    EXPECT_EQ(t.refreshRanges.refreshEnd, 3);
}

} // namespace
} // namespace vorlith
