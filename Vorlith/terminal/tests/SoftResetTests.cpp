/*
 * Tests the soft reset (CSI ! p), cursor style selection (CSI Ps SP q) and the scroll region and
 * left/right margins (CSI r and CSI s). The soft reset tests first move state away from its
 * defaults, by sequences or direct field writes, then send the reset and check what returned and
 * what was kept. Many modes live both in the terminal and in its two buffers, so the copies are
 * checked together. The style and margin tables start each case on a new terminal, which keeps the
 * cases independent.
 */
#include "Vorlith/terminal/tests/ModeTestSupport.h"

#include <gtest/gtest.h>

namespace vorlith {
namespace {

using testing::feed;
using testing::HostedTerminal;
using testing::rowText;
using testing::smallOptions;

using Events = std::vector<std::string>;

// --- DECSTR ---

TEST(TerminalSoftReset, resetsWorkingModesAndKeepsScreenAndCursor)
{
    HostedTerminal h;
    Terminal& t = h.terminal;
    // Margin mode 69 has to come first, because without it CSI s saves the cursor instead of
    // setting columns 4 to 19. The rest turns on origin, insert and other modes, and turns off
    // send/receive, wraparound and the visible cursor.
    feed(t, "\x1b[?69h\x1b[5;20s\x1b[3;10r\x1b[?6;1;66;45;1045;67h\x1b[2;4h\x1b[12l\x1b[?7l\x1b[?25l");
    // Origin mode counts from the region's corner at row 2, column 4. So "kept" starts at column
    // 4, and position 4;7 becomes row 2 + 3 = 5 and column 4 + 6 = 10, where the reset must leave
    // the cursor.
    feed(t, "\x1b[1;1Hkept\x1b[4;7H");
    h.host->events.clear();
    feed(t, "\x1b[!p");

    EXPECT_EQ(rowText(t, 2), "    kept") << "origin mode put the text at the region's corner";
    EXPECT_EQ(t.buffer().x(), 10);
    EXPECT_EQ(t.buffer().y(), 5);
    EXPECT_FALSE(t.modes.originMode || t.modes.applicationCursor || t.modes.applicationKeypad || t.modes.reverseWraparound
                 || t.modes.reverseWraparoundExtended || t.modes.backarrowKeyMode || t.modes.keyboardActionMode || t.modes.insertMode
                 || t.modes.cursorHidden);
    // Send/receive mode and wraparound are on by default, so for them a reset means switching on.
    EXPECT_TRUE(t.modes.sendReceiveMode);
    // The buffers hold their own copies of these modes. One left stale would make a buffer treat
    // text differently from what the terminal reports.
    for (const Buffer* b : {t.normalBuffer.get(), t.altBuffer.get()}) {
        EXPECT_TRUE(b->modes().wraparound);
        EXPECT_FALSE(b->modes().marginMode || b->modes().insertMode || b->modes().bulkInsertBlocked());
    }
    EXPECT_TRUE(t.modes.wraparound);
    EXPECT_FALSE(t.modes.marginMode);
    EXPECT_EQ(t.buffer().scrollTop(), 0);
    EXPECT_EQ(t.buffer().scrollBottom(), 23);
    EXPECT_EQ(t.buffer().marginLeft(), 0);
    EXPECT_EQ(t.buffer().marginRight(), 79);
    // The cursor was hidden, so the host has to be told to show it again.
    EXPECT_EQ(h.host->events, (Events{"colorChanged all", "showCursor"}));
}

TEST(TerminalSoftReset, insertModeEndsSoTextIsReplacedAgain)
{
    HostedTerminal h;
    Terminal& t = h.terminal;
    // The X lands on the a. Were insert mode still on, the row would read "Xabc".
    feed(t, "abc\r\x1b[4h\x1b[!pX");
    EXPECT_EQ(rowText(t, 0), "Xbc");
    EXPECT_FALSE(t.normalBuffer->modes().insertMode);
}

TEST(TerminalSoftReset, attributeAndEraseCellsReturnToTheDefault)
{
    HostedTerminal h;
    Terminal& t = h.terminal;
    feed(t, "\x1b[1;41m\x1b[!p");
    EXPECT_EQ(t.curAttr, Attribute::defaultAttribute());
    EXPECT_EQ(t.curStyleID, 0);
    EXPECT_EQ(t.currentEraseAttribute, Attribute::defaultAttribute());
    // Raw values compare the whole packed cell, so any style left over from the bold red text
    // would show here.
    EXPECT_EQ(t.currentEraseBlankCell.rawValue, 0u);
    EXPECT_EQ(t.currentEraseSpaceCell.rawValue, 128u);
}

TEST(TerminalSoftReset, savedCursorCharsetsAndProtectionAreReset)
{
    HostedTerminal h;
    Terminal& t = h.terminal;
    // Saves the cursor at row 4, column 8, so that a saved position of 0, 0 afterwards can be told
    // from one that was left alone.
    feed(t, "\x1b[5;9H\x1b" "7\x1b[1;1H");
    t.gCharsets[0] = Buffer::Charset{{'q', "-"}};
    t.gCharsets[1] = Buffer::Charset{{'q', "+"}};
    // Selects slot 1, which makes both the level and the active charset differ from their reset
    // values.
    t.invokeCharset(1);
    t.characterProtectionMode = Terminal::CharacterProtectionMode::dec;
    t.setCharacterProtection(true);
    t.conformance = Terminal::TerminalConformance::vt200;
    t.modes.lineFeedMode = true;

    feed(t, "\x1b[!p");
    EXPECT_EQ(t.buffer().savedX, 0);
    EXPECT_EQ(t.buffer().savedY, 0);
    EXPECT_EQ(t.gLevel, 0);
    // The active charset is a separate value from the slots, so it has to follow when the level
    // returns to 0.
    EXPECT_EQ(t.charset, t.gCharsets[0]);
    EXPECT_EQ(t.characterProtectionMode, Terminal::CharacterProtectionMode::off);
    // Protection is also mirrored in the buffers and blocks bulk insertion there, so clearing the
    // terminal's flag alone is not enough.
    EXPECT_FALSE(t.modes.characterProtection || t.normalBuffer->modes().characterProtection || t.altBuffer->modes().bulkInsertBlocked());
    EXPECT_EQ(t.conformance, Terminal::TerminalConformance::vt500);
    EXPECT_FALSE(t.modes.lineFeedMode);
}

TEST(TerminalSoftReset, onlyTheBidiEntriesLeaveTheSavedModes)
{
    TerminalOptions options = smallOptions(20, 5);
    // Set to true so the test can tell a return to the configured value from a plain switch to
    // false.
    options.initialBidiArrowKeySwap = true;
    HostedTerminal h(options);
    Terminal& t = h.terminal;
    // The reset must drop 1243, 2500 and 2501 and keep the unrelated 7 and 2004.
    t.savedPrivateModes = {{2004, true}, {1243, false}, {2500, true}, {2501, false}, {7, false}};
    // Moves the live state away from the configured one: arrow key swapping goes off and box
    // mirroring goes on.
    feed(t, "\x1b[?1243l\x1b[?2500h");
    ASSERT_TRUE(t._currentBidiState.boxMirroring);
    feed(t, "\x1b[!p");
    EXPECT_EQ(t.savedPrivateModes, (std::map<int64_t, bool>{{7, false}, {2004, true}}));
    EXPECT_TRUE(t.modes.bidiArrowKeySwap);
    EXPECT_EQ(t._currentBidiState, options.initialBidiState);
    EXPECT_EQ(t.normalBuffer->defaultBidiState, options.initialBidiState);
    EXPECT_FALSE(t.screenLine(0)->bidiState().boxMirroring) << "the cursor's paragraph takes the initial state";
}

TEST(TerminalSoftReset, semanticPromptStateIsCleared)
{
    HostedTerminal h;
    Terminal& t = h.terminal;
    t.normalBuffer->semanticInput = SemanticInputState::armed;
    t.normalBuffer->semanticContent = SemanticContent::input();
    t.semanticScanState = Terminal::SemanticScanState::csi;
    // The mark is on row 1 while the cursor is on row 0, so clearing just the cursor's row would
    // not pass.
    t.screenLine(1)->addSemanticMark({SemanticPromptKind::initial, 0, 0});
    // Read before the reset, because removing the marks has to count as a change to the line and
    // raise its generation.
    const uint64_t generation = t.screenLine(1)->generation();
    feed(t, "\x1b[!p");
    EXPECT_EQ(t.normalBuffer->semanticInput, SemanticInputState::idle);
    EXPECT_EQ(t.normalBuffer->semanticContent, SemanticContent::none());
    EXPECT_EQ(t.semanticScanState, Terminal::SemanticScanState::ground);
    EXPECT_TRUE(t.screenLine(1)->semanticMarks().empty());
    EXPECT_GT(t.screenLine(1)->generation(), generation);
}

// --- DECSCUSR ---

struct CursorStyleCase {
    const char* name;
    std::string bytes;
    // The style the options must hold after the bytes, not the one requested: an ignored sequence
    // leaves it at the configured default.
    CursorStyle style;
    Events events;
};

void PrintTo(const CursorStyleCase& c, std::ostream* os) { *os << c.name; }

// Checks the resulting style together with the host's events, since a sequence that changes
// nothing must also stay silent.
class CursorStyleTable : public ::testing::TestWithParam<CursorStyleCase> {};

TEST_P(CursorStyleTable, sequenceSelectsTheStyle)
{
    const CursorStyleCase& c = GetParam();
    TerminalOptions options = smallOptions(20, 5);
    // Differs from the styles the cases request directly, so a return to the configured default
    // can be recognised.
    options.cursorStyle = CursorStyle::blinkUnderline;
    HostedTerminal h(options);
    feed(h.terminal, c.bytes);
    EXPECT_EQ(h.terminal.options().cursorStyle, c.style);
    EXPECT_EQ(h.host->events, c.events);
}

// The space before q is part of the sequence, so "\x1b[2q" does nothing. In
// zeroReturnsToTheDefault, style 5 gives a blinking bar and 0 goes back to blinkUnderline, with
// one event for each change. Sending style 2 twice yields a single event.
INSTANTIATE_TEST_SUITE_P(
    Terminal, CursorStyleTable,
    ::testing::Values(
        CursorStyleCase{"steadyBlock", "\x1b[2 q", CursorStyle::steadyBlock, {"cursorStyle steadyBlock"}},
        CursorStyleCase{"repeatTellsTheHostOnce", "\x1b[2 q\x1b[2 q", CursorStyle::steadyBlock,
                        {"cursorStyle steadyBlock"}},
        CursorStyleCase{"blinkBlock", "\x1b[1 q", CursorStyle::blinkBlock, {"cursorStyle blinkBlock"}},
        CursorStyleCase{"steadyBar", "\x1b[6 q", CursorStyle::steadyBar, {"cursorStyle steadyBar"}},
        CursorStyleCase{"zeroReturnsToTheDefault", "\x1b[5 q\x1b[0 q", CursorStyle::blinkUnderline,
                        {"cursorStyle blinkBar", "cursorStyle blinkUnderline"}},
        CursorStyleCase{"noParameterIsTheDefault", "\x1b[4 q\x1b[ q", CursorStyle::blinkUnderline,
                        {"cursorStyle steadyUnderline", "cursorStyle blinkUnderline"}},
        CursorStyleCase{"unknownStyleIsIgnored", "\x1b[7 q", CursorStyle::blinkUnderline, {}},
        CursorStyleCase{"withoutTheSpaceNothingHappens", "\x1b[2q", CursorStyle::blinkUnderline, {}}));

// --- DECSTBM and DECSLRM ---

struct MarginCase {
    const char* name;
    std::string bytes;
    // Zero-based and inclusive, so "5;10" in a sequence is 4 and 9 here.
    int64_t top, bottom, left, right;
    // The cursor afterwards, which shows whether the sequence sent it home.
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

// An inverted or one-row region keeps the old limits, yet the first of these cases shows the
// cursor still going home from 12;12. In origin mode home is the region's top row, 4. Left/right
// margins leave the cursor in place and are clamped instead of refused: "10;5" gives right 4 and
// pulls left down from 9 to 4. A right margin of zero means column 0, not the full width, whereas
// zeros in CSI r select the whole screen.
INSTANTIATE_TEST_SUITE_P(
    Terminal, MarginTable,
    ::testing::Values(
        MarginCase{"region", "\x1b[12;12H\x1b[5;10r", 4, 9, 0, 79, 0, 0},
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
    // The cursor is saved at row 2, column 6. Moving home before CSI u proves that the position
    // came from the save.
    feed(t, "\x1b[3;7H\x1b[5;10s\x1b[1;1H\x1b[u");
    EXPECT_EQ(t.buffer().x(), 6);
    EXPECT_EQ(t.buffer().y(), 2);
}

TEST(TerminalMargins, lineFeedScrollsOnlyInsideTheRegion)
{
    HostedTerminal h(smallOptions(10, 5));
    Terminal& t = h.terminal;
    // The region is rows 1 to 3. The letters a, b and c fill it, and the line feed before d
    // scrolls a out, while "top" above and "bottom" below stay put.
    feed(t, "top\x1b[2;4r\x1b[2;1Ha\r\nb\r\nc\r\nd\x1b[5;1Hbottom");
    EXPECT_EQ(rowText(t, 0), "top");
    EXPECT_EQ(rowText(t, 1), "b");
    EXPECT_EQ(rowText(t, 2), "c");
    EXPECT_EQ(rowText(t, 3), "d");
    EXPECT_EQ(rowText(t, 4), "bottom");
}

} // namespace
} // namespace vorlith
