#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

namespace vorlith {
namespace {

using testing::feed;
using testing::rowText;
using testing::screenText;
using testing::smallOptions;

constexpr const char* sixRows = "1\r\n2\r\n3\r\n4\r\n5\r\n6";

void setRegion(Terminal& t, int64_t top, int64_t bottom)
{
    t.buffer().setScrollTop(top);
    t.buffer().setScrollBottom(bottom);
}

TEST(TerminalReverseIndex, onTheTopMarginTheRegionMovesDown)
{
    Terminal t({}, smallOptions(4, 6));
    feed(t, sixRows);
    setRegion(t, 1, 3);
    Attribute blue;
    blue.bg = Attribute::Color::ansi256(4);
    t.setCurrentAttribute(blue);
    feed(t, "\x1b[2;1H\x1bM");
    EXPECT_EQ(screenText(t), "1\n\n2\n3\n5\n6");
    EXPECT_EQ(t.buffer().y(), 1);
    EXPECT_EQ(t.buffer().lines().count(), 6);
    EXPECT_EQ(t.buffer().ensureLine(1).packedCell(0), t.currentEraseBlankCell);
}

TEST(TerminalReverseIndex, aboveTheTopMarginOnlyTheCursorMoves)
{
    Terminal t({}, smallOptions(4, 6));
    feed(t, sixRows);
    setRegion(t, 2, 4);
    feed(t, "\x1b[2;1H\x1bM");
    EXPECT_EQ(t.buffer().y(), 0);
    feed(t, "\x1bM");
    EXPECT_EQ(t.buffer().y(), 0);
    EXPECT_EQ(screenText(t), "1\n2\n3\n4\n5\n6");
}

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

TEST(TerminalReverseIndex, marginsLimitTheColumnsThatMove)
{
    Terminal t({}, smallOptions(4, 3));
    feed(t, "abcd\r\nefgh\r\nijkl");
    t.modes.marginMode = true;
    t.buffer().setMarginLeft(1);
    t.buffer().setMarginRight(2);
    feed(t, "\x1b[1;2H\x1bM");
    EXPECT_EQ(screenText(t), "a  d\nebch\nifgl");
    feed(t, "\x1b[1;4H\x1bM"); // right of the right margin: nothing
    EXPECT_EQ(screenText(t), "a  d\nebch\nifgl");
}

TEST(TerminalScrollDown, regionLinesMoveDownAndBlankLinesComeIn)
{
    Terminal t({}, smallOptions(4, 6));
    feed(t, sixRows);
    setRegion(t, 1, 4);
    feed(t, "\x1b[2T");
    EXPECT_EQ(screenText(t), "1\n\n\n2\n3\n6");
    EXPECT_EQ(t.buffer().ensureLine(1).packedCell(0).rawValue, 0u);
}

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

TEST(TerminalScrollDown, theLineBelowTheRegionNoLongerContinuesIt)
{
    Terminal t({}, smallOptions(2, 4));
    feed(t, "abcdef");
    ASSERT_TRUE(t.buffer().ensureLine(2).isWrapped());
    setRegion(t, 0, 1);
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

TEST(TerminalScrollDown, otherIntermediatesDoNothing)
{
    Terminal t({}, smallOptions(4, 3));
    feed(t, "1\r\n2\r\n3\x1b[?T\x1b[ T");
    EXPECT_EQ(screenText(t), "1\n2\n3");
}

} // namespace
} // namespace vorlith
