// Lines leaving the screen for the scrollback keep only the cells before their blank end. The
// scrollback must read, reflow and copy exactly as the same lines do on a screen tall enough
// that they never leave it (and so are never compacted).
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlith {
namespace {

using testing::feed;
using testing::lineState;
using testing::smallOptions;

constexpr int64_t columns = 40;

struct CompactionCase {
    const char* name;
    std::string content;
};

const std::vector<CompactionCase>& compactionCases()
{
    static const std::vector<CompactionCase> cases = {
        {"plain text", "plain line\r\n\r\n  indented\r\n"},
        {"wide characters", "漢字かな and 表\r\n表" + std::string(37, '-') + "漢\r\n"},
        {"combining marks and clusters", "e\u0301 a\u0308\u0323 \U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469\r\n"},
        {"SGR runs", "\x1b[1;31mred\x1b[0m \x1b[38;2;1;2;3;48;5;200mtrue\x1b[4:3m curly\x1b[0m end\r\n"},
        {"a coloured erase to the end", "\x1b[44mblue tail\x1b[K\x1b[0m\r\n\x1b[42m\x1b[2K\x1b[0m\r\n"},
        {"hyperlinks", "\x1b]8;;https://example.com/a\x1b\\link\x1b]8;;\x1b\\ after\r\n"},
        {"wrapped lines", std::string(95, 'w') + "\r\n" + std::string(80, 'v') + "\r\n"},
        {"content in the last column", std::string(39, 'x') + "|\r\n" + std::string(30, ' ') + "right\r\n"},
        {"protected cells", "\x1b[1\"qkept\x1b[0\"q loose\r\n"},
        {"tabs and spaces", "a\tb\t\tc   \r\n"},
        {"one character across the line", std::string(40, '=') + "\r\n" + std::string(45, '-') + "\r\n"},
    };
    return cases;
}

// The content, then enough line feeds to push it all into the scrollback of a 5-row screen.
std::string fedContent(const CompactionCase& c) { return c.content + c.content + std::string(12, '\n'); }

// A line by line comparison of the rows both terminals have.
void expectSameLines(Terminal& compacted, Terminal& tall, const std::string& step)
{
    const int64_t rows = std::min(compacted.buffer().lines().count(), tall.buffer().lines().count());
    for (int64_t row = 0; row < rows; ++row)
        EXPECT_EQ(lineState(compacted, row), lineState(tall, row)) << step << ", row " << row;
    const Position end{compacted.buffer().cols() - 1, rows - 1};
    EXPECT_EQ(compacted.getText({0, 0}, end), tall.getText({0, 0}, end)) << step;
}

TEST(ScrollbackCompaction, scrollbackReadsReflowsAndCopiesLikeTheSameLinesOnTheScreen)
{
    for (const CompactionCase& c : compactionCases()) {
        SCOPED_TRACE(c.name);
        Terminal compacted({}, smallOptions(columns, 5, 200));
        Terminal tall({}, smallOptions(columns, 80, 200));
        feed(compacted, fedContent(c));
        feed(tall, fedContent(c));
        ASSERT_GT(compacted.buffer().yBase(), 4);
        expectSameLines(compacted, tall, "as written");

        // Narrower and wider again: the reflow rewraps scrollback lines, wide cells included.
        compacted.resize(23, 5);
        tall.resize(23, 80);
        expectSameLines(compacted, tall, "narrowed");
        compacted.resize(columns + 7, 5);
        tall.resize(columns + 7, 80);
        expectSameLines(compacted, tall, "widened");
    }
}

// A full scrollback recycles its oldest line as the new bottom row, and that line takes the
// storage of the line leaving the screen: every line must read as on a screen that keeps all.
TEST(ScrollbackCompaction, linesRecycledThroughAFullScrollbackReadLikeTheScreens)
{
    for (const CompactionCase& c : compactionCases()) {
        SCOPED_TRACE(c.name);
        Terminal recycled({}, smallOptions(columns, 5, 8));
        Terminal tall({}, smallOptions(columns, 80, 200));
        // Lines of many lengths, so that the storage passed along comes in many sizes.
        std::string fed;
        for (int k = 0; k < 16; ++k)
            fed += c.content + std::string(static_cast<size_t>(3 + 5 * (k % 8)), 'k') + "\r\n";
        fed += "\x1b[42mgreen\x1b[K\x1b[0m\r\nlast";
        feed(recycled, fed);
        feed(tall, fed);
        Buffer& b = recycled.buffer();
        ASSERT_GT(b.linesTop, 8);
        const int64_t offset = tall.buffer().yBase() + tall.buffer().y() - (b.yBase() + b.y());
        for (int64_t row = 0; row < b.lines().count(); ++row)
            EXPECT_EQ(lineState(recycled, row), lineState(tall, row + offset)) << "row " << row;
    }
}

TEST(ScrollbackCompaction, onlyTheBlankEndOfALineIsFreed)
{
    Terminal t({}, smallOptions(columns, 5, 200));
    std::string full;
    for (int64_t i = 0; i < columns; ++i)
        full += static_cast<char>('a' + i % 26);
    feed(t, "short\r\n" + full + "\r\n\x1b[41mred\x1b[K\x1b[0m\r\n" + std::string(10, '\n'));
    Buffer& b = t.buffer();
    ASSERT_GE(b.yBase(), 3);
    const CellStoragePage& shortLine = b.ensureLine(0).storage();
    const CellStoragePage& fullLine = b.ensureLine(1).storage();
    const CellStoragePage& redLine = b.ensureLine(2).storage();
    EXPECT_TRUE(shortLine.isCompact());
    EXPECT_EQ(shortLine.stored(), 5);
    EXPECT_FALSE(fullLine.isCompact());
    // The red erased end is one repeated cell: freed too, and still red when read.
    EXPECT_TRUE(redLine.isCompact());
    EXPECT_EQ(redLine.stored(), 3);
    EXPECT_EQ(b.cellArena()->cellAttribute(b.ensureLine(2).packedCell(columns - 1)).bg, Attribute::Color::ansi256(1));
    EXPECT_EQ(shortLine.count(), columns);
}

} // namespace
} // namespace vorlith
