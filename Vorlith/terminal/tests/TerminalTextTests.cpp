/*
 * Checks how screen cells turn back into text, first over ranges of rows and then within a single
 * line. Small terminals are fed bytes and read through getText, getLines, bufferData and the
 * per-line helpers. Positions are column then row, counted from 0, and the end column is
 * exclusive. Row extraction leaves out blanks after the last text, while textOfColumns returns
 * them as spaces.
 */
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

namespace vorlith {
namespace {

using testing::feed;
using testing::smallOptions;

// Joins the fragments, line break included; a fragment without text adds nothing.
std::string lineText(const Line& line)
{
    std::string text;
    for (const LineFragment& fragment : line.fragments)
        text += fragment.text.value_or("");
    return text;
}

TEST(TextExtraction, wrappedRowsJoinWithoutALineBreak)
{
    Terminal t({}, smallOptions(5, 4));
    feed(t, "hello world\r\nnext");
    // Five columns split the text into "hello", " worl" and "d", so "next" lands on row 3. Only
    // the real line break before it shows in the result.
    EXPECT_EQ(t.getText({0, 0}, {2, 3}), "hello world\nne");
    EXPECT_EQ(t.getText({2, 1}, {5, 1}), "orl");
}

TEST(TextExtraction, emptyRowsKeepTheirBreaksOnlyBeforeLaterText)
{
    Terminal t({}, smallOptions(5, 6));
    feed(t, "ab\r\n\r\ncd");
    EXPECT_EQ(t.getText({0, 0}, {5, 5}), "ab\n\ncd");

    const std::vector<Line> lines = Terminal::getLines(0, 0, 5, 5, t.buffer());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lineText(lines[0]), "ab\n");
    // The break counts towards the length. It is a fragment of its own, with column -1 because no
    // cell holds it.
    EXPECT_EQ(lines[0].length, 3);
    EXPECT_EQ(lines[0].fragments[1], (LineFragment{"\n", 0, -1, 1}));
    EXPECT_EQ(lineText(lines[1]), "\n");
    EXPECT_EQ(lines[1].fragments[0], (LineFragment{"", 1, 0, 0}));
    EXPECT_EQ(lines[2].fragments, (std::vector<LineFragment>{{"cd", 2, 0, 2}}));
}

TEST(TextExtraction, firstRowStartsAtItsColumnAndCountsCharacters)
{
    Terminal t({}, smallOptions(8, 2));
    // The literals are split because e is a hex digit and would extend \xA5. The wide character
    // fills columns 2 and 3, yet y, it, the accented e and z count as 4.
    feed(t, "xy\xE6\x97\xA5"
            "e\xCC\x81z"); // a wide character and e + combining acute
    const std::vector<Line> lines = Terminal::getLines(1, 0, 8, 0, t.buffer());
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].fragments.size(), 1u);
    EXPECT_EQ(lines[0].fragments[0], (LineFragment{"y\xE6\x97\xA5"
                                                   "e\xCC\x81z",
                                                   0, 1, 4}));
    EXPECT_EQ(lines[0].length, 4);
}

TEST(TextExtraction, positionsAreOrderedAndEqualOnesGiveNothing)
{
    Terminal t({}, smallOptions(5, 3));
    feed(t, "abcde\r\nfghij");
    EXPECT_EQ(t.getText({1, 0}, {3, 1}), "bcde\nfgh");
    // The same positions reversed give the same text. Below, a negative row gives nothing, while
    // an end row past the buffer is cut back to the last row.
    EXPECT_EQ(t.getText({3, 1}, {1, 0}), "bcde\nfgh");
    EXPECT_EQ(t.getText({2, 1}, {2, 1}), "");
    EXPECT_EQ(t.getText({0, -1}, {2, 1}), "");
    EXPECT_EQ(t.getText({0, 1}, {5, 99}), "fghij");
}

TEST(TextExtraction, rangesReachingPastTheRingEndAfterTheLastText)
{
    Terminal t({}, smallOptions(5, 3));
    feed(t, "ab\r\ncd");
    // The largest end row must be clamped to the stored rows, or a loop up to it would run on past
    // them.
    const std::vector<Line> lines = Terminal::getLines(0, 0, 5, INT64_MAX, t.buffer());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lineText(lines[0]), "ab\n");
    EXPECT_EQ(lineText(lines[1]), "cd");
}

TEST(TextExtraction, emptyCellsInsideTextReadAsSpaces)
{
    Terminal t({}, smallOptions(8, 2));
    // The cursor jumps over columns 1 to 3 without writing them.
    feed(t, "a\x1b[3Cb");
    EXPECT_EQ(Terminal::rowText(t.buffer(), 0, 0, -1), "a   b");
    EXPECT_EQ(t.getText({0, 0}, {8, 0}), "a   b");
}

TEST(TextExtraction, colouredBlankRowsCountAsContent)
{
    Terminal t({}, smallOptions(4, 4));
    // Erasing with a red background leaves row 1 painted but without text. The range below stops
    // at row 2, so "cd" on row 3 is outside it.
    feed(t, "ab\r\n\x1b[41m\x1b[2K\x1b[0m\r\n\r\ncd");
    const std::vector<Line> lines = Terminal::getLines(0, 0, 4, 2, t.buffer());
    // Row 1 has content but no text; row 2 is empty and is the last row, so nothing follows it.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lineText(lines[0]), "ab\n");
    EXPECT_EQ(lines[1].fragments, (std::vector<LineFragment>{{"", 1, 0, 0}}));
}

TEST(TextExtraction, bufferDataDropsOnlyTheLinesTheEncodingCannotHold)
{
    Terminal t({}, smallOptions(4, 3, 10));
    feed(t, "ab\r\n\xE6\x97\xA5\r\n\xC3\xA9\r\ncd"); // one line has scrolled off
    auto text = [](const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); };
    EXPECT_EQ(text(t.bufferData(Terminal::BufferKind::normal, TextEncoding::utf8)), "ab\n\xE6\x97\xA5\n\xC3\xA9\ncd\n");
    // A line that does not fit the encoding goes together with its line break. Latin-1 below keeps
    // the accented e as the single byte 0xE9 and loses only the wide character.
    EXPECT_EQ(text(t.bufferData(Terminal::BufferKind::active, TextEncoding::ascii)), "ab\ncd\n");
    EXPECT_EQ(text(t.bufferData(Terminal::BufferKind::normal, TextEncoding::isoLatin1)), "ab\n\xE9\ncd\n");
    EXPECT_TRUE(t.bufferData(Terminal::BufferKind::alt, TextEncoding::utf8).empty());
}

TEST(CellText, wideCharactersAnswerFromBothHalvesButCountOnce)
{
    Terminal t({}, smallOptions(10, 1));
    // The escape counts columns from 1, so the character takes columns 4 and 5.
    feed(t, "\x1b[5G\xE6\x97\xA5");
    const BufferLine& line = t.buffer().ensureLine(0);
    EXPECT_EQ(Terminal::characterAt(line, 4), "\xE6\x97\xA5");
    EXPECT_EQ(Terminal::characterAt(line, 5), "\xE6\x97\xA5");
    EXPECT_EQ(Terminal::characterAt(line, 3), std::nullopt);
    EXPECT_EQ(Terminal::characterAt(line, -1), std::nullopt);
    EXPECT_EQ(Terminal::characterAt(line, 10), std::nullopt);
    EXPECT_EQ(Terminal::textOfColumns(line, 0, 9), "    \xE6\x97\xA5   "); // nine columns, eight characters
    EXPECT_EQ(Terminal::textOfColumns(line, 5, 7), " ");                   // the spacer adds nothing
}

TEST(CellText, rangesAreClampedToTheStoredCells)
{
    Terminal t({}, smallOptions(6, 1));
    feed(t, "ab");
    const BufferLine& line = t.buffer().ensureLine(0);
    EXPECT_EQ(Terminal::textOfColumns(line, -3, 4), "ab  ");
    EXPECT_EQ(Terminal::textOfColumns(line, 6, 20), "");
    // A reversed range is empty here, whereas getText swaps its ends.
    EXPECT_EQ(Terminal::textOfColumns(line, 4, 2), "");
}

TEST(CellText, aClusterIsOneCharacter)
{
    Terminal t({}, smallOptions(6, 1));
    feed(t, "e\xCC\x81x");
    const BufferLine& line = t.buffer().ensureLine(0);
    EXPECT_EQ(Terminal::characterAt(line, 0), "e\xCC\x81");
    // Three columns give the cluster, x and one blank.
    EXPECT_EQ(Terminal::textOfColumns(line, 0, 3), "e\xCC\x81x ");
}

TEST(CellText, firstNonBlankColumnSkipsSpacesAndBlanks)
{
    struct Case {
        const char* bytes;
        // The column where the search stops, and also the result when nothing was found before it:
        // "   x" with limit 2 gives 2, though x is at 3.
        int64_t limit;
        int64_t expected;
    };
    const Case cases[] = {
        {"    text", 10, 4}, {"", 10, 10},   {"\x1b[3Cx", 10, 3}, {"  \xE3\x80\x80x", 10, 4}, // U+3000 is white space
        {"abc", 0, 0},       {"   x", 2, 2},
    };
    for (const Case& c : cases) {
        // A new terminal for each case, so no text is left over from the one before.
        Terminal t({}, smallOptions(12, 1));
        feed(t, c.bytes);
        EXPECT_EQ(Terminal::firstNonBlankColumn(t.buffer().ensureLine(0), c.limit), c.expected) << c.bytes;
    }
}

} // namespace
} // namespace vorlith
