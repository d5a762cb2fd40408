/*
 * Checks what happens when content moves up: line feeds and ESC D at the bottom of the scroll
 * region, a direct scrollUp call, and sideways shifts by ESC 6 and ESC 9. Lines live in a ring in
 * which yBase marks the first screen row, yDisp the first displayed row, and linesTop counts the
 * lines dropped from a full scrollback. Depending on the region, margins and buffer, a line that
 * leaves the top enters the scrollback or is discarded, and the tests tell these apart by yBase
 * and the line count.
 */
#include "common/tests/LogCapture.h"
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

namespace vorlith {
namespace {

using testing::rowCells;

using testing::feed;
using testing::rowText;
using testing::screenText;
using testing::smallOptions;

// Reads any line of the ring by moving the base onto it for a moment and taking screen row 0. The
// base must be put back, or later checks would look at the wrong screen.
std::string ringRow(Terminal& t, int64_t absoluteRow)
{
    Buffer& b = t.buffer();
    const int64_t saved = b.yBase();
    b.setYBase(absoluteRow);
    std::string text = rowText(t, 0);
    b.setYBase(saved);
    return text;
}

// Sets both dirty ranges to empty, with the start above and the end below any row, so the next
// feed alone decides them.
void clearRefresh(Terminal& t)
{
    t.refreshRanges.refreshStart = t.refreshRanges.scrollInvariantRefreshStart = INT64_MAX;
    t.refreshRanges.refreshEnd = t.refreshRanges.scrollInvariantRefreshEnd = -1;
}

// The alternate screen made active by hand, filled, with a scroll region.
void useAlternateScreen(Terminal& t, int64_t top, int64_t bottom)
{
    // Setting the pointer skips the normal switch, so the lines must be created here: an alternate
    // buffer that was never filled has none.
    TerminalInternals::activeBuffer(t) = t.altBuffer;
    t.altBuffer->fillViewport();
    t.altBuffer->setScrollTop(top);
    t.altBuffer->setScrollBottom(bottom);
}

// Three rows and two scrollback lines make five, so 6 and 7 push out 1 and 2. The base stays at 2
// while linesTop rises to 2, and the ring then holds 3 to 7.
TEST(TerminalScroll, fullScrollbackRecyclesTheOldestLineInPlace)
{
    Terminal t({}, smallOptions(4, 3, 2));
    feed(t, "1\r\n2\r\n3\r\n4\r\n5");
    Buffer& b = t.buffer();
    ASSERT_EQ(b.lines().count(), 5);
    EXPECT_EQ(b.yBase(), 2);
    EXPECT_EQ(b.linesTop, 0);
    clearRefresh(t);
    const int64_t dirtyInvariant = t.refreshRanges.scrollInvariantRefreshEnd;
    feed(t, "\r\n6\r\n7");
    EXPECT_EQ(b.yBase(), 2);
    EXPECT_EQ(b.yDisp(), 2);
    EXPECT_EQ(b.linesTop, 2);
    EXPECT_EQ(screenText(t), "5\n6\n7");
    EXPECT_EQ(ringRow(t, 0), "3");
    EXPECT_EQ(ringRow(t, 1), "4");
    EXPECT_EQ(t.refreshRanges.refreshStart, 0);
    EXPECT_EQ(t.refreshRanges.refreshEnd, 2);
    EXPECT_GE(t.refreshRanges.scrollInvariantRefreshEnd, dirtyInvariant);
}

TEST(TerminalScroll, scrollbackThatIsNotFullGrowsTheBaseAndTheViewport)
{
    Terminal t({}, smallOptions(4, 3, 100));
    feed(t, "1\r\n2\r\n3\r\n4\r\n5");
    Buffer& b = t.buffer();
    EXPECT_EQ(b.yBase(), 2);
    EXPECT_EQ(b.yDisp(), 2);
    EXPECT_EQ(b.linesTop, 0);
    EXPECT_EQ(b.lines().count(), 5);
    EXPECT_EQ(screenText(t), "3\n4\n5");
    EXPECT_EQ(ringRow(t, 0), "1");
}

// The line feed comes on row 2, the region's bottom: b is discarded, c moves up to row 1, and a
// and d stay. The base remains 0, as nothing enters a scrollback.
TEST(TerminalScroll, alternateScreenRegionRotatesAndLeavesTheRestAlone)
{
    Terminal t({}, smallOptions(4, 4));
    useAlternateScreen(t, 1, 2);
    feed(t, "a\r\nb\r\nc\x1b[4;1Hd\x1b[3;1H\n");
    EXPECT_EQ(screenText(t), "a\nc\n\nd");
    EXPECT_EQ(t.buffer().lines().count(), 4);
    EXPECT_EQ(t.buffer().yBase(), 0);
    EXPECT_EQ(t.buffer().y(), 2);
}

// A region starting at row 0 sends a to the scrollback and moves the base to 1. The new line goes
// in at the region's bottom, between b and c, so c and d keep their screen rows.
TEST(TerminalScroll, regionFromTheTopOfTheNormalScreenFeedsTheScrollback)
{
    Terminal t({}, smallOptions(4, 4));
    feed(t, "a\r\nb\r\nc\r\nd");
    t.buffer().setScrollBottom(1);
    feed(t, "\x1b[2;1H\nz");
    Buffer& b = t.buffer();
    EXPECT_EQ(b.yBase(), 1);
    EXPECT_EQ(ringRow(t, 0), "a");
    EXPECT_EQ(screenText(t), "b\nz\nc\nd");
}

TEST(TerminalScroll, wrappedNewLineInheritsTheBidiStateOfTheLineAbove)
{
    Terminal t({}, smallOptions(3, 2));
    feed(t, "\n");
    Buffer& b = t.buffer();
    BidiPresentationState rtl = t._currentBidiState;
    rtl.fallbackDirection = BidiDirection::rightToLeft;
    b.ensureLine(b.yBase() + 1).setBidiState(rtl);
    feed(t, "abcd");
    // The wrap scrolled the screen, so the base is read again to reach the new bottom row. Its
    // direction comes from the line above, as the terminal's current state was only copied, not
    // changed.
    const BufferLine& last = b.ensureLine(b.yBase() + 1);
    EXPECT_TRUE(last.isWrapped());
    EXPECT_EQ(last.bidiState().fallbackDirection, BidiDirection::rightToLeft);
    EXPECT_EQ(screenText(t), "abc\nd");
}

// The view at 1 begins with 2. Adding 6 drops 1, so the view moves to 0 to keep showing 2; adding
// 7 drops 2 itself, and the view can go no lower.
TEST(TerminalScroll, aUserScrolledBackKeepsSeeingTheSameText)
{
    Terminal t({}, smallOptions(4, 2, 3));
    feed(t, "1\r\n2\r\n3\r\n4\r\n5");
    Buffer& b = t.buffer();
    ASSERT_EQ(b.lines().count(), 5);
    b.setYDisp(1);
    t.userScrolling = true;
    feed(t, "\r\n6");
    EXPECT_EQ(b.yDisp(), 0);
    feed(t, "\r\n7");
    EXPECT_EQ(b.yDisp(), 0);
    EXPECT_EQ(b.yBase(), 3);
    EXPECT_EQ(screenText(t), "6\n7");
}

// Columns 1 to 3 move up: hij and nop replace the text above them, bcd is lost, and the bottom
// gets blanks. The unchanged base shows that part of a line does not enter the scrollback.
TEST(TerminalScroll, leftAndRightMarginsLimitWhatMoves)
{
    Terminal t({}, smallOptions(6, 3));
    feed(t, "abcdef\r\nghijkl\r\nmnopqr");
    Buffer& b = t.buffer();
    t.modes.marginMode = true;
    b.setMarginLeft(1);
    b.setMarginRight(3);
    feed(t, "\x1b[3;3H\n");
    EXPECT_EQ(screenText(t), "ahijef\ngnopkl\nm   qr");
    EXPECT_EQ(b.yBase(), 0);
}

// Four letters leave x at 4, one past the last column, and the index brings it back to 3 before
// going down.
TEST(TerminalScroll, indexClampsAPendingWrapFirst)
{
    Terminal t({}, smallOptions(4, 3));
    feed(t, "abcd\x1b"
            "D");
    EXPECT_EQ(t.buffer().x(), 3);
    EXPECT_EQ(t.buffer().y(), 1);
}

TEST(TerminalScroll, aRegionBelowTheLinesThatExistIsReportedAndLeftAlone)
{
    Terminal t({}, smallOptions(4, 4));
    TerminalInternals::activeBuffer(t) = t.altBuffer; // never filled: no lines
    t.altBuffer->setScrollTop(1);
    corvane::testing::captureLog();
    t.terminalLock.lock();
    t.scrollUp(t.buffer(), false);
    t.terminalLock.unlock();
    EXPECT_EQ(corvane::testing::capturedLog(),
              "scroll: bottomRow 3 >= lines.count 0, state: yBase=0 scrollTop=1 scrollBottom=3 isAlternate=true\n");
    EXPECT_EQ(t.altBuffer->lines().count(), 0);
}

// The first line feed reaches the bottom row and the second scrolls, so the last row is a new one.
TEST(TerminalScroll, scrolledInLinesUseTheEraseAttribute)
{
    Terminal t({}, smallOptions(4, 2));
    Attribute blue;
    blue.bg = Attribute::Color::ansi256(4);
    t.setCurrentAttribute(blue);
    feed(t, "\n\n");
    const PackedCell cell = t.buffer().ensureLine(t.buffer().yBase() + 1).packedCell(0);
    EXPECT_EQ(cell, t.currentEraseBlankCell);
    EXPECT_EQ(t.cellArena->cellAttribute(cell).bg, Attribute::Color::ansi256(4));
}

// ESC 6 inserts spaces with default foreground and inverted default background, ignoring the
// current red. ESC 9 fills the freed last column with the red erase space instead.
TEST(TerminalColumnScroll, insertedAndTrailingBlanksCarryDifferentAttributes)
{
    Terminal t({}, smallOptions(4, 1));
    feed(t, "abcd\x1b[41m\x1b[1;1H\x1b"
            "6");
    const PackedCell inserted = t.buffer().ensureLine(0).packedCell(0);
    EXPECT_EQ(inserted.value(), 0x20u);
    const Attribute insertedAttribute = t.cellArena->cellAttribute(inserted);
    EXPECT_EQ(insertedAttribute.fg, Attribute::Color::defaultColor());
    EXPECT_EQ(insertedAttribute.bg, Attribute::Color::defaultInvertedColor());

    feed(t, "\x1b[1;4H\x1b"
            "9");
    const PackedCell trailing = t.buffer().ensureLine(0).packedCell(3);
    EXPECT_EQ(trailing, t.currentEraseSpaceCell);
    EXPECT_EQ(t.cellArena->cellAttribute(trailing).bg, Attribute::Color::ansi256(1));
    EXPECT_EQ(testing::rowText(t, 0), "abc");
}

TEST(TerminalColumnScroll, wideCharactersCutByTheShiftBecomeBlanks)
{
    Terminal t({}, smallOptions(5, 1));
    feed(t, "ab\xE6\x97\xA5"
            "c\x1b[1;1H\x1b"
            "6");                                         // the wide character is pushed over the edge
    EXPECT_EQ(rowCells(t, 0), " |a|b|\xE6\x97\xA5(2)|~"); // the inserted blank is a space
    // The wide character now sits in columns 3 and 4. Another shift would leave its second half
    // outside the line, so the half that still fits is blanked as well.
    feed(t, "\x1b"
            "6");
    EXPECT_EQ(rowCells(t, 0), " | |a|b");
}

} // namespace
} // namespace vorlith
