/*
 * Drives cursor movement by feeding escape sequences to a terminal and comparing where the cursor
 * ends up. Three tables hold the bulk of the cases: plain movement, backward movement across row
 * ends, and cursor style; each is a struct of input and expected result run by one parameterised
 * test. The separate tests cover side effects, such as what save and restore bring back and what a
 * line feed does to the row it enters. Positions read from the buffer count from zero, while
 * parameters in the sequences count from one.
 */
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace vorlith {
namespace {

using Events = std::vector<std::string>;

using testing::HostedTerminal;

using testing::feed;
using testing::rowCells;
using testing::screenText;
using testing::smallOptions;

// One row of the movement table. x and y are zero-based, so the bytes for row 5, column 10 expect
// 9 and 4. setUp changes the terminal before the bytes are fed and may be left empty.
struct CursorCase {
    const char* name;
    std::string bytes;
    int64_t x;
    int64_t y;
    std::function<void(Terminal&)> setUp = {};
};

// GoogleTest finds this by argument type and uses it to describe the parameter, so a failure shows
// the case name instead of a dump of the struct's bytes.
void PrintTo(const CursorCase& c, std::ostream* os) { *os << c.name; }

// Scroll region rows 2-5 and left/right margins 10-39, as DECSTBM and DECSLRM would set them.
void regionAndMargins(Terminal& t, bool origin)
{
    // Sets the fields directly instead of feeding the sequences, which would also move the cursor,
    // so the cases still start from column 0, row 0.
    Buffer& b = t.buffer();
    b.setScrollTop(2);
    b.setScrollBottom(5);
    b.setMarginLeft(10);
    b.setMarginRight(39);
    t.modes.marginMode = true;
    // Origin mode makes CUP count from the region's corner: row 2, column 3 lands on row 2 + 1 =
    // 3, column 10 + 2 = 12.
    t.modes.originMode = origin;
}

class CursorTable : public ::testing::TestWithParam<CursorCase> {};

TEST_P(CursorTable, sequenceMovesTheCursor)
{
    const CursorCase& c = GetParam();
    Terminal t({}, smallOptions(80, 24));
    // An empty function must not be called, as that would throw, so cases without a set-up step
    // skip it.
    if (c.setUp)
        c.setUp(t);
    feed(t, c.bytes);
    EXPECT_EQ(t.buffer().x(), c.x);
    EXPECT_EQ(t.buffer().y(), c.y);
}

// Movement stops at the screen edges, or at the region or margins when the cursor starts inside
// them. CUB from column 19 stops at the left margin 10, but from column 4, already outside, it
// runs to 0. Tab stops lie eight columns apart, so CBT 2 from column 29 passes 24 and ends on 16.
// After 80 characters the cursor is waiting to wrap, and a backspace goes to 78 rather than 79.
// Some literals are split because a following digit or letter would extend a hex escape.
INSTANTIATE_TEST_SUITE_P(Terminal, CursorTable,
                         ::testing::Values(CursorCase{"cup", "\x1b[5;10H", 9, 4},
                                           CursorCase{"cupWithoutParameters", "\x1b[5;10H\x1b[H", 0, 0},
                                           CursorCase{"cupRowOnly", "\x1b[7H", 0, 6},
                                           CursorCase{"cupClamped", "\x1b[99;999H", 79, 23},
                                           CursorCase{"hvp", "\x1b[3;4f", 3, 2},
                                           CursorCase{"hvpClamped", "\x1b[99;999f", 79, 23},
                                           CursorCase{"cuu", "\x1b[10;5H\x1b[3A", 4, 6},
                                           CursorCase{"cuuStopsAtRowZero", "\x1b[3;5H\x1b[9A", 4, 0},
                                           CursorCase{"cud", "\x1b[4B", 0, 4},
                                           CursorCase{"cudStopsAtTheLastRow", "\x1b[99B", 0, 23},
                                           CursorCase{"cuf", "\x1b[5C", 5, 0},
                                           CursorCase{"cufZeroMovesOne", "\x1b[0C", 1, 0},
                                           CursorCase{"cufStopsAtTheLastColumn", "\x1b[200C", 79, 0},
                                           CursorCase{"cub", "\x1b[10G\x1b[3D", 6, 0},
                                           CursorCase{"cubZeroMovesOne", "\x1b[10G\x1b[0D", 8, 0},
                                           CursorCase{"cnl", "\x1b[5G\x1b[2E", 0, 2},
                                           CursorCase{"cpl", "\x1b[5;5H\x1b[2F", 0, 2},
                                           CursorCase{"cha", "\x1b[12G", 11, 0},
                                           CursorCase{"chaClamped", "\x1b[200G", 79, 0},
                                           CursorCase{"hpa", "\x1b[7`", 6, 0},
                                           CursorCase{"hpr", "\x1b[7G\x1b[3a", 9, 0},
                                           CursorCase{"hprClamped", "\x1b[300a", 79, 0},
                                           CursorCase{"vpa", "\x1b[5d", 0, 4},
                                           CursorCase{"vpr", "\x1b[2;3H\x1b[4e", 2, 5},
                                           CursorCase{"vprClamped", "\x1b[90e", 0, 23},
                                           CursorCase{"backspace", "abc\b", 2, 0},
                                           CursorCase{"backspaceAtColumnZero", "\b\b", 0, 0},
                                           CursorCase{"backspaceFromPendingWrap", std::string(80, 'x') + "\b", 78, 0},
                                           CursorCase{"carriageReturn", "abc\r", 0, 0},
                                           CursorCase{"lineFeedKeepsTheColumn", "abc\n", 3, 1},
                                           CursorCase{"lineFeedCancelsPendingWrap", std::string(80, 'x') + "\n", 79, 1},
                                           CursorCase{"verticalTabAndFormFeed", "\x0b\x0c", 0, 2},
                                           CursorCase{"nextLine",
                                                      "abc\x1b"
                                                      "E",
                                                      0, 1},
                                           CursorCase{"index",
                                                      "abc\x1b"
                                                      "D",
                                                      3, 1},
                                           CursorCase{"tab", "\t", 8, 0}, CursorCase{"tabTwice", "a\t\t", 16, 0},
                                           CursorCase{"tabStopsAtTheLastColumn", "\x1b[75G\t\t", 79, 0},
                                           CursorCase{"cht", "\x1b[3I", 24, 0}, CursorCase{"chtZero", "\x1b[0I", 8, 0},
                                           CursorCase{"cbt", "\x1b[30G\x1b[2Z", 16, 0},
                                           CursorCase{"cbtFromColumnZero", "\x1b[Z", 0, 0},
                                           CursorCase{"hts", "\x1b[5G\x1bH\r\t", 4, 0},
                                           CursorCase{"tbcAtCursor", "\x1b[9G\x1b[0g\r\t", 16, 0},
                                           CursorCase{"tbcAll", "\x1b[3g\t", 79, 0},
                                           CursorCase{"tbcOtherValuesChangeNothing", "\x1b[2g\x1b[5g\t", 8, 0},
                                           CursorCase{"saveAndRestore",
                                                      "\x1b[5;6H\x1b"
                                                      "7\x1b[H\x1b"
                                                      "8",
                                                      5, 4},
                                           CursorCase{"scoSaveAndRestore", "\x1b[5;6H\x1b[s\x1b[H\x1b[u", 5, 4},
                                           CursorCase{"restoreWithoutSave",
                                                      "\x1b[5;6H\x1b"
                                                      "8",
                                                      0, 0},
                                           CursorCase{"cuuInsideRegionStopsAtItsTop", "\x1b[5;1H\x1b[9A", 0, 2,
                                                      [](Terminal& t) { regionAndMargins(t, false); }},
                                           CursorCase{"cudBelowRegionGoesToTheLastRow", "\x1b[8;1H\x1b[30B", 0,
                                                      23, [](Terminal& t) { regionAndMargins(t, false); }},
                                           CursorCase{"chaWithOriginAndMargins", "\x1b[200G", 39, 0,
                                                      [](Terminal& t) { regionAndMargins(t, true); }},
                                           CursorCase{"cupWithOriginMode", "\x1b[2;3H", 12, 3,
                                                      [](Terminal& t) { regionAndMargins(t, true); }},
                                           CursorCase{"cupWithOriginModeClampsToTheRegion", "\x1b[20;3H", 12,
                                                      5, [](Terminal& t) { regionAndMargins(t, true); }},
                                           CursorCase{"vpaWithOriginMode", "\x1b[9d",
                                                      0, 5, [](Terminal& t) { regionAndMargins(t, true); }},
                                           CursorCase{"cufBeyondTheRightMarginGoesToTheScreenEdge", "\x1b[50G\x1b[99C",
                                                      79, 0, [](Terminal& t) { regionAndMargins(t, false); }},
                                           CursorCase{"cubStopsAtTheLeftMargin", "\x1b[20G\x1b[99D", 10, 0,
                                                      [](Terminal& t) { regionAndMargins(t, false); }},
                                           CursorCase{"cubLeftOfTheMarginStopsAtZero", "\x1b[5G\x1b[99D", 0, 0,
                                                      [](Terminal& t) { regionAndMargins(t, false); }},
                                           CursorCase{"crInsideMarginsGoesToTheLeftMargin", "\x1b[20G\r", 10,
                                                      0, [](Terminal& t) { regionAndMargins(t, false); }},
                                           CursorCase{"crLeftOfTheMarginGoesToZero", "\x1b[5G\r", 0, 0,
                                                      [](Terminal& t) { regionAndMargins(t, false); }},
                                           CursorCase{"lineFeedOnBottomMarginOutsideMarginsStays", "\x1b[6;50H\n", 49,
                                                      5, [](Terminal& t) { regionAndMargins(t, false); }},
                                           CursorCase{"lineFeedOnTheLastRowBelowTheRegionStays", "\x1b[24;1H\n", 0, 23,
                                                      [](Terminal& t) { regionAndMargins(t, false); }},
                                           CursorCase{"indexOutsideMarginsOnTheBottomMarginStays",
                                                      "\x1b[6;50H\x1b"
                                                      "D",
                                                      49, 5, [](Terminal& t) { regionAndMargins(t, false); }},
                                           CursorCase{"lnmReturnsToColumnZeroWithoutOriginMode", "\x1b[20G\n", 0, 1,
                                                      [](Terminal& t) {
                                                          regionAndMargins(t, false);
                                                          // Line feed mode adds a return to the line feed.
                                                          // With origin mode off it goes to column 0, although
                                                          // column 19 lies inside the margins.
                                                          t.modes.lineFeedMode = true;
                                                      }},
                                           CursorCase{"lnmWithOriginAndMarginsReturnsToTheMargin", "\x1b[1;20H\n", 10,
                                                      3, [](Terminal& t) {
                                                          regionAndMargins(t, true);
                                                          // The address 1;20 is taken from the region's corner
                                                          // and gives row 2, column 29; the line feed then
                                                          // moves to row 3 and returns to the left margin at
                                                          // 10.
                                                          t.modes.lineFeedMode = true;
                                                      }}));

TEST(TerminalCursor, restoreBringsBackAttributeCharsetAndModesAndClampsToTheScreen)
{
    Terminal t({}, smallOptions(20, 10));
    Attribute red;
    red.fg = Attribute::Color::ansi256(1);
    red.bg = Attribute::Color::ansi256(2);
    t.setCurrentAttribute(red);
    t.charset = Buffer::Charset{{'q', "-"}};
    t.modes.characterProtection = true;
    // Saves row 8, column 17, which the smaller screen set up below no longer has.
    feed(t, "\x1b[9;18H\x1b"
            "7");
    t.setCurrentAttribute(Attribute::defaultAttribute());
    t.charset.reset();
    t.modes.characterProtection = false;
    // Shrinks the buffer and the terminal's sizes by hand. The saved position is then outside a
    // screen of 10 by 5 and has to be clamped to column 9, row 4.
    t.normalBuffer->resize(10, 5);
    TerminalInternals::cols(t) = 10;
    TerminalInternals::rows(t) = 5;
    feed(t, "\x1b"
            "8");
    EXPECT_EQ(t.buffer().x(), 9);
    EXPECT_EQ(t.buffer().y(), 4);
    EXPECT_EQ(t.curAttr, red);
    // The style id and the blank cell used for erasing have to follow the attribute, or they would
    // still carry the default one set above.
    EXPECT_EQ(t.cellArena->attribute(t.curStyleID), red);
    EXPECT_EQ(t.cellArena->attribute(t.currentEraseBlankCell.attributeId()).bg, Attribute::Color::ansi256(2));
    ASSERT_TRUE(t.charset.has_value());
    EXPECT_EQ(t.charset->at('q'), "-");
    EXPECT_TRUE(t.modes.characterProtection);
    // Both buffers keep their own copy of the protection mode, which has to be updated along with
    // the terminal's. With it on, the buffer's modes report bulk insertion as blocked.
    EXPECT_TRUE(t.normalBuffer->modes().characterProtection && t.altBuffer->modes().characterProtection);
    EXPECT_TRUE(t.normalBuffer->modes().bulkInsertBlocked());
}

TEST(TerminalCursor, saveAndRestoreWithParametersDoNothing)
{
    Terminal t({}, smallOptions(20, 10));
    feed(t, "\x1b[3;3H");
    const int64_t a = 1;
    // These calls go straight to the method instead of through feed, so the test takes the lock
    // itself.
    t.terminalLock.lock();
    t.saveCursor(CsiParameters(&a, 1));
    t.terminalLock.unlock();
    EXPECT_EQ(t.buffer().savedX, 0);
    feed(t, "\x1b"
            "7\x1b[H");
    t.terminalLock.lock();
    // A valid save at column 2 exists by now, so staying at 0 shows that the parameter stopped the
    // restore.
    t.restoreCursor(CsiParameters(&a, 1));
    t.terminalLock.unlock();
    EXPECT_EQ(t.buffer().x(), 0);
}

TEST(TerminalCursor, movingDownOntoAWrappedRowUnwrapsIt)
{
    Terminal t({}, smallOptions(5, 4));
    feed(t, "abcdefg\x1b[H");
    ASSERT_TRUE(t.buffer().ensureLine(1).isWrapped());
    const uint64_t generation = t.buffer().ensureLine(1).generation();
    feed(t, "\n");
    EXPECT_FALSE(t.buffer().ensureLine(1).isWrapped());
    // The generation has to rise with the flag, so that a reader comparing generations notices the
    // change.
    EXPECT_GT(t.buffer().ensureLine(1).generation(), generation);
}

TEST(TerminalCursor, lineFeedGivesTheNewLineTheCurrentBidiState)
{
    Terminal t({}, smallOptions(5, 4));
    // Changes just the current state; row 0 already exists and keeps its direction, while the row
    // the line feed enters takes the new one.
    t._currentBidiState.fallbackDirection = BidiDirection::rightToLeft;
    feed(t, "\n");
    EXPECT_EQ(t.buffer().ensureLine(1).bidiState().fallbackDirection, BidiDirection::rightToLeft);
    EXPECT_EQ(t.buffer().ensureLine(0).bidiState().fallbackDirection, BidiDirection::leftToRight);
}

struct ReverseWrapCase {
    const char* name;
    // Chooses which of the two reverse-wrap modes is on; the test turns the other one off.
    bool extended;
    std::string bytes;
    int64_t x;
    int64_t y;
};

void PrintTo(const ReverseWrapCase& c, std::ostream* os) { *os << c.name; }

class ReverseWrapTable : public ::testing::TestWithParam<ReverseWrapCase> {};

TEST_P(ReverseWrapTable, backspaceAndCubCrossRowEnds)
{
    const ReverseWrapCase& c = GetParam();
    Terminal t({}, smallOptions(5, 4));
    t.modes.reverseWraparound = !c.extended;
    t.modes.reverseWraparoundExtended = c.extended;
    feed(t, c.bytes);
    EXPECT_EQ(t.buffer().x(), c.x);
    EXPECT_EQ(t.buffer().y(), c.y);
}

// In the plain mode a backward step crosses to the row above only if the current row is a
// soft-wrapped continuation. CUB 4 from column 2 of row 1 goes through 1 and 0, then 4 and 3 of
// row 0. With a wrap pending, the first step just cancels it, so the cursor stays on column 4. The
// extended mode also crosses hard line ends and goes from the top left to the last column of the
// bottom row.
INSTANTIATE_TEST_SUITE_P(Terminal, ReverseWrapTable,
                         ::testing::Values(ReverseWrapCase{"intoTheSoftWrappedRowAbove", false, "abcdefg\r\b", 4, 0},
                                           ReverseWrapCase{"notAcrossAHardLineEnd", false, "abc\r\nde\r\b", 0, 1},
                                           ReverseWrapCase{"notFromRowZero", false, "ab\r\b", 0, 0},
                                           ReverseWrapCase{"cubCountsAcrossRows", false, "abcdefg\x1b[4D", 3, 0},
                                           ReverseWrapCase{"pendingWrapCountsAsOneStep", false, "abcde\b", 4, 0},
                                           ReverseWrapCase{"extendedWrapsFromTheTopToTheBottom", true, "\b", 4, 3},
                                           ReverseWrapCase{"extendedIgnoresTheWrapFlag", true, "abc\r\nde\r\b", 4, 0}));

TEST(TerminalCursor, linesJoinTheActivePromptGroupWhileAPromptIsTyped)
{
    Terminal t({}, smallOptions(10, 4));
    Buffer& b = t.buffer();
    b.semanticInput = SemanticInputState::armed;
    b.beginSemanticPromptGroup(0);
    const uint64_t group = b.activeSemanticGroupID();
    ASSERT_NE(group, 0u);
    feed(t, "\n");
    EXPECT_EQ(b.ensureLine(1).semanticHardContinuationGroup(), group);
    // Once input is idle, a new line starts outside the group.
    b.semanticInput = SemanticInputState::idle;
    feed(t, "\n");
    EXPECT_FALSE(b.ensureLine(2).semanticHardContinuationGroup().has_value());
}

TEST(TerminalCursor, textAfterCursorMovesLandsWhereTheCursorIs)
{
    Terminal t({}, smallOptions(10, 4));
    // The address with column 10 puts D in the last column and leaves a wrap pending; the return
    // cancels it, so E lands on row 1 in front of the text already there.
    feed(t, "\x1b[2;3HAB\x1b[4;1HC\x1b[1;10HD\r\nE");
    EXPECT_EQ(screenText(t), "         D\nE AB\n\nC");
    // The underscore marks a cell that was never written, which the screen text above shows as a
    // space.
    EXPECT_EQ(rowCells(t, 1), "E|_|A|B");
}

// --- DECSCUSR ---

struct CursorStyleCase {
    const char* name;
    std::string bytes;
    CursorStyle style;
    // The host notifications expected, in order; an empty list means that the host must not be
    // told.
    Events events;
};

void PrintTo(const CursorStyleCase& c, std::ostream* os) { *os << c.name; }

class CursorStyleTable : public ::testing::TestWithParam<CursorStyleCase> {};

TEST_P(CursorStyleTable, sequenceSelectsTheStyle)
{
    const CursorStyleCase& c = GetParam();
    TerminalOptions options = smallOptions(20, 5);
    // Chosen to differ from the styles the sequences select by number, so going back to the
    // configured default shows up in both checks.
    options.cursorStyle = CursorStyle::blinkUnderline;
    HostedTerminal h(options);
    feed(h.terminal, c.bytes);
    EXPECT_EQ(h.terminal.options().cursorStyle, c.style);
    EXPECT_EQ(h.host->events, c.events);
}

// A style equal to the current one sends no second event. Zero and a missing parameter both go
// back to the configured style, not to a fixed one, and the return is reported. The space before q
// is part of the sequence: without it, and for the unknown style 7, the style stays as it was and
// the host hears nothing.
INSTANTIATE_TEST_SUITE_P(
    Terminal, CursorStyleTable,
    ::testing::Values(CursorStyleCase{"steadyBlock", "\x1b[2 q", CursorStyle::steadyBlock, {"cursorStyle steadyBlock"}},
                      CursorStyleCase{"repeatTellsTheHostOnce",
                                      "\x1b[2 q\x1b[2 q",
                                      CursorStyle::steadyBlock,
                                      {"cursorStyle steadyBlock"}},
                      CursorStyleCase{"blinkBlock", "\x1b[1 q", CursorStyle::blinkBlock, {"cursorStyle blinkBlock"}},
                      CursorStyleCase{"steadyBar", "\x1b[6 q", CursorStyle::steadyBar, {"cursorStyle steadyBar"}},
                      CursorStyleCase{"zeroReturnsToTheDefault",
                                      "\x1b[5 q\x1b[0 q",
                                      CursorStyle::blinkUnderline,
                                      {"cursorStyle blinkBar", "cursorStyle blinkUnderline"}},
                      CursorStyleCase{"noParameterIsTheDefault",
                                      "\x1b[4 q\x1b[ q",
                                      CursorStyle::blinkUnderline,
                                      {"cursorStyle steadyUnderline", "cursorStyle blinkUnderline"}},
                      CursorStyleCase{"unknownStyleIsIgnored", "\x1b[7 q", CursorStyle::blinkUnderline, {}},
                      CursorStyleCase{"withoutTheSpaceNothingHappens", "\x1b[2q", CursorStyle::blinkUnderline, {}}));

} // namespace
} // namespace vorlith
