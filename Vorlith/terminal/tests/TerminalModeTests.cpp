/*
 * Feeds escape sequences to a terminal and checks the mode state, screen contents, host callbacks,
 * reply bytes and log lines that result. Many cases sit in tables whose rows carry the input bytes
 * and a predicate or expected text, run by one parameterised test body per table; the longer
 * scenarios are separate tests that feed in stages and check between them. Recording delegates
 * collect host events in order, so several tests clear that list after setup and before the bytes
 * under test. Modes that affect printing are checked in the terminal and also in its normal and
 * alternate buffers, which hold their own copies.
 */
#include "common/tests/LogCapture.h"
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>
#include <functional>

namespace vorlith {
namespace {

using testing::feed;
using testing::screenText;
using testing::smallOptions;

// Adds cursor, buffer and synchronized output events to the shared recording delegate. Events such
// as "mouseModeChanged" and "colorChanged all", which tests using this host also expect, come from
// the base class and land in the same list, so relative order is kept.
class ModeHost : public testing::RecordingDelegate {
public:
    void showCursor(Terminal&) override { events.push_back("showCursor"); }
    void hideCursor(Terminal&) override { events.push_back("hideCursor"); }
    void bufferActivated(Terminal&) override { events.push_back("bufferActivated"); }
    // The labels differ from the "synchronizedOutput on" and "synchronizedOutput off" that the
    // HostedTerminal table further down expects, so expectations can't be copied between the two
    // groups unchanged.
    void synchronizedOutputChanged(Terminal&, bool active) override
    {
        events.push_back(active ? "sync on" : "sync off");
    }
};

// One row of the first table: bytes go into a fresh terminal, then the predicate judges the end
// state. Host events aren't part of a row.
struct ModeCase {
    const char* name;
    std::string bytes;
    // Takes a non-const Terminal because some predicates do more than look: one changes the
    // conformance level and feeds more text, others call ensureLine.
    std::function<bool(Terminal&)> holds;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ModeCase. Without it a failing row would be printed as a raw byte dump instead of its name.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class ModeTable : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ModeTable, sequenceSetsTheMode)
{
    // The empty first argument means no host is attached, so these rows also run the mode handlers
    // without a delegate to call.
    Terminal t({}, smallOptions(10, 4));
    feed(t, GetParam().bytes);
    EXPECT_TRUE(GetParam().holds(t));
}

using M = Terminal::MouseMode;
using E = Terminal::MouseProtocolEncoding;

// Each row starts from default modes, so a predicate that expects a default value proves little
// unless the bytes first move the mode away from it. That is why several rows switch a mode on and
// off again within one string.
INSTANTIATE_TEST_SUITE_P(
    Terminal, ModeTable,
    ::testing::Values(
        ModeCase{"cursorKeysAndBracketedPaste", "\x1b[?1;2004h",
                 [](Terminal& t) { return t.modes.applicationCursor && t.modes.bracketedPasteMode; }},
        ModeCase{"unknownModeDoesNotStopTheRest", "\x1b[?1;99999;25l\x1b[?25h\x1b[?1;99999;2004h",
                 [](Terminal& t) {
                     // The unknown 99999 sits between known modes in both lists. The first list
                     // resets 1 and hides the cursor, ?25h shows it again, and the last list sets
                     // 1 and 2004; the result holds only if parameters after the unknown one are
                     // still applied.
                     return t.modes.applicationCursor && t.modes.bracketedPasteMode && !t.modes.cursorHidden;
                 }},
        ModeCase{"autowrapOffInBothBuffers", "\x1b[?7l",
                 [](Terminal& t) {
                     // Wraparound is stored three times: in the terminal's modes and in each
                     // buffer's modes. A change to one copy alone would make behaviour depend on
                     // which screen is showing.
                     return !t.modes.wraparound && !t.normalBuffer->modes().wraparound
                            && !t.altBuffer->modes().wraparound;
                 }},
        ModeCase{"insertModeOnAndOff", "\x1b[4h\x1b[4l",
                 [](Terminal& t) {
                     // bulkInsertBlocked also depends on character protection, which is off here,
                     // so it has to fall back to false in both buffers once insert mode ends.
                     return !t.modes.insertMode && !t.normalBuffer->modes().bulkInsertBlocked()
                            && !t.altBuffer->modes().bulkInsertBlocked();
                 }},
        ModeCase{"lineFeedMode", "\x1b[20h", [](Terminal& t) { return t.modes.lineFeedMode; }},
        ModeCase{"keyboardActionAndSendReceive", "\x1b[2h\x1b[12l",
                 [](Terminal& t) { return t.modes.keyboardActionMode && !t.modes.sendReceiveMode; }},
        ModeCase{"anyEventTrackingOffByAnotherMouseMode", "\x1b[?1003h\x1b[?1002l",
                 [](Terminal& t) { return t.mouse.mouseMode == M::off; }},
        ModeCase{"buttonEventTracking", "\x1b[?1002h",
                 [](Terminal& t) { return t.mouse.mouseMode == M::buttonEventTracking; }},
        ModeCase{"encodingBackToX10", "\x1b[?1015h\x1b[?1006l",
                 [](Terminal& t) { return t.mouse.mouseProtocol == E::x10; }},
        ModeCase{"sgrPixelEncoding", "\x1b[?1016h", [](Terminal& t) { return t.mouse.mouseProtocol == E::sgrPixel; }},
        ModeCase{"marginModeNeedsLevelFour", "\x1b[?69h",
                 [](Terminal& t) { return t.modes.marginMode && t.altBuffer->modes().marginMode; }},
        ModeCase{"marginModeBelowLevelFourIsIgnored", "\x1b[?69h\x1b[?69l",
                 [](Terminal& t) {
                     // A row has no setup hook, so the level is lowered here, after the row's own
                     // bytes have switched margin mode on and off at the default level. The third
                     // attempt, at vt300, must leave the mode off.
                     t.conformance = Terminal::TerminalConformance::vt300;
                     // The text goes straight to feedText instead of through the feed helper, so
                     // the lock is taken by hand around the call.
                     t.terminalLock.lock();
                     t.feedText("\x1b[?69h");
                     t.terminalLock.unlock();
                     return !t.modes.marginMode;
                 }},
        ModeCase{"reportedOnlyModes", "\x1b[?18;42h\x1b[?42l",
                 [](Terminal& t) {
                     // Mode 42 is set and then reset, so the set holds just 18. Comparing the
                     // optional with false demands a stored false: an empty optional would not
                     // compare equal. The next row relies on the opposite case, where negating the
                     // optional is true only when there is no value, as for mode 2027.
                     return t.reportedOnly->decModes == std::set<int64_t>{18} && t.savableModeValue(18) == true
                            && t.savableModeValue(42) == false;
                 }},
        ModeCase{"fixedModesHaveNoValue", "\x1b[?2027h", [](Terminal& t) { return !t.savableModeValue(2027); }},
        ModeCase{"originMode", "\x1b[?6h", [](Terminal& t) { return t.modes.originMode; }},
        ModeCase{"reverseWraparoundModes", "\x1b[?45;1045h",
                 [](Terminal& t) { return t.modes.reverseWraparound && t.modes.reverseWraparoundExtended; }},
        ModeCase{"keypadAndBackarrow", "\x1b[?66;67h",
                 [](Terminal& t) { return t.modes.applicationKeypad && t.modes.backarrowKeyMode; }},
        ModeCase{"smoothScrollBlinkAndOthers", "\x1b[?4;12;40;95;1007l\x1b[?4;12;40;95h",
                 [](Terminal& t) {
                     // The bytes first reset five modes, then set four of them again. Mode 1007 is
                     // left out of the second list, so alternateScrollMode is the one that must
                     // end up off.
                     return t.modes.smoothScroll && t.modes.cursorBlink && t.modes.allow80To132
                            && t.modes.noClearOnColumnChange && !t.modes.alternateScrollMode;
                 }},
        ModeCase{"bidiSwapAndColourSchemeUpdates", "\x1b[?1243;2031h",
                 [](Terminal& t) { return t.modes.bidiArrowKeySwap && t.palette.colorSchemeUpdatesEnabled; }},
        ModeCase{"autodetectOffChangesTheDefaultsButNoLineOffColumnZero", "abc\x1b[?2501l",
                 [](Terminal& t) {
                     return !t._currentBidiState.autodetectDirection
                            && !t.normalBuffer->defaultBidiState.autodetectDirection
                            && t.buffer().ensureLine(0).bidiState().autodetectDirection;
                 }},
        ModeCase{"boxMirroringAppliesToTheParagraphAtColumnZero", "\x1b[?2500h",
                 [](Terminal& t) { return t.buffer().ensureLine(0).bidiState().boxMirroring; }},
        ModeCase{"explicitBidiMode", "\x1b[8l",
                 [](Terminal& t) { return t._currentBidiState.supportMode == BidiSupportMode::explicit_; }}));

// Of the four sequences, the first shows a cursor that is already visible and the third hides one
// that is already hidden. Only the second and fourth change anything, hence two events.
TEST(TerminalModes, cursorVisibilityIsReportedOnlyOnChange)
{
    auto host = std::make_shared<ModeHost>();
    Terminal t(host, smallOptions(10, 4));
    // Drops anything recorded while the terminal was being built, so the comparison below covers
    // the fed bytes alone.
    host->events.clear();
    feed(t, "\x1b[?25h\x1b[?25l\x1b[?25l\x1b[?25h");
    EXPECT_EQ(host->events, (std::vector<std::string>{"hideCursor", "showCursor"}));
}

TEST(TerminalModes, alternateScreenWithSavedCursorRoundTrip)
{
    auto host = std::make_shared<ModeHost>();
    Terminal t(host, smallOptions(10, 4));
    // Seven characters including the trailing space put the cursor at column 7, which is checked
    // after the round trip. The cursor is hidden so that the switch has something to undo.
    feed(t, "shell$ \x1b[?25l");
    host->events.clear();
    feed(t, "\x1b[?1049h");
    EXPECT_TRUE(t.isAlternateBufferActive());
    // Order matters here: the hidden cursor is made visible before the host learns of the new
    // buffer.
    EXPECT_EQ(host->events, (std::vector<std::string>{"showCursor", "bufferActivated"}));
    feed(t, "\x1b[2;1Hvim screen");
    // The text starts on the second row and fills its ten columns exactly, so the result is an
    // empty first row followed by one full row.
    EXPECT_EQ(screenText(t), "\nvim screen");
    feed(t, "\x1b[?1049h"); // already active: still saves and notifies
    EXPECT_EQ(host->events.back(), "bufferActivated");
    // The cursor was on the second row, index 1, when 1049 arrived again. Finding that row in the
    // active buffer's saved position shows that the repeat saved the cursor anew.
    EXPECT_EQ(t.buffer().savedY, 1);
    feed(t, "\x1b[?1049l");
    EXPECT_FALSE(t.isAlternateBufferActive());
    // The prompt was fed with a trailing space, but screenText gives rows without it; the cursor
    // column checked below is what shows that the space was printed.
    EXPECT_EQ(screenText(t), "shell$");
    // Leaving through 1049 empties the alternate buffer down to no lines at all, not to a screen
    // of blank ones.
    EXPECT_EQ(t.altBuffer->lines().count(), 0);
    EXPECT_EQ(t.buffer().x(), 7);
    EXPECT_EQ(t.buffer().y(), 0);
}

TEST(TerminalModes, mode47KeepsTheAlternateScreenAnd1047ClearsIt)
{
    Terminal t({}, smallOptions(10, 3));
    // The middle ?47l leaves the alternate screen and the last ?47h returns to it, so "one"
    // survives only if neither switch clears.
    feed(t, "\x1b[?47hone\x1b[?47l\x1b[?47h");
    EXPECT_EQ(screenText(t), "one");
    // Here the text is gone on return. Mode 1047 clears as part of the switch, in contrast to 47
    // above.
    feed(t, "\x1b[?1047l\x1b[?1047h");
    EXPECT_EQ(screenText(t), "");
}

// Unlike cursor visibility and reverse video, mouse mode isn't filtered for repeats: setting 1000
// twice and then resetting 9 gives three events, one per sequence.
TEST(TerminalModes, everyMouseModeAssignmentIsReported)
{
    auto host = std::make_shared<ModeHost>();
    Terminal t(host, smallOptions(10, 4));
    host->events.clear();
    feed(t, "\x1b[?1000h\x1b[?1000h\x1b[?9l");
    EXPECT_EQ(host->events, (std::vector<std::string>(3, "mouseModeChanged")));
}

TEST(TerminalModes, reverseVideoNotifiesOncePerChange)
{
    auto host = std::make_shared<ModeHost>();
    Terminal t(host, smallOptions(10, 4));
    host->events.clear();
    // The second ?5h finds the colours already reversed and stays silent, so three sequences yield
    // two notifications.
    feed(t, "\x1b[?5h\x1b[?5h\x1b[?5l");
    EXPECT_EQ(host->events, (std::vector<std::string>{"colorChanged all", "colorChanged all"}));
    EXPECT_FALSE(t.modes.reverseColors);
}

TEST(TerminalModes, focusAndVisibilityReportsAreSentWhenEnabled)
{
    auto host = std::make_shared<ModeHost>();
    Terminal t(host, smallOptions(10, 4));
    // Enabling a report sends the current state at once instead of waiting for the next change.
    // The terminal counts as focused at this point, so the focus reply ends in I; the visibility
    // reply follows in the order the modes were set.
    feed(t, "\x1b[?1004h\x1b[?2033h");
    EXPECT_EQ(std::string(host->sent.begin(), host->sent.end()), "\x1b[I\x1b[?999;1n");
    host->sent.clear();
    t.cc.send8bit = true;
    // Focus is forced to false directly, so enabling the already enabled mode again must answer
    // with O. That also shows that a repeated set sends a fresh report.
    TerminalInternals::reportedFocusState(t) = false;
    feed(t, "\x1b[?1004h");
    // With send8bit on, the two-byte introducer ESC [ becomes the single byte 0x9B, so the reply
    // is two bytes long instead of three.
    EXPECT_EQ(host->sent, (std::vector<uint8_t>{0x9B, 'O'}));
}

TEST(TerminalModes, synchronizedOutputIsReportedToTheHostAndOnceToTheWatchdog)
{
    // Overrides the terminal's virtual hook and records its arguments, so the test can see when it
    // is called without any real timer behind it.
    class Watchdog : public Terminal {
    public:
        using Terminal::Terminal;
        // Pairs of the active flag and the generation, in call order.
        std::vector<std::pair<bool, uint64_t>> updates;
        void updateSynchronizedOutputWatchdog(bool active, uint64_t generation) override
        {
            updates.emplace_back(active, generation);
        }
    };
    auto host = std::make_shared<ModeHost>();
    Watchdog t(host, smallOptions(10, 4));
    host->events.clear();
    feed(t, "\x1b[?2026h\x1b[?2026h");
    EXPECT_EQ(host->events, std::vector<std::string>{"sync on"});
    // Both sets arrive in one feed. The generation rises with each set, but the watchdog hears of
    // it once, with the final value 2, while the host gets a single "sync on" because the active
    // flag changed once.
    EXPECT_EQ(t.updates, (std::vector<std::pair<bool, uint64_t>>{{true, 2}}));
    EXPECT_EQ(t.savableModeValue(2026), true);
    feed(t, "\x1b[?2026h\x1b[?2026l");
    EXPECT_EQ(host->events, (std::vector<std::string>{"sync on", "sync off"}));
    // A third set raises the generation to 3 and the reset in the same feed leaves it there. The
    // last update therefore carries false together with 3.
    EXPECT_EQ(t.updates.back(), std::make_pair(false, uint64_t{3}));
}

TEST(TerminalModes, unknownModesAreLoggedOnlyWhereTheyShouldBe)
{
    Terminal t({}, smallOptions(10, 4));
    t.setSilentLog(false);
    corvane::testing::captureLog();
    // Nine sequences give six lines. The resets ?41l, 77l and >5l stay silent, while the
    // corresponding sets are logged.
    feed(t, "\x1b[?4242h\x1b[?4242l\x1b[77h\x1b[77l\x1b[>5h\x1b[>5l\x1b[?2l\x1b[?41h\x1b[?41l");
    // Set without a marker and set with one have different wording. The 62 in brackets is the
    // character code of the > marker, and the brackets are empty when there is none.
    EXPECT_EQ(corvane::testing::capturedLog(), "Info: Unhandled DEC Private Mode Set (DECSET) with 4242\n"
                                               "Info: Unhandled DEC Private Mode Reset (DECRST) with 4242\n"
                                               "Info: Unhandled verbatim setMode with 77 and []\n"
                                               "Info: Unhandled setMode (SM) with 5 and [62]\n"
                                               "Info: Unhandled DEC Private Mode Reset (DECRST) with 2\n"
                                               "Info: Unhandled DEC Private Mode Set (DECSET) with 41\n");
}

TEST(TerminalModes, autowrapOffKeepsOverwritingTheLastColumn)
{
    Terminal t({}, smallOptions(4, 2));
    // In four columns d, e and f each land on the last cell, leaving "abcf". Once autowrap is back
    // on, g does wrap, so "gh" starts the second row.
    feed(t, "\x1b[?7labcdef\x1b[?7hgh");
    EXPECT_EQ(screenText(t), "abcf\ngh");
}

// Records size changes under the label the column mode test compares with.
class SizeHost : public testing::RecordingDelegate {
public:
    void sizeChanged(Terminal&) override { events.push_back("sizeChanged"); }
};

TEST(TerminalModes, columnModeNeedsPermissionAndClearsTheScreen)
{
    auto host = std::make_shared<SizeHost>();
    Terminal t(host, testing::smallOptions(80, 4));
    // Sets a scroll region and moves the cursor away from home first, so that the later checks for
    // a full reset can't pass by accident. Mode 3 is then tried without mode 40 and must change
    // neither width nor text.
    testing::feed(t, "text\x1b[2;3r\x1b[3;5H\x1b[?3h");
    EXPECT_EQ(t.cols(), 80);
    EXPECT_EQ(testing::screenText(t), "text");
    host->events.clear();
    testing::feed(t, "\x1b[?40h\x1b[?3h");
    EXPECT_EQ(t.cols(), 132);
    // The stored options have to follow the live width too; both are compared because they are
    // separate values.
    EXPECT_EQ(t.options().cols, 132);
    EXPECT_EQ(testing::screenText(t), "");
    EXPECT_EQ(t.buffer().x(), 0);
    EXPECT_EQ(t.buffer().y(), 0);
    EXPECT_EQ(t.buffer().scrollTop(), 0);
    // Rows count from 0, so the region rows 2 to 3 set earlier has been widened back to 0 to 3 on
    // this four-row screen.
    EXPECT_EQ(t.buffer().scrollBottom(), 3);
    EXPECT_EQ(t.buffer().marginRight(), 131);
    EXPECT_EQ(host->events, std::vector<std::string>{"sizeChanged"});
    // The literal is split because c is a hex digit: written together, the compiler would read
    // \x1bc as one escape instead of ESC followed by c.
    testing::feed(t, "\x1b"
                     "c");
    EXPECT_EQ(t.cols(), 80); // RIS returns to 80 columns
}

using testing::HostedTerminal;
using testing::rowText;

using Events = std::vector<std::string>;

// A richer row than ModeCase: besides the end state it pins down the host events and the bytes
// sent back. Trailing members have defaults, so a row can stop after the predicate.
struct ModeSequenceCase {
    const char* name;
    std::string bytes;
    // Takes a const Terminal, so a predicate can only inspect. Changes to the terminal belong in
    // setUp.
    std::function<bool(const Terminal&)> holds;
    // Leaving this out is still a check: the row then demands that the host received no event.
    Events events = {};
    // Reply bytes expected by the host. Left empty, the row demands that nothing was sent.
    std::string sent = {};
    // Runs before the bytes are fed, for state such as the conformance level or the focus flag
    // that the row needs in place.
    std::function<void(Terminal&)> setUp = {};
};

void PrintTo(const ModeSequenceCase& c, std::ostream* os) { *os << c.name; }

class ModeSequenceTable : public ::testing::TestWithParam<ModeSequenceCase> {};

TEST_P(ModeSequenceTable, sequenceSetsStateAndTellsTheHost)
{
    const ModeSequenceCase& c = GetParam();
    HostedTerminal h;
    Terminal& t = h.terminal;
    // An empty std::function converts to false; calling it would throw std::bad_function_call, and
    // most rows leave it empty.
    if (c.setUp)
        c.setUp(t);
    // Cleared after setUp, so events caused by the preparation don't count against the row.
    h.host->events.clear();
    feed(t, c.bytes);
    EXPECT_TRUE(c.holds(t));
    EXPECT_EQ(h.host->events, c.events);
    EXPECT_EQ(h.host->sentText(), c.sent);
}

using P = Terminal::MouseProtocolEncoding;

// When adding a row, give its events in the order they occur, since whole lists are compared. For
// example, hiding and then showing the cursor gives "hideCursor", "showCursor", while showing a
// visible cursor needs the default empty list.
INSTANTIATE_TEST_SUITE_P(
    Terminal, ModeSequenceTable,
    ::testing::Values(
        ModeSequenceCase{"decsetTwoModes", "\x1b[?1;2004h",
                 [](const Terminal& t) { return t.modes.applicationCursor && t.modes.bracketedPasteMode; }},
        ModeSequenceCase{"decrstTwoModes", "\x1b[?1;2004h\x1b[?1;2004l",
                 [](const Terminal& t) { return !t.modes.applicationCursor && !t.modes.bracketedPasteMode; }},
        ModeSequenceCase{"unknownModeDoesNotStopTheRest", "\x1b[?25l\x1b[?1;99999;25h",
                 [](const Terminal& t) { return t.modes.applicationCursor && !t.modes.cursorHidden; },
                 {"hideCursor", "showCursor"}},
        ModeSequenceCase{"cursorShownTwiceNotifiesOnce", "\x1b[?25h", [](const Terminal& t) { return !t.modes.cursorHidden; }},
        ModeSequenceCase{"mouseModeResetByAnotherMouseMode", "\x1b[?1003h\x1b[?1002l",
                 [](const Terminal& t) { return t.mouse.mouseMode == M::off; }, {"mouseModeChanged", "mouseModeChanged"}},
        ModeSequenceCase{"mouseModes", "\x1b[?9h", [](const Terminal& t) { return t.mouse.mouseMode == M::x10; },
                 {"mouseModeChanged"}},
        ModeSequenceCase{"vt200Mouse", "\x1b[?1000h", [](const Terminal& t) { return t.mouse.mouseMode == M::vt200; },
                 {"mouseModeChanged"}},
        ModeSequenceCase{"buttonEventMouse", "\x1b[?1002h",
                 [](const Terminal& t) { return t.mouse.mouseMode == M::buttonEventTracking; }, {"mouseModeChanged"}},
        ModeSequenceCase{"mouseEncodingResetByAnotherEncoding", "\x1b[?1015h\x1b[?1006l",
                 [](const Terminal& t) { return t.mouse.mouseProtocol == P::x10; }},
        ModeSequenceCase{"mouseEncodings", "\x1b[?1005h", [](const Terminal& t) { return t.mouse.mouseProtocol == P::utf8; }},
        ModeSequenceCase{"sgrPixelEncoding", "\x1b[?1016h",
                 [](const Terminal& t) { return t.mouse.mouseProtocol == P::sgrPixel; }},
        ModeSequenceCase{"reverseVideoOnce", "\x1b[?5h\x1b[?5h",
                 [](const Terminal& t) { return t.modes.reverseColors && t.refreshRanges.refreshStart == 0; }, {"colorChanged all"}},
        ModeSequenceCase{"reverseVideoOffWhenOff", "\x1b[?5l", [](const Terminal& t) { return !t.modes.reverseColors; }},
        ModeSequenceCase{"autowrapInBothBuffers", "\x1b[?7l",
                 [](const Terminal& t) {
                     return !t.modes.wraparound && !t.normalBuffer->modes().wraparound && !t.altBuffer->modes().wraparound;
                 }},
        ModeSequenceCase{"focusReportsSendTheCurrentFocus", "\x1b[?1004h", [](const Terminal& t) { return t.modes.sendFocus; },
                 {}, "\x1b[I"},
        ModeSequenceCase{"focusReportEightBit", "\x1b[?1004h", [](const Terminal& t) { return t.modes.sendFocus; }, {}, "\x9bO",
                 [](Terminal& t) {
                     // Both settings must be in place before ?1004h is handled, because the report
                     // is produced during that handling and would otherwise be the seven-bit,
                     // focused form of the row above.
                     t.cc.send8bit = true;
                     TerminalInternals::reportedFocusState(t) = false;
                 }},
        ModeSequenceCase{"visibilityReportSentAtOnce", "\x1b[?2033h",
                 [](const Terminal& t) { return t.visibilityReportsEnabled; }, {}, "\x1b[?999;1n"},
        ModeSequenceCase{"synchronizedOutput", "\x1b[?2026h",
                 [](const Terminal& t) { return t.synchronizedOutput.synchronizedOutputActive && t.synchronizedOutput.synchronizedOutputGeneration == 1; },
                 {"synchronizedOutput on"}},
        ModeSequenceCase{"synchronizedOutputEnds", "\x1b[?2026h\x1b[?2026l",
                 [](const Terminal& t) { return !t.synchronizedOutput.synchronizedOutputActive; },
                 {"synchronizedOutput on", "synchronizedOutput off"}},
        ModeSequenceCase{"reportedOnlyMode", "\x1b[?18h",
                 [](const Terminal& t) { return t.savableModeValue(18) == std::optional<bool>(true); }},
        ModeSequenceCase{"reportedOnlyModeReset", "\x1b[?18h\x1b[?18l",
                 [](const Terminal& t) { return t.savableModeValue(18) == std::optional<bool>(false); }},
        ModeSequenceCase{"fixedModesHaveNoValue", "\x1b[?60h\x1b[?2027l",
                 [](const Terminal& t) { return !t.savableModeValue(60) && !t.savableModeValue(2027); }},
        ModeSequenceCase{"kittyPasteEvents", "\x1b[?5522h",
                 [](const Terminal& t) { return t.savableModeValue(5522) == std::optional<bool>(true); }},
        ModeSequenceCase{"leftRightMarginsNeedVt400", "\x1b[?69h", [](const Terminal& t) { return !t.modes.marginMode; }, {}, {},
                 [](Terminal& t) { t.conformance = Terminal::TerminalConformance::vt300; }},
        ModeSequenceCase{"leftRightMarginsInBothBuffers", "\x1b[?69h",
                 [](const Terminal& t) {
                     // Margin mode is mirrored like wraparound, so each buffer's copy is checked
                     // beside the terminal's own.
                     return t.modes.marginMode && t.normalBuffer->modes().marginMode && t.altBuffer->modes().marginMode;
                 }},
        ModeSequenceCase{"leftRightMarginsOffResetsTheMargins", "\x1b[?69h\x1b[5;10s\x1b[?69l",
                 [](const Terminal& t) {
                     // The margins 5 and 10 were set while the mode was on. Switching it off opens
                     // them to the full width, columns 0 to 79.
                     return !t.modes.marginMode && t.buffer().marginLeft() == 0 && t.buffer().marginRight() == 79;
                 }},
        ModeSequenceCase{"originMode", "\x1b[?6h", [](const Terminal& t) { return t.modes.originMode; }},
        ModeSequenceCase{"keypadAndBackarrow", "\x1b[?66;67h",
                 [](const Terminal& t) { return t.modes.applicationKeypad && t.modes.backarrowKeyMode; }},
        ModeSequenceCase{"reverseWraparound", "\x1b[?45;1045h",
                 [](const Terminal& t) { return t.modes.reverseWraparound && t.modes.reverseWraparoundExtended; }},
        ModeSequenceCase{"alternateScrollOff", "\x1b[?1007l", [](const Terminal& t) { return !t.modes.alternateScrollMode; }},
        ModeSequenceCase{"smallModes", "\x1b[?4;12;40;95h",
                 [](const Terminal& t) {
                     return t.modes.smoothScroll && t.modes.cursorBlink && t.modes.allow80To132 && t.modes.noClearOnColumnChange;
                 }},
        ModeSequenceCase{"ansiModes", "\x1b[2;20h\x1b[12l",
                 [](const Terminal& t) { return t.modes.keyboardActionMode && t.modes.lineFeedMode && !t.modes.sendReceiveMode; }},
        ModeSequenceCase{"decanmClearsTheCharacterSets", "\x1b[?2h",
                 [](const Terminal& t) { return !t.charset && !t.gCharsets[1]; }, {}, {},
                 [](Terminal& t) {
                     // Fills two slots and makes the first one active, so there is something to
                     // clear. The predicate looks at the active charset and at slot 1, which shows
                     // that an inactive slot is cleared as well.
                     t.gCharsets[0] = Buffer::Charset{{'a', "x"}};
                     t.gCharsets[1] = Buffer::Charset{{'b', "y"}};
                     t.charset = t.gCharsets[0];
                 }},
        ModeSequenceCase{"decscaProtectsNewCellsInBothBuffers", "\x1b[1\"q",
                 [](const Terminal& t) {
                     // Protection blocks bulk insertion even though insert mode is off, because
                     // cells written now need the protection attribute.
                     return t.modes.characterProtection && t.normalBuffer->modes().bulkInsertBlocked()
                            && t.altBuffer->modes().characterProtection
                            && t.characterProtectionMode == Terminal::CharacterProtectionMode::dec;
                 }},
        ModeSequenceCase{"decscaTwoEndsProtection", "\x1b[1\"q\x1b[2\"q",
                 [](const Terminal& t) { return !t.modes.characterProtection && !t.normalBuffer->modes().bulkInsertBlocked(); }},
        ModeSequenceCase{"decscaAboveTwoIsIgnored", "\x1b[1\"q\x1b[3\"q",
                 [](const Terminal& t) { return t.modes.characterProtection; }},
        ModeSequenceCase{"privateModesWithAnotherMarkerAreIgnored", "\x1b[>1h\x1b[>2004l",
                 [](const Terminal& t) { return !t.modes.applicationCursor && !t.modes.bracketedPasteMode; }}));

// The textual form of log lines is what a user reading a terminal's trace sees.
struct LogCase {
    const char* name;
    std::string bytes;
    // The complete captured log, compared as a whole. An empty string therefore means the sequence
    // must not log anything.
    std::string output;
};

void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }

class ModeLogTable : public ::testing::TestWithParam<LogCase> {};

TEST_P(ModeLogTable, unknownModesAreLoggedOnlyWhereExpected)
{
    const LogCase& c = GetParam();
    HostedTerminal h;
    // A terminal from this helper starts with a silent log, as the
    // silentLogSuppressesEveryModeLine test shows, so logging has to be turned on before the feed.
    h.terminal.setSilentLog(false);
    corvane::testing::captureLog();
    feed(h.terminal, c.bytes);
    EXPECT_EQ(corvane::testing::capturedLog(), c.output);
}

// The rows pin asymmetries that are easy to lose: setting 41 is logged but resetting it is not,
// and unknown ANSI modes are logged on set only. Parameters are capped before the lookup, so 99999
// appears as 65535, while the known 1 and 25 beside it add no line.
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
    // The same kinds of sequences each produce a line in the table above. Here setSilentLog is
    // left alone, so the default has to suppress them.
    feed(h.terminal, "\x1b[?2l\x1b[?41h\x1b[7h");
    EXPECT_EQ(corvane::testing::capturedLog(), "");
}

TEST(ModeSequences, insertModeMirrorsIntoBothBuffersAndShiftsText)
{
    HostedTerminal h;
    Terminal& t = h.terminal;
    // The carriage return puts the cursor on a. With insert mode on, X and Y push "abc" right
    // instead of replacing it.
    feed(t, "abc\r\x1b[4hXY");
    EXPECT_EQ(rowText(t, 0), "XYabc");
    for (const Buffer* b : {t.normalBuffer.get(), t.altBuffer.get()})
        EXPECT_TRUE(b->modes().insertMode && b->modes().bulkInsertBlocked());

    // With the mode off again, Z replaces X and nothing moves, giving "ZYabc".
    feed(t, "\x1b[4l\rZ");
    EXPECT_EQ(rowText(t, 0), "ZYabc");
    for (const Buffer* b : {t.normalBuffer.get(), t.altBuffer.get()}) {
        EXPECT_FALSE(b->modes().insertMode);
        // Once insert mode is off, character protection is the remaining reason for a block, so
        // the two flags must agree.
        EXPECT_EQ(b->modes().bulkInsertBlocked(), b->modes().characterProtection);
    }
}

// Two independent modes feed one block flag, so turning either off must look at the other. The
// test does it in both orders: insert mode ends while protection is on, then protection ends while
// insert mode is on. The block lifts only after both are off.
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
    // Parks the cursor at row 3, column 5, which is x 4 and y 2 counted from 0, the position
    // expected both on the alternate screen and after the return.
    feed(t, "normal\r\n\x1b[3;5H");
    feed(t, "\x1b[?1049h");
    EXPECT_TRUE(t.isAlternateBufferActive());
    EXPECT_EQ(screenText(t), "");
    EXPECT_EQ(t.buffer().x(), 4);
    EXPECT_EQ(t.buffer().y(), 2);

    // Moves the cursor while on the alternate screen, so the position found after leaving must
    // come from the saved cursor and not from carrying this one over.
    feed(t, "alt\x1b[10;10H");
    feed(t, "\x1b[?1049l");
    EXPECT_FALSE(t.isAlternateBufferActive());
    EXPECT_EQ(screenText(t), "normal");
    EXPECT_EQ(t.buffer().x(), 4);
    EXPECT_EQ(t.buffer().y(), 2);
    EXPECT_EQ(t.altBuffer->lines().count(), 0) << "leaving with 1049 clears the alternate screen";
    EXPECT_EQ(h.host->events, (Events{"bufferActivated", "bufferActivated"}));
}

TEST(TerminalScreens, switchShowsAHiddenCursorBeforeTellingTheHost)
{
    HostedTerminal h;
    Terminal& t = h.terminal;
    // Without the implicit show, a program that hid the cursor before switching would leave the
    // new screen without one.
    feed(t, "\x1b[?25l\x1b[?1049h");
    EXPECT_FALSE(t.modes.cursorHidden);
    EXPECT_EQ(h.host->events, (Events{"hideCursor", "showCursor", "bufferActivated"}));
}

TEST(TerminalScreens, repeatedSwitchStillSavesTheCursorAndNotifies)
{
    HostedTerminal h;
    Terminal& t = h.terminal;
    // The second 1049 saves row 7, column 3. The cursor then goes home and 1048 restores it, so x
    // 2 and y 6 can only come from that repeated save.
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
    feed(t, "\x1b[?47hfirst\x1b[?47l\x1b[?47h");
    EXPECT_EQ(rowText(t, 0), "first");
    feed(t, "\x1b[?1047l\x1b[?1047h");
    EXPECT_EQ(screenText(t), "");
}

// Mode 47 doesn't save the cursor but carries it across in both directions: 4;6 arrives as x 5, y
// 3, and 9;2 comes back as x 1, y 8.
TEST(TerminalScreens, alternateScreenTakesAndGivesBackTheCursor)
{
    HostedTerminal h;
    Terminal& t = h.terminal;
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
    // Puts the normal screen in the middle of shell input and gives the alternate screen no
    // semantic content, so the two buffers can be told apart after the switch.
    t.normalBuffer->semanticInput = SemanticInputState::armed;
    t.normalBuffer->semanticContent = SemanticContent::input();
    t.altBuffer->semanticContent = SemanticContent::none();
    feed(t, "\x1b[?1049h");
    EXPECT_EQ(t.normalBuffer->semanticInput, SemanticInputState::submitted);
    EXPECT_EQ(t.altBuffer->semanticInput, SemanticInputState::submitted);
    // Input content turns into output when the switch submits it, while the alternate buffer's
    // empty content stays as it was.
    EXPECT_EQ(t.normalBuffer->semanticContent, SemanticContent::output());
    EXPECT_EQ(t.altBuffer->semanticContent, SemanticContent::none());
}

TEST(TerminalScreens, resizeWhileAlternateIsShownResizesTheNormalScreenOnReturn)
{
    HostedTerminal h(smallOptions(20, 10));
    Terminal& t = h.terminal;
    // The literal is split before 7 because 7 is a hex digit and would otherwise become part of
    // the \x1b escape.
    feed(t, "\x1b[6;1H\x1b"
            "7\x1b[3;1H"); // saved row 5, cursor row 2
    feed(t, "\x1b[?47h");
    // Both dimensions grow while the normal screen is hidden; the resize reaches the visible
    // buffer now and the hidden one only when it is shown again.
    t.resize(30, 12);
    EXPECT_EQ(t.altBuffer->cols(), 30);
    EXPECT_EQ(t.normalBuffer->cols(), 20) << "the hidden normal screen keeps its size";
    EXPECT_EQ(t.normalBuffer->rows(), 10);

    feed(t, "\x1b[?47l");
    EXPECT_EQ(t.normalBuffer->cols(), 30);
    EXPECT_EQ(t.normalBuffer->rows(), 12);
    // The saved row and the cursor row may both shift when rows are added, so the test compares
    // their distance, 5 - 2 = 3, instead of fixed positions.
    EXPECT_EQ(t.normalBuffer->savedY - t.normalBuffer->y(), 3);
    // Column 24 didn't exist at the old width of 20, so a stop there shows that the tab stops grew
    // with the buffer.
    EXPECT_TRUE(t.normalBuffer->tabStops[24]) << "tab stops extended over the new columns";
}

TEST(TerminalScreens, screenAccessOutsideTheScreenGivesNothing)
{
    HostedTerminal h(smallOptions(10, 4));
    Terminal& t = h.terminal;
    // The three bytes encode one double-width character, which takes cells 2 and 3 after a and b.
    feed(t, "ab\xe4\xb8\xad");
    // Rows run from 0 to 3 here, so 4 and -1 are the nearest invalid ones on either side. Line
    // lookups answer with null, text lookups with an empty optional and charData with code 0.
    EXPECT_EQ(t.screenLine(4), nullptr);
    EXPECT_EQ(t.screenLine(-1), nullptr);
    ASSERT_NE(t.screenLine(3), nullptr);
    EXPECT_EQ(t.charData(10, 0).code, 0);
    EXPECT_EQ(t.charData(1, 0).code, 'b');
    EXPECT_EQ(t.character(0, 0), std::optional<std::string>("a"));
    EXPECT_EQ(t.cellText(2, 0), std::optional<std::string>("\xe4\xb8\xad"));
    EXPECT_EQ(t.character(0, 4), std::nullopt);
    EXPECT_EQ(t.cellText(10, 0), std::nullopt);
    EXPECT_EQ(t.getDims(), (std::pair<int64_t, int64_t>{10, 4}));
    // One past the last stored line. This index counts from linesTop, not from the visible screen,
    // yet with no scrollback its first line is the same object as screen row 0.
    EXPECT_EQ(t.scrollInvariantLine(t.buffer().linesTop + t.buffer().lines().count()), nullptr);
    EXPECT_EQ(t.scrollInvariantLine(t.buffer().linesTop), t.screenLine(0));
}

// --- Column mode ---

TEST(TerminalColumnMode, needsPermission)
{
    HostedTerminal h;
    Terminal& t = h.terminal;
    feed(t, "text\x1b[?3h");
    EXPECT_EQ(t.cols(), 80);
    EXPECT_EQ(rowText(t, 0), "text");
    EXPECT_TRUE(h.host->events.empty());
}

TEST(TerminalColumnMode, switchesTo132ColumnsAndClearsTheScreen)
{
    HostedTerminal h;
    Terminal& t = h.terminal;
    // Moves the scroll region, left and right margins and cursor off their defaults. ?69h has to
    // come before 3;30s, since the margins need margin mode.
    feed(t, "text\r\nmore\x1b[5;20r\x1b[?69h\x1b[3;30s\x1b[10;10H");
    feed(t, "\x1b[?40h\x1b[?3h");
    EXPECT_EQ(t.cols(), 132);
    EXPECT_EQ(t.buffer().cols(), 132);
    EXPECT_EQ(screenText(t), "");
    EXPECT_EQ(t.buffer().x(), 0);
    EXPECT_EQ(t.buffer().y(), 0);
    EXPECT_EQ(t.buffer().scrollTop(), 0);
    EXPECT_EQ(t.buffer().scrollBottom(), 23);
    EXPECT_EQ(t.buffer().marginLeft(), 0);
    EXPECT_EQ(t.buffer().marginRight(), 131);
    // Margin mode itself goes off with the width change; the margins aren't merely widened.
    EXPECT_FALSE(t.modes.marginMode);
    EXPECT_EQ(t.screenLine(0)->count(), 132);
    // The clearing, homing and margin reset tell the host nothing of their own; it hears of the
    // new size once.
    EXPECT_EQ(h.host->events, (Events{"sizeChanged"}));

    // Permission from mode 40 is still in force, so resetting mode 3 goes back to 80 columns.
    feed(t, "\x1b[?3l");
    EXPECT_EQ(t.cols(), 80);
}

TEST(TerminalColumnMode, noClearOnColumnChangeKeepsTheText)
{
    HostedTerminal h;
    Terminal& t = h.terminal;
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
    // The background has to be set before the width change, because the clear fills cells with the
    // current erase blank.
    t.setCurrentAttribute(red);
    feed(t, "\x1b[?40h\x1b[?3h");
    // Column 100 lies beyond the old 80 columns, so the sampled cell also covers the newly added
    // part of the row.
    const PackedCell cell = t.screenLine(5)->packedCell(100);
    EXPECT_EQ(cell.rawValue, t.currentEraseBlankCell.rawValue);
    // Guards the comparison above: if the erase blank were a plain default cell, equality would
    // hold without any colour being written.
    EXPECT_NE(cell.attributeId(), 0);
}

TEST(TerminalColumnMode, onTheAlternateScreenTheNormalScreenFollowsOnReturn)
{
    HostedTerminal h;
    Terminal& t = h.terminal;
    // The width changes while the alternate screen is showing, so the hidden normal buffer stays
    // at 80 columns until 1049 is reset.
    feed(t, "kept\x1b[?40h\x1b[?1049h\x1b[?3h");
    EXPECT_EQ(t.altBuffer->cols(), 132);
    EXPECT_EQ(t.normalBuffer->cols(), 80);
    feed(t, "wide\x1b[?1049l");
    EXPECT_EQ(t.normalBuffer->cols(), 132);
    EXPECT_EQ(t.buffer().marginRight(), 131);
    EXPECT_EQ(rowText(t, 0), "kept");
    feed(t, "\x1b[1;125Hend");
    // Column 125 is index 124: four letters plus 120 blanks, then "end". Writing there works only
    // if the returned row really is wider than 80.
    EXPECT_EQ(rowText(t, 0), "kept" + std::string(120, ' ') + "end");
}

// --- Bidi modes ---

TEST(TerminalBidiModes, autodetectionOffAwayFromColumnZeroChangesOnlyTheDefaults)
{
    HostedTerminal h;
    Terminal& t = h.terminal;
    feed(t, "abc");
    // Remembered so that the test can show the line wasn't touched at all, not merely that its
    // flag reads the same.
    const uint64_t generation = t.screenLine(0)->generation();
    feed(t, "\x1b[?2501l");
    EXPECT_FALSE(t._currentBidiState.autodetectDirection);
    EXPECT_FALSE(t.normalBuffer->defaultBidiState.autodetectDirection);
    EXPECT_FALSE(t.altBuffer->defaultBidiState.autodetectDirection);
    EXPECT_TRUE(t.screenLine(0)->bidiState().autodetectDirection);
    EXPECT_EQ(t.screenLine(0)->generation(), generation);
    EXPECT_EQ(t.savableModeValue(2501), std::optional<bool>(false));
}

TEST(TerminalBidiModes, boxMirroringAtColumnZeroAppliesToTheWholeParagraph)
{
    HostedTerminal h(smallOptions(10, 5));
    Terminal& t = h.terminal;
    // The 23 characters wrap in ten columns onto rows 0 to 2, forming one paragraph, and "next"
    // starts another on row 3. The cursor then goes back to the paragraph's first cell.
    feed(t, "0123456789abcdefghijKLM\r\nnext\x1b[1;1H");
    ASSERT_TRUE(t.screenLine(1)->isWrapped());
    const uint64_t generation = t.screenLine(0)->generation();
    feed(t, "\x1b[?2500h");
    for (int64_t row = 0; row < 3; ++row)
        EXPECT_TRUE(t.screenLine(row)->bidiState().boxMirroring) << row;
    EXPECT_FALSE(t.screenLine(3)->bidiState().boxMirroring) << "the next paragraph keeps its state";
    // The line's generation goes up by exactly one, so applying the state to a three-row paragraph
    // must not mark the first row repeatedly.
    EXPECT_EQ(t.screenLine(0)->generation(), generation + 1);
}

TEST(TerminalBidiModes, aContinuationLineIsNotAParagraphStart)
{
    HostedTerminal h(smallOptions(10, 5));
    Terminal& t = h.terminal;
    // Row 1 holds the wrapped "abc", so column 0 there isn't the start of a paragraph. The
    // terminal's current state turns explicit, but both rows keep the implicit mode.
    feed(t, "0123456789abc\x1b[2;1H\x1b[8l");
    EXPECT_EQ(t._currentBidiState.supportMode, BidiSupportMode::explicit_);
    EXPECT_EQ(t.screenLine(0)->bidiState().supportMode, BidiSupportMode::implicit);
    EXPECT_EQ(t.screenLine(1)->bidiState().supportMode, BidiSupportMode::implicit);

    // From the first row the same sequence does apply, and it reaches the continuation row too.
    // Setting mode 8 afterwards, with the cursor still there, turns the paragraph back to
    // implicit.
    feed(t, "\x1b[1;1H\x1b[8l");
    EXPECT_EQ(t.screenLine(0)->bidiState().supportMode, BidiSupportMode::explicit_);
    EXPECT_EQ(t.screenLine(1)->bidiState().supportMode, BidiSupportMode::explicit_);
    feed(t, "\x1b[8h");
    EXPECT_EQ(t.screenLine(1)->bidiState().supportMode, BidiSupportMode::implicit);
}

} // namespace
} // namespace vorlith
