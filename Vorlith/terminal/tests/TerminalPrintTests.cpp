/*
 * Checks what ends up in the screen cells, and where the cursor stops, after byte strings are fed
 * to a small terminal. The table-driven part adjusts the options, builds the terminal, adjusts its
 * state, feeds the chunks in turn and then compares row 0, the cursor and the putback buffer. The
 * separate tests after it use other sizes and look at wrapping, insert mode, attributes and the
 * dirty range. The last one prints the same text whole and byte by byte and expects equal screens.
 * In expected rows, | separates cells, (2) marks a cell two columns wide, ~ is the column it
 * covers, _ is a blank, and trailing blanks are left out.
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

// The expected values describe the state after the last chunk. In a ten-column terminal x can be
// 10, one past the last valid column, once the last column has been written.
struct PrintCase {
    const char* name;
    std::vector<std::string> chunks; // fed one after another, each its own pass
    std::string row0;                // cells of screen row 0
    int64_t x;
    int64_t y = 0;
    // Runs before the terminal is built, because the constructor takes the options.
    std::function<void(TerminalOptions&)> options = {};
    // Runs on the built terminal before the first chunk, for state that is not an option, such as
    // modes and the charset.
    std::function<void(Terminal&)> setUp = {};
};

// GoogleTest finds this through argument-dependent lookup. Without it a failing case would be
// shown as the raw bytes of the struct.
void PrintTo(const PrintCase& c, std::ostream* os) { *os << c.name; }

class PrintTable : public ::testing::TestWithParam<PrintCase> {};

TEST_P(PrintTable, bytesInCellsOut)
{
    const PrintCase& c = GetParam();
    TerminalOptions options = smallOptions(10, 4);
    if (c.options)
        c.options(options);
    Terminal t({}, options);
    if (c.setUp)
        c.setUp(t);
    // A character cut between two chunks has to survive from one feed to the next: the C3 that
    // ends the first chunk is completed by the A9 that starts the second, and one cell results.
    for (const auto& chunk : c.chunks)
        feed(t, chunk);
    EXPECT_EQ(rowCells(t, 0), c.row0);
    EXPECT_EQ(t.buffer().x(), c.x);
    EXPECT_EQ(t.buffer().y(), c.y);
    // Input that ends on a complete character must leave no bytes held back for a later pass.
    EXPECT_TRUE(TerminalInternals::readingBuffer(t).putbackBuffer.empty());
}

// With this a lone regional indicator takes one column, so the second of a pair has to widen a
// cell that is already printed.
void narrowFlags(TerminalOptions& o) { o.regionalIndicatorWidth = RegionalIndicatorWidth::narrow; }

void noAutowrap(Terminal& t) { t.modes.wraparound = false; }

// base, forty combining acutes, a zero width joiner, then after: a cluster too long for
// the joining check's short copy.
std::string longJoinerSequence(const std::string& base, const std::string& after)
{
    std::string s = base;
    // Each mark is two bytes, so the loop adds 80 bytes to the cluster but no columns.
    for (int i = 0; i < 40; ++i)
        s += "\xCC\x81";
    return s + "\xE2\x80\x8D" + after;
}

// Literals are split where a hex digit follows a hex escape, since C3 and A written together would
// be read as one escape. Some results are easy to misjudge. C3 followed by A prints U+00C3 and
// swallows the A, so only the exclamation mark follows. In the text selector case the watch first
// takes two columns, then shrinks to one, and the cursor steps back so that a lands in column 1.
// Without autowrap, 123456789abc keeps overwriting column 9, which ends up holding c.
INSTANTIATE_TEST_SUITE_P(
    Terminal, PrintTable,
    ::testing::Values(
        PrintCase{"ascii", {"hello"}, "h|e|l|l|o", 5},
        PrintCase{"utf8SplitAcrossPasses", {"h\xC3", "\xA9llo"}, "h|\xC3\xA9|l|l|o", 5},
        PrintCase{"fourByteSplitTwice", {"\xF0\x9F", "\x98", "\x80!"}, "\xF0\x9F\x98\x80(2)|~|!", 3},
        PrintCase{"combiningMarkJoins", {"e\xCC\x81x"}, "e\xCC\x81|x", 2},
        PrintCase{"combiningMarkInALaterPass", {"e", "\xCC\x81"}, "e\xCC\x81", 1},
        PrintCase{"wideRunThenAscii",
                  {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"
                   "ab"},
                  "\xE6\x97\xA5(2)|~|\xE6\x9C\xAC(2)|~|\xE8\xAA\x9E(2)|~|a|b",
                  8},
        PrintCase{"invalidLeadPrintsItsLatin1AndEatsTheNextByte",
                  {"\xC3"
                   "A!"},
                  "\xC3\x83|!",
                  2},
        PrintCase{"loneContinuationBytes", {"\xA9\x85"}, "\xC2\xA9", 1},
        PrintCase{"delIsNotPrinted",
                  {"a\x7f"
                   "b"},
                  "a|b",
                  2},
        PrintCase{"markAtColumnZeroIsDropped",
                  {"\xCC\x81"
                   "a"},
                  "a",
                  1},
        PrintCase{
            "flagPairIsOneWideCell", {"\xF0\x9F\x87\xA6\xF0\x9F\x87\xA8"}, "\xF0\x9F\x87\xA6\xF0\x9F\x87\xA8(2)|~", 2},
        PrintCase{"narrowFlagsWidenWhenPaired",
                  {"\xF0\x9F\x87\xA6", "\xF0\x9F\x87\xA8"},
                  "\xF0\x9F\x87\xA6\xF0\x9F\x87\xA8(2)|~",
                  2,
                  0,
                  narrowFlags},
        PrintCase{"loneNarrowFlag",
                  {"\xF0\x9F\x87\xA6"
                   "a"},
                  "\xF0\x9F\x87\xA6|a",
                  2,
                  0,
                  narrowFlags},
        PrintCase{"emojiSelectorWidens",
                  {"#\xEF\xB8\x8F"
                   "a"},
                  "#\xEF\xB8\x8F(2)|~|a",
                  3},
        PrintCase{"heartWithSelector", {"\xE2\x9D\xA4\xEF\xB8\x8F"}, "\xE2\x9D\xA4\xEF\xB8\x8F(2)|~", 2},
        PrintCase{"textSelectorNarrowsAndMovesBack",
                  {"\xE2\x8C\x9A\xEF\xB8\x8E"
                   "a"},
                  "\xE2\x8C\x9A\xEF\xB8\x8E|a",
                  2},
        PrintCase{"selectorAfterLetterIsDiscarded", {"A\xEF\xB8\x8F"}, "A", 1},
        PrintCase{"secondSelectorIsDiscarded", {"#\xEF\xB8\x8F\xEF\xB8\x8F"}, "#\xEF\xB8\x8F(2)|~", 2},
        PrintCase{"zwjSequenceStaysOneCell",
                  {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"},
                  "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9(2)|~",
                  2},
        PrintCase{"longZwjSequenceStaysOneCell",
                  {longJoinerSequence("\xF0\x9F\x91\xA8", "\xF0\x9F\x91\xA9")},
                  longJoinerSequence("\xF0\x9F\x91\xA8", "\xF0\x9F\x91\xA9") + "(2)|~",
                  2},
        PrintCase{"longZwjSequenceAfterALetterDoesNotJoinTheEmoji",
                  {longJoinerSequence("a", "\xF0\x9F\x91\xA9")},
                  longJoinerSequence("a", "") + "|\xF0\x9F\x91\xA9(2)|~",
                  3},
        PrintCase{"zwjBetweenLettersDoesNotJoinTheSecond",
                  {"\xC3\xA9\xE2\x80\x8D\xC3\xA9"},
                  "\xC3\xA9\xE2\x80\x8D|\xC3\xA9",
                  2},
        PrintCase{"modifierAfterNonBaseStandsAlone", {"a\xF0\x9F\x8F\xBB"}, "a|\xF0\x9F\x8F\xBB(2)|~", 3},
        PrintCase{
            "modifierJoinsItsBase", {"\xF0\x9F\x91\x8B\xF0\x9F\x8F\xBB"}, "\xF0\x9F\x91\x8B\xF0\x9F\x8F\xBB(2)|~", 2},
        PrintCase{"hangulJamoJoin", {"\xE1\x84\x80\xE1\x85\xA1"}, "\xE1\x84\x80\xE1\x85\xA1(2)|~", 2},
        PrintCase{"devanagariConjunct",
                  {"\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7"},
                  "\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7(2)|~",
                  2},
        PrintCase{"spacingMarkWidensItsBase", {"\xE0\xA4\x95\xE0\xA4\xBF"}, "\xE0\xA4\x95\xE0\xA4\xBF(2)|~", 2},
        PrintCase{"charsetTranslatesAscii",
                  {"qx\xC3\xA9"},
                  "\xE2\x94\x80|\xE2\x94\x82|\xC3\xA9",
                  3,
                  0,
                  {},
                  [](Terminal& t) {
                      // Only q and x have entries, so the two bytes of the accented letter must
                      // come through as one untranslated character.
                      t.charset = Buffer::Charset{{'q', "\xE2\x94\x80"}, {'x', "\xE2\x94\x82"}};
                  }},
        PrintCase{"wideCharacterDoesNotFitWithoutAutowrap",
                  {"123456789\xE6\x97\xA5"},
                  "1|2|3|4|5|6|7|8|9",
                  9,
                  0,
                  {},
                  [](Terminal& t) { t.modes.wraparound = false; }},
        PrintCase{"lastColumnOverwrittenWithoutAutowrap",
                  {"123456789abc"},
                  "1|2|3|4|5|6|7|8|9|c",
                  10,
                  0,
                  {},
                  [](Terminal& t) { t.modes.wraparound = false; }},
        // A wide character dropped at the edge is not the character before the cursor, whether the
        // next one comes in the same pass or a later one.
        PrintCase{"droppedJamoDoesNotJoinTheNext",
                  {"123456789a\xE1\x84\x80\xE1\x84\x80"},
                  "1|2|3|4|5|6|7|8|9|a",
                  10,
                  0,
                  {},
                  noAutowrap},
        PrintCase{"droppedJamoDoesNotJoinTheNextPass",
                  {"123456789a\xE1\x84\x80", "\xE1\x84\x80"},
                  "1|2|3|4|5|6|7|8|9|a",
                  10,
                  0,
                  {},
                  noAutowrap},
        PrintCase{"droppedBaseTakesNoModifier",
                  {"123456789a\xF0\x9F\x91\x8B\xF0\x9F\x8F\xBB"},
                  "1|2|3|4|5|6|7|8|9|a",
                  10,
                  0,
                  {},
                  noAutowrap}));

TEST(TerminalPrint, textWrapsOntoAWrappedRow)
{
    Terminal t({}, smallOptions(5, 3));
    feed(t, "abcdefg");
    EXPECT_EQ(screenText(t), "abcde\nfg");
    EXPECT_FALSE(t.buffer().ensureLine(0).isWrapped());
    // The flag belongs to the row that continues the text, not to the row that overflowed.
    EXPECT_TRUE(t.buffer().ensureLine(1).isWrapped());
    EXPECT_EQ(t.buffer().x(), 2);
    EXPECT_EQ(t.buffer().y(), 1);
}

TEST(TerminalPrint, aWideCharacterAtTheLastColumnWraps)
{
    Terminal t({}, smallOptions(5, 3));
    // After abcd one column is left and the wide character needs two, so column 4 stays blank and
    // both halves go to row 1.
    feed(t, "abcd\xE6\x97\xA5x");
    EXPECT_EQ(rowCells(t, 0), "a|b|c|d");
    EXPECT_EQ(rowCells(t, 1), "\xE6\x97\xA5(2)|~|x");
}

TEST(TerminalPrint, widenedClusterAtTheLastColumnMovesToTheNextLine)
{
    Terminal t({}, smallOptions(5, 3));
    // The # is first printed as a narrow cell in column 4. The selector then makes it two columns
    // wide, which no longer fits, so the whole cluster must leave row 0 and the cursor must follow
    // it to column 2 of row 1.
    feed(t, "abcd#\xEF\xB8\x8F");
    EXPECT_EQ(rowCells(t, 0), "a|b|c|d");
    EXPECT_EQ(rowCells(t, 1), "#\xEF\xB8\x8F(2)|~");
    EXPECT_EQ(t.buffer().x(), 2);
    EXPECT_EQ(t.buffer().y(), 1);
}

TEST(TerminalPrint, insertModeShiftsTheRestOfTheLine)
{
    Terminal t({}, smallOptions(6, 2));
    feed(t, "abcdef\r");
    t.modes.insertMode = true;
    // Mixes an ASCII and a non-ASCII character, and both must shift the line. X pushes f off the
    // right edge, then the accented letter pushes e off.
    feed(t, "X\xC3\xA9");
    EXPECT_EQ(rowCells(t, 0), "X|\xC3\xA9|a|b|c|d");
    EXPECT_EQ(t.buffer().x(), 2);
}

TEST(TerminalPrint, overwritingHalfAWideCharacterBlanksTheOtherHalf)
{
    Terminal t({}, smallOptions(8, 2));
    feed(t, "\xE6\x97\xA5\xE6\x9C\xAC\r");
    // The wide characters cover columns 0-1 and 2-3. Moving right by two puts x on the first half
    // of the second one, so column 3 must become blank.
    feed(t, "\x1b[2Cx");
    EXPECT_EQ(rowCells(t, 0), "\xE6\x97\xA5(2)|~|x");
    // Now y hits the second half of the first character, and the blank is left in column 0
    // instead.
    feed(t, "\r\x1b[1Cy");
    EXPECT_EQ(rowCells(t, 0), "_|y|x");
}

TEST(TerminalPrint, printedCellsCarryTheAttributePayloadAndSemanticStamp)
{
    Terminal t({}, smallOptions(8, 2));
    Attribute bold;
    bold.style.insert(CharacterStyle::bold);
    t.setCurrentAttribute(bold);
    t.buffer().semanticContent = SemanticContent::input();
    feed(t, "a\xC3\xA9\xE6\x97\xA5");
    BufferLine& line = t.buffer().ensureLine(0);
    // Four columns cover the two narrow characters and both halves of the wide one, so the covered
    // half has to carry the stamp too.
    for (int64_t col = 0; col < 4; ++col) {
        EXPECT_EQ(line.packedCell(col).attributeId(), t.curStyleID) << col;
        EXPECT_EQ(line.packedCell(col).semantic(), 5) << col;
    }
    EXPECT_EQ(t.cellArena->attribute(line.packedCell(0).attributeId()), bold);
}

TEST(TerminalPrint, everyPrintedRowIsMarkedDirty)
{
    Terminal t({}, smallOptions(5, 4));
    feed(t, "\x1b[2H");
    // An empty range, with the start above the end, so that whatever it holds later comes from the
    // next feed alone.
    t.refreshRanges.refreshStart = INT64_MAX;
    t.refreshRanges.refreshEnd = -1;
    feed(t, "abcdefgh");
    // Printing starts on row 1, abcde fills it and fgh wraps onto row 2, so both rows must be in
    // the range.
    EXPECT_EQ(t.refreshRanges.refreshStart, 1);
    EXPECT_EQ(t.refreshRanges.refreshEnd, 2);
    EXPECT_GT(t.buffer().ensureLine(1).contentGeneration(), 0u);
}

TEST(TerminalPrint, longRunsOfMixedTextMatchCharacterByCharacterPrinting)
{
    std::string text;
    // One round takes 9 columns, 360 in all. Even if each 23-column row loses one column to a wide
    // character, that needs fewer than 18 of the 30 rows, so nothing scrolls away before the
    // comparison.
    for (int i = 0; i < 40; ++i)
        text += "ab\xC3\xA9\xE6\x97\xA5\xCE\xB1\xE0\xA4\x95\xE0\xA4\xBF"
                "e\xCC\x81";
    Terminal whole({}, smallOptions(23, 30));
    feed(whole, text);
    Terminal bytewise({}, smallOptions(23, 30));
    // This cuts each multi-byte character and each cluster at every possible point, so decoding
    // and joining must work across passes just as they do within one.
    for (char c : text)
        feed(bytewise, std::string(1, c));
    for (int64_t row = 0; row < 30; ++row)
        EXPECT_EQ(rowCells(whole, row), rowCells(bytewise, row)) << row;
    EXPECT_EQ(whole.buffer().x(), bytewise.buffer().x());
    EXPECT_EQ(whole.buffer().y(), bytewise.buffer().y());
}

} // namespace
} // namespace vorlith
