/*
 * Tests scroll down (CSI T) and the rectangle erases, which both rewrite cells in a bounded area.
 * Scrolling is bounded by the scroll region and the margins and does not depend on the cursor row.
 * The rectangle erases take their area from four parameters, which rectangleFromParameters turns
 * into zero-based, inclusive edges or into nothing. Screen text is compared first, and single
 * cells are read where colour, protection or the difference between a space and an empty cell
 * matters.
 */
#include "common/tests/LogCapture.h"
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

// Has no line break at the end, so six rows fill the screen without scrolling it.
constexpr const char* sixRows = "1\r\n2\r\n3\r\n4\r\n5\r\n6";

struct ScrollDownCase {
    const char* name;
    std::string bytes;
    std::string screen;
};

void PrintTo(const ScrollDownCase& c, std::ostream* os) { *os << c.name; }

// Feeds one sequence per case to a fresh screen, so the rows outside the region, 1 and 6, must
// survive in all of them.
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

// For "two", the region holds 2, 3, 4, 5. Two blank rows enter at its top, 2 and 3 move down and 4
// and 5 are dropped. A count of 100 blanks the region and goes no further.
INSTANTIATE_TEST_SUITE_P(Terminal, ScrollDownTable,
                         ::testing::Values(ScrollDownCase{"two", "\x1b[2T", "1\n\n\n2\n3\n6"},
                                           ScrollDownCase{"zeroMeansOne", "\x1b[0T", "1\n\n2\n3\n4\n6"},
                                           ScrollDownCase{"absentMeansOne", "\x1b[T", "1\n\n2\n3\n4\n6"},
                                           ScrollDownCase{"moreThanTheScreenBlanksTheRegion", "\x1b[100T",
                                                          "1\n\n\n\n\n6"},
                                           ScrollDownCase{"withIntermediatesIsNotSd", "\x1b[>T\x1b[?T",
                                                          "1\n2\n3\n4\n5\n6"}));

TEST(ScrollDownSequence, newLinesAreDefaultBlanksAndKeepTheScrollback)
{
    Terminal t({}, smallOptions(3, 3, 10));
    feed(t, "a\r\nb\r\nc\r\nd\x1b[41m\x1b[T");
    Buffer& b = t.buffer();
    EXPECT_EQ(screenText(t), "\nb\nc");
    EXPECT_EQ(b.yBase(), 1);
    EXPECT_EQ(Terminal::rowText(b, 0, 0, -1), "a");
    // Unlike a reverse index, scroll down ignores the red background: the new row holds default
    // cells.
    EXPECT_EQ(b.ensureLine(b.yBase()).packedCell(0), PackedCell{});
}

TEST(ScrollDownSequence, theLineBelowTheRegionNoLongerContinuesIt)
{
    Terminal t({}, smallOptions(2, 4));
    feed(t, "abcdefg"); // rows 1-3 continue row 0
    // Row 3, holding "g", lies just below the region.
    setRegion(t, 0, 2);
    feed(t, "\x1b[T");
    Buffer& b = t.buffer();
    EXPECT_FALSE(b.ensureLine(1).isWrapped()); // "ab" now below a blank row
    // The row "ef" that "g" continued has been pushed out. With the flag left set, "g" would read
    // as the continuation of "cd".
    EXPECT_FALSE(b.ensureLine(3).isWrapped());
    EXPECT_EQ(screenText(t), "\nab\ncd\ng");
}

TEST(ScrollDownSequence, marginsMoveOnlyTheirColumns)
{
    Terminal t({}, smallOptions(5, 3));
    feed(t, "abcde\r\nfghij\r\nklmno");
    setMargins(t, 1, 3);
    feed(t, "\x1b[T");
    // Only columns 1 to 3 travel: "bcd" lands between the f and j of the next row, and the outer
    // columns stay where they were.
    EXPECT_EQ(screenText(t), "a   e\nfbcdj\nkghio");
}

TEST(ScrollDownSequence, marginsCutWideCharactersAtTheirEdges)
{
    Terminal t({}, smallOptions(6, 2));
    // The wide character covers columns 0 and 1, so the margin at column 1 splits it. Neither half
    // can stand alone: column 0 stays behind as a blank, and the half that moved down is blank as
    // well.
    feed(t, "\xE6\x97\xA5" "abcd"); // the wide character straddles the left margin
    setMargins(t, 1, 4);
    feed(t, "\x1b[T");
    EXPECT_EQ(rowCells(t, 0), "_|_|_|_|_|d");
    EXPECT_EQ(rowCells(t, 1), "_|_|a|b|c");
}

TEST(TerminalRectangleErase, eraseRectangleWritesSpacesInTheCurrentRenditionOverProtectedCells)
{
    Terminal t({}, smallOptions(8, 2));
    t.setCharacterProtection(true);
    feed(t, "abc");
    t.setCharacterProtection(false);
    // The rectangle covers columns 0 to 4, that is the protected abc and the unprotected de.
    feed(t, "defgh\x1b[41m\x1b[1;1;1;5$z");
    const BufferLine& line = t.buffer().ensureLine(0);
    for (int64_t col = 0; col < 5; ++col) {
        const PackedCell cell = line.packedCell(col);
        // A real space is written, not an empty cell, and the protection of the old cell goes with
        // it.
        EXPECT_EQ(cell.value(), 0x20u) << col;
        EXPECT_FALSE(cell.isProtected()) << col;
        EXPECT_EQ(cell.attributeId(), t.curStyleID) << col;
        EXPECT_EQ(t.cellArena->cellAttribute(cell).bg, Attribute::Color::ansi256(1)) << col;
    }
    EXPECT_EQ(testing::rowText(t, 0), "     fgh");
}

TEST(TerminalRectangleErase, selectiveEraseKeepsProtectedCellsAndColours)
{
    Terminal t({}, smallOptions(6, 1));
    feed(t, "\x1b[42mab");
    t.setCharacterProtection(true);
    feed(t, "cd");
    t.setCharacterProtection(false);
    // The rendition is reset before the erase, so a green background found afterwards must come
    // from the old cell and not from the current attributes.
    feed(t, "ef\x1b[0m\x1b[1;1;1;5${");
    EXPECT_EQ(testing::rowText(t, 0), "  cd f");
    const PackedCell erased = t.buffer().ensureLine(0).packedCell(0);
    EXPECT_EQ(t.cellArena->cellAttribute(erased).bg, Attribute::Color::ansi256(2));

    // In this mode the selective erase no longer spares protected cells. Their text goes, yet the
    // cell keeps its protection flag.
    t.characterProtectionMode = Terminal::CharacterProtectionMode::iso;
    feed(t, "\x1b[1;1;1;5${");
    EXPECT_EQ(testing::rowText(t, 0), "     f");
    EXPECT_TRUE(t.buffer().ensureLine(0).packedCell(2).isProtected());
}

TEST(TerminalRectangleErase, rectangleRuleDefaultsClampsAndHonoursOriginMode)
{
    Terminal t({}, smallOptions(10, 5));
    struct Case {
        std::vector<int64_t> parameters;
        bool origin;
        std::optional<Terminal::Rectangle> expected;
    };
    // Missing and zero values select the full extent, and values too large are clamped. {5, 1, 2,
    // 80} has its bottom above its top and {9, 9, 0, 0} starts below the last row, so both yield
    // nothing. With origin mode on, {1, 1, 1, 1} is offset by region top 1 and left margin 2.
    const Case cases[] = {
        {{}, false, Terminal::Rectangle{0, 0, 4, 9}},
        {{0, 0, 0, 0}, false, Terminal::Rectangle{0, 0, 4, 9}},
        {{2, 3, 99, 99}, false, Terminal::Rectangle{1, 2, 4, 9}},
        {{5, 1, 2, 80}, false, std::nullopt},
        {{1, 1, 1, 1}, true, Terminal::Rectangle{1, 2, 1, 2}},
        {{9, 9, 0, 0}, false, std::nullopt},
    };
    setRegion(t, 1, 3);
    setMargins(t, 2, 9);
    for (const Case& c : cases) {
        // Set for each case, since the terminal is shared and the mode would carry over.
        feed(t, c.origin ? "\x1b[?6h" : "\x1b[?6l"); // DECOM
        const CsiParameters parameters(c.parameters.data(), static_cast<int64_t>(c.parameters.size()));
        const auto rect = t.rectangleFromParameters(parameters, 0);
        // Stops the test on a mismatch, so the expected value can be dereferenced below.
        ASSERT_EQ(rect.has_value(), c.expected.has_value());
        if (rect) {
            EXPECT_EQ(rect->top, c.expected->top);
            EXPECT_EQ(rect->left, c.expected->left);
            EXPECT_EQ(rect->bottom, c.expected->bottom);
            EXPECT_EQ(rect->right, c.expected->right);
        }
    }
}

TEST(TerminalRectangleErase, locatorReportingIsAnnouncedAndChangesNothing)
{
    Terminal t({}, smallOptions(4, 1));
    feed(t, "abcd");
    // Capture has to begin before the bytes are fed. The exact comparison also shows that the two
    // sequences together log one line.
    corvane::testing::captureLog();
    feed(t, "\x1b[1'z\x1b[1;1;1;4#z");
    EXPECT_EQ(corvane::testing::capturedLog(), "TODO: Enable Locator Reporting (DECELR)\n");
    EXPECT_EQ(screenText(t), "abcd");
}

} // namespace
} // namespace vorlith
