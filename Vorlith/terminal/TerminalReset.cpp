/*
 * Puts the terminal's modes, charsets, margins and input state back to their starting values. A
 * partial reset resizes the existing buffers and keeps their content holders, while a full one
 * rebuilds the normal buffer, clears the alternate one and also drops program statuses, saved
 * modes and graphics. The full reset's wrapper first copies the live grid size into the options,
 * because the shared reset takes its size from there. Ending synchronized output is a separate
 * step that resizing uses as well.
 */
#include "Vorlith/terminal/Terminal.h"

#include <algorithm>

// Returning to a known state: the reset that ends construction (and applies new options),
// and the full reset's core.

namespace vorlith {

void Terminal::endSynchronizedOutput()
{
    if (!synchronizedOutput.synchronizedOutputActive)
        return;
    // Cleared before the host is called, so the host sees the finished state and a nested call
    // returns at the check above.
    synchronizedOutput.synchronizedOutputActive = false;
    synchronizedOutput.synchronizedOutputWatchdogDirty = true;
    markRowDirty(0);
    markRowDirty(_rows - 1);
    if (const auto host = tdel.lock())
        host->synchronizedOutputChanged(*this, false);
    // Outside parsing the watchdog is updated at once. During parsing the dirty flag stays set,
    // leaving the update pending.
    if (parseDepth == 0) {
        synchronizedOutput.synchronizedOutputWatchdogDirty = false;
        updateSynchronizedOutputWatchdog(false, synchronizedOutput.synchronizedOutputGeneration);
    }
}

void Terminal::resetToInitialState(bool full)
{
    // The size comes first because the buffer work and the margins below depend on it. Too small
    // an option is raised to the minimum.
    _cols = std::max<int64_t>(_options.cols, MINIMUM_COLS);
    _rows = std::max<int64_t>(_options.rows, MINIMUM_ROWS);

    if (full) {
        clearProgramStatus({});
        makeNormalBuffer();
        activateNormalBuffer(false); // the fresh buffer takes the alternate buffer's cursor
        altBuffer->clear();
        resetSemanticState(true); // the alternate screen and the sent-input scanner keep theirs otherwise
    } else {
        normalBuffer->resize(_cols, _rows);
        altBuffer->resize(_cols, _rows);
    }

    modes.cursorHidden = false;
    modes.applicationKeypad = false;
    modes.applicationCursor = false;
    modes.keyboardActionMode = false;
    modes.sendReceiveMode = true;
    modes.backarrowKeyMode = false;

    // The repaint and the host call happen only if the colours were really reversed; a reset from
    // normal colours triggers neither.
    if (modes.reverseColors) {
        modes.reverseColors = false;
        markScreenDirty();
        if (const auto host = tdel.lock())
            host->colorChanged(*this, std::nullopt);
    }

    modes.originMode = false;
    modes.marginMode = false;
    modes.insertMode = false;
    characterProtectionMode = CharacterProtectionMode::off;
    modes.characterProtection = false;
    modes.wraparound = true;

    modes.bracketedPasteMode = false;          // 2004
    modes.alternateScrollMode = true;          // 1007
    endSynchronizedOutput();                   // 2026
    palette.colorSchemeUpdatesEnabled = false; // 2031
    visibilityReportsEnabled = false;          // 2033
    inBandSizeReportsEnabled = false;          // 2048
    kittyPasteEventsEnabled = false;           // 5522

    reportedOnly->decModes.clear();
    reportedOnly->attributeChangeExtent = 0;
    if (full)
        savedPrivateModes.clear();
    // The pointer may be null, in which case there is no clipboard state to forget.
    if (full && kittyClipboardProtocol)
        kittyClipboardProtocol->reset();
    if (full)
        resetKittyGraphics();

    keyboard.keyboardModeNormal = {};
    keyboard.keyboardModeAlt = {};

    gCharsets = {};
    charset.reset();
    gcharset = 0;
    gLevel = 0;

    resetCurrentAttribute();

    mouse.mouseMode = MouseMode::off;
    // The host is told even if the mouse mode was already off, and after the field has changed.
    if (const auto host = tdel.lock())
        host->mouseModeChanged(*this);
    mouse.mouseShiftCapture = false;

    // Only the active buffer's margins are reset. They are zero-based and inclusive: a grid of 24
    // rows and 80 columns gets 0 to 23 and 0 to 79.
    Buffer& b = *_buffer;
    b.setScrollTop(0);
    b.setScrollBottom(_rows - 1);
    b.setMarginLeft(0);
    b.setMarginRight(_cols - 1);

    cc.send8bit = false;
    conformance = TerminalConformance::vt500;
    modes.allow80To132 = false;
    modes.noClearOnColumnChange = false;
    titles.xtermTitleSetUtf = false;
    titles.xtermTitleQueryUtf = false;
    titles.xtermTitleSetHex = false;
    titles.xtermTitleQueryHex = false;

    activeHyperlink.reset();
    modes.cursorBlink = false;
    hostCurrentDirectory.reset();
    modes.lineFeedMode = _options.convertEol;
}

} // namespace vorlith

namespace vorlith {

// RIS, after the parser has been reset.
void Terminal::completeFullReset()
{
    resetBidiPresentation();
    // Without these two lines, the reset below would go back to whatever size the options hold
    // instead of keeping the current grid.
    _options.rows = _rows;
    _options.cols = _cols;
    // Has to be read before the reset, which sets cursorHidden to false.
    const bool hidden = modes.cursorHidden;
    resetToInitialState(true);
    modes.cursorHidden = hidden; // a reset does not change the cursor's visibility
    markRowDirty(0);
    markRowDirty(_rows - 1);
    if (const auto host = tdel.lock())
        host->bufferActivated(*this);
}

} // namespace vorlith
