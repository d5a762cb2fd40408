/*
 * Tells programs which terminal modes are on, and saves and restores a chosen group of private
 * modes. requestMode maps a mode number to a status and passes private numbers it does not list to
 * savableModeReport, which reads the state through savableModeValue. restoreDefault decides which
 * modes take part in saving and restoring, so both loops agree on the group. setConformanceLevel
 * influences the replies: it can switch them between 7-bit and 8-bit form, and below VT300
 * requestMode stays silent.
 */
#include "Vorlith/terminal/Terminal.h"

#include <string>

// Mode queries (DECRQM), the save and restore of private modes (XTSAVE, XTRESTORE), and the
// other functions with the final byte p.

namespace vorlith {

namespace {

// These numbers are sent as they are in the mode report, so they must keep their values. The
// permanent ones tell a program that the mode cannot be changed.
constexpr int64_t recognisedNot = 0;
constexpr int64_t set = 1;
constexpr int64_t reset = 2;
constexpr int64_t permanentlySet = 3;
constexpr int64_t permanentlyReset = 4;

int64_t status(bool on) noexcept { return on ? set : reset; }

// The default a restore falls back to when the mode was never saved; none for modes outside
// the savable group.
std::optional<bool> restoreDefault(const Terminal& t, int64_t mode)
{
    // The optional answers two questions: whether the mode is in the group, and what its default
    // is. Callers must test for a value, not for true, because many defaults are false.
    switch (mode) {
    case 7: return true;
    case 67:
    case 18:
    case 19:
    case 35:
    case 42:
    case 2004:
    case 2026:
    case 2031:
    case 2033:
    case 2048:
    case 5522: return false;
    // This default and the next two come from the options, so a restore without a save returns to
    // the configured start value rather than a fixed one.
    case 1243: return t.options().initialBidiArrowKeySwap;
    case 2500: return t.options().initialBidiState.boxMirroring;
    case 2501: return t.options().initialBidiState.autodetectDirection;
    default: return std::nullopt;
    }
}

} // namespace

void Terminal::setConformanceLevel(const CsiParameters& p)
{
    // A missing level counts as 0 and, like any number other than 61 to 64, selects VT500.
    switch (p.valueOr(0, 0)) {
    case 61:
        conformance = TerminalConformance::vt100;
        cc.send8bit = false;
        return; // a second parameter does not apply to the VT100 level
    case 62: conformance = TerminalConformance::vt200; break;
    case 63: conformance = TerminalConformance::vt300; break;
    case 64: conformance = TerminalConformance::vt400; break;
    default: conformance = TerminalConformance::vt500; break;
    }
    // Without a second parameter the reply width stays as it was. 64;1 selects 7-bit replies, 64;0
    // and 64;2 select 8-bit ones.
    if (p.count() > 1)
        cc.send8bit = p[1] == 0 || p[1] == 2;
}

// Reports on private modes that requestMode does not handle itself. nullopt means the number is
// unknown, which requestMode turns into status 0.
std::optional<int64_t> Terminal::savableModeReport(int64_t mode)
{
    switch (mode) {
    case 60:
    case 117: return permanentlyReset;
    case 2027: return permanentlySet;
    case 5522: {
        // Kitty paste events are recognised only when the options and the host both allow
        // reading and writing the standard clipboard. The refresh may turn the mode off.
        TerminalClipboardProtocol* protocol = ensureKittyClipboardProtocol();
        if (!protocol || !_options.kittyClipboardPolicy.contains(KittyClipboardPolicy::all))
            return recognisedNot;
        // Must run before lastCapabilities is read and before savableModeValue below, so that both
        // see the refreshed state.
        protocol->capabilitiesChanged();
        if (!protocol->lastCapabilities().contains(KittyClipboardCapabilities::standard))
            return recognisedNot;
        break;
    }
    default: break;
    }
    // Fixed modes and refusals have returned by now; mode 5522 gets here only when its clipboard
    // checks passed.
    const auto value = savableModeValue(mode);
    if (!value)
        return std::nullopt;
    return status(*value);
}

void Terminal::requestMode(const CsiParameters& p, bool isPrivate)
{
    // Below VT300 the query gets no answer at all, not even status 0.
    if (conformance < TerminalConformance::vt300)
        return;
    if (p.count() == 0) {
        sendResponse(controlSequenceIntroducer(), ";0$y");
        return;
    }
    // Only the first parameter is answered; further ones are ignored. With wraparound on, a
    // private query for 7 is answered ?7;1$y.
    const int64_t m = p[0];
    int64_t answer = recognisedNot;
    if (isPrivate) {
        switch (m) {
        case 1: answer = status(modes.applicationCursor); break; // DECCKM
        case 2:                                                  // DECANM
        case 8:                                                  // DECARM
            // Modes 2 and 8 are reported as set without consulting any state.
            answer = set;
            break;
        // Derived from the current width instead of a stored flag, so any buffer 132 columns wide
        // reports set.
        case 3: answer = status(_buffer->cols() == 132); break; // DECCOLM
        case 4: answer = status(modes.smoothScroll); break;     // DECSCLM
        case 5: answer = status(modes.reverseColors); break;    // DECSCNM
        case 6: answer = status(modes.originMode); break;       // DECOM
        case 7: answer = status(modes.wraparound); break;       // DECAWM
        // The tracking modes share one field, so at most one of 9, 1000, 1002 and 1003 reports set
        // at a time. The encodings 1005, 1006, 1015 and 1016 exclude each other in the same way
        // through mouseProtocol.
        case 9: answer = status(mouse.mouseMode == MouseMode::x10); break;
        case 10:
        case 44:
        case 46:
        case 80:
        case 1034: answer = permanentlyReset; break;
        case 12: answer = status(modes.cursorBlink); break;
        case 13:
        case 14:
        case 30:
        case 41:
        case 1001: answer = reset; break;
        // The field holds the opposite sense, hence the negation: a visible cursor reports 1.
        case 25: answer = status(!modes.cursorHidden); break; // DECTCEM
        case 40: answer = status(modes.allow80To132); break;
        case 45: answer = status(modes.reverseWraparound); break;
        case 47: answer = status(isAlternateBufferActive()); break;
        case 66: answer = status(modes.applicationKeypad); break;     // DECNKM
        case 67: answer = status(modes.backarrowKeyMode); break;      // DECBKM
        case 69: answer = status(modes.marginMode); break;            // DECLRMM
        case 95: answer = status(modes.noClearOnColumnChange); break; // DECNCSM
        case 1000: answer = status(mouse.mouseMode == MouseMode::vt200); break;
        case 1002: answer = status(mouse.mouseMode == MouseMode::buttonEventTracking); break;
        case 1003: answer = status(mouse.mouseMode == MouseMode::anyEvent); break;
        case 1004: answer = status(modes.sendFocus); break;
        case 1005: answer = status(mouse.mouseProtocol == MouseProtocolEncoding::utf8); break;
        case 1006: answer = status(mouse.mouseProtocol == MouseProtocolEncoding::sgr); break;
        case 1007: answer = status(modes.alternateScrollMode); break;
        case 1015: answer = status(mouse.mouseProtocol == MouseProtocolEncoding::urxvt); break;
        case 1016: answer = status(mouse.mouseProtocol == MouseProtocolEncoding::sgrPixel); break;
        case 1045: answer = status(modes.reverseWraparoundExtended); break;
        default: answer = savableModeReport(m).value_or(recognisedNot); break;
        }
        sendResponse(controlSequenceIntroducer(), "?" + std::to_string(m) + ";" + std::to_string(answer) + "$y");
        return;
    }
    // Without the question mark the same numbers mean other modes: 4 is insert mode here but
    // smooth scrolling above. This reply leaves the question mark out too, so the program can tell
    // the two apart.
    switch (m) {
    case 2: answer = status(modes.keyboardActionMode); break; // KAM
    case 3: answer = reset; break;
    case 4: answer = status(modes.insertMode); break; // IRM
    case 6:
    case 9: answer = recognisedNot; break;
    case 8: // BDSM
        // Implicit support counts as set and any other support mode as reset.
        answer = _currentBidiState.supportMode == BidiSupportMode::implicit ? set : reset;
        break;
    case 12: answer = status(modes.sendReceiveMode); break; // SRM
    case 20: answer = status(modes.lineFeedMode); break;    // LNM
    case 1:
    case 5:
    case 7:
    case 10:
    case 11:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19: answer = permanentlyReset; break;
    default: answer = recognisedNot; break;
    }
    sendResponse(controlSequenceIntroducer(), std::to_string(m) + ";" + std::to_string(answer) + "$y");
}

void Terminal::savePrivateModes(const CsiParameters& p)
{
    // A mode has one slot, so saving it again replaces the earlier value. Modes outside the group
    // are skipped without stopping the rest of the list.
    for (int64_t i = 0; i < p.count(); ++i) {
        const int64_t mode = p[i];
        // Tests whether a default exists, not whether it is true: mode 2004 passes although its
        // default is false.
        if (restoreDefault(*this, mode)) // the savable group, without the fixed modes
            if (const auto value = savableModeValue(mode))
                savedPrivateModes[mode] = *value;
    }
}

void Terminal::restorePrivateModes(const CsiParameters& p)
{
    for (int64_t i = 0; i < p.count(); ++i) {
        const int64_t mode = p[i];
        auto value = restoreDefault(*this, mode);
        if (!value)
            continue;
        // The saved value stays in the map, so one save can be restored repeatedly. Without a
        // save, the default found above applies.
        if (const auto saved = savedPrivateModes.find(mode); saved != savedPrivateModes.end())
            value = saved->second;
        setSavableMode(mode, *value);
    }
}

} // namespace vorlith
