/*
 * Feeds escape sequences that copy, fill and erase rectangles, insert columns, draw the alignment
 * pattern, set line attributes and designate character sets, then compares the resulting screen,
 * cells and cursor. The tabled cases start from a full 10 by 5 screen and compare all of it
 * afterwards, so a change outside the target area fails as well. The separate tests read what
 * plain text can't show: attributes, width states, wrap flags, semantic marks, line generations
 * and log lines. Each test builds its own Terminal, so screen state doesn't carry over.
 */
#include "common/tests/LogCapture.h"
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlith {
namespace {

using testing::setMargins;
using testing::setRegion;

using testing::feed;
using testing::rowText;
using testing::screenText;
using testing::smallOptions;

// Five rows of ten characters fill the screen exactly. There is no line break after the last row,
// because it would scroll the first row away.
constexpr const char* filled = "abcdefghij\r\nklmnopqrst\r\nuvwxyz0123\r\n4567890ABC\r\nDEFGHIJKLM";
// The same five rows as screenText joins them, expected wherever a sequence must have no effect.
const std::string untouched = "abcdefghij\nklmnopqrst\nuvwxyz0123\n4567890ABC\nDEFGHIJKLM";

struct RectangleCase {
    const char* name;
    std::string bytes; // fed after the filled screen
    // The complete expected screen, rows joined by a newline, rather than just the changed part.
    std::string screen;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the
// struct, whose bytes contain control characters.
void PrintTo(const RectangleCase& c, std::ostream* os) { *os << c.name; }

class RectangleTable : public ::testing::TestWithParam<RectangleCase> {};

// An overlapping copy has to act as if the source were read first: columns 1 to 8 copied to column
// 3 give "ababcdefgh", while copying cell by cell from the left would repeat "ab" along the row.
// Column insertion inside margins 3 to 6 loses what crosses column 6, so with the cursor on column
// 4 "abcdefghij" becomes "abc deghij" and only the f is gone.
TEST_P(RectangleTable, changesExactlyTheseCells)
{
    Terminal t({}, smallOptions(10, 5));
    feed(t, filled);
    feed(t, GetParam().bytes);
    EXPECT_EQ(screenText(t), GetParam().screen);
}

// Coordinates are one-based and inclusive. Copy takes top, left, bottom, right and source page,
// then the target's top, left and page. The first case copies rows 2 to 4, columns 3 to 5 ("mno",
// "wxy", "678") to the top left, as its target is omitted. Fill takes the character code first, 88
// being X, then the rectangle. In origin mode 1;1 counts from the region and margin, so region 2
// to 4 and margins 3 to 6 put the X at row 2, column 3.
INSTANTIATE_TEST_SUITE_P(
    Areas, RectangleTable,
    ::testing::Values(
        RectangleCase{"copyToTheTopLeftByDefault", "\x1b[2;3;4;5$v",
                      "mnodefghij\nwxynopqrst\n678xyz0123\n4567890ABC\nDEFGHIJKLM"},
        RectangleCase{"copyFirstRowToRowFive", "\x1b[1;1;1;10;1;5;1;1$v",
                      "abcdefghij\nklmnopqrst\nuvwxyz0123\n4567890ABC\nabcdefghij"},
        RectangleCase{"copyNearTheRightEdgeKeepsWhatFits", "\x1b[1;1;1;10;1;2;8$v",
                      "abcdefghij\nklmnopqabc\nuvwxyz0123\n4567890ABC\nDEFGHIJKLM"},
        RectangleCase{"copyDropsRowsBelowTheScreen", "\x1b[1;1;2;2;1;5;1$v",
                      "abcdefghij\nklmnopqrst\nuvwxyz0123\n4567890ABC\nabFGHIJKLM"},
        RectangleCase{"copyOverlappingToTheRight", "\x1b[1;1;1;8;1;1;3$v",
                      "ababcdefgh\nklmnopqrst\nuvwxyz0123\n4567890ABC\nDEFGHIJKLM"},
        RectangleCase{"copyHugeParametersStayOnScreen", "\x1b[1;1;999;999;1;999;999$v",
                      "abcdefghij\nklmnopqrst\nuvwxyz0123\n4567890ABC\nDEFGHIJKLa"},
        RectangleCase{"copyFromAnotherPageDoesNothing", "\x1b[1;1;1;10;2;5;1;1$v", untouched},
        RectangleCase{"copyNeedsTheDollarIntermediate", "\x1b[1;1;1;10;1;5;1;1v", untouched},
        RectangleCase{"fillTheWholeScreen", "\x1b[88$x", "XXXXXXXXXX\nXXXXXXXXXX\nXXXXXXXXXX\nXXXXXXXXXX\nXXXXXXXXXX"},
        RectangleCase{"fillZerosAreDefaults", "\x1b[88;;;;$x",
                      "XXXXXXXXXX\nXXXXXXXXXX\nXXXXXXXXXX\nXXXXXXXXXX\nXXXXXXXXXX"},
        RectangleCase{"fillBottomAboveTopDoesNothing", "\x1b[88;5;1;2;80$x", untouched},
        RectangleCase{"fillSurrogateWritesSpaces", "\x1b[55296;1;1;1;3$x",
                      "   defghij\nklmnopqrst\nuvwxyz0123\n4567890ABC\nDEFGHIJKLM"},
        RectangleCase{"fillInOriginModeStartsAtTheRegionAndMargin",
                      "\x1b[?69h\x1b[3;6s\x1b[2;4r\x1b[?6h\x1b[88;1;1;1;1$x",
                      "abcdefghij\nklXnopqrst\nuvwxyz0123\n4567890ABC\nDEFGHIJKLM"},
        RectangleCase{"insertColumnsInEveryRowOfTheRegion", "\x1b[2;3r\x1b[1;3H\x1b[2'}",
                      "abcdefghij\nkl  mnopqr\nuv  wxyz01\n4567890ABC\nDEFGHIJKLM"},
        RectangleCase{"insertColumnsPastTheRightMarginDoesNothing", "\x1b[?69h\x1b[3;6s\x1b[1;9H\x1b['}", untouched},
        RectangleCase{"insertColumnsWithinTheMargins", "\x1b[?69h\x1b[3;6s\x1b[1;4H\x1b[1'}",
                      "abc deghij\nklm noqrst\nuvw xy0123\n456 780ABC\nDEF GHJKLM"},
        RectangleCase{"insertThreeColumnsTwoFromTheEdge", "\x1b[1;9H\x1b[3'}",
                      "abcdefgh\nklmnopqr\nuvwxyz01\n4567890A\nDEFGHIJK"},
        RectangleCase{"braceWithOtherIntermediatesDoesNothing", "\x1b[1;3H\x1b[2}\x1b[2#}", untouched},
        RectangleCase{"alignmentPattern", "\x1b[2;3r\x1b#8",
                      "EEEEEEEEEE\nEEEEEEEEEE\nEEEEEEEEEE\nEEEEEEEEEE\nEEEEEEEEEE"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Rectangles, fillUsesTheCurrentAttributeAndCopyKeepsWholeCells)
{
    Terminal t({}, smallOptions(10, 5));
    // The rendition is reset only after the fill, so a nonzero attribute in the cells must have
    // been taken while red was active.
    feed(t, "\x1b[31m\x1b[65;1;1;1;2$x\x1b[m");
    Buffer& b = t.buffer();
    const PackedCell filled = b.ensureLine(0).packedCell(0);
    EXPECT_NE(filled.attributeId(), 0);
    EXPECT_EQ(filled.widthState(), PackedCell::narrow);
    EXPECT_EQ(filled.payload(), 0);
    EXPECT_EQ(filled.semantic(), 0);

    // The wide character covers columns 1 and 2 of row 3. Copying both to row 1, column 4 must put
    // its lead at index 3 and its tail at index 4.
    feed(t, "\x1b[3;1H\xe6\x97\xa5\x1b[3;1;3;2;1;1;4$v");
    EXPECT_EQ(b.ensureLine(0).packedCell(3).widthState(), PackedCell::wide);
    EXPECT_EQ(b.ensureLine(0).packedCell(4).widthState(), PackedCell::spacerTail);
    // The untouched third column reads as a space, and the tail cell adds no text of its own.
    EXPECT_EQ(rowText(t, 0), "AA \xe6\x97\xa5");
}

TEST(Rectangles, insertedColumnsAreInvertedSpacesAndUnwrapTheRows)
{
    Terminal t({}, smallOptions(10, 3));
    // Thirteen characters on ten columns wrap "klm" onto the second row, so that row starts out
    // flagged as wrapped. The insertion has to clear the flag.
    feed(t, "abcdefghijklm\x1b[1;1H\x1b[1'}");
    Buffer& b = t.buffer();
    const PackedCell blank = b.ensureLine(0).packedCell(0);
    // The new cell holds a real space, not the zero value of an empty cell, and its background is
    // the inverted default.
    EXPECT_EQ(blank.value(), uint32_t{' '});
    const Attribute attribute = b.cellArena()->attribute(blank.attributeId());
    EXPECT_EQ(attribute.bg.kind, Attribute::Color::Kind::defaultInvertedColor);
    EXPECT_FALSE(b.ensureLine(1).isWrapped());
    // The row was already full, so the j is pushed off the edge and the length stays at ten.
    EXPECT_EQ(b.ensureLine(0).usedLength(), 10);
    EXPECT_EQ(b.x(), 0); // the cursor stays
}

// On six columns the wide character occupies the last two. Shifting by one would leave its lead in
// the last column and its tail outside the screen, so the whole character is dropped and only the
// space and "abcd" remain.
TEST(Rectangles, insertColumnsBreaksAWideCharacterPushedOffTheEdge)
{
    Terminal t({}, smallOptions(6, 2));
    feed(t, "abcd\xe6\x97\xa5\x1b[1;1H\x1b[1'}");
    EXPECT_EQ(testing::rowCells(t, 0), " |a|b|c|d");
}

TEST(Rectangles, insertColumnsMovesSemanticMarksWithTheirCells)
{
    Terminal t({}, smallOptions(10, 3));
    // The cursor is on the first row when the columns are inserted, while the mark sits at column
    // 0 of the second. It has to move to column 2 together with the cells of its row.
    feed(t, "abc\x1b]133;A\x07\x1b[1;1H\x1b[2'}");
    const auto& marks = t.buffer().ensureLine(1).semanticMarks();
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].column, 2);
}

TEST(Rectangles, alignmentPatternResetsRegionAndMarginsAndHomesTheCursor)
{
    Terminal t({}, smallOptions(10, 5));
    // The region, the margins and the cursor are all moved off their defaults first, so that each
    // reset below is observable.
    feed(t, "\x1b[?69h\x1b[3;6s\x1b[2;4r\x1b[3;3H\x1b#8");
    Buffer& b = t.buffer();
    EXPECT_EQ(b.scrollTop(), 0);
    EXPECT_EQ(b.scrollBottom(), 4);
    EXPECT_EQ(b.marginLeft(), 0);
    EXPECT_EQ(b.marginRight(), 9);
    // Only the margin positions go back to the full width; the mode that permits margins stays on.
    EXPECT_TRUE(t.modes.marginMode);
    EXPECT_EQ(b.x(), 0);
    EXPECT_EQ(b.y(), 0);
    EXPECT_EQ(t.refreshRanges.refreshStart, 0);
    EXPECT_EQ(t.refreshRanges.refreshEnd, 5);
}

TEST(Rectangles, lineAttributesSetTheCursorLinesRenderMode)
{
    using Mode = BufferLine::RenderLineMode;
    Terminal t({}, smallOptions(10, 5));
    // The order matters: single comes last, so it has to undo a double width mode, and the
    // generation check after the loop relies on the row being single already.
    const struct {
        const char* bytes;
        Mode mode;
    } cases[] = {{"\x1b#3", Mode::doubledTop},
                 {"\x1b#4", Mode::doubledDown},
                 {"\x1b#6", Mode::doubleWidth},
                 {"\x1b#5", Mode::single}};
    for (const auto& c : cases) {
        // The cursor is placed on the second row each time, and the first row must stay single
        // throughout.
        feed(t, std::string("\x1b[2;1H") + c.bytes);
        EXPECT_EQ(t.buffer().ensureLine(1).renderMode(), c.mode) << c.bytes;
        EXPECT_EQ(t.buffer().ensureLine(0).renderMode(), Mode::single);
    }
    const uint64_t generation = t.buffer().ensureLine(1).generation();
    feed(t, "\x1b#5");
    EXPECT_EQ(t.buffer().ensureLine(1).generation(), generation); // unchanged mode: no bump
    // A final digit outside the table leaves the mode as it was.
    feed(t, "\x1b#7");
    EXPECT_EQ(t.buffer().ensureLine(1).renderMode(), Mode::single);
}

// The value 2 is stored, 3 is out of range and keeps the earlier 2, and an omitted parameter
// counts as 0 and is stored.
TEST(Rectangles, attributeChangeExtentIsRememberedUpToTwo)
{
    Terminal t({}, smallOptions(10, 5));
    feed(t, "\x1b[2*x");
    EXPECT_EQ(t.reportedOnly->attributeChangeExtent, 2);
    feed(t, "\x1b[3*x");
    EXPECT_EQ(t.reportedOnly->attributeChangeExtent, 2);
    feed(t, "\x1b[*x");
    EXPECT_EQ(t.reportedOnly->attributeChangeExtent, 0);
}

TEST(Rectangles, unsupportedIntermediatesAreLogged)
{
    Terminal t({}, smallOptions(10, 5));
    // Logging has to be switched on before the feed for these lines to be captured.
    t.setSilentLog(false);
    corvane::testing::captureLog();
    feed(t, "\x1b[2;3#x\x1b[5#}");
    const std::string out = corvane::testing::capturedLog();
    // The 35 in the first line is the character code of the # intermediate. The brace form has a
    // message of its own.
    EXPECT_EQ(out, "Info: Not implemented CSI x with collect: collect=[35] and pars=[2, 3]\n"
                   "Info: CSI # } not implemented- XTPOPSGR with [5]\n");
}

TEST(CharacterSets, designationsSelectTheTranslation)
{
    Terminal t({}, smallOptions(10, 5));
    // G0 becomes line drawing, so q and x turn into box characters, and then returns to plain
    // text. G1 gets the British set, where # is the pound sign; shift out selects it and shift in
    // goes back to G0. The comma form designates nothing, so the last # stays as it is.
    feed(t, "\x1b(0qx\x1b(Bq\x1b)A\x0e#\x0f#\x1b,A#");
    EXPECT_EQ(rowText(t, 0), "\xe2\x94\x80\xe2\x94\x82q\xc2\xa3##");
    EXPECT_FALSE(t.gCharsets[0].has_value());
    ASSERT_TRUE(t.gCharsets[1].has_value());
    EXPECT_FALSE(t.gCharsets[2].has_value());
    // The characters - . / address G1, G2 and G3, as do * and + for G2 and G3. G3 first receives
    // line drawing and is then emptied by the B designation.
    feed(t, "\x1b-0\x1b.A\x1b/0\x1b*A\x1b+B");
    EXPECT_EQ(t.gCharsets[1]->at('q'), "\xe2\x94\x80");
    EXPECT_EQ(t.gCharsets[2]->at('#'), "\xc2\xa3");
    EXPECT_FALSE(t.gCharsets[3].has_value()); // the United States set translates nothing
}

TEST(TerminalRectangleErase, eraseRectangleWritesSpacesInTheCurrentRenditionOverProtectedCells)
{
    Terminal t({}, smallOptions(8, 2));
    t.setCharacterProtection(true);
    feed(t, "abc");
    t.setCharacterProtection(false);
    // The first five columns span the protected "abc" and the unprotected "de". This erase ignores
    // protection, so both parts go.
    feed(t, "defgh\x1b[41m\x1b[1;1;1;5$z");
    const BufferLine& line = t.buffer().ensureLine(0);
    for (int64_t col = 0; col < 5; ++col) {
        const PackedCell cell = line.packedCell(col);
        EXPECT_EQ(cell.value(), 0x20u) << col;
        EXPECT_FALSE(cell.isProtected()) << col;
        // The red background is still active after the feed, so the erased cells must carry the
        // terminal's current style.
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
    // Columns 1 to 5 hold "ab", the protected "cd" and "e"; f lies outside. Only a, b and e are
    // erased.
    feed(t, "ef\x1b[0m\x1b[1;1;1;5${");
    EXPECT_EQ(testing::rowText(t, 0), "  cd f");
    const PackedCell erased = t.buffer().ensureLine(0).packedCell(0);
    // The rendition was reset before the erase, so the green background shows that the cell kept
    // its own colours.
    EXPECT_EQ(t.cellArena->cellAttribute(erased).bg, Attribute::Color::ansi256(2));

    // In this mode the same erase no longer spares "cd". Its text goes, but the cells keep their
    // protected flag.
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
    // Parameters are one-based with zero or omitted meaning the default, and the results are
    // zero-based and inclusive. For example 2;3;99;99 becomes 1, 2, 4, 9 after clamping. A
    // rectangle whose top lies below its bottom gives no value, as with 5 over 2, or 9 over the
    // last row.
    const Case cases[] = {
        {{}, false, Terminal::Rectangle{0, 0, 4, 9}},
        {{0, 0, 0, 0}, false, Terminal::Rectangle{0, 0, 4, 9}},
        {{2, 3, 99, 99}, false, Terminal::Rectangle{1, 2, 4, 9}},
        {{5, 1, 2, 80}, false, std::nullopt},
        {{1, 1, 1, 1}, true, Terminal::Rectangle{1, 2, 1, 2}},
        {{9, 9, 0, 0}, false, std::nullopt},
    };
    // The region and margins are set for every case, but they count only with origin mode on:
    // there 1;1 maps to row 1, column 2, while the other cases still span the full screen.
    setRegion(t, 1, 3);
    setMargins(t, 2, 9);
    for (const Case& c : cases) {
        feed(t, c.origin ? "\x1b[?6h" : "\x1b[?6l"); // DECOM
        const CsiParameters parameters(c.parameters.data(), static_cast<int64_t>(c.parameters.size()));
        const auto rect = t.rectangleFromParameters(parameters, 0);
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
    corvane::testing::captureLog();
    // The second sequence resembles the rectangle erase but has # in place of $, so it must
    // neither erase "abcd" nor add a log line.
    feed(t, "\x1b[1'z\x1b[1;1;1;4#z");
    EXPECT_EQ(corvane::testing::capturedLog(), "TODO: Enable Locator Reporting (DECELR)\n");
    EXPECT_EQ(screenText(t), "abcd");
}

} // namespace
} // namespace vorlith
