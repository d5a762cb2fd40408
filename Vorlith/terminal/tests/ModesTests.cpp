/*
 * Feeds escape sequences to a hosted terminal and checks the resulting state, host events, replies
 * and log lines. Single mode changes are covered by two tables of cases, each run on a fresh
 * terminal; changes that depend on earlier output, such as screen switches, resizes and bidi
 * paragraphs, have tests of their own. Cursor positions in the sequences count from 1 while the
 * buffer accessors count from 0, so a move to 3;5 is checked as y 2 and x 4.
 */
#include "common/tests/LogCapture.h"
#include "Vorlith/terminal/tests/ModeTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace vorlith {
namespace {

using testing::feed;
using testing::HostedTerminal;
using testing::rowText;
using testing::screenText;
using testing::smallOptions;

using Events = std::vector<std::string>;

// One row of the mode table. Events and sent are compared exactly, so a case that leaves them at
// their empty defaults also asserts that the host heard nothing and got no reply.
struct ModeCase {
    const char* name;
    std::string bytes;
    std::function<bool(const Terminal&)> holds;
    Events events = {};
    std::string sent = {};
    // Runs before the bytes are fed, for cases that need a state other than that of a new
    // terminal.
    std::function<void(Terminal&)> setUp = {};
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name on failure
// in place of the raw object.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class ModeSequenceTable : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ModeSequenceTable, sequenceSetsStateAndTellsTheHost)
{
    const ModeCase& c = GetParam();
    HostedTerminal h;
    Terminal& t = h.terminal;
    if (c.setUp)
        c.setUp(t);
    // Drops events caused by setUp, so that those compared below come from the fed bytes alone.
    h.host->events.clear();
    feed(t, c.bytes);
    EXPECT_TRUE(c.holds(t));
    EXPECT_EQ(h.host->events, c.events);
    EXPECT_EQ(h.host->sentText(), c.sent);
}

using M = Terminal::MouseMode;
using P = Terminal::MouseProtocolEncoding;

// Several cases feed a sequence twice or add an unknown number to show that repeats do not notify
// again and that the parameters after an unknown one still apply. The mouse cases show that
// resetting one tracking mode or encoding also ends a different one that was set: 1003 on and then
// 1002 off leaves mouse mode off.
INSTANTIATE_TEST_SUITE_P(
    Terminal, ModeSequenceTable,
    ::testing::Values(
        ModeCase{"decsetTwoModes", "\x1b[?1;2004h",
                 [](const Terminal& t) { return t.modes.applicationCursor && t.modes.bracketedPasteMode; }},
        ModeCase{"decrstTwoModes", "\x1b[?1;2004h\x1b[?1;2004l",
                 [](const Terminal& t) { return !t.modes.applicationCursor && !t.modes.bracketedPasteMode; }},
        ModeCase{"unknownModeDoesNotStopTheRest", "\x1b[?25l\x1b[?1;99999;25h",
                 [](const Terminal& t) { return t.modes.applicationCursor && !t.modes.cursorHidden; },
                 {"hideCursor", "showCursor"}},
        ModeCase{"cursorShownTwiceNotifiesOnce", "\x1b[?25h", [](const Terminal& t) { return !t.modes.cursorHidden; }},
        ModeCase{"mouseModeResetByAnotherMouseMode", "\x1b[?1003h\x1b[?1002l",
                 [](const Terminal& t) { return t.mouseMode == M::off; }, {"mouseModeChanged", "mouseModeChanged"}},
        ModeCase{"mouseModes", "\x1b[?9h", [](const Terminal& t) { return t.mouseMode == M::x10; },
                 {"mouseModeChanged"}},
        ModeCase{"vt200Mouse", "\x1b[?1000h", [](const Terminal& t) { return t.mouseMode == M::vt200; },
                 {"mouseModeChanged"}},
        ModeCase{"buttonEventMouse", "\x1b[?1002h",
                 [](const Terminal& t) { return t.mouseMode == M::buttonEventTracking; }, {"mouseModeChanged"}},
        ModeCase{"mouseEncodingResetByAnotherEncoding", "\x1b[?1015h\x1b[?1006l",
                 [](const Terminal& t) { return t.mouseProtocol == P::x10; }},
        ModeCase{"mouseEncodings", "\x1b[?1005h", [](const Terminal& t) { return t.mouseProtocol == P::utf8; }},
        ModeCase{"sgrPixelEncoding", "\x1b[?1016h",
                 [](const Terminal& t) { return t.mouseProtocol == P::sgrPixel; }},
        ModeCase{"reverseVideoOnce", "\x1b[?5h\x1b[?5h",
                 [](const Terminal& t) { return t.modes.reverseColors && t.refreshRanges.refreshStart == 0; }, {"colorChanged all"}},
        ModeCase{"reverseVideoOffWhenOff", "\x1b[?5l", [](const Terminal& t) { return !t.modes.reverseColors; }},
        ModeCase{"autowrapInBothBuffers", "\x1b[?7l",
                 [](const Terminal& t) {
                     // The flag is held by the terminal and by each buffer, so the hidden buffer
                     // has to be updated along with the shown one.
                     return !t.modes.wraparound && !t.normalBuffer->modes().wraparound && !t.altBuffer->modes().wraparound;
                 }},
        ModeCase{"focusReportsSendTheCurrentFocus", "\x1b[?1004h", [](const Terminal& t) { return t.modes.sendFocus; },
                 {}, "\x1b[I"},
        ModeCase{"focusReportEightBit", "\x1b[?1004h", [](const Terminal& t) { return t.modes.sendFocus; }, {}, "\x9bO",
                 [](Terminal& t) {
                     t.cc.send8bit = true;
                     t.reportedFocusState = false;
                 }},
        ModeCase{"visibilityReportSentAtOnce", "\x1b[?2033h",
                 [](const Terminal& t) { return t.visibilityReportsEnabled; }, {}, "\x1b[?999;1n"},
        ModeCase{"synchronizedOutput", "\x1b[?2026h",
                 [](const Terminal& t) { return t.synchronizedOutput.synchronizedOutputActive && t.synchronizedOutput.synchronizedOutputGeneration == 1; },
                 {"synchronizedOutput on"}},
        ModeCase{"synchronizedOutputEnds", "\x1b[?2026h\x1b[?2026l",
                 [](const Terminal& t) { return !t.synchronizedOutput.synchronizedOutputActive; },
                 {"synchronizedOutput on", "synchronizedOutput off"}},
        ModeCase{"reportedOnlyMode", "\x1b[?18h",
                 [](const Terminal& t) { return t.savableModeValue(18) == std::optional<bool>(true); }},
        ModeCase{"reportedOnlyModeReset", "\x1b[?18h\x1b[?18l",
                 [](const Terminal& t) { return t.savableModeValue(18) == std::optional<bool>(false); }},
        ModeCase{"fixedModesHaveNoValue", "\x1b[?60h\x1b[?2027l",
                 [](const Terminal& t) { return !t.savableModeValue(60) && !t.savableModeValue(2027); }},
        ModeCase{"kittyPasteEvents", "\x1b[?5522h",
                 [](const Terminal& t) { return t.savableModeValue(5522) == std::optional<bool>(true); }},
        ModeCase{"leftRightMarginsNeedVt400", "\x1b[?69h", [](const Terminal& t) { return !t.modes.marginMode; }, {}, {},
                 [](Terminal& t) { t.conformance = Terminal::TerminalConformance::vt300; }},
        ModeCase{"leftRightMarginsInBothBuffers", "\x1b[?69h",
                 [](const Terminal& t) {
                     // The previous case sets conformance to vt300 and sees the same sequence
                     // ignored; here the default level accepts it.
                     return t.modes.marginMode && t.normalBuffer->modes().marginMode && t.altBuffer->modes().marginMode;
                 }},
        ModeCase{"leftRightMarginsOffResetsTheMargins", "\x1b[?69h\x1b[5;10s\x1b[?69l",
                 [](const Terminal& t) {
                     // The sequence sets margins at columns 5 to 10 first. Turning the mode off
                     // has to bring back the full width, 0 to 79 on 80 columns.
                     return !t.modes.marginMode && t._buffer->marginLeft() == 0 && t._buffer->marginRight() == 79;
                 }},
        ModeCase{"originMode", "\x1b[?6h", [](const Terminal& t) { return t.modes.originMode; }},
        ModeCase{"keypadAndBackarrow", "\x1b[?66;67h",
                 [](const Terminal& t) { return t.modes.applicationKeypad && t.modes.backarrowKeyMode; }},
        ModeCase{"reverseWraparound", "\x1b[?45;1045h",
                 [](const Terminal& t) { return t.modes.reverseWraparound && t.modes.reverseWraparoundExtended; }},
        ModeCase{"alternateScrollOff", "\x1b[?1007l", [](const Terminal& t) { return !t.modes.alternateScrollMode; }},
        ModeCase{"smallModes", "\x1b[?4;12;40;95h",
                 [](const Terminal& t) {
                     // The four flags match parameters 4, 12, 40 and 95 in that order.
                     return t.modes.smoothScroll && t.modes.cursorBlink && t.modes.allow80To132 && t.modes.noClearOnColumnChange;
                 }},
        ModeCase{"ansiModes", "\x1b[2;20h\x1b[12l",
                 [](const Terminal& t) { return t.modes.keyboardActionMode && t.modes.lineFeedMode && !t.modes.sendReceiveMode; }},
        ModeCase{"decanmClearsTheCharacterSets", "\x1b[?2h",
                 [](const Terminal& t) { return !t.charset && !t.gCharsets[1]; }, {}, {},
                 [](Terminal& t) {
                     // Fills two slots and the active set, so the check can tell that both the
                     // active set and a slot not in use are cleared.
                     t.gCharsets[0] = Buffer::Charset{{'a', "x"}};
                     t.gCharsets[1] = Buffer::Charset{{'b', "y"}};
                     t.charset = t.gCharsets[0];
                 }},
        ModeCase{"decscaProtectsNewCellsInBothBuffers", "\x1b[1\"q",
                 [](const Terminal& t) {
                     // Protection must also block bulk insertion in a buffer, since newly printed
                     // cells need the protected mark. One buffer is checked through the combined
                     // flag and the other through the protection flag itself.
                     return t.modes.characterProtection && t.normalBuffer->modes().bulkInsertBlocked()
                            && t.altBuffer->modes().characterProtection
                            && t.characterProtectionMode == Terminal::CharacterProtectionMode::dec;
                 }},
        ModeCase{"decscaTwoEndsProtection", "\x1b[1\"q\x1b[2\"q",
                 [](const Terminal& t) { return !t.modes.characterProtection && !t.normalBuffer->modes().bulkInsertBlocked(); }},
        ModeCase{"decscaAboveTwoIsIgnored", "\x1b[1\"q\x1b[3\"q",
                 [](const Terminal& t) { return t.modes.characterProtection; }},
        ModeCase{"privateModesWithAnotherMarkerAreIgnored", "\x1b[>1h\x1b[>2004l",
                 [](const Terminal& t) { return !t.modes.applicationCursor && !t.modes.bracketedPasteMode; }}));

// The textual form of log lines is what a user reading a terminal's trace sees.
struct LogCase {
    const char* name;
    std::string bytes;
    // The complete captured log, including the newline; empty when the sequence must stay silent.
    std::string output;
};

void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }

class ModeLogTable : public ::testing::TestWithParam<LogCase> {};

TEST_P(ModeLogTable, unknownModesAreLoggedOnlyWhereExpected)
{
    const LogCase& c = GetParam();
    HostedTerminal h;
    // Logging has to be switched on here; silentLogSuppressesEveryModeLine leaves the setting
    // alone and expects no output.
    h.terminal.setSilentLog(false);
    // Capture starts after construction and before the feed, so the captured text holds the lines
    // of this sequence.
    corvane::testing::captureLog();
    feed(h.terminal, c.bytes);
    EXPECT_EQ(corvane::testing::capturedLog(), c.output);
}

// Set and reset are not symmetric: 41 is logged when set but silent when reset, and unknown ANSI
// modes are silent on reset. The parameter 99999 is reported as 65535, the largest 16-bit value,
// while its known neighbours 1 and 25 log nothing. In the last set case, 62 is the character code
// of the ">" marker.
INSTANTIATE_TEST_SUITE_P(
    Terminal, ModeLogTable,
    ::testing::Values(
        LogCase{"decrstOfAnsiModeIsLogged", "\x1b[?2l", "Info: Unhandled DEC Private Mode Reset (DECRST) with 2\n"},
        LogCase{"decset41IsLogged", "\x1b[?41h", "Info: Unhandled DEC Private Mode Set (DECSET) with 41\n"},
        LogCase{"decrst41IsSilent", "\x1b[?41l", ""},
        LogCase{"decrst63IsLogged", "\x1b[?63l", "Info: Unhandled DEC Private Mode Reset (DECRST) with 63\n"},
        LogCase{"cappedParameterIsLogged", "\x1b[?1;99999;25h",
                "Info: Unhandled DEC Private Mode Set (DECSET) with 65535\n"},
        LogCase{"unknownAnsiSetMode", "\x1b[7h", "Info: Unhandled verbatim setMode with 7 and []\n"},
        LogCase{"setModeWithAnotherMarker", "\x1b[>7h", "Info: Unhandled setMode (SM) with 7 and [62]\n"},
        LogCase{"unknownAnsiResetModeIsSilent", "\x1b[7l\x1b[>7l", ""}));

TEST(ModeSequences, silentLogSuppressesEveryModeLine)
{
    HostedTerminal h;
    corvane::testing::captureLog();
    // These three sequences each produce a line in the table above when logging is on.
    feed(h.terminal, "\x1b[?2l\x1b[?41h\x1b[7h");
    EXPECT_EQ(corvane::testing::capturedLog(), "");
}

TEST(ModeSequences, insertModeMirrorsIntoBothBuffersAndShiftsText)
{
    HostedTerminal h;
    Terminal& t = h.terminal;
    // The carriage return puts the cursor on "a". In insert mode X and Y push the old text right,
    // giving "XYabc".
    feed(t, "abc\r\x1b[4hXY");
    EXPECT_EQ(rowText(t, 0), "XYabc");
    for (const Buffer* b : {t.normalBuffer.get(), t.altBuffer.get()})
        EXPECT_TRUE(b->modes().insertMode && b->modes().bulkInsertBlocked());

    // With insert mode off, Z replaces the X in column 0 instead of shifting the row.
    feed(t, "\x1b[4l\rZ");
    EXPECT_EQ(rowText(t, 0), "ZYabc");
    for (const Buffer* b : {t.normalBuffer.get(), t.altBuffer.get()}) {
        EXPECT_FALSE(b->modes().insertMode);
        // Once insert mode is off, character protection is the one remaining reason for a block
        // that this test allows.
        EXPECT_EQ(b->modes().bulkInsertBlocked(), b->modes().characterProtection);
    }
}

// Insert mode and character protection both block bulk printing, so the block may be lifted only
// when neither is on. The test switches them off in both orders to catch an implementation that
// clears the block with whichever ends first.
TEST(ModeSequences, insertModeOffKeepsBulkPrintingBlockedWhileProtectionIsOn)
{
    HostedTerminal h;
    Terminal& t = h.terminal;
    t.setCharacterProtection(true);
    feed(t, "\x1b[4h\x1b[4l");
    EXPECT_TRUE(t.normalBuffer->modes().bulkInsertBlocked());
    EXPECT_TRUE(t.altBuffer->modes().bulkInsertBlocked());

    t.setInsertMode(true);
    t.setCharacterProtection(false);
    // Protection has ended, but insert mode is still on and keeps the block.
    EXPECT_TRUE(t.normalBuffer->modes().bulkInsertBlocked());
    t.setInsertMode(false);
    EXPECT_FALSE(t.normalBuffer->modes().bulkInsertBlocked());
    EXPECT_FALSE(t.altBuffer->modes().bulkInsertBlocked());
}

// --- Alternate screens ---

TEST(TerminalScreens, alternateScreenWithSavedCursorKeepsTheNormalScreen)
{
    HostedTerminal h;
    Terminal& t = h.terminal;
    // Leaves the cursor at x 4, y 2, the position that mode 1049 has to save and later restore.
    feed(t, "normal\r\n\x1b[3;5H");
    feed(t, "\x1b[?1049h");
    EXPECT_TRUE(t.isAlternateBufferActive());
    EXPECT_EQ(screenText(t), "");
    // The alternate screen starts with the cursor where the normal screen had it, not at the
    // origin.
    EXPECT_EQ(t.buffer().x(), 4);
    EXPECT_EQ(t.buffer().y(), 2);

    // Moves the alternate cursor away, so the restored position checked below cannot be a
    // leftover.
    feed(t, "alt\x1b[10;10H");
    feed(t, "\x1b[?1049l");
    EXPECT_FALSE(t.isAlternateBufferActive());
    EXPECT_EQ(screenText(t), "normal");
    EXPECT_EQ(t.buffer().x(), 4);
    EXPECT_EQ(t.buffer().y(), 2);
    EXPECT_EQ(t.altBuffer->lines().count(), 0) << "leaving with 1049 clears the alternate screen";
    EXPECT_EQ(h.host->events, (Events{"bufferActivated", "bufferActivated"}));
}

// A program that hid the cursor must not leave it hidden across a switch. The order of events
// matters too: the host hears showCursor before bufferActivated.
TEST(TerminalScreens, switchShowsAHiddenCursorBeforeTellingTheHost)
{
    HostedTerminal h;
    Terminal& t = h.terminal;
    feed(t, "\x1b[?25l\x1b[?1049h");
    EXPECT_FALSE(t.modes.cursorHidden);
    EXPECT_EQ(h.host->events, (Events{"hideCursor", "showCursor", "bufferActivated"}));
}

TEST(TerminalScreens, repeatedSwitchStillSavesTheCursorAndNotifies)
{
    HostedTerminal h;
    Terminal& t = h.terminal;
    // The second 1049 arrives while the alternate screen is already active and saves the cursor at
    // row 7, column 3. The cursor then goes to the origin, and resetting 1048 brings it back to x
    // 2, y 6.
    feed(t, "\x1b[?1049h\x1b[7;3H\x1b[?1049h\x1b[1;1H\x1b[?1048l");
    EXPECT_TRUE(t.isAlternateBufferActive());
    EXPECT_EQ(t.buffer().x(), 2);
    EXPECT_EQ(t.buffer().y(), 6);
    EXPECT_EQ(h.host->events, (Events{"bufferActivated", "bufferActivated"}));
}

TEST(TerminalScreens, mode47KeepsTheAlternateScreenAndMode1047ClearsIt)
{
    HostedTerminal h;
    Terminal& t = h.terminal;
    // Mode 47 leaves the alternate text in place, so "first" is still there on the second visit.
    feed(t, "\x1b[?47hfirst\x1b[?47l\x1b[?47h");
    EXPECT_EQ(rowText(t, 0), "first");
    // Leaving through 1047 clears the alternate screen, so the next entry finds it empty.
    feed(t, "\x1b[?1047l\x1b[?1047h");
    EXPECT_EQ(screenText(t), "");
}

TEST(TerminalScreens, alternateScreenTakesAndGivesBackTheCursor)
{
    HostedTerminal h;
    Terminal& t = h.terminal;
    // Mode 47 carries the cursor over in both directions. Row 4, column 6 appears on the alternate
    // screen as x 5, y 3, and the move made there to row 9, column 2 comes back as x 1, y 8. Mode
    // 1049 would restore the saved position instead.
    feed(t, "\x1b[4;6H\x1b[?47h");
    EXPECT_EQ(t.buffer().x(), 5);
    EXPECT_EQ(t.buffer().y(), 3);
    feed(t, "\x1b[9;2H\x1b[?47l");
    EXPECT_EQ(t.buffer().x(), 1);
    EXPECT_EQ(t.buffer().y(), 8);
}

TEST(TerminalScreens, switchingSubmitsTheShellInput)
{
    HostedTerminal h;
    Terminal& t = h.terminal;
    // The buffers start with different semantic content to show that the switch treats them
    // differently: input on the normal screen becomes output, while content marked none on the
    // alternate screen stays as it is. The input state becomes submitted on both.
    t.normalBuffer->semanticInput = SemanticInputState::armed;
    t.normalBuffer->semanticContent = SemanticContent::input();
    t.altBuffer->semanticContent = SemanticContent::none();
    feed(t, "\x1b[?1049h");
    EXPECT_EQ(t.normalBuffer->semanticInput, SemanticInputState::submitted);
    EXPECT_EQ(t.altBuffer->semanticInput, SemanticInputState::submitted);
    EXPECT_EQ(t.normalBuffer->semanticContent, SemanticContent::output());
    EXPECT_EQ(t.altBuffer->semanticContent, SemanticContent::none());
}

TEST(TerminalScreens, resizeWhileAlternateIsShownResizesTheNormalScreenOnReturn)
{
    HostedTerminal h(smallOptions(20, 10));
    Terminal& t = h.terminal;
    // The literal is split before the 7 because a hex escape takes in each hex digit that follows;
    // joined, the compiler would read \x1b7 as one escape.
    feed(t, "\x1b[6;1H\x1b" "7\x1b[3;1H"); // saved row 5, cursor row 2
    feed(t, "\x1b[?47h");
    t.resize(30, 12);
    EXPECT_EQ(t.altBuffer->cols(), 30);
    EXPECT_EQ(t.normalBuffer->cols(), 20) << "the hidden normal screen keeps its size";
    EXPECT_EQ(t.normalBuffer->rows(), 10);

    feed(t, "\x1b[?47l");
    EXPECT_EQ(t.normalBuffer->cols(), 30);
    EXPECT_EQ(t.normalBuffer->rows(), 12);
    // Compares the distance between saved row and cursor row, 5 - 2 = 3, because a resize may move
    // both by the same amount.
    EXPECT_EQ(t.normalBuffer->savedY - t.normalBuffer->y(), 3);
    // Column 24 did not exist at the old width of 20, so a stop there shows that resizing added
    // new ones.
    EXPECT_TRUE(t.normalBuffer->tabStops[24]) << "tab stops extended over the new columns";
}

TEST(TerminalScreens, screenAccessOutsideTheScreenGivesNothing)
{
    HostedTerminal h(smallOptions(10, 4));
    Terminal& t = h.terminal;
    // The three bytes are one wide character, which starts in column 2 of the ten.
    feed(t, "ab\xe4\xb8\xad");
    EXPECT_EQ(t.screenLine(4), nullptr);
    EXPECT_EQ(t.screenLine(-1), nullptr);
    ASSERT_NE(t.screenLine(3), nullptr);
    // Each accessor reports an out-of-range position in its own way: charData gives code 0,
    // character and cellText give nullopt, and the line lookups give null. Column 10 and row 4 are
    // the first positions outside this screen.
    EXPECT_EQ(t.charData(10, 0).code, 0);
    EXPECT_EQ(t.charData(1, 0).code, 'b');
    EXPECT_EQ(t.character(0, 0), std::optional<std::string>("a"));
    EXPECT_EQ(t.cellText(2, 0), std::optional<std::string>("\xe4\xb8\xad"));
    EXPECT_EQ(t.character(0, 4), std::nullopt);
    EXPECT_EQ(t.cellText(10, 0), std::nullopt);
    EXPECT_EQ(t.getDims(), (std::pair<int64_t, int64_t>{10, 4}));
    // The index is one past the last line. scrollInvariantLine takes absolute rows, so linesTop
    // itself is the oldest line and, with no scrollback, also the top screen line.
    EXPECT_EQ(t.scrollInvariantLine(t.buffer().linesTop + t.buffer().lines().count()), nullptr);
    EXPECT_EQ(t.scrollInvariantLine(t.buffer().linesTop), t.screenLine(0));
}

// --- Column mode ---

TEST(TerminalColumnMode, needsPermission)
{
    HostedTerminal h;
    Terminal& t = h.terminal;
    // Mode 3 arrives without mode 40, which permits column switching, so neither size, text nor
    // events may change.
    feed(t, "text\x1b[?3h");
    EXPECT_EQ(t.cols(), 80);
    EXPECT_EQ(rowText(t, 0), "text");
    EXPECT_TRUE(h.host->events.empty());
}

TEST(TerminalColumnMode, switchesTo132ColumnsAndClearsTheScreen)
{
    HostedTerminal h;
    Terminal& t = h.terminal;
    // Sets up a scroll region, side margins and a cursor away from the origin, so that each reset
    // checked below has something to undo.
    feed(t, "text\r\nmore\x1b[5;20r\x1b[?69h\x1b[3;30s\x1b[10;10H");
    // Mode 40 has to come first, or mode 3 is ignored.
    feed(t, "\x1b[?40h\x1b[?3h");
    EXPECT_EQ(t.cols(), 132);
    EXPECT_EQ(t.buffer().cols(), 132);
    EXPECT_EQ(screenText(t), "");
    EXPECT_EQ(t.buffer().x(), 0);
    EXPECT_EQ(t.buffer().y(), 0);
    EXPECT_EQ(t.buffer().scrollTop(), 0);
    EXPECT_EQ(t.buffer().scrollBottom(), 23);
    EXPECT_EQ(t.buffer().marginLeft(), 0);
    // The right margin follows the new width: 132 columns put it at index 131.
    EXPECT_EQ(t.buffer().marginRight(), 131);
    EXPECT_FALSE(t.modes.marginMode);
    EXPECT_EQ(t.screenLine(0)->count(), 132);
    EXPECT_EQ(h.host->events, (Events{"sizeChanged"}));

    feed(t, "\x1b[?3l");
    EXPECT_EQ(t.cols(), 80);
}

TEST(TerminalColumnMode, noClearOnColumnChangeKeepsTheText)
{
    HostedTerminal h;
    Terminal& t = h.terminal;
    // Mode 95 is set with the permission, so the switch changes the width and skips the clearing
    // seen in the previous test.
    feed(t, "text\x1b[?40;95h\x1b[?3h");
    EXPECT_EQ(t.cols(), 132);
    EXPECT_EQ(rowText(t, 0), "text");
}

TEST(TerminalColumnMode, clearingWritesTheEraseBackground)
{
    HostedTerminal h;
    Terminal& t = h.terminal;
    Attribute red;
    red.bg = Attribute::Color::ansi256(1);
    t.setCurrentAttribute(red);
    feed(t, "\x1b[?40h\x1b[?3h");
    // Column 100 lies past the old 80 columns, so this also checks that newly added cells get the
    // erase colour.
    const PackedCell cell = t.screenLine(5)->packedCell(100);
    EXPECT_EQ(cell.rawValue, t.currentEraseBlankCell.rawValue);
    // Rules out a match between two default blanks: a nonzero attribute shows that the red
    // background was used.
    EXPECT_NE(cell.attributeId(), 0);
}

TEST(TerminalColumnMode, onTheAlternateScreenTheNormalScreenFollowsOnReturn)
{
    HostedTerminal h;
    Terminal& t = h.terminal;
    // The column switch happens while the alternate screen is shown, so the hidden normal buffer
    // stays at 80 columns until it is activated again.
    feed(t, "kept\x1b[?40h\x1b[?1049h\x1b[?3h");
    EXPECT_EQ(t.altBuffer->cols(), 132);
    EXPECT_EQ(t.normalBuffer->cols(), 80);
    feed(t, "wide\x1b[?1049l");
    EXPECT_EQ(t.normalBuffer->cols(), 132);
    EXPECT_EQ(t.buffer().marginRight(), 131);
    EXPECT_EQ(rowText(t, 0), "kept");
    // Writing at column 125 proves that the normal screen's lines really grew. Index 124 follows
    // the 4 letters of "kept" and 120 blank cells, which is the gap expected below.
    feed(t, "\x1b[1;125Hend");
    EXPECT_EQ(rowText(t, 0), "kept" + std::string(120, ' ') + "end");
}

// --- Bidi modes ---

TEST(TerminalBidiModes, autodetectionOffAwayFromColumnZeroChangesOnlyTheDefaults)
{
    HostedTerminal h;
    Terminal& t = h.terminal;
    // Puts the cursor in column 3, where a bidi change is not at the start of a paragraph.
    feed(t, "abc");
    const uint64_t generation = t.screenLine(0)->generation();
    feed(t, "\x1b[?2501l");
    EXPECT_FALSE(t._currentBidiState.autodetectDirection);
    EXPECT_FALSE(t.normalBuffer->defaultBidiState.autodetectDirection);
    EXPECT_FALSE(t.altBuffer->defaultBidiState.autodetectDirection);
    // The existing line keeps its state and generation, so buildRenderSnapshot can go on using its
    // cached cells; the new value applies to the defaults of the terminal and both buffers.
    EXPECT_TRUE(t.screenLine(0)->bidiState().autodetectDirection);
    EXPECT_EQ(t.screenLine(0)->generation(), generation);
    EXPECT_EQ(t.savableModeValue(2501), std::optional<bool>(false));
}

TEST(TerminalBidiModes, boxMirroringAtColumnZeroAppliesToTheWholeParagraph)
{
    HostedTerminal h(smallOptions(10, 5));
    Terminal& t = h.terminal;
    // Ten columns split the 23 characters over rows 0 to 2, so "next" lands on row 3 as a separate
    // paragraph.
    feed(t, "0123456789abcdefghijKLM\r\nnext\x1b[1;1H");
    ASSERT_TRUE(t.screenLine(1)->isWrapped());
    const uint64_t generation = t.screenLine(0)->generation();
    feed(t, "\x1b[?2500h");
    for (int64_t row = 0; row < 3; ++row)
        EXPECT_TRUE(t.screenLine(row)->bidiState().boxMirroring) << row;
    EXPECT_FALSE(t.screenLine(3)->bidiState().boxMirroring) << "the next paragraph keeps its state";
    // The line changes once, not once for each row of the paragraph, and the new generation makes
    // a cached render of it stale.
    EXPECT_EQ(t.screenLine(0)->generation(), generation + 1);
}

TEST(TerminalBidiModes, aContinuationLineIsNotAParagraphStart)
{
    HostedTerminal h(smallOptions(10, 5));
    Terminal& t = h.terminal;
    // The cursor is in column 0 of row 1, but that row continues row 0. The change therefore
    // reaches the current state and leaves both lines implicit.
    feed(t, "0123456789abc\x1b[2;1H\x1b[8l");
    EXPECT_EQ(t._currentBidiState.supportMode, BidiSupportMode::explicit_);
    EXPECT_EQ(t.screenLine(0)->bidiState().supportMode, BidiSupportMode::implicit);
    EXPECT_EQ(t.screenLine(1)->bidiState().supportMode, BidiSupportMode::implicit);

    // From row 0, the real start of the paragraph, the same sequence changes both rows.
    feed(t, "\x1b[1;1H\x1b[8l");
    EXPECT_EQ(t.screenLine(0)->bidiState().supportMode, BidiSupportMode::explicit_);
    EXPECT_EQ(t.screenLine(1)->bidiState().supportMode, BidiSupportMode::explicit_);
    // The cursor is still at the start of the paragraph, so setting the mode again returns the
    // wrapped row to implicit as well.
    feed(t, "\x1b[8h");
    EXPECT_EQ(t.screenLine(1)->bidiState().supportMode, BidiSupportMode::implicit);
}

} // namespace
} // namespace vorlith
