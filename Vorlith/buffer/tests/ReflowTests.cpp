/*
 * Resizes buffers and checks how wrapped rows are joined or split, and what happens to the
 * scrollback and the cursor. Text is first laid out by small helpers that copy a terminal's
 * autowrap and line feed, so each test begins with real soft wraps and scrolled lines. Positions
 * on the screen count from yBase, the ring row at the top of the screen, so the tests follow yBase
 * and y together. The last tests compare logical lines, with rows joined across soft wraps, since
 * those must outlive a change of width.
 */
#include "Vorlith/buffer/Buffer.h"

#include <gtest/gtest.h>

#include <string>

using namespace vorlith;

namespace {

// Prints text at the cursor with autowrap the way the terminal does: a full row continues
// on the next one, marked wrapped; at the bottom the screen scrolls into the scrollback.
// '#' stands for a wide character.
void type(Buffer& b, const std::string& text)
{
    for (char c : text) {
        const int w = c == '#' ? 2 : 1;
        // The wrap is decided before writing, not after. A row that is just full leaves x equal to
        // cols, and only the next character opens a wrapped row, so 80 digits on 80 columns make
        // one row.
        if (b.x() + w > b.cols()) {
            if (b.y() == b.rows() - 1) {
                b.lines().push(b.makeLine(b.cols(), PackedCell{}, true));
                // A push onto a full ring drops the oldest line and leaves the count unchanged.
                // The screen already sits at the end then, so yBase moves only when the ring has
                // grown.
                if (b.lines().count() > b.yBase() + b.rows())
                    b.setYBase(b.lines().count() - b.rows());
                b.setYDisp(b.yBase());
            } else {
                b.setY(b.y() + 1);
                b.ensureLine(b.yBase() + b.y()).setWrapped(true);
            }
            b.setX(0);
        }
        BufferLine& line = b.ensureLine(b.yBase() + b.y());
        if (w == 2) {
            line.setCell(b.x(), CharData(Attribute::defaultAttribute(), 0x4E2D, 2));
            // The second half is a cell of code 0 and width 0, which tells it apart from a blank.
            line.setCell(b.x() + 1, CharData(Attribute::defaultAttribute(), 0, 0));
        } else {
            line.setCell(b.x(), CharData(Attribute::defaultAttribute(), c, 1));
        }
        b.setX(b.x() + w);
    }
}

void newline(Buffer& b)
{
    b.setX(0);
    if (b.y() == b.rows() - 1) {
        // Pushed without the wrapped mark, so the new row begins a new logical line and reflow
        // will not join it to the one above.
        b.lines().push(b.makeLine(b.cols()));
        b.setYBase(b.lines().count() - b.rows());
        b.setYDisp(b.yBase());
    } else {
        b.setY(b.y() + 1);
    }
}

std::string row(Buffer& b, int64_t r)
{
    // Trailing blanks are left out. The second half of a wide character adds nothing, so each one
    // reads back as a single '#'.
    return b.ensureLine(r).text(0, -1, true, false, [](const CharData& d) {
        return d.code == 0 ? std::string(d.width == 0 ? "" : ".") : d.code == 0x4E2D ? std::string("#") : d.text();
    });
}

std::string digits(int n)
{
    // The digits repeat every ten, so digits(15) is "012345678901234".
    std::string s;
    for (int i = 0; i < n; ++i)
        s += static_cast<char>('0' + i % 10);
    return s;
}

} // namespace

TEST(BufferResize, widerScreenJoinsAWrappedLineAndPullsTheScreenUp)
{
    Buffer b(80, 5, 8, 100);
    b.fillViewport();
    for (int i = 0; i < 4; ++i) {
        type(b, "line" + std::to_string(i));
        newline(b);
    }
    newline(b); // scroll so that one line sits in the scrollback
    type(b, digits(100));
    newline(b);
    // Three scrolls led here: the extra newline, the wrap inside the 100 digits and the final
    // newline. The ring has 8 rows, so top is 5, its continuation is row 6 and the cursor is on
    // row 7.
    ASSERT_EQ(b.yBase(), 3);
    const int64_t top = b.lines().count() - 3; // first row of the wrapped line
    ASSERT_TRUE(b.ensureLine(top + 1).isWrapped());

    // 100 digits fit into 120 columns, so rows 5 and 6 become one. The ring shrinks to 7 rows, and
    // 7 - 5 puts yBase at 2.
    b.resize(120, 5);
    EXPECT_EQ(b.cols(), 120);
    EXPECT_EQ(row(b, top), digits(100));
    EXPECT_EQ(b.yBase(), 2) << "the emptied row was removed and the screen moved up";
    EXPECT_FALSE(b.ensureLine(top + 1).isWrapped());
}

TEST(BufferResize, widerScreenWithoutScrollbackMovesTheCursorUpAndAddsABlankRow)
{
    Buffer b(80, 5, 8, 100);
    b.fillViewport();
    type(b, digits(100));
    newline(b);
    ASSERT_EQ(b.y(), 2);
    b.resize(120, 5);
    EXPECT_EQ(row(b, 0), digits(100));
    // No scrollback can be pulled down here, so the cursor follows its line from row 2 to row 1,
    // and a blank row at the bottom keeps the count at 5.
    EXPECT_EQ(b.y(), 1);
    EXPECT_EQ(b.lines().count(), 5);
}

TEST(BufferResize, narrowerScreenSplitsRowsIntoWrappedOnes)
{
    Buffer b(80, 5, 8, 100);
    BidiPresentationState rtl;
    rtl.fallbackDirection = BidiDirection::rightToLeft;
    b.fillViewport();
    b.ensureLine(0).setBidiState(rtl);
    type(b, digits(80));
    newline(b);
    type(b, "after");
    // This moves the cursor off the text. Reflow leaves the cursor's own group alone, so without
    // it "after" would not take part.
    newline(b);

    b.resize(40, 5);
    EXPECT_EQ(row(b, 0), digits(40));
    EXPECT_EQ(row(b, 1), digits(80).substr(40));
    EXPECT_TRUE(b.ensureLine(1).isWrapped());
    // The row made by the split takes over the text direction of the row it came from.
    EXPECT_EQ(b.ensureLine(1).bidiState(), rtl);
    EXPECT_EQ(row(b, 2), "after");
    EXPECT_EQ(b.y(), 3) << "the cursor moved down with its line";

    b.resize(80, 5);
    EXPECT_EQ(row(b, 0), digits(80)) << "and back";
    EXPECT_EQ(row(b, 1), "after");
    EXPECT_EQ(b.y(), 2);
}

TEST(BufferResize, theCursorsGroupIsNeverReflowed)
{
    Buffer b(10, 4, 8, 20);
    b.fillViewport();
    type(b, digits(15)); // the cursor stays on the wrapped group
    b.resize(20, 4);
    // The two rows would fit into 20 columns but stay apart, because the cursor is on the second.
    EXPECT_EQ(row(b, 0), digits(10));
    EXPECT_EQ(row(b, 1), digits(15).substr(10));
    b.resize(5, 4);
    // Without reflow, narrowing cuts row 0 down to its first five cells. Row 1 holds digits 10 to
    // 14, which also read "01234".
    EXPECT_EQ(row(b, 0), digits(5));
    EXPECT_EQ(b.ensureLine(0).count(), 5);
    EXPECT_EQ(b.ensureLine(1).text(0, -1, true), "01234");
}

TEST(BufferResize, wideCharactersNeverEndARowInTheirFirstHalf)
{
    Buffer wider(6, 4, 8, 20);
    wider.fillViewport();
    type(wider, "abcdef#xy");
    newline(wider);
    ASSERT_EQ(row(wider, 1), "#xy");
    // One column is free after "abcdef" and '#' needs two, so nothing moves up.
    wider.resize(7, 4); // the wide character would start in the last column
    EXPECT_EQ(row(wider, 0), "abcdef");
    EXPECT_EQ(row(wider, 1), "#xy");
    EXPECT_TRUE(wider.ensureLine(1).isWrapped());

    Buffer fits(6, 4, 8, 20);
    fits.fillViewport();
    type(fits, "abcde#xyz"); // '#' does not fit at column 5: it starts the next row
    newline(fits);
    // The column skipped at width 6 must not turn into a blank inside the joined text, so '#' goes
    // straight into columns 5 and 6.
    fits.resize(7, 4);
    EXPECT_EQ(row(fits, 0), "abcde#") << "the skipped column is not part of the text";
    EXPECT_EQ(row(fits, 1), "xyz");

    Buffer narrower(8, 4, 8, 20);
    narrower.fillViewport();
    // Nine columns of text on a width of 8, so 'g' starts on a second row. At width 4 the pieces
    // are "abc" with one column left empty, "#de" and "fg".
    type(narrower, "abc#defg");
    newline(narrower);
    narrower.resize(4, 4);
    EXPECT_EQ(row(narrower, 0), "abc") << "the row ends before the wide character";
    EXPECT_EQ(narrower.ensureLine(0).packedCell(3), PackedCell{});
    EXPECT_EQ(row(narrower, 1), "#de");
    EXPECT_EQ(row(narrower, 2), "fg");
}

TEST(BufferResize, rowsGrowFromTheScrollbackAndShrinkFromBelowTheCursor)
{
    Buffer b(10, 3, 8, 20);
    b.fillViewport();
    for (int i = 0; i < 5; ++i) {
        type(b, "r" + std::to_string(i));
        newline(b);
    }
    ASSERT_EQ(b.yBase(), 3);
    ASSERT_EQ(b.y(), 2);
    b.resize(10, 5);
    // Two more rows uncover two scrollback lines. The cursor keeps its line: 3 + 2 before and 1 +
    // 4 after are both ring row 5.
    EXPECT_EQ(b.yBase(), 1);
    EXPECT_EQ(b.y(), 4);
    EXPECT_EQ(row(b, 1), "r1");

    Buffer fresh(10, 3, 8, std::nullopt);
    fresh.fillViewport();
    fresh.resize(10, 6);
    EXPECT_EQ(fresh.lines().count(), 6) << "without scrollback blank rows are added";
    EXPECT_EQ(fresh.y(), 0);
    // The scroll region follows the new height, so its bottom is the last of six rows.
    EXPECT_EQ(fresh.scrollBottom(), 5);

    Buffer shrink(10, 6, 8, 20);
    shrink.fillViewport();
    type(shrink, "top");
    newline(shrink);
    type(shrink, "cursor");
    shrink.ensureLine(5).setCell(0, CharData(Attribute::defaultAttribute(), 'z', 1));
    // The cursor is on row 1, so rows 3 to 5 can go without scrolling, and the 'z' goes with them.
    shrink.resize(10, 3);
    EXPECT_EQ(shrink.yBase(), 0) << "rows below the cursor go first, whatever they hold";
    EXPECT_EQ(shrink.lines().count(), 3);
    // Row 2 goes first. Only the cursor's row may stay on a one-row screen, so "top" moves into
    // the scrollback.
    shrink.resize(10, 1);
    EXPECT_EQ(shrink.yBase(), 1) << "then the screen scrolls";
    EXPECT_EQ(shrink.y(), 0);
    EXPECT_EQ(row(shrink, shrink.yBase()), "cursor");
}

TEST(BufferResize, lowerCapacityDropsTheOldestLines)
{
    Buffer b(10, 4, 8, 2); // capacity 6
    b.fillViewport();
    for (int i = 0; i < 6; ++i) {
        type(b, "r" + std::to_string(i));
        newline(b);
    }
    ASSERT_EQ(b.yBase(), 2);
    // A saved row beyond the new height of 2 has to be clamped to the last row, 1.
    b.savedY = 3;
    b.resize(10, 2); // capacity 4
    EXPECT_EQ(b.lines().maxLength(), 4);
    EXPECT_LE(b.lines().count(), 4);
    EXPECT_EQ(b.savedY, 1);
    // The last newline left the cursor on an empty row, and it must still be there after the lines
    // above were dropped.
    EXPECT_EQ(row(b, b.yBase() + b.y()), "");
}

TEST(BufferResize, alternateScreenKeepsHiddenCellsAndDoesNotReflow)
{
    Buffer b(10, 3, 8, std::nullopt);
    b.fillViewport();
    type(b, digits(10));
    b.resize(4, 3);
    // The row keeps all ten cells while only four columns show, which is why widening again brings
    // the text back.
    EXPECT_EQ(b.ensureLine(0).count(), 10);
    EXPECT_EQ(b.cols(), 4);
    b.resize(10, 3);
    EXPECT_EQ(row(b, 0), digits(10));
    EXPECT_EQ(b.tabStops.size(), 10u);
    EXPECT_EQ(b.marginRight(), 3) << "margins were clamped on the way down";
}

namespace {

// The logical lines of the whole ring: rows joined across soft wraps.
std::vector<std::string> logicalLines(Buffer& b)
{
    std::vector<std::string> out;
    for (int64_t r = 0; r < b.lines().count(); ++r) {
        const std::string text = row(b, r);
        // Row 0 always starts a line, even when marked wrapped, because the row it continued may
        // have been dropped from the ring.
        if (r > 0 && b.ensureLine(r).isWrapped() && !out.empty())
            out.back() += text;
        else
            out.push_back(text);
    }
    // The number of empty rows at the end changes with the width, so they are left out of the
    // comparison.
    while (!out.empty() && out.back().empty())
        out.pop_back();
    return out;
}

} // namespace

TEST(BufferResize, narrowingAndWideningKeepsEveryLogicalLine)
{
    Buffer b(30, 6, 8, 200);
    b.fillViewport();
    for (int i = 0; i < 40; ++i) {
        std::string text = "L" + std::to_string(i) + ":";
        // Lengths run from 0 to 64 characters after the label, with a wide one at k = 5, 16, 27
        // and so on, so wraps also meet wide characters at the row edge.
        for (int k = 0; k < (i * 7) % 65; ++k)
            text += (k % 11 == 5) ? '#' : static_cast<char>('a' + k % 26);
        type(b, text);
        newline(b);
    }
    const auto before = logicalLines(b);
    // The widths go down and up in uneven steps and finish at the starting 30, so each reflow
    // works on rows left by the one before.
    for (const int width : {17, 9, 23, 30, 44, 30}) {
        b.resize(width, 6);
        EXPECT_EQ(logicalLines(b), before) << "at width " << width;
        for (int64_t r = 0; r < b.lines().count(); ++r)
            ASSERT_GE(b.ensureLine(r).count(), width);
        // The screen must lie wholly inside the ring, and the view may not start below the top of
        // the screen.
        EXPECT_LE(b.yBase() + b.rows(), b.lines().count());
        EXPECT_LE(b.yDisp(), b.yBase());
    }
}

TEST(BufferResize, narrowingAFullScrollbackDropsOnlyTheOldestLines)
{
    Buffer b(20, 4, 8, 6); // ring capacity 10
    b.fillViewport();
    for (int i = 0; i < 12; ++i) {
        type(b, "line" + std::to_string(i) + "-" + digits(12));
        newline(b);
    }
    // Twelve one-row lines and the empty cursor row need 13 rows, so the ring already holds only
    // the last nine lines and that empty row.
    ASSERT_EQ(b.lines().count(), 10);
    const auto before = logicalLines(b);
    b.resize(10, 4);
    EXPECT_LE(b.lines().count(), 10);
    const auto after = logicalLines(b);
    // At width 10 each line takes two rows, so 9 * 2 + 1 = 19 rows compete for 10. The oldest
    // survivor may be cut in half, so only the last three lines are compared.
    ASSERT_GE(after.size(), 3u);
    for (size_t k = 1; k <= 3; ++k)
        EXPECT_EQ(after[after.size() - k], before[before.size() - k]);
    EXPECT_LE(b.yBase() + b.rows(), b.lines().count());
    EXPECT_EQ(b.y(), b.lines().count() - 1 - b.yBase()) << "the cursor stays on the last line";
}
