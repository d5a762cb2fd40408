/*
 * Puts modes, rendition, margins and character set back to their starting values, and handles the
 * sequences that set cursor style and margins. softReset writes the terminal's own flags and the
 * copies held by both buffers, but resets the scroll margins of the active buffer only. Sequence
 * parameters count from one, the stored margins from zero.
 */
#include "Vorlith/terminal/Terminal.h"

// DECSTR, DECSCUSR, DECSTBM and DECSLRM: working state changes that keep the screen.

namespace vorlith {

// DECSTR
void Terminal::softReset()
{
    _currentBidiState = _options.initialBidiState;
    normalBuffer->defaultBidiState = _currentBidiState;
    altBuffer->defaultBidiState = _currentBidiState;
    applyBidiStateToParagraph({BidiStateProperty::supportMode, BidiStateProperty::autodetectDirection,
                               BidiStateProperty::fallbackDirection, BidiStateProperty::boxMirroring});
    markScreenDirty();

    bidiArrowKeySwap = _options.initialBidiArrowKeySwap;
    // Values saved earlier for these modes are forgotten, so none from before the reset remains to
    // be restored.
    for (const int64_t mode : {1243, 2500, 2501})
        savedPrivateModes.erase(mode);

    cursorHidden = false;
    // The setter is used so that both buffers follow. If character protection is still on, bulk
    // inserts stay blocked until setCharacterProtection(false) further down.
    setInsertMode(false);
    keyboardActionMode = false;
    sendReceiveMode = true;
    backarrowKeyMode = false;
    originMode = false;
    reverseWraparound = false;
    reverseWraparoundExtended = false;
    marginMode = false;
    wraparound = true;
    for (Buffer* b : {normalBuffer.get(), altBuffer.get()}) {
        b->marginMode = false;
        b->wraparound = true;
    }
    applicationKeypad = false;
    applicationCursor = false;

    Buffer& b = *_buffer;
    b.setScrollTop(0);
    b.setScrollBottom(_rows - 1);

    if (!(curAttr == Attribute::defaultAttribute())) {
        // Must be read before curAttr is overwritten.
        const bool hadBackground = !(curAttr.bg == Attribute::Color::defaultColor());
        curAttr = Attribute::defaultAttribute();
        curStyleID = cellArena->attributeIdOrDefault(curAttr);
        // The cached erase cells are rebuilt only if a background was set; a rendition that was
        // merely bold leaves them alone. The blank cell needs the new curStyleID, so the lookup
        // comes first.
        if (hadBackground) {
            currentEraseAttribute = Attribute::defaultAttribute();
            currentEraseBlankCell = PackedCell{uint64_t{curStyleID} << PackedCell::attributeShift};
            currentEraseSpaceCell = PackedCell{currentEraseBlankCell.rawValue + 128};
        }
    }

    characterProtectionMode = CharacterProtectionMode::off;
    setCharacterProtection(false);

    b.softReset();
    resetSemanticState(true);

    charset.reset();
    invokeCharset(0);
    conformance = TerminalConformance::vt500;
    activeHyperlink.reset();
    lineFeedMode = _options.convertEol;
    resetPalette();
    if (const auto host = tdel.lock())
        host->showCursor(*this);
}

// DECSCUSR
void Terminal::selectCursorStyle(const CsiParameters& parameters, std::span<const uint8_t> collect)
{
    if (!(collect.size() == 1 && collect[0] == ' '))
        return;
    const int64_t n = parameters.isEmpty() ? 0 : parameters[0];
    static constexpr CursorStyle styles[] = {CursorStyle::blinkBlock,      CursorStyle::steadyBlock,
                                             CursorStyle::blinkUnderline,  CursorStyle::steadyUnderline,
                                             CursorStyle::blinkBar,        CursorStyle::steadyBar};
    if (n < 0 || n > 6)
        return;
    // Zero selects the configured default, and 1 to 6 index the table from zero, so 3 picks
    // styles[2], the blinking underline.
    setCursorStyle(n == 0 ? defaultCursorStyle : styles[n - 1]);
}

void Terminal::setCursorStyle(CursorStyle style)
{
    // The host hears only of real changes.
    if (_options.cursorStyle == style)
        return;
    _options.cursorStyle = style;
    if (const auto host = tdel.lock())
        host->cursorStyleChanged(*this, style);
}

// DECSTBM
void Terminal::setTopBottomMargins(const CsiParameters& parameters, std::span<const uint8_t> collect)
{
    if (!collect.empty())
        return;
    const int64_t first = parameters.isEmpty() ? 0 : parameters[0];
    const int64_t top = first > 1 ? first - 1 : 0;
    int64_t bottom = _rows;
    // A bottom that is missing, zero or below the screen means the last row.
    if (parameters.count() > 1 && parameters[1] != 0 && parameters[1] <= _rows)
        bottom = parameters[1];
    // The region needs at least two rows. On 24 rows, 5;10 stores 4 and 9, while 10;10 fails the
    // test and keeps the old margins. The cursor goes home either way.
    if (top < bottom - 1) {
        _buffer->setScrollBottom(bottom - 1);
        _buffer->setScrollTop(top);
    }
    setCursor(0, 0);
}

// DECSLRM
void Terminal::setLeftRightMargins(const CsiParameters& parameters, std::span<const uint8_t> collect)
{
    if (!collect.empty())
        return;
    const int64_t left = (parameters.isEmpty() ? 0 : parameters[0]) - 1;
    int64_t right = parameters.count() >= 2 ? parameters[1] - 1 : _cols - 1;
    // Needs _cols to be at least 1, since std::clamp requires ordered bounds.
    right = std::clamp<int64_t>(right, 0, _cols - 1);
    // left is held between 0 and right: 10;70 stores 9 and 69, and 50;20 stores 19 for both.
    _buffer->setMarginLeft(std::min(right, std::max<int64_t>(left, 0)));
    _buffer->setMarginRight(right);
}

} // namespace vorlith
