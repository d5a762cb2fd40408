/*
 * Turns mouse activity into the report bytes the host receives. Two routes meet in
 * encodeMouseReport: encodeButton packs a button into flags that sendEvent and sendMotion accept,
 * while sendMouseEvent takes a typed action, tests it against the grid and the tracking mode, and
 * builds the code itself. The flags route makes no such test, so its caller must decide whether an
 * event is wanted. Both end in sendMouseBytes.
 */
#include "Vorlith/terminal/Terminal.h"

#include <algorithm>
#include <cstdint>
#include <string>

// Mouse reports: which events the tracking mode reports, the button code and the bytes of
// each encoding (X10, UTF-8, SGR, urxvt, SGR pixels).

namespace vorlith {

namespace {

bool reportsModifiers(Terminal::MouseMode mode) noexcept
{
    using M = Terminal::MouseMode;
    return mode == M::vt200 || mode == M::buttonEventTracking || mode == M::anyEvent;
}

void appendText(std::vector<uint8_t>& bytes, const std::string& text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
}

} // namespace

// Values below 128 take one byte, negative ones as 0; larger ones take the two-byte UTF-8 form, so
// 200 becomes 0xC3 0x88.
void Terminal::appendMouseValueUTF8(std::vector<uint8_t>& bytes, int64_t value)
{
    if (value < 128) {
        bytes.push_back(static_cast<uint8_t>(std::max<int64_t>(value, 0)));
    } else if (value == 2047) {
        bytes.push_back(0x00);
    } else {
        const int64_t v = std::min<int64_t>(value, 2047);
        bytes.push_back(static_cast<uint8_t>(0xC0 | (v >> 6)));
        bytes.push_back(static_cast<uint8_t>(0x80 | (v & 0x3F)));
    }
}

// An X10 report of a position past 222 has no bytes, and nothing is sent.
void Terminal::sendMouseBytes(const std::vector<uint8_t>& bytes)
{
    if (bytes.empty())
        return;
    if (const auto host = tdel.lock())
        host->sendUserEvent(*this, bytes);
}

// The low byte holds the button code; bits 8 and 9 hold the released button, which code 3 alone
// cannot tell. Releasing button 1 with control held gives 0x103 | 16 = 0x113, which
// encodeMouseEvent takes apart again.
int64_t Terminal::encodeButton(int64_t button, bool release, bool shift, bool meta, bool control) const
{
    int64_t value = 0;
    if (release) {
        value = button == 1 ? 0x103 : button == 2 ? 0x203 : 3;
    } else {
        switch (button) {
        case 1: value = 1; break;
        case 2: value = 2; break;
        case 4: value = 64; break;
        case 5: value = 65; break;
        case 6: value = 66; break;
        case 7: value = 67; break;
        default: value = 0; break; // 0, 3 and anything above 7
        }
    }
    if (reportsModifiers(mouse.mouseMode))
        value |= (shift ? 4 : 0) | (meta ? 8 : 0) | (control ? 16 : 0);
    return value;
}

std::vector<uint8_t> Terminal::encodeMouseReport(int64_t code, bool release, int64_t releaseButton, int64_t x,
                                                 int64_t y, int64_t pixelX, int64_t pixelY) const
{
    std::vector<uint8_t> bytes = controlSequenceIntroducer();
    // The SGR encodings name the released button: the low two bits, 3 on release, give way to
    // releaseButton. Code 19 (3 with control) and button 1 yield 17.
    const auto sgrValue = [&] { return release ? ((code & ~int64_t{3}) | releaseButton) : code; };
    switch (mouse.mouseProtocol) {
    case MouseProtocolEncoding::x10:
        // Position 222 becomes 222 + 33 = 255, the last value a byte holds. The unsigned casts
        // make negative positions huge, so the same test refuses them.
        if (static_cast<uint64_t>(x) >= 223 || static_cast<uint64_t>(y) >= 223)
            return {};
        bytes.push_back('M');
        bytes.push_back(static_cast<uint8_t>(std::clamp<int64_t>(code + 32, 0, 255)));
        bytes.push_back(static_cast<uint8_t>(x + 33));
        bytes.push_back(static_cast<uint8_t>(y + 33));
        return bytes;
    case MouseProtocolEncoding::utf8:
        bytes.push_back('M');
        appendMouseValueUTF8(bytes, code + 32);
        appendMouseValueUTF8(bytes, x + 33);
        appendMouseValueUTF8(bytes, y + 33);
        return bytes;
    case MouseProtocolEncoding::sgr:
        appendText(bytes, "<" + std::to_string(sgrValue()) + ";" + std::to_string(x + 1) + ";" + std::to_string(y + 1)
                              + (release ? "m" : "M"));
        return bytes;
    case MouseProtocolEncoding::urxvt:
        // A release keeps code 3 and the final M here, so a plain release in the first cell reads
        // 35;1;1M.
        appendText(bytes, std::to_string(code + 32) + ";" + std::to_string(x + 1) + ";" + std::to_string(y + 1) + "M");
        return bytes;
    case MouseProtocolEncoding::sgrPixel:
        appendText(bytes, "<" + std::to_string(sgrValue()) + ";" + std::to_string(pixelX + 1) + ";"
                              + std::to_string(pixelY + 1) + (release ? "m" : "M"));
        return bytes;
    }
    return {};
}

std::vector<uint8_t> Terminal::encodeMouseEvent(int64_t flags, int64_t x, int64_t y, int64_t pixelX,
                                                int64_t pixelY) const
{
    // The mask 0x63 skips modifier bits 4, 8 and 16 but keeps 32 and 64, so 3 with control is
    // still a release, while motion (35) and wheel code 67 are not.
    return encodeMouseReport(flags & 0xFF, (flags & 0x63) == 3, (flags >> 8) & 3, x, y, pixelX, pixelY);
}

// The cell position stands in for the pixel position, so the SGR pixel encoding then reports
// cells.
void Terminal::sendEvent(int64_t flags, int64_t x, int64_t y) { sendEvent(flags, x, y, x, y); }

void Terminal::sendEvent(int64_t flags, int64_t x, int64_t y, int64_t pixelX, int64_t pixelY)
{
    sendMouseBytes(encodeMouseEvent(flags, x, y, pixelX, pixelY));
}

void Terminal::sendMotion(int64_t flags, int64_t x, int64_t y, int64_t pixelX, int64_t pixelY)
{
    sendEvent(flags | 32, x, y, pixelX, pixelY);
}

bool Terminal::sendMouseEvent(TerminalMouseAction action, TerminalMouseButton button, int64_t modifiers, int64_t x,
                              int64_t y, int64_t pixelX, int64_t pixelY)
{
    using B = TerminalMouseButton;
    using M = MouseMode;
    // INT64_MAX is refused because the encoder adds 1 to pixel positions, which would overflow.
    if (x < 0 || x >= _cols || y < 0 || y >= _rows || pixelX < 0 || pixelY < 0 || pixelX == INT64_MAX
        || pixelY == INT64_MAX || modifiers < 0 || modifiers >= 16)
        return false;
    const bool plainButton = button == B::left || button == B::middle || button == B::right;
    const bool wheelButton = button == B::wheelUp || button == B::wheelDown || button == B::wheelLeft
                             || button == B::wheelRight;
    bool release = false;
    switch (action) {
    case TerminalMouseAction::press:
        if (!plainButton || mouse.mouseMode == M::off)
            return false;
        break;
    case TerminalMouseAction::release:
        if (!plainButton || !reportsModifiers(mouse.mouseMode))
            return false;
        release = true;
        break;
    case TerminalMouseAction::move:
        if (button == B::none) {
            if (mouse.mouseMode != M::anyEvent)
                return false;
        } else if (!plainButton || (mouse.mouseMode != M::buttonEventTracking && mouse.mouseMode != M::anyEvent)) {
            return false;
        }
        break;
    case TerminalMouseAction::wheel:
        if (!wheelButton || mouse.mouseMode == M::off)
            return false;
        break;
    }

    int64_t code = 3;
    if (!release) {
        switch (button) {
        case B::middle: code = 1; break;
        case B::right: code = 2; break;
        case B::wheelUp: code = 64; break;
        case B::wheelDown: code = 65; break;
        case B::wheelLeft: code = 66; break;
        case B::wheelRight: code = 67; break;
        case B::left:
        case B::none: code = 0; break;
        }
    }
    // Bits 0 to 2 of modifiers move to 4, 8 and 16, so 5 becomes 20. Bit 3 passes the range check
    // but is not reported.
    const int64_t mods = reportsModifiers(mouse.mouseMode) ? (modifiers & 7) * 4 : 0;
    if (action == TerminalMouseAction::move) {
        // Motion adds 32, and with no button held the low bits become 3: a bare move is 35, a drag
        // with left 32.
        code = code + mods + 32;
        if (button == B::none)
            code |= 3;
    } else {
        code |= mods;
    }
    // The enumerator's number lands in the low bits of an SGR release, so the numbering of left,
    // middle and right is part of the output.
    sendMouseBytes(encodeMouseReport(code, release, static_cast<int64_t>(button), x, y, pixelX, pixelY));
    return true;
}

uint64_t Terminal::mouseReportingState() const noexcept
{
    // Mode and encoding get three bits apiece, so their values must stay below 8 or they spill
    // into the neighbouring fields.
    return static_cast<uint64_t>(mouse.mouseMode) | (static_cast<uint64_t>(mouse.mouseProtocol) << 3)
           | (mouse.mouseShiftCapture ? uint64_t{1} << 6 : 0) | (modes.alternateScrollMode ? uint64_t{1} << 7 : 0)
           | (isAlternateBufferActive() ? uint64_t{1} << 8 : 0);
}

} // namespace vorlith
