#include "Vorlith/terminal/Terminal.h"

// SM, RM, DECSET and DECRST: the ANSI and DEC private modes, the savable private modes that
// XTSAVE, XTRESTORE and DECRQM work on, DECCOLM, and the bidi setting of the cursor's paragraph.

namespace vorlith {

namespace {

bool isPrivate(std::span<const uint8_t> collect) noexcept
{
    return collect.size() == 1 && collect[0] == '?';
}

std::string byteListText(std::span<const uint8_t> bytes)
{
    std::string text = "[";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += std::to_string(bytes[i]);
    }
    return text + "]";
}

} // namespace

void Terminal::setModes(const CsiParameters& parameters, std::span<const uint8_t> collect)
{
    for (const int64_t mode : parameters)
        setMode(mode, collect);
}

void Terminal::resetModes(const CsiParameters& parameters, std::span<const uint8_t> collect)
{
    for (const int64_t mode : parameters)
        resetMode(mode, collect);
}

namespace {

// Redraw after a screen switch; a switch always shows the cursor again.
void endScreenSwitch(Terminal& t)
{
    t.markRowDirty(0);
    t.markRowDirty(t._rows - 1);
    const auto host = t.tdel.lock();
    if (t.cursorHidden) {
        t.cursorHidden = false;
        if (host)
            host->showCursor(t);
    }
    if (host)
        host->bufferActivated(t);
}

void setMouseMode(Terminal& t, Terminal::MouseMode mode)
{
    t.mouseMode = mode;
    if (const auto host = t.tdel.lock())
        host->mouseModeChanged(t);
}

void setReverseColors(Terminal& t, bool on)
{
    if (t.reverseColors == on)
        return;
    t.reverseColors = on;
    t.markScreenDirty();
    if (const auto host = t.tdel.lock())
        host->colorChanged(t, std::nullopt);
}

void setMarginModeEverywhere(Terminal& t, bool on)
{
    t.marginMode = on;
    t.normalBuffer->marginMode = on;
    t.altBuffer->marginMode = on;
}

// New bidi state for new lines and, at the start of a paragraph, for the cursor's paragraph.
void updateBidiState(Terminal& t, BidiPresentationState state, Terminal::BidiStateProperty property)
{
    t._currentBidiState = state;
    t.normalBuffer->defaultBidiState = state;
    t.altBuffer->defaultBidiState = state;
    t.applyBidiStateToParagraph({property});
    t.markScreenDirty();
}

} // namespace

void Terminal::setMode(int64_t mode, std::span<const uint8_t> collect)
{
    if (isPrivate(collect)) {
        if (setSavableMode(mode, true))
            return;
        switch (mode) {
        case 1: // DECCKM
            applicationCursor = true;
            return;
        case 2: // DECANM
            for (int64_t g = 0; g < 4; ++g)
                designateCharset(g, std::nullopt);
            return;
        case 3: // DECCOLM
            setColumnMode(132);
            return;
        case 4: // DECSCLM
            smoothScroll = true;
            return;
        case 5: // DECSCNM
            setReverseColors(*this, true);
            return;
        case 6: // DECOM
            originMode = true;
            return;
        case 9: // X10 mouse
            setMouseMode(*this, MouseMode::x10);
            return;
        case 12: // cursor blink
            cursorBlink = true;
            return;
        case 25: // DECTCEM
            if (cursorHidden) {
                cursorHidden = false;
                if (const auto host = tdel.lock())
                    host->showCursor(*this);
            }
            return;
        case 40: // allow 80/132
            allow80To132 = true;
            return;
        case 45: // reverse wraparound
            reverseWraparound = true;
            return;
        case 47:   // alternate screen
        case 1047: // alternate screen
            activateAltBuffer(std::nullopt);
            endScreenSwitch(*this);
            return;
        case 63:
            return;
        case 66: // DECNKM
            applicationKeypad = true;
            return;
        case 69: // DECLRMM
            if (conformance == TerminalConformance::vt400 || conformance == TerminalConformance::vt500)
                setMarginModeEverywhere(*this, true);
            return;
        case 95: // DECNCSM
            noClearOnColumnChange = true;
            return;
        case 1000: // VT200 mouse
            setMouseMode(*this, MouseMode::vt200);
            return;
        case 1002: // button-event mouse
            setMouseMode(*this, MouseMode::buttonEventTracking);
            return;
        case 1003: // any-event mouse
            setMouseMode(*this, MouseMode::anyEvent);
            return;
        case 1004: // focus events
            sendFocus = true;
            sendFocusReport();
            return;
        case 1005: // UTF-8 mouse
            mouseProtocol = MouseProtocolEncoding::utf8;
            return;
        case 1006: // SGR mouse
            mouseProtocol = MouseProtocolEncoding::sgr;
            return;
        case 1007: // alternate scroll
            alternateScrollMode = true;
            return;
        case 1015: // urxvt mouse
            mouseProtocol = MouseProtocolEncoding::urxvt;
            return;
        case 1016: // SGR-pixel mouse
            mouseProtocol = MouseProtocolEncoding::sgrPixel;
            return;
        case 1034:
            return;
        case 1045: // extended reverse wraparound
            reverseWraparoundExtended = true;
            return;
        case 1048: // save cursor
            saveCursor(CsiParameters::empty());
            return;
        case 1049: // alternate screen with saved cursor
            saveCursor(CsiParameters::empty());
            activateAltBuffer(std::nullopt);
            endScreenSwitch(*this);
            return;
        default:
            logInfo("Unhandled DEC Private Mode Set (DECSET) with " + std::to_string(mode));
            return;
        }
    }
    if (!collect.empty()) {
        logInfo("Unhandled setMode (SM) with " + std::to_string(mode) + " and " + byteListText(collect));
        return;
    }
    switch (mode) {
    case 2: // KAM
        keyboardActionMode = true;
        return;
    case 4: // IRM
        setInsertMode(true);
        return;
    case 8: { // BDSM
        BidiPresentationState state = _currentBidiState;
        state.supportMode = BidiSupportMode::implicit;
        updateBidiState(*this, state, BidiStateProperty::supportMode);
        return;
    }
    case 12: // SRM
        sendReceiveMode = true;
        return;
    case 20: // LNM
        lineFeedMode = true;
        return;
    default:
        logInfo("Unhandled verbatim setMode with " + std::to_string(mode) + " and " + byteListText(collect));
        return;
    }
}

void Terminal::resetMode(int64_t mode, std::span<const uint8_t> collect)
{
    if (isPrivate(collect)) {
        if (setSavableMode(mode, false))
            return;
        switch (mode) {
        case 1: // DECCKM
            applicationCursor = false;
            return;
        case 3: // DECCOLM
            setColumnMode(80);
            return;
        case 4: // DECSCLM
            smoothScroll = false;
            return;
        case 5: // DECSCNM
            setReverseColors(*this, false);
            return;
        case 6: // DECOM
            originMode = false;
            return;
        case 9:    // X10 mouse
        case 1000: // VT200 mouse
        case 1002: // button-event mouse
        case 1003: // any-event mouse
            setMouseMode(*this, MouseMode::off);
            return;
        case 12: // cursor blink
            cursorBlink = false;
            return;
        case 25: // DECTCEM
            if (!cursorHidden) {
                cursorHidden = true;
                if (const auto host = tdel.lock())
                    host->hideCursor(*this);
            }
            return;
        case 40: // allow 80/132
            allow80To132 = false;
            return;
        case 41:
            return;
        case 45: // reverse wraparound
            reverseWraparound = false;
            return;
        case 47: // alternate screen, kept
            activateNormalBuffer(false);
            endScreenSwitch(*this);
            return;
        case 66: // DECNKM
            applicationKeypad = false;
            return;
        case 69: // DECLRMM
            setMarginModeEverywhere(*this, false);
            _buffer->setMarginLeft(0);
            _buffer->setMarginRight(_cols - 1);
            return;
        case 95: // DECNCSM
            noClearOnColumnChange = false;
            return;
        case 1004: // focus events
            sendFocus = false;
            return;
        case 1005: // UTF-8 mouse
        case 1006: // SGR mouse
        case 1015: // urxvt mouse
        case 1016: // SGR-pixel mouse
            mouseProtocol = MouseProtocolEncoding::x10;
            return;
        case 1007: // alternate scroll
            alternateScrollMode = false;
            return;
        case 1034:
            return;
        case 1045: // extended reverse wraparound
            reverseWraparoundExtended = false;
            return;
        case 1047: // alternate screen, cleared
            activateNormalBuffer(true);
            endScreenSwitch(*this);
            return;
        case 1048: // restore cursor
            restoreCursor(CsiParameters::empty());
            return;
        case 1049: // alternate screen with saved cursor
            activateNormalBuffer(true);
            restoreCursor(CsiParameters::empty());
            endScreenSwitch(*this);
            return;
        default:
            logInfo("Unhandled DEC Private Mode Reset (DECRST) with " + std::to_string(mode));
            return;
        }
    }
    if (!collect.empty())
        return;
    switch (mode) {
    case 2: // KAM
        keyboardActionMode = false;
        return;
    case 4: // IRM
        setInsertMode(false);
        return;
    case 8: { // BDSM
        BidiPresentationState state = _currentBidiState;
        state.supportMode = BidiSupportMode::explicit_;
        updateBidiState(*this, state, BidiStateProperty::supportMode);
        return;
    }
    case 12: // SRM
        sendReceiveMode = false;
        return;
    case 20: // LNM
        lineFeedMode = false;
        return;
    default:
        return;
    }
}

bool Terminal::setSavableMode(int64_t mode, bool enabled)
{
    switch (mode) {
    case 7: // DECAWM
        wraparound = enabled;
        normalBuffer->wraparound = enabled;
        altBuffer->wraparound = enabled;
        return true;
    case 67: // DECBKM
        backarrowKeyMode = enabled;
        return true;
    case 18:
    case 19:
    case 35:
    case 42: // recorded for mode queries only
        if (enabled)
            reportedOnly->decModes.insert(mode);
        else
            reportedOnly->decModes.erase(mode);
        return true;
    case 60:
    case 117:
    case 2027: // permanently reset or set
        return true;
    case 1243: // bidi arrow-key swap
        bidiArrowKeySwap = enabled;
        return true;
    case 2004: // bracketed paste
        bracketedPasteMode = enabled;
        return true;
    case 2026: // synchronized output
        if (enabled)
            beginSynchronizedOutput();
        else
            endSynchronizedOutput();
        return true;
    case 2031: // colour-scheme updates
        colorSchemeUpdatesEnabled = enabled;
        return true;
    case 2033: // visibility reports
        visibilityReportsEnabled = enabled;
        if (enabled)
            sendVisibilityReport();
        return true;
    case 2048: // in-band size reports
        inBandSizeReportsEnabled = enabled;
        if (enabled)
            sendInBandSizeReport();
        return true;
    case 2500: { // bidi box mirroring
        BidiPresentationState state = _currentBidiState;
        state.boxMirroring = enabled;
        updateBidiState(*this, state, BidiStateProperty::boxMirroring);
        return true;
    }
    case 2501: { // bidi direction autodetection
        BidiPresentationState state = _currentBidiState;
        state.autodetectDirection = enabled;
        updateBidiState(*this, state, BidiStateProperty::autodetectDirection);
        return true;
    }
    case 5522: // kitty paste events
        kittyPasteEventsEnabled = enabled;
        return true;
    default:
        return false;
    }
}

std::optional<bool> Terminal::savableModeValue(int64_t mode) const
{
    switch (mode) {
    case 7: return wraparound;
    case 67: return backarrowKeyMode;
    case 18:
    case 19:
    case 35:
    case 42: return reportedOnly->decModes.contains(mode);
    case 1243: return bidiArrowKeySwap;
    case 2004: return bracketedPasteMode;
    case 2026: return synchronizedOutputActive;
    case 2031: return colorSchemeUpdatesEnabled;
    case 2033: return visibilityReportsEnabled;
    case 2048: return inBandSizeReportsEnabled;
    case 2500: return _currentBidiState.boxMirroring;
    case 2501: return _currentBidiState.autodetectDirection;
    case 5522: return kittyPasteEventsEnabled;
    default: return std::nullopt;
    }
}

// DECCOLM
void Terminal::setColumnMode(int64_t columns)
{
    if (!allow80To132)
        return;
    resize(columns, _rows);
    setMarginModeEverywhere(*this, false);
    for (Buffer* b : {normalBuffer.get(), altBuffer.get()}) {
        b->setScrollTop(0);
        b->setScrollBottom(_rows - 1);
        b->setMarginLeft(0);
        b->setMarginRight(_cols - 1);
    }
    Buffer& b = *_buffer;
    b.setX(0);
    b.setY(0);
    if (!(noClearOnColumnChange && conformance == TerminalConformance::vt500)) {
        const int64_t available = std::min(_rows, b.lines().count() - b.yBase());
        for (int64_t row = 0; row < available; ++row)
            b.ensureLine(b.yBase() + row).resize(_cols, PackedCell{0});
        for (int64_t row = available - 1; row >= 0; --row)
            resetRow(row, true, _currentBidiState);
    }
    markRowDirty(0);
    markRowDirty(_rows - 1);
    if (const auto host = tdel.lock())
        host->sizeChanged(*this);
}

void Terminal::applyBidiStateToParagraph(std::initializer_list<BidiStateProperty> properties)
{
    Buffer& b = *_buffer;
    const int64_t r = b.yBase() + b.y();
    if (b.x() != 0 || r < 0 || r >= b.lines().count())
        return;
    if (b.ensureLine(r).isWrapped())
        return;
    BidiPresentationState state = b.ensureLine(r).bidiState();
    for (const BidiStateProperty property : properties) {
        switch (property) {
        case BidiStateProperty::supportMode: state.supportMode = _currentBidiState.supportMode; break;
        case BidiStateProperty::autodetectDirection:
            state.autodetectDirection = _currentBidiState.autodetectDirection;
            break;
        case BidiStateProperty::fallbackDirection:
            state.fallbackDirection = _currentBidiState.fallbackDirection;
            break;
        case BidiStateProperty::boxMirroring: state.boxMirroring = _currentBidiState.boxMirroring; break;
        }
    }
    b.ensureLine(r).setBidiState(state);
    for (int64_t row = r + 1; row < b.lines().count() && b.ensureLine(row).isWrapped(); ++row)
        b.ensureLine(row).setBidiState(state);
}

} // namespace vorlith
