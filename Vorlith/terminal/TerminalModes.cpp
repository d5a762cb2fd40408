#include "Vorlith/terminal/Terminal.h"

#include <array>

// SM, RM, DECSET and DECRST; the savable DEC modes; the bidi paragraph update.

namespace vorlith {

void Terminal::sendResponse(std::span<const uint8_t> prefix, std::string_view text, std::span<const uint8_t> suffix)
{
    const auto host = tdel.lock();
    if (!host || replayingHistory)
        return;
    std::vector<uint8_t> bytes(prefix.begin(), prefix.end());
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.insert(bytes.end(), suffix.begin(), suffix.end());
    host->send(*this, bytes);
}

std::vector<uint8_t> Terminal::controlSequenceIntroducer() const
{
    if (cc.send8bit)
        return {0x9B};
    return {0x1B, '['};
}

// Focus in / out
void Terminal::sendFocusReport()
{
    const auto host = tdel.lock();
    if (!host)
        return;
    auto bytes = controlSequenceIntroducer();
    bytes.push_back(reportedFocusState ? 'I' : 'O');
    host->sendUserEvent(*this, bytes);
}

void Terminal::sendVisibilityReport()
{
    sendResponse(controlSequenceIntroducer(),
                 reportedVisibility == TerminalVisibility::potentiallyVisible ? "?999;1n" : "?999;2n", {});
}

void Terminal::setMouseMode(MouseMode mode)
{
    mouse.mouseMode = mode;
    if (const auto host = tdel.lock())
        host->mouseModeChanged(*this);
}

void Terminal::beginSynchronizedOutput()
{
    const bool was = synchronizedOutput.synchronizedOutputActive;
    synchronizedOutput.synchronizedOutputActive = true;
    ++synchronizedOutput.synchronizedOutputGeneration;
    synchronizedOutput.synchronizedOutputWatchdogDirty = true;
    if (!was) {
        if (const auto host = tdel.lock())
            host->synchronizedOutputChanged(*this, true);
    }
    if (parseDepth == 0) {
        synchronizedOutput.synchronizedOutputWatchdogDirty = false;
        updateSynchronizedOutputWatchdog(true, synchronizedOutput.synchronizedOutputGeneration);
    }
}

void Terminal::designateCharset(int64_t n, const std::optional<CharsetMap>& map)
{
    if (n < 0 || n >= static_cast<int64_t>(gCharsets.size()))
        return;
    gCharsets[static_cast<size_t>(n)] = map;
    if (n == gLevel)
        charset = map;
}

void Terminal::setMarginMode(bool on) { modes.marginMode = on; }

void Terminal::setWraparound(bool on) { modes.wraparound = on; }

void Terminal::applyBidiStateToParagraph(const std::set<BidiStateProperty>& properties)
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
        case BidiStateProperty::fallbackDirection: state.fallbackDirection = _currentBidiState.fallbackDirection; break;
        case BidiStateProperty::boxMirroring: state.boxMirroring = _currentBidiState.boxMirroring; break;
        }
    }
    for (int64_t row = r; row < b.lines().count(); ++row) {
        BufferLine& line = b.ensureLine(row);
        if (row > r && !line.isWrapped())
            break;
        line.setBidiState(state);
    }
}

void Terminal::updateBidiState(BidiStateProperty property, const BidiPresentationState& state)
{
    _currentBidiState = state;
    normalBuffer->defaultBidiState = state;
    altBuffer->defaultBidiState = state;
    applyBidiStateToParagraph({property});
    markScreenDirty();
}

bool Terminal::setSavableMode(int64_t mode, bool enabled)
{
    switch (mode) {
    case 7: // DECAWM
        setWraparound(enabled);
        return true;
    case 67: // DECBKM
        modes.backarrowKeyMode = enabled;
        return true;
    case 18:
    case 19:
    case 35:
    case 42: // remembered for the mode query only
        if (enabled)
            reportedOnly->decModes.insert(mode);
        else
            reportedOnly->decModes.erase(mode);
        return true;
    case 60:
    case 117:
    case 2027: // fixed
        return true;
    case 1243: // bidi arrow-key swap
        modes.bidiArrowKeySwap = enabled;
        return true;
    case 2004: // bracketed paste
        modes.bracketedPasteMode = enabled;
        return true;
    case 2026: // synchronized output
        if (enabled)
            beginSynchronizedOutput();
        else
            endSynchronizedOutput();
        return true;
    case 2031: // colour-scheme updates
        palette.colorSchemeUpdatesEnabled = enabled;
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
        updateBidiState(BidiStateProperty::boxMirroring, state);
        return true;
    }
    case 2501: { // bidi direction autodetection
        BidiPresentationState state = _currentBidiState;
        state.autodetectDirection = enabled;
        updateBidiState(BidiStateProperty::autodetectDirection, state);
        return true;
    }
    case 5522: // kitty paste events
        // Refreshing first: a capability change found later would turn the mode off again.
        if (TerminalClipboardProtocol* protocol = enabled ? ensureKittyClipboardProtocol() : nullptr)
            protocol->capabilitiesChanged();
        kittyPasteEventsEnabled = enabled;
        return true;
    default: return false;
    }
}

std::optional<bool> Terminal::savableModeValue(int64_t mode) const
{
    switch (mode) {
    case 7: return modes.wraparound;
    case 67: return modes.backarrowKeyMode;
    case 18:
    case 19:
    case 35:
    case 42: return reportedOnly->decModes.count(mode) > 0;
    case 1243: return modes.bidiArrowKeySwap;
    case 2004: return modes.bracketedPasteMode;
    case 2026: return synchronizedOutput.synchronizedOutputActive;
    case 2031: return palette.colorSchemeUpdatesEnabled;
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
    if (!modes.allow80To132)
        return;
    resize(columns, _rows);
    setMarginMode(false);
    for (Buffer* b : {normalBuffer.get(), altBuffer.get()}) {
        b->setScrollTop(0);
        b->setScrollBottom(_rows - 1);
        b->setMarginLeft(0);
        b->setMarginRight(_cols - 1);
    }
    _buffer->setX(0);
    _buffer->setY(0);
    if (!(modes.noClearOnColumnChange && conformance == TerminalConformance::vt500)) {
        Buffer& b = *_buffer;
        for (int64_t row = 0; row < _rows; ++row) {
            BufferLine& line = b.ensureLine(b.yBase() + row);
            if (line.count() != _cols)
                line.resize(_cols, PackedCell{});
        }
        for (int64_t row = _rows - 1; row >= 0; --row)
            resetRow(row, true, _currentBidiState);
    }
    if (kittyGraphics)
        kittyGraphics->columnModeChanged();
    markRowDirty(0);
    markRowDirty(_rows - 1);
    if (const auto host = tdel.lock())
        host->sizeChanged(*this);
}

void Terminal::finishScreenSwitch()
{
    markRowDirty(0);
    markRowDirty(_rows - 1);
    const auto host = tdel.lock();
    if (modes.cursorHidden) {
        modes.cursorHidden = false;
        if (host)
            host->showCursor(*this);
    }
    if (host)
        host->bufferActivated(*this);
}

void Terminal::setAnsiMode(int64_t mode, bool on)
{
    switch (mode) {
    case 2: // KAM
        modes.keyboardActionMode = on;
        break;
    case 4: // IRM
        setInsertMode(on);
        break;
    case 8: { // BDSM
        BidiPresentationState state = _currentBidiState;
        state.supportMode = on ? BidiSupportMode::implicit : BidiSupportMode::explicit_;
        updateBidiState(BidiStateProperty::supportMode, state);
        break;
    }
    case 12: // SRM
        modes.sendReceiveMode = on;
        break;
    case 20: // LNM
        modes.lineFeedMode = on;
        break;
    default:
        if (on)
            logInfo("Unhandled verbatim setMode with " + std::to_string(mode) + " and []");
        break;
    }
}

// DECSET / DECRST of the modes that are not savable; false when the mode is unknown.
bool Terminal::setPrivateMode(int64_t mode, bool on)
{
    switch (mode) {
    case 1: // DECCKM
        modes.applicationCursor = on;
        return true;
    case 2: // DECANM
        if (!on)
            return false;
        for (int64_t g = 0; g < 4; ++g)
            designateCharset(g, std::nullopt);
        return true;
    case 3: // DECCOLM
        setColumnMode(on ? 132 : 80);
        return true;
    case 4: // DECSCLM
        modes.smoothScroll = on;
        return true;
    case 5: // DECSCNM
        if (modes.reverseColors != on) {
            modes.reverseColors = on;
            markScreenDirty();
            if (const auto host = tdel.lock())
                host->colorChanged(*this, std::nullopt);
        }
        return true;
    case 6: // DECOM
        modes.originMode = on;
        return true;
    case 9: // X10 mouse
        setMouseMode(on ? MouseMode::x10 : MouseMode::off);
        return true;
    case 12: // cursor blink
        modes.cursorBlink = on;
        return true;
    case 25: // DECTCEM
        if (on && modes.cursorHidden) {
            modes.cursorHidden = false;
            if (const auto host = tdel.lock())
                host->showCursor(*this);
        } else if (!on && !modes.cursorHidden) {
            modes.cursorHidden = true;
            if (const auto host = tdel.lock())
                host->hideCursor(*this);
        }
        return true;
    case 40: // allow 80/132
        modes.allow80To132 = on;
        return true;
    case 41: return !on;
    case 45: // reverse wraparound
        modes.reverseWraparound = on;
        return true;
    case 47: // alternate screen
        if (on)
            activateAltBuffer(std::nullopt);
        else
            activateNormalBuffer(false);
        finishScreenSwitch();
        return true;
    case 63: return on;
    case 66: // DECNKM
        modes.applicationKeypad = on;
        return true;
    case 69: // DECLRMM
        if (on) {
            if (conformance == TerminalConformance::vt400 || conformance == TerminalConformance::vt500)
                setMarginMode(true);
        } else {
            setMarginMode(false);
            _buffer->setMarginLeft(0);
            _buffer->setMarginRight(_cols - 1);
        }
        return true;
    case 95: // DECNCSM
        modes.noClearOnColumnChange = on;
        return true;
    case 1000: // VT200 mouse
        setMouseMode(on ? MouseMode::vt200 : MouseMode::off);
        return true;
    case 1002: // button-event mouse
        setMouseMode(on ? MouseMode::buttonEventTracking : MouseMode::off);
        return true;
    case 1003: // any-event mouse
        setMouseMode(on ? MouseMode::anyEvent : MouseMode::off);
        return true;
    case 1004: // focus events
        modes.sendFocus = on;
        if (on)
            sendFocusReport();
        return true;
    case 1005: // UTF-8 mouse
        mouse.mouseProtocol = on ? MouseProtocolEncoding::utf8 : MouseProtocolEncoding::x10;
        return true;
    case 1006: // SGR mouse
        mouse.mouseProtocol = on ? MouseProtocolEncoding::sgr : MouseProtocolEncoding::x10;
        return true;
    case 1007: // alternate scroll
        modes.alternateScrollMode = on;
        return true;
    case 1015: // urxvt mouse
        mouse.mouseProtocol = on ? MouseProtocolEncoding::urxvt : MouseProtocolEncoding::x10;
        return true;
    case 1016: // SGR-pixel mouse
        mouse.mouseProtocol = on ? MouseProtocolEncoding::sgrPixel : MouseProtocolEncoding::x10;
        return true;
    case 1034: return true;
    case 1045: // extended reverse wraparound
        modes.reverseWraparoundExtended = on;
        return true;
    case 1047: // alternate screen, cleared when left
        if (on)
            activateAltBuffer(std::nullopt);
        else
            activateNormalBuffer(true);
        finishScreenSwitch();
        return true;
    case 1048: // save / restore cursor
        if (on)
            saveCursor(CsiParameters::empty());
        else
            restoreCursor(CsiParameters::empty());
        return true;
    case 1049: // alternate screen with saved cursor
        if (on) {
            saveCursor(CsiParameters::empty());
            activateAltBuffer(std::nullopt);
        } else {
            activateNormalBuffer(true);
            restoreCursor(CsiParameters::empty());
        }
        finishScreenSwitch();
        return true;
    default: return false;
    }
}

// SM, RM
void Terminal::setAnsiModes(const CsiParameters& p, bool set)
{
    for (const int64_t mode : p)
        setAnsiMode(mode, set);
}

// DECSET, DECRST
void Terminal::setPrivateModes(const CsiParameters& p, bool set)
{
    for (const int64_t mode : p) {
        if (!setSavableMode(mode, set) && !setPrivateMode(mode, set))
            logInfo(set ? "Unhandled DEC Private Mode Set (DECSET) with " + std::to_string(mode)
                        : "Unhandled DEC Private Mode Reset (DECRST) with " + std::to_string(mode));
    }
}

} // namespace vorlith
