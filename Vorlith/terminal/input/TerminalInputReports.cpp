/*
 * Applies CSI u keyboard-flag requests, focus and visibility changes and pointer pressure to the
 * terminal's state. The normal and alternate buffers each keep their own current flags and stack,
 * and push, pop, set and query work on the pair of the active buffer, so switching buffers also
 * switches flags. Focus and visibility are recorded even while their reports are off; the report
 * is sent only when enabled.
 */
#include "Vorlith/terminal/Terminal.h"

#include "common/Log.h"

#include <cstdlib>

// Progressive keyboard flags (CSI u with a prefix), focus and visibility reports, pointer
// pressure and the properties whose setters do more than store.

namespace vorlith {

namespace {

// 31 is binary 11111, so the mask keeps the low five bits: a request for 37 (100101) is stored as
// 5 (101).
constexpr int64_t settableKeyboardFlags = 31;

} // namespace

void Terminal::popKittyKeyboardFlags(const CsiParameters& p)
{
    KeyboardModeState& state = isAlternateBufferActive() ? keyboard.keyboardModeAlt : keyboard.keyboardModeNormal;
    const int64_t n = std::max<int64_t>(p.valueOr(0, 1), 1);
    // Popping n entries restores the flags saved n pushes ago: with the stack {0, 1, 5}, n = 2
    // restores 1 and leaves {0}. Asking for more entries than are stored empties the stack and
    // turns the flags off.
    if (static_cast<int64_t>(state.stack.size()) < n) {
        state.stack.clear();
        state.flags = 0;
    } else {
        state.flags = state.stack[state.stack.size() - static_cast<size_t>(n)];
        state.stack.resize(state.stack.size() - static_cast<size_t>(n));
    }
}

void Terminal::setKittyKeyboardFlags(const CsiParameters& p)
{
    KeyboardModeState& state = isAlternateBufferActive() ? keyboard.keyboardModeAlt : keyboard.keyboardModeNormal;
    const int64_t flags = p.valueOr(0, 0) & settableKeyboardFlags;
    const int64_t mode = p.valueOr(1, 1);
    if (mode == 1)
        state.flags = flags;
    else if (mode == 2)
        state.flags |= flags;
    else if (mode == 3)
        state.flags &= ~flags;
}

void Terminal::pushKittyKeyboardFlags(const CsiParameters& p)
{
    KeyboardModeState& state = isAlternateBufferActive() ? keyboard.keyboardModeAlt : keyboard.keyboardModeNormal;
    // A full stack loses its oldest entry, so repeated pushes cannot grow it without bound.
    if (state.stack.size() >= maximumKeyboardModeStackDepth)
        state.stack.erase(state.stack.begin());
    state.stack.push_back(state.flags);
    state.flags = p.valueOr(0, 0) & settableKeyboardFlags;
}

void Terminal::reportKittyKeyboardFlags()
{
    sendResponse(csiBytes(), "?" + std::to_string(kittyKeyboardFlags()) + "u");
}

int64_t Terminal::kittyKeyboardFlags() const noexcept
{
    return isAlternateBufferActive() ? keyboard.keyboardModeAlt.flags : keyboard.keyboardModeNormal.flags;
}

void Terminal::setFocused(bool focused)
{
    reportedFocusState = focused;
    if (modes.sendFocus)
        sendFocusReport();
}

void Terminal::setVisibility(TerminalVisibility visibility)
{
    // An unchanged state sends no second report, whereas setFocused reports on each call.
    if (visibility == reportedVisibility)
        return;
    reportedVisibility = visibility;
    if (visibilityReportsEnabled)
        sendVisibilityReport();
}

std::optional<Position> Terminal::setPressure(int64_t stage, float value)
{
    if (!terminalLock.isHeldByCurrentThread()) {
        corvane::fatalError("Vorlith: setPressure called without holding the terminal lock");
    }
    mouse.pressureStage = stage;
    mouse.pressure = value;
    return stage == 2 ? mouse.primaryPointerPressLocation : std::nullopt;
}

void Terminal::setEnableOsc8Hyperlinks(bool enabled)
{
    if (_options.enableOsc8Hyperlinks == enabled)
        return;
    _options.enableOsc8Hyperlinks = enabled;
    if (!enabled)
        activeHyperlink.reset();
    markScreenDirty();
}

void Terminal::registerOscHandler(int64_t code, std::function<void(std::span<const uint8_t>)> handler)
{
    parser.oscHandlers[code] = std::move(handler);
}

std::shared_ptr<TerminalOscObservation> Terminal::observeOsc(TerminalOscEventDispatcher::Handler handler)
{
    return oscEventDispatcher->registerHandler(std::move(handler));
}

} // namespace vorlith
