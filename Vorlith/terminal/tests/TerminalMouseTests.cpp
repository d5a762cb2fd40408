/*
 * Drives mouse input through a Terminal and compares the reports with exact expected bytes. Table
 * cases set mouse mode and encoding directly on the terminal, call sendMouseEvent and read back
 * both its result and what the recording host received. The remaining tests reach the same encoder
 * by other routes: modes switched on by fed escape sequences, direct calls to encodeButton and
 * encodeMouseEvent, and the sendEvent and sendMotion entry points. Mode or encoding has to be set
 * before the event, because it decides whether a report is made and in what form.
 */
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlith {
namespace {

using testing::feed;
using testing::RecordingDelegate;
using testing::smallOptions;
using Mode = Terminal::MouseMode;
using Encoding = Terminal::MouseProtocolEncoding;
using Action = TerminalMouseAction;
using Button = TerminalMouseButton;

// Turns expected text into the vector type the host records. A plain literal passed here ends at
// its first zero byte, so expectations containing one need another form.
std::vector<uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

struct MouseCase {
    const char* name;
    Mode mode;
    Encoding encoding;
    Action action;
    Button button;
    // A bit set: 1 is shift, 2 meta and 4 control, which add 4, 8 and 16 to the button code. Bit 8
    // is accepted but dropped, while 16 is out of range and refuses the event.
    int64_t modifiers;
    // Zero-based cell; reports count from one, so column 0 is written as 1.
    int64_t x;
    int64_t y;
    std::string sent; // the report
    // The expected return value, which is separate from the bytes: x10PastTheLastColumn returns
    // true yet sends nothing, because its column cannot be encoded.
    bool reported = true;
    // Zero-based pixel position, used in place of the cell by the sgrPixel encoding. A negative
    // one refuses the event in that encoding.
    int64_t pixelX = 0;
    int64_t pixelY = 0;
};

// Found by GoogleTest through the argument's namespace, so failures show the case name instead of
// a dump of the struct.
void PrintTo(const MouseCase& c, std::ostream* os) { *os << c.name; }

class MouseTable : public ::testing::TestWithParam<MouseCase> {};

TEST_P(MouseTable, reportsExactBytes)
{
    const MouseCase& c = GetParam();
    auto host = std::make_shared<RecordingDelegate>();
    // The grid is far wider than a normal screen so that columns up to 2046 count as inside it and
    // reach the limits of the encodings.
    Terminal t{host, smallOptions(3000, 300)};
    t.mouse.mouseMode = c.mode;
    t.mouse.mouseProtocol = c.encoding;
    EXPECT_EQ(t.sendMouseEvent(c.action, c.button, c.modifiers, c.x, c.y, c.pixelX, c.pixelY), c.reported);
    EXPECT_EQ(std::string(host->sent.begin(), host->sent.end()), c.sent);
}

// The x10 form adds 32 to the button code and 33 to each coordinate: column 222 gives 255, the
// last that fits one byte. Control and meta on the middle button give 1 + 8 + 16 + 32 = 57, the
// character 9. Motion adds 32, so a right drag with control is 2 + 32 + 16 = 50. A release is code
// 3 in x10 and urxvt, but SGR keeps the real button and ends in a small m. In utf8, column 200
// becomes 233, written as C3 A9. The zero-byte case passes length 6 because the literal holds a
// NUL.
INSTANTIATE_TEST_SUITE_P(
    Reports, MouseTable,
    ::testing::Values(
        MouseCase{"x10PressLeft", Mode::x10, Encoding::x10, Action::press, Button::left, 0, 0, 0, "\x1b[M !!"},
        MouseCase{"x10ModeDropsModifiers", Mode::x10, Encoding::x10, Action::press, Button::right, 7, 1, 2,
                  "\x1b[M\x22\x22\x23"},
        MouseCase{"x10ModeReportsNoRelease", Mode::x10, Encoding::x10, Action::release, Button::left, 0, 0, 0, "",
                  false},
        MouseCase{"x10LastColumn", Mode::vt200, Encoding::x10, Action::press, Button::left, 0, 222, 0, "\x1b[M \xff!"},
        MouseCase{"x10PastTheLastColumn", Mode::vt200, Encoding::x10, Action::press, Button::left, 0, 223, 0, ""},
        MouseCase{"normalReleaseWithShift", Mode::vt200, Encoding::x10, Action::release, Button::left, 1, 0, 0,
                  "\x1b[M'!!"},
        MouseCase{"normalPressWithControlAndMeta", Mode::vt200, Encoding::x10, Action::press, Button::middle, 6, 4, 5,
                  "\x1b[M9%&"},
        MouseCase{"modifierBit3Dropped", Mode::vt200, Encoding::sgr, Action::press, Button::left, 8, 0, 0,
                  "\x1b[<0;1;1M"},
        MouseCase{"wheelUp", Mode::vt200, Encoding::sgr, Action::wheel, Button::wheelUp, 0, 2, 3, "\x1b[<64;3;4M"},
        MouseCase{"wheelRightWithShift", Mode::x10, Encoding::sgr, Action::wheel, Button::wheelRight, 1, 0, 0,
                  "\x1b[<67;1;1M"},
        MouseCase{"wheelNeedsAWheelButton", Mode::vt200, Encoding::sgr, Action::wheel, Button::left, 0, 0, 0, "",
                  false},
        MouseCase{"offReportsNothing", Mode::off, Encoding::sgr, Action::press, Button::left, 0, 0, 0, "", false},
        MouseCase{"pressNeedsAPlainButton", Mode::vt200, Encoding::sgr, Action::press, Button::none, 0, 0, 0, "",
                  false},
        MouseCase{"dragInButtonEventMode", Mode::buttonEventTracking, Encoding::sgr, Action::move, Button::left, 0, 5,
                  6, "\x1b[<32;6;7M"},
        MouseCase{"dragWithControl", Mode::buttonEventTracking, Encoding::sgr, Action::move, Button::right, 4, 0, 0,
                  "\x1b[<50;1;1M"},
        MouseCase{"dragNotReportedInNormalMode", Mode::vt200, Encoding::sgr, Action::move, Button::left, 0, 0, 0, "",
                  false},
        MouseCase{"hoverNeedsAnyEvent", Mode::buttonEventTracking, Encoding::sgr, Action::move, Button::none, 0, 0, 0,
                  "", false},
        MouseCase{"hoverInAnyEventMode", Mode::anyEvent, Encoding::sgr, Action::move, Button::none, 1, 0, 0,
                  "\x1b[<39;1;1M"},
        MouseCase{"sgrReleaseMiddleWithControl", Mode::vt200, Encoding::sgr, Action::release, Button::middle, 4, 7, 8,
                  "\x1b[<17;8;9m"},
        MouseCase{"sgrReleaseLeftWithShift", Mode::vt200, Encoding::sgr, Action::release, Button::left, 1, 0, 0,
                  "\x1b[<4;1;1m"},
        MouseCase{"urxvtRelease", Mode::vt200, Encoding::urxvt, Action::release, Button::right, 0, 9, 19,
                  "\x1b[35;10;20M"},
        MouseCase{"urxvtPress", Mode::vt200, Encoding::urxvt, Action::press, Button::left, 0, 300, 0, "\x1b[32;301;1M"},
        MouseCase{"sgrPixels", Mode::vt200, Encoding::sgrPixel, Action::press, Button::left, 0, 1, 1, "\x1b[<0;101;41M",
                  true, 100, 40},
        MouseCase{"sgrPixelsRelease", Mode::vt200, Encoding::sgrPixel, Action::release, Button::right, 0, 1, 1,
                  "\x1b[<2;8;9m", true, 7, 8},
        MouseCase{"utf8Small", Mode::vt200, Encoding::utf8, Action::press, Button::left, 0, 10, 20, "\x1b[M +5"},
        MouseCase{"utf8TwoBytes", Mode::vt200, Encoding::utf8, Action::press, Button::left, 0, 200, 0,
                  "\x1b[M \xc3\xa9!"},
        MouseCase{"utf8ValueOf2047IsAZeroByte", Mode::vt200, Encoding::utf8, Action::press, Button::left, 0, 2014, 0,
                  std::string("\x1b[M \x00!", 6)},
        MouseCase{"utf8AboveIsCapped", Mode::vt200, Encoding::utf8, Action::press, Button::left, 0, 2046, 0,
                  "\x1b[M \xdf\xbf!"},
        MouseCase{"outsideTheGrid", Mode::vt200, Encoding::sgr, Action::press, Button::left, 0, 3000, 0, "", false},
        MouseCase{"negativeRow", Mode::vt200, Encoding::sgr, Action::press, Button::left, 0, 0, -1, "", false},
        MouseCase{"negativePixel", Mode::vt200, Encoding::sgrPixel, Action::press, Button::left, 0, 0, 0, "", false, -1,
                  0},
        MouseCase{"modifiersOutOfRange", Mode::vt200, Encoding::sgr, Action::press, Button::left, 16, 0, 0, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MouseReports, eightBitControlsStartWithTheSingleCsiByte)
{
    auto host = std::make_shared<RecordingDelegate>();
    Terminal t{host, smallOptions(80, 25)};
    // ESC space G asks for eight-bit controls, then 1000 turns on normal tracking and 1006 the SGR
    // encoding. The report then opens with 9B in place of ESC and a bracket.
    feed(t, "\x1b G\x1b[?1000h\x1b[?1006h");
    EXPECT_TRUE(t.sendMouseEvent(Action::press, Button::left, 0, 0, 0, 0, 0));
    EXPECT_EQ(host->sent, bytes("\x9b<0;1;1M"));
}

TEST(MouseReports, modesAndEncodingsSetBySequencesReachTheReport)
{
    auto host = std::make_shared<RecordingDelegate>();
    Terminal t{host, smallOptions(80, 25)};
    // 1002 reports drags and 1015 selects urxvt. A left drag is 0 + 32 for motion, plus the 32
    // that urxvt adds, hence 64 in the report.
    feed(t, "\x1b[?1002h\x1b[?1015h");
    EXPECT_TRUE(t.sendMouseEvent(Action::move, Button::left, 0, 1, 2, 0, 0));
    EXPECT_EQ(host->sent, bytes("\x1b[64;2;3M"));
}

TEST(MouseReports, encodeButtonAndFlagSplitting)
{
    Terminal t{{}, smallOptions(80, 25)};
    t.mouse.mouseMode = Mode::x10;
    EXPECT_EQ(t.encodeButton(1, false, true, true, true), 1); // X10 mode: no modifier bits
    t.mouse.mouseMode = Mode::vt200;
    // Buttons are zero-based here, and 4 to 7 are the wheel, mapped to 64 to 67. A release puts 3
    // in the low bits and the button in the next byte, so middle gives 0x103; that lets SGR name
    // the released button later. Numbers that are no button, such as 8, fall back to 0 on a press.
    const struct {
        int64_t button;
        bool release;
        int64_t flags;
    } cases[] = {{1, false, 1},  {2, false, 2}, {3, false, 0}, {4, false, 64},   {5, false, 65},   {6, false, 66},
                 {7, false, 67}, {0, false, 0}, {8, false, 0}, {1, true, 0x103}, {2, true, 0x203}, {3, true, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(t.encodeButton(c.button, c.release, false, false, false), c.flags) << c.button;
    EXPECT_EQ(t.encodeButton(1, false, true, true, true), 1 + 4 + 8 + 16);

    t.mouse.mouseProtocol = Encoding::sgr;
    // 0x203 | shift: a release of button 2, so the SGR value keeps the modifier and names button 2.
    EXPECT_EQ(t.encodeMouseEvent(0x203 | 4, 0, 0, 0, 0), bytes("\x1b[<6;1;1m"));
    // The wheel bit makes low bits 3 not a release.
    EXPECT_EQ(t.encodeMouseEvent(67, 0, 0, 0, 0), bytes("\x1b[<67;1;1M"));
}

TEST(MouseReports, sendEventAndMotionUseTheCellsAsPixelsUnlessGiven)
{
    auto host = std::make_shared<RecordingDelegate>();
    Terminal t{host, smallOptions(80, 25)};
    t.mouse.mouseProtocol = Encoding::sgrPixel;
    // Without pixel arguments, cell 4,5 stands in for the pixel position and is reported as 5;6.
    t.sendEvent(0, 4, 5);
    EXPECT_EQ(host->sent, bytes("\x1b[<0;5;6M"));
    host->sent.clear();
    // Motion adds 32 to button 1, giving 33, and the pixels 40,50 win over the cell.
    t.sendMotion(1, 4, 5, 40, 50);
    EXPECT_EQ(host->sent, bytes("\x1b[<33;41;51M"));
    host->sent.clear();
    t.mouse.mouseProtocol = Encoding::x10;
    // Column 300 would need the value 333, too large for an x10 byte, so the whole report is
    // dropped.
    t.sendEvent(0, 300, 0);
    EXPECT_TRUE(host->sent.empty());
}

TEST(MouseReports, shiftEscapeAndReportingState)
{
    Terminal t{{}, smallOptions(80, 25)};
    feed(t, "\x1b[>1s");
    EXPECT_TRUE(t.mouse.mouseShiftCapture);
    // A parameter of 2 leaves the flag as it was; only after that does the form without a
    // parameter clear it.
    feed(t, "\x1b[>2s");
    EXPECT_TRUE(t.mouse.mouseShiftCapture);
    feed(t, "\x1b[>s");
    EXPECT_FALSE(t.mouse.mouseShiftCapture);

    feed(t, "\x1b[>1s\x1b[?1003h\x1b[?1016h\x1b[?1049h");
    t.modes.alternateScrollMode = false;
    // The state packs into one number, 4 + 32 + 64 + 256 = 356: two three-bit fields that both
    // hold 4, then bits 6 and 8. Bit 7 stays clear with alternate scroll off.
    EXPECT_EQ(t.mouseReportingState(), 4u | (4u << 3) | (1u << 6) | (1u << 8));
}

TEST(MouseReports, utf8ValueWriter)
{
    // Values up to 127 take one byte and 128 starts the two-byte form. 2047 is written as a single
    // zero byte, while larger values are capped to DF BF, so the boundary is not monotonic and
    // needs both neighbours checked.
    const struct {
        int64_t value;
        std::vector<uint8_t> out;
    } cases[] = {{0, {0x00}},    {127, {0x7F}},        {128, {0xC2, 0x80}},   {2046, {0xDF, 0xBE}},
                 {2047, {0x00}}, {2048, {0xDF, 0xBF}}, {100000, {0xDF, 0xBF}}};
    for (const auto& c : cases) {
        // The buffer starts with one byte to show that the writer appends and does not clear.
        std::vector<uint8_t> out{'x'};
        Terminal::appendMouseValueUTF8(out, c.value);
        std::vector<uint8_t> want{'x'};
        want.insert(want.end(), c.out.begin(), c.out.end());
        EXPECT_EQ(out, want) << c.value << ": appended after what is already there";
    }
}

} // namespace
} // namespace vorlith
