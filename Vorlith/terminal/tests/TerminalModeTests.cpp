#include "common/tests/LogCapture.h"
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace vorlith {
namespace {

using testing::feed;
using testing::screenText;
using testing::smallOptions;

class ModeHost : public testing::RecordingDelegate {
public:
    void showCursor(Terminal&) override { events.push_back("showCursor"); }
    void hideCursor(Terminal&) override { events.push_back("hideCursor"); }
    void bufferActivated(Terminal&) override { events.push_back("bufferActivated"); }
    void synchronizedOutputChanged(Terminal&, bool active) override
    {
        events.push_back(active ? "sync on" : "sync off");
    }
};

struct ModeCase {
    const char* name;
    std::string bytes;
    std::function<bool(Terminal&)> holds;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class ModeTable : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ModeTable, sequenceSetsTheMode)
{
    Terminal t({}, smallOptions(10, 4));
    feed(t, GetParam().bytes);
    EXPECT_TRUE(GetParam().holds(t));
}

using M = Terminal::MouseMode;
using E = Terminal::MouseProtocolEncoding;

INSTANTIATE_TEST_SUITE_P(
    Terminal, ModeTable,
    ::testing::Values(
        ModeCase{"cursorKeysAndBracketedPaste", "\x1b[?1;2004h",
                 [](Terminal& t) { return t.modes.applicationCursor && t.modes.bracketedPasteMode; }},
        ModeCase{"unknownModeDoesNotStopTheRest", "\x1b[?1;99999;25l\x1b[?25h\x1b[?1;99999;2004h",
                 [](Terminal& t) { return t.modes.applicationCursor && t.modes.bracketedPasteMode && !t.modes.cursorHidden; }},
        ModeCase{"autowrapOffInBothBuffers", "\x1b[?7l",
                 [](Terminal& t) { return !t.modes.wraparound && !t.normalBuffer->modes().wraparound && !t.altBuffer->modes().wraparound; }},
        ModeCase{"insertModeOnAndOff", "\x1b[4h\x1b[4l",
                 [](Terminal& t) {
                     return !t.modes.insertMode && !t.normalBuffer->modes().bulkInsertBlocked() && !t.altBuffer->modes().bulkInsertBlocked();
                 }},
        ModeCase{"lineFeedMode", "\x1b[20h", [](Terminal& t) { return t.modes.lineFeedMode; }},
        ModeCase{"keyboardActionAndSendReceive", "\x1b[2h\x1b[12l",
                 [](Terminal& t) { return t.modes.keyboardActionMode && !t.modes.sendReceiveMode; }},
        ModeCase{"anyEventTrackingOffByAnotherMouseMode", "\x1b[?1003h\x1b[?1002l",
                 [](Terminal& t) { return t.mouseMode == M::off; }},
        ModeCase{"buttonEventTracking", "\x1b[?1002h", [](Terminal& t) { return t.mouseMode == M::buttonEventTracking; }},
        ModeCase{"encodingBackToX10", "\x1b[?1015h\x1b[?1006l",
                 [](Terminal& t) { return t.mouseProtocol == E::x10; }},
        ModeCase{"sgrPixelEncoding", "\x1b[?1016h", [](Terminal& t) { return t.mouseProtocol == E::sgrPixel; }},
        ModeCase{"marginModeNeedsLevelFour", "\x1b[?69h", [](Terminal& t) { return t.modes.marginMode && t.altBuffer->modes().marginMode; }},
        ModeCase{"marginModeBelowLevelFourIsIgnored", "\x1b[?69h\x1b[?69l",
                 [](Terminal& t) {
                     t.conformance = Terminal::TerminalConformance::vt300;
                     t.terminalLock.lock();
                     t.feedText("\x1b[?69h");
                     t.terminalLock.unlock();
                     return !t.modes.marginMode;
                 }},
        ModeCase{"reportedOnlyModes", "\x1b[?18;42h\x1b[?42l",
                 [](Terminal& t) {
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
                     return t.modes.smoothScroll && t.modes.cursorBlink && t.modes.allow80To132 && t.modes.noClearOnColumnChange
                         && !t.modes.alternateScrollMode;
                 }},
        ModeCase{"bidiSwapAndColourSchemeUpdates", "\x1b[?1243;2031h",
                 [](Terminal& t) { return t.modes.bidiArrowKeySwap && t.colorSchemeUpdatesEnabled; }},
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

TEST(TerminalModes, cursorVisibilityIsReportedOnlyOnChange)
{
    auto host = std::make_shared<ModeHost>();
    Terminal t(host, smallOptions(10, 4));
    host->events.clear();
    feed(t, "\x1b[?25h\x1b[?25l\x1b[?25l\x1b[?25h");
    EXPECT_EQ(host->events, (std::vector<std::string>{"hideCursor", "showCursor"}));
}

TEST(TerminalModes, alternateScreenWithSavedCursorRoundTrip)
{
    auto host = std::make_shared<ModeHost>();
    Terminal t(host, smallOptions(10, 4));
    feed(t, "shell$ \x1b[?25l");
    host->events.clear();
    feed(t, "\x1b[?1049h");
    EXPECT_TRUE(t.isAlternateBufferActive());
    EXPECT_EQ(host->events, (std::vector<std::string>{"showCursor", "bufferActivated"}));
    feed(t, "\x1b[2;1Hvim screen");
    EXPECT_EQ(screenText(t), "\nvim screen");
    feed(t, "\x1b[?1049h"); // already active: still saves and notifies
    EXPECT_EQ(host->events.back(), "bufferActivated");
    EXPECT_EQ(t.buffer().savedY, 1);
    feed(t, "\x1b[?1049l");
    EXPECT_FALSE(t.isAlternateBufferActive());
    EXPECT_EQ(screenText(t), "shell$");
    EXPECT_EQ(t.altBuffer->lines().count(), 0);
    EXPECT_EQ(t.buffer().x(), 7);
    EXPECT_EQ(t.buffer().y(), 0);
}

TEST(TerminalModes, mode47KeepsTheAlternateScreenAnd1047ClearsIt)
{
    Terminal t({}, smallOptions(10, 3));
    feed(t, "\x1b[?47hone\x1b[?47l\x1b[?47h");
    EXPECT_EQ(screenText(t), "one");
    feed(t, "\x1b[?1047l\x1b[?1047h");
    EXPECT_EQ(screenText(t), "");
}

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
    feed(t, "\x1b[?5h\x1b[?5h\x1b[?5l");
    EXPECT_EQ(host->events, (std::vector<std::string>{"colorChanged all", "colorChanged all"}));
    EXPECT_FALSE(t.modes.reverseColors);
}

TEST(TerminalModes, focusAndVisibilityReportsAreSentWhenEnabled)
{
    auto host = std::make_shared<ModeHost>();
    Terminal t(host, smallOptions(10, 4));
    feed(t, "\x1b[?1004h\x1b[?2033h");
    EXPECT_EQ(std::string(host->sent.begin(), host->sent.end()), "\x1b[I\x1b[?999;1n");
    host->sent.clear();
    t.cc.send8bit = true;
    t.reportedFocusState = false;
    feed(t, "\x1b[?1004h");
    EXPECT_EQ(host->sent, (std::vector<uint8_t>{0x9B, 'O'}));
}

TEST(TerminalModes, synchronizedOutputIsReportedToTheHostAndOnceToTheWatchdog)
{
    class Watchdog : public Terminal {
    public:
        using Terminal::Terminal;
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
    EXPECT_EQ(t.updates, (std::vector<std::pair<bool, uint64_t>>{{true, 2}}));
    EXPECT_EQ(t.savableModeValue(2026), true);
    feed(t, "\x1b[?2026h\x1b[?2026l");
    EXPECT_EQ(host->events, (std::vector<std::string>{"sync on", "sync off"}));
    EXPECT_EQ(t.updates.back(), std::make_pair(false, uint64_t{3}));
}

TEST(TerminalModes, unknownModesAreLoggedOnlyWhereTheyShouldBe)
{
    Terminal t({}, smallOptions(10, 4));
    t.setSilentLog(false);
    corvane::testing::captureLog();
    feed(t, "\x1b[?4242h\x1b[?4242l\x1b[77h\x1b[77l\x1b[>5h\x1b[>5l\x1b[?2l\x1b[?41h\x1b[?41l");
    EXPECT_EQ(corvane::testing::capturedLog(),
              "Info: Unhandled DEC Private Mode Set (DECSET) with 4242\n"
              "Info: Unhandled DEC Private Mode Reset (DECRST) with 4242\n"
              "Info: Unhandled verbatim setMode with 77 and []\n"
              "Info: Unhandled setMode (SM) with 5 and [62]\n"
              "Info: Unhandled DEC Private Mode Reset (DECRST) with 2\n"
              "Info: Unhandled DEC Private Mode Set (DECSET) with 41\n");
}

TEST(TerminalModes, autowrapOffKeepsOverwritingTheLastColumn)
{
    Terminal t({}, smallOptions(4, 2));
    feed(t, "\x1b[?7labcdef\x1b[?7hgh");
    EXPECT_EQ(screenText(t), "abcf\ngh");
}

} // namespace
} // namespace vorlith

namespace vorlith {
namespace {

class SizeHost : public testing::RecordingDelegate {
public:
    void sizeChanged(Terminal&) override { events.push_back("sizeChanged"); }
};

TEST(TerminalModes, columnModeNeedsPermissionAndClearsTheScreen)
{
    auto host = std::make_shared<SizeHost>();
    Terminal t(host, testing::smallOptions(80, 4));
    testing::feed(t, "text\x1b[2;3r\x1b[3;5H\x1b[?3h");
    EXPECT_EQ(t.cols(), 80);
    EXPECT_EQ(testing::screenText(t), "text");
    host->events.clear();
    testing::feed(t, "\x1b[?40h\x1b[?3h");
    EXPECT_EQ(t.cols(), 132);
    EXPECT_EQ(t.options().cols, 132);
    EXPECT_EQ(testing::screenText(t), "");
    EXPECT_EQ(t.buffer().x(), 0);
    EXPECT_EQ(t.buffer().y(), 0);
    EXPECT_EQ(t.buffer().scrollTop(), 0);
    EXPECT_EQ(t.buffer().scrollBottom(), 3);
    EXPECT_EQ(t.buffer().marginRight(), 131);
    EXPECT_EQ(host->events, std::vector<std::string>{"sizeChanged"});
    testing::feed(t, "\x1b" "c");
    EXPECT_EQ(t.cols(), 80); // RIS returns to 80 columns
}

} // namespace
} // namespace vorlith
