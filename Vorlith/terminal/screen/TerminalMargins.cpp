/*
 * Puts the terminal back to a known state and sets its margins, character sets and cursor style.
 * softReset ties much of it together: it runs the bidi, attribute, semantic and character-set
 * resets around direct changes to modes, then resets the palette and tells the host to show the
 * cursor. The margin methods turn parameters counted from 1 into buffer positions counted from 0.
 */
#include "Vorlith/terminal/Terminal.h"

#include "Vorlith/buffer/CharSets.h"

#include <algorithm>

// DECSTR (soft reset), DECSCUSR (cursor style), DECSTBM and DECSLRM (scrolling margins).

namespace vorlith {

void Terminal::resetSemanticState(bool clearVisibleMarks)
{
    for (Buffer* b : {normalBuffer.get(), altBuffer.get()}) {
        b->semanticContent = SemanticContent::none();
        b->semanticInput = SemanticInputState::idle;
        b->semanticClickMode = SemanticPromptClickMode{};
        b->semanticUsesSpecialCursorKeys = false;
        b->setSemanticPromptStartLine(BufferLinePtr{});
    }
    if (clearVisibleMarks) {
        Buffer& b = *_buffer;
        // Covers the rows on screen, not the scrollback, and stops at the last line the buffer
        // holds. Lines without marks are skipped, so their content is not bumped for nothing.
        for (int64_t row = b.yBase(); row < b.yBase() + _rows && row < b.lines().count(); ++row) {
            BufferLine& line = b.ensureLine(row);
            if (line.semanticMarks().empty() && !line.semanticHardContinuationGroup())
                continue;
            line.setSemanticMarks({});
            line.setSemanticHardContinuationGroup(std::nullopt);
            line.bumpContent();
        }
    }
    semanticScanState = SemanticScanState::ground;
    semanticScanInPaste = false;
    semanticScanParams.clear();
}

void Terminal::invokeCharset(int64_t n)
{
    gLevel = static_cast<uint8_t>(std::clamp<int64_t>(n, 0, 255));
    // With no value in charset, print may take its ASCII fast path; a slot number out of range
    // leads there too.
    charset = n >= 0 && n < static_cast<int64_t>(gCharsets.size()) ? gCharsets[static_cast<size_t>(n)] : std::nullopt;
}

// SCS
void Terminal::selectCharacterSet(uint8_t intermediate, uint8_t finalByte)
{
    // An unknown final byte still reaches designateCharset, but with no map.
    const CharSets::Table* table = CharSets::lookup(finalByte);
    const std::optional<CharsetMap> map = table ? std::optional<CharsetMap>(*table) : std::nullopt;
    switch (intermediate) {
    case '(': designateCharset(0, map); break;
    case ')':
    case '-': designateCharset(1, map); break;
    case '*':
    case '.': designateCharset(2, map); break;
    case '+':
    case '/': designateCharset(3, map); break;
    default: break;
    }
}

// The bidi presentation state and arrow-key swap the options start with, on both screens.
void Terminal::resetBidiPresentation()
{
    _currentBidiState = _options.initialBidiState;
    normalBuffer->defaultBidiState = _currentBidiState;
    altBuffer->defaultBidiState = _currentBidiState;
    applyBidiStateToParagraph({BidiStateProperty::supportMode, BidiStateProperty::autodetectDirection,
                               BidiStateProperty::fallbackDirection, BidiStateProperty::boxMirroring});
    markScreenDirty();
    modes.bidiArrowKeySwap = _options.initialBidiArrowKeySwap;
}

// DECSTR
void Terminal::softReset()
{
    resetBidiPresentation();
    for (const int64_t mode : {1243, 2500, 2501})
        savedPrivateModes.erase(mode);

    modes.cursorHidden = false;
    setInsertMode(false);
    modes.keyboardActionMode = false;
    modes.sendReceiveMode = true;
    modes.backarrowKeyMode = false;
    modes.originMode = false;
    modes.reverseWraparound = false;
    modes.reverseWraparoundExtended = false;
    setMarginMode(false);
    setWraparound(true);
    modes.applicationKeypad = false;
    modes.applicationCursor = false;

    // Touches the active buffer alone; on 24 rows the region becomes 0 to 23.
    _buffer->setScrollTop(0);
    _buffer->setScrollBottom(_rows - 1);

    resetCurrentAttribute();

    characterProtectionMode = CharacterProtectionMode::off;
    setCharacterProtection(false);
    _buffer->softReset();
    resetSemanticState(true);
    charset.reset();
    invokeCharset(0);
    conformance = TerminalConformance::vt500;
    activeHyperlink.reset();
    modes.lineFeedMode = _options.convertEol;

    resetPalette();
    if (const auto host = tdel.lock())
        host->showCursor(*this);
}

void Terminal::setCursorStyle(CursorStyle style)
{
    // Returns early so that the host hears of real changes only.
    if (_options.cursorStyle == style)
        return;
    _options.cursorStyle = style;
    if (const auto host = tdel.lock())
        host->cursorStyleChanged(*this, style);
}

// DECSCUSR
void Terminal::selectCursorStyle(const CsiParameters& p)
{
    static constexpr CursorStyle styles[] = {CursorStyle::blinkBlock,     CursorStyle::steadyBlock,
                                             CursorStyle::blinkUnderline, CursorStyle::steadyUnderline,
                                             CursorStyle::blinkBar,       CursorStyle::steadyBar};
    // 1 to 6 index the table in its order, so 4 gives steadyUnderline; a missing value counts as
    // 0, and other numbers are ignored.
    const int64_t n = p.valueOr(0, 0);
    if (n == 0)
        setCursorStyle(defaultCursorStyle);
    else if (n >= 1 && n <= 6)
        setCursorStyle(styles[n - 1]);
}

// DECSTBM
void Terminal::setTopBottomMargins(const CsiParameters& p)
{
    const int64_t first = p.valueOr(0, 0);
    const int64_t top = first <= 1 ? 0 : first - 1;
    const int64_t last = p.valueOr(1, 0);
    const int64_t bottom = last != 0 && last <= _rows ? last : _rows;
    // top counts from 0 and bottom is one past the last row, so the test asks for at least two
    // rows. On 24 rows 5;20 is stored as 4 and 19, while 5;5 fails as 4 < 4 and leaves the margins
    // as they were.
    if (top < bottom - 1) {
        _buffer->setScrollBottom(bottom - 1);
        _buffer->setScrollTop(top);
    }
    setCursor(0, 0);
}

// DECSLRM
void Terminal::setLeftRightMargins(const CsiParameters& p)
{
    const int64_t left = p.valueOr(0, 0) - 1;
    // right is brought into the row first because left is then capped by it, which keeps left from
    // passing right: on 80 columns 90;100 gives 79 for both.
    const int64_t right = std::clamp<int64_t>(p.valueOr(1, _cols) - 1, 0, _cols - 1);
    _buffer->setMarginLeft(std::min(right, std::max<int64_t>(left, 0)));
    _buffer->setMarginRight(right);
}

} // namespace vorlith
