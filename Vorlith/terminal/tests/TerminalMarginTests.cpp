/*
 * Checks scroll regions, left and right margins, cursor style, soft reset, character sets and the
 * switch for 8-bit replies. The tests feed escape sequences, whose positions count from 1, and
 * compare buffer state counted from 0 or the text left on screen. Margin sequences depend on modes
 * set before them: origin mode changes where the cursor goes, and CSI s sets margins only while
 * mode 69 is on. Several tests therefore set up an unusual state first, so that a sequence that is
 * ignored can be told from one that resets.
 */
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlith {
namespace {

using testing::rowText;

using testing::HostedTerminal;

using testing::feed;
using testing::rowCells;
using testing::screenText;
using testing::setMargins;
using testing::smallOptions;

class StyleHost : public testing::RecordingDelegate {
public:
    void cursorStyleChanged(Terminal&, CursorStyle style) override
    {
        events.push_back(std::string("style ") + std::string(toString(style)));
    }
    void showCursor(Terminal&) override { events.push_back("showCursor"); }
};

TEST(TerminalMargins, topAndBottomMarginsSetTheRegionAndHomeTheCursor)
{
    struct Case {
        const char* sequence;
        int64_t top, bottom;
    };
    // The set-up region is rows 2 to 20. Inverted and one-row requests keep it, zeros or no
    // parameters select the whole screen, and a bottom of 99 is clamped to 23. The cursor goes
    // home in each case, even when the region is refused.
    const Case cases[] = {
        {"\x1b[5;10r", 4, 9}, {"\x1b[10;5r", 2, 20}, {"\x1b[1;1r", 2, 20},
        {"\x1b[0;0r", 0, 23}, {"\x1b[r", 0, 23},     {"\x1b[3;99r", 2, 23},
    };
    for (const auto& c : cases) {
        Terminal t({}, smallOptions(10, 24));
        feed(t, "\x1b[3;21r\x1b[7;7H");
        feed(t, c.sequence);
        EXPECT_EQ(t.buffer().scrollTop(), c.top) << c.sequence;
        EXPECT_EQ(t.buffer().scrollBottom(), c.bottom) << c.sequence;
        EXPECT_EQ(t.buffer().x(), 0) << c.sequence;
        EXPECT_EQ(t.buffer().y(), 0) << c.sequence;
    }
}

TEST(TerminalMargins, originModeHomesToTheRegion)
{
    Terminal t({}, smallOptions(10, 24));
    feed(t, "\x1b[?6h\x1b[5;10r");
    EXPECT_EQ(t.buffer().y(), 4);
}

TEST(TerminalMargins, aRegionScrollsOnlyItsRows)
{
    Terminal t({}, smallOptions(5, 5));
    // The region is rows 1 to 3 and the line feed comes on its last row, so "2" drops out and "x"
    // lands on the freed row. yBase staying 0 shows that "2" did not go to the scrollback.
    feed(t, "1\r\n2\r\n3\r\n4\r\n5\x1b[2;4r\x1b[4;1H\nx");
    EXPECT_EQ(screenText(t), "1\n3\n4\nx\n5");
    EXPECT_EQ(t.buffer().yBase(), 0);
}

TEST(TerminalMargins, leftAndRightMarginsNeedMarginMode)
{
    struct Case {
        const char* sequence;
        int64_t left, right;
    };
    // The right margin is settled first and the left is then limited to it: 10;5 gives right 4 and
    // left min(9, 4) = 4. Unlike the scroll region, this does not move the cursor.
    const Case cases[] = {
        {"\x1b[5;10s", 4, 9}, {"\x1b[10;5s", 4, 4}, {"\x1b[5;0s", 0, 0}, {"\x1b[s", 0, 19}, {"\x1b[3;99s", 2, 19},
    };
    for (const auto& c : cases) {
        Terminal t({}, smallOptions(20, 4));
        feed(t, "\x1b[?69h\x1b[2;3H");
        feed(t, c.sequence);
        EXPECT_EQ(t.buffer().marginLeft(), c.left) << c.sequence;
        EXPECT_EQ(t.buffer().marginRight(), c.right) << c.sequence;
        EXPECT_EQ(t.buffer().x(), 2) << c.sequence;
    }
    Terminal t({}, smallOptions(20, 4));
    // Without mode 69 the same bytes save the cursor, and the parameters 5 and 10 have no effect.
    feed(t, "\x1b[2;3H\x1b[5;10s");
    EXPECT_EQ(t.buffer().marginLeft(), 0);
    EXPECT_EQ(t.buffer().savedX, 2);
    EXPECT_EQ(t.buffer().savedY, 1);
}

TEST(TerminalMargins, marginsConfineWrappingAndScrolling)
{
    Terminal t({}, smallOptions(6, 3));
    // The margins are columns 1 to 3, so text wraps after three cells and continues at column 1,
    // not 0.
    feed(t, "\x1b[?69h\x1b[2;4s\x1b[1;2Habcdefgh");
    EXPECT_EQ(screenText(t), " abc\n def\n gh");
}

// Only the margin columns move, so a wide character with one half on each side of a margin
// is blanked whole first: no line keeps a lone half or gets another line's half.
TEST(TerminalMargins, movingTheMarginColumnsBlanksWideCharactersTheMarginsCut)
{
    struct Case {
        const char* name;
        const char* operation;
        std::vector<std::string> rows;
    };
    const std::string whole = "\xe4\xb8\xad(2)|~|\xe6\x96\x87(2)|~|\xe5\xad\x97(2)|~";
    // What "abcdef" becomes when columns 1 to 4 of a wide row move onto it. Its own "a" and "f"
    // stay outside the margins, the uncut character arrives whole at 2 and 3, and the two cut ones
    // leave blanks at 1 and 4.
    const std::string cutRow = "a|_|\xe6\x96\x87(2)|~|_|f";
    const Case cases[] = {
        {"line feed at the bottom", "\x1b[3;2H\n", {"_|b|c|d|e", cutRow, ""}},
        {"scroll up", "\x1b[S", {"_|b|c|d|e", cutRow, ""}},
        {"reverse index at the top", "\x1b[1;2H\x1bM", {"", cutRow, "_|b|c|d|e"}},
        {"scroll down", "\x1b[T", {"", cutRow, "_|b|c|d|e"}},
        {"insert line", "\x1b[2;2H\x1b[L", {whole, "a|_|_|_|_|f", "_|b|c|d|e"}},
        {"delete line", "\x1b[2;2H\x1b[M", {whole, cutRow, ""}},
    };
    for (const auto& c : cases) {
        Terminal t({}, smallOptions(6, 3));
        // Wide characters at columns 0-1, 2-3 and 4-5; the margins 1..4 cut the first and last.
        feed(t, "\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97\r\nabcdef\r\n\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97");
        // Set only after printing, since the margins would otherwise confine the text that fills
        // the rows.
        setMargins(t, 1, 4);
        feed(t, c.operation);
        for (int64_t row = 0; row < 3; ++row)
            EXPECT_EQ(rowCells(t, row), c.rows[static_cast<size_t>(row)]) << c.name << ", row " << row;
    }
}

TEST(TerminalCursorStyle, styleChangesAreReportedOnce)
{
    auto host = std::make_shared<StyleHost>();
    TerminalOptions options = smallOptions(10, 3);
    options.cursorStyle = CursorStyle::blinkUnderline;
    Terminal t(host, options);
    // Drops whatever was recorded during construction, so that only the sequences below count.
    host->events.clear();
    // The repeated 2, the unknown 7 and the form without the space report nothing. 0 returns to
    // the style given in the options, here blinkUnderline.
    feed(t, "\x1b[2 q\x1b[2 q\x1b[7 q\x1b[2q\x1b[0 q\x1b[6 q");
    EXPECT_EQ(host->events, (std::vector<std::string>{"style steadyBlock", "style blinkUnderline", "style steadyBar"}));
    EXPECT_EQ(t.options().cursorStyle, CursorStyle::steadyBar);
}

TEST(TerminalSoftReset, keepsScreenAndCursorAndResetsTheWorkingState)
{
    auto host = std::make_shared<StyleHost>();
    Terminal t(host, smallOptions(10, 4));
    // Moves nearly every setting away from its default. Origin mode makes row 3 count from the
    // region's top, and the region's bottom limits it to row 2. The literal is split before "7"
    // because a hex escape would otherwise swallow that digit.
    feed(t, "hello\x1b[4h\x1b[?6h\x1b[?7l\x1b[2;3r\x1b[1;31;41m\x1b[?1h\x1b[?25l\x1b(0\x1b[?2004h\x1b[3;4H\x1b"
            "7");
    // Two saved entries with different fates: the reset keeps 2004 and drops 2500.
    t.savedPrivateModes[2004] = true;
    t.savedPrivateModes[2500] = true;
    t.palette.ansiColors[3] = Color{1, 1, 1};
    host->events.clear();
    feed(t, "\x1b[!p");
    EXPECT_EQ(screenText(t), "hello");
    EXPECT_EQ(t.buffer().x(), 3);
    EXPECT_EQ(t.buffer().y(), 2);
    EXPECT_FALSE(t.modes.insertMode || t.normalBuffer->modes().insertMode
                 || t.normalBuffer->modes().bulkInsertBlocked());
    EXPECT_FALSE(t.modes.originMode);
    EXPECT_TRUE(t.modes.wraparound && t.normalBuffer->modes().wraparound);
    EXPECT_FALSE(t.modes.applicationCursor);
    EXPECT_FALSE(t.modes.cursorHidden);
    EXPECT_EQ(t.buffer().scrollTop(), 0);
    EXPECT_EQ(t.buffer().scrollBottom(), 3);
    EXPECT_EQ(t.curAttr, Attribute::defaultAttribute());
    EXPECT_EQ(t.currentEraseBlankCell.rawValue, 0u);
    EXPECT_EQ(t.charset, t.gCharsets[0]); // G0 is invoked again; designations stay
    EXPECT_EQ(t.buffer().savedX, 0);
    EXPECT_TRUE(t.modes.bracketedPasteMode); // reporting modes are kept
    EXPECT_EQ(t.savedPrivateModes, (std::map<int64_t, bool>{{2004, true}}));
    EXPECT_EQ(t.palette.ansiColors, t.palette.defaultAnsiColors);
    EXPECT_EQ(host->events, (std::vector<std::string>{"colorChanged all", "showCursor"}));
    // Printing proves the reset in use: without origin mode 1;1 is the top row, and without insert
    // mode "j" replaces "h". G0 still holds the line drawing set, so it must be set to ASCII
    // before "j" is printed.
    feed(t, "\r\x1b[1;1H\x1b(Bj");
    EXPECT_EQ(screenText(t), "jello");
}

TEST(TerminalCharacterSets, designationsAndShiftsTranslatePrinting)
{
    Terminal t({}, smallOptions(20, 2));
    // Shift-out and shift-in switch between G1 and G0, so the same "q" prints as a line or a
    // letter, and "#" as a pound sign or itself. The last "#" stays plain although G0 was just
    // given the A set, because ESC % G comes in between.
    feed(t, "\x1b(0qx\x1b(Bqx\x1b)0\x0eq\x0fq\x1b)A\x0e#\x0f#\x1b(A\x1b%G#");
    EXPECT_EQ(screenText(t), "\xE2\x94\x80\xE2\x94\x82qx\xE2\x94\x80q\xC2\xA3##");
    EXPECT_EQ(TerminalInternals::gLevel(t), 0);
}

TEST(TerminalCharacterSets, theDesignationIsSavedWithTheCursor)
{
    Terminal t({}, smallOptions(20, 2));
    // ESC 8 brings back both the position and the line drawing set, so the second "q" overwrites
    // the first one as a line.
    feed(t, "\x1b(0\x1b"
            "7\x1b(Bq\x1b"
            "8q");
    EXPECT_EQ(screenText(t), "\xE2\x94\x80");
}

TEST(TerminalReplies, eightBitControlsAreSwitchedByEscape)
{
    Terminal t({}, smallOptions(20, 2));
    feed(t, "\x1b G");
    EXPECT_TRUE(t.cc.send8bit);
    feed(t, "\x1b F");
    EXPECT_FALSE(t.cc.send8bit);
}

// --- DECSTBM and DECSLRM ---

struct MarginCase {
    const char* name;
    std::string bytes;
    // Expected values count from 0, so "5;10" in `bytes` appears here as 4 and 9.
    int64_t top, bottom, left, right;
    int64_t x, y;
};

void PrintTo(const MarginCase& c, std::ostream* os) { *os << c.name; }

class MarginTable : public ::testing::TestWithParam<MarginCase> {};

TEST_P(MarginTable, sequenceSetsTheMargins)
{
    const MarginCase& c = GetParam();
    HostedTerminal h;
    Terminal& t = h.terminal;
    feed(t, c.bytes);
    EXPECT_EQ(t.buffer().scrollTop(), c.top);
    EXPECT_EQ(t.buffer().scrollBottom(), c.bottom);
    EXPECT_EQ(t.buffer().marginLeft(), c.left);
    EXPECT_EQ(t.buffer().marginRight(), c.right);
    EXPECT_EQ(t.buffer().x(), c.x);
    EXPECT_EQ(t.buffer().y(), c.y);
}

// Refused regions are tried after 3;20, so rows 2 to 19 show that the old region survived. CSI r
// puts the cursor at column 0, on the region's top row in origin mode; CSI s leaves it at 6, 2.
// With the "$" intermediate the sequence is no longer a region request, and the full screen stays
// selected.
INSTANTIATE_TEST_SUITE_P(
    Terminal, MarginTable,
    ::testing::Values(MarginCase{"region", "\x1b[12;12H\x1b[5;10r", 4, 9, 0, 79, 0, 0},
                      MarginCase{"regionHomesIntoItInOriginMode", "\x1b[?6h\x1b[5;10r", 4, 9, 0, 79, 0, 4},
                      MarginCase{"invertedRegionKeepsTheOldOne", "\x1b[3;20r\x1b[12;12H\x1b[10;5r", 2, 19, 0, 79, 0, 0},
                      MarginCase{"oneRowRegionKeepsTheOldOne", "\x1b[3;20r\x1b[1;1r", 2, 19, 0, 79, 0, 0},
                      MarginCase{"zerosSelectTheWholeScreen", "\x1b[3;20r\x1b[0;0r", 0, 23, 0, 79, 0, 0},
                      MarginCase{"noParametersSelectTheWholeScreen", "\x1b[3;20r\x1b[r", 0, 23, 0, 79, 0, 0},
                      MarginCase{"bottomBeyondTheScreen", "\x1b[3;99r", 2, 23, 0, 79, 0, 0},
                      MarginCase{"regionWithAnIntermediateIsIgnored", "\x1b[3;20$r", 0, 23, 0, 79, 0, 0},
                      MarginCase{"leftRight", "\x1b[?69h\x1b[3;7H\x1b[5;10s", 0, 23, 4, 9, 6, 2},
                      MarginCase{"leftBeyondRight", "\x1b[?69h\x1b[10;5s", 0, 23, 4, 4, 0, 0},
                      MarginCase{"rightZero", "\x1b[?69h\x1b[5;0s", 0, 23, 0, 0, 0, 0},
                      MarginCase{"noParametersGiveTheFullWidth", "\x1b[?69h\x1b[5;10s\x1b[s", 0, 23, 0, 79, 0, 0},
                      MarginCase{"rightBeyondTheScreen", "\x1b[?69h\x1b[70;200s", 0, 23, 69, 79, 0, 0},
                      MarginCase{"withoutMarginModeTheCursorIsSaved", "\x1b[3;7H\x1b[5;10s", 0, 23, 0, 79, 6, 2}));

TEST(TerminalMargins, withoutMarginModeTheSequenceSavesTheCursor)
{
    HostedTerminal h;
    Terminal& t = h.terminal;
    feed(t, "\x1b[3;7H\x1b[5;10s\x1b[1;1H\x1b[u");
    EXPECT_EQ(t.buffer().x(), 6);
    EXPECT_EQ(t.buffer().y(), 2);
}

TEST(TerminalMargins, lineFeedScrollsOnlyInsideTheRegion)
{
    HostedTerminal h(smallOptions(10, 5));
    Terminal& t = h.terminal;
    // Three rows take four lines, so the last line feed pushes "a" out, while rows 0 and 4 outside
    // the region stay as they are.
    feed(t, "top\x1b[2;4r\x1b[2;1Ha\r\nb\r\nc\r\nd\x1b[5;1Hbottom");
    EXPECT_EQ(rowText(t, 0), "top");
    EXPECT_EQ(rowText(t, 1), "b");
    EXPECT_EQ(rowText(t, 2), "c");
    EXPECT_EQ(rowText(t, 3), "d");
    EXPECT_EQ(rowText(t, 4), "bottom");
}

} // namespace
} // namespace vorlith
