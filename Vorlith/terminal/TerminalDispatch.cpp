#include "Vorlith/terminal/Terminal.h"

#include "common/Log.h"
#include "Vorlith/terminal/query/TerminalCapabilityQueries.h"

#include "Vorlith/buffer/CharSets.h"
#include "Vorlith/parser/CsiFunctions.h"
#include "common/Utf8.h"

#include <string>

// The parser's actions: one flat switch per dispatcher, each case labelled with its mnemonic.
// A handler family adds its cases here and its bodies in its own file.

namespace vorlith {

namespace {

std::string byteList(std::span<const uint8_t> bytes)
{
    std::string text = "[";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += std::to_string(bytes[i]);
    }
    return text + "]";
}

bool isEmpty(std::span<const uint8_t> intermediates) noexcept { return intermediates.empty(); }

// The argument as UTF-8 text, or empty when it is not valid UTF-8.
std::string utf8OrEmpty(std::span<const uint8_t> bytes)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return corvane::isValidUtf8(text) ? std::string(text) : std::string();
}

} // namespace

std::string Terminal::parameterText(const CsiParameters& parameters)
{
    std::string text = "[";
    for (int64_t i = 0; i < parameters.count(); ++i) {
        if (i > 0)
            text += ", ";
        text += std::to_string(parameters[i]);
    }
    return text + "]";
}

void Terminal::logInfo(const std::string& line) const
{
    if (_silentLog)
        return;
    corvane::systemLog("Info: " + line);
}

void Terminal::print(const uint8_t* bytes, size_t count)
{
    print(bytes, static_cast<int64_t>(count), *_buffer);
}

void Terminal::updateRange(int64_t row)
{
    markRowDirty(row - _buffer->yDisp());
}

void Terminal::execute(uint8_t code)
{
    Buffer& b = *_buffer;
    switch (code) {
    case 0x07: // BEL
        if (const auto host = tdel.lock())
            host->bell(*this);
        break;
    case 0x08: // BS
        backspace();
        break;
    case 0x09: { // HT
        const int64_t stop = b.nextTabStop(marginMode);
        if (stop >= 0)
            b.setX(stop);
        break;
    }
    case 0x0A: // LF
    case 0x0B: // VT
    case 0x0C: // FF
        lineFeed(b);
        break;
    case 0x0D: // CR
        carriageReturn();
        break;
    case 0x0E: // SO
        invokeCharset(1);
        break;
    case 0x0F: // SI
        invokeCharset(0);
        break;
    case 0x84: // IND
        index();
        break;
    case 0x85: // NEL
        index();
        carriageReturn();
        break;
    case 0x88: // HTS
        tabSet();
        break;

    default:
        logInfo("Vorlith: Unknown EXECUTE code");
        break;
    }
}

void Terminal::escDispatch(std::span<const uint8_t> intermediates, uint8_t finalByte)
{
    if (isEmpty(intermediates)) {
        switch (finalByte) {
        case '7': // DECSC
            saveCursor(CsiParameters::empty());
            return;
        case '8': // DECRC
            restoreCursor(CsiParameters::empty());
            return;
        case '=': // DECKPAM
            applicationKeypad = true;
            return;
        case '>': // DECKPNM
            applicationKeypad = false;
            return;
        case 'D': // IND
            index();
            return;
        case 'E': // NEL
            index();
            carriageReturn();
            return;
        case 'H': // HTS
            tabSet();
            return;
        case 'M': // RI
            reverseIndex();
            return;
        case 'V': // SPA
            characterProtectionMode = CharacterProtectionMode::iso;
            setCharacterProtection(true);
            return;
        case 'W': // EPA
            characterProtectionMode = CharacterProtectionMode::iso;
            setCharacterProtection(false);
            return;
        case '6': // DECBI
            backOrForwardIndex(true);
            return;
        case '9': // DECFI
            backOrForwardIndex(false);
            return;
        case '\\': // ST
            return;
        case 'c': // RIS
            parser.reset(*this);
            if (allow80To132 && _cols == 132)
                resize(80, _rows);
            completeFullReset();
            return;
        case 'Z': // DECID
            deviceAttributes(CsiParameters::empty(), {});
            return;
        case 'n': // LS2
        case '}': // LS2R
            invokeCharset(2);
            return;
        case 'o': // LS3
        case '|': // LS3R
            invokeCharset(3);
            return;
        case '~': // LS1R
            invokeCharset(1);
            return;
        default:
            break;
        }
    }
    if (intermediates.size() == 1 && intermediates[0] == '#') { // line attributes and DECALN
        using Mode = BufferLine::RenderLineMode;
        switch (finalByte) {
        case '3': setLineRenderMode(Mode::doubledTop); return;  // DECDHL top half
        case '4': setLineRenderMode(Mode::doubledDown); return; // DECDHL bottom half
        case '5': setLineRenderMode(Mode::single); return;      // DECSWL
        case '6': setLineRenderMode(Mode::doubleWidth); return; // DECDWL
        case '8': screenAlignmentPattern(); return;             // DECALN
        default: break;
        }
    }
    if (intermediates.size() == 1) {
        const uint8_t i = intermediates[0];
        if ((i == '(' || i == ')' || i == '*' || i == '+' || i == '-' || i == '.' || i == '/')
            && CharSets::all().count(finalByte)) { // SCS
            selectCharacterSet(i, finalByte);
            return;
        }
        if (i == '%' && (finalByte == '@' || finalByte == 'G')) {
            invokeCharset(0);
            designateCharset(0, std::nullopt);
            return;
        }
        if (i == ' ' && (finalByte == 'F' || finalByte == 'G')) { // S7C1T, S8C1T
            cc.send8bit = finalByte == 'G';
            return;
        }
    }
    logInfo(std::string("Vorlith: Unknown ESC Code: ESC + ") + static_cast<char>(finalByte)
            + " txt=" + byteList(intermediates));
}

// The CUP and SGR finals map to those functions whatever the intermediates, so csiDispatch hands them
// over before the lookup and the frame of the full switch (cursor-addressed output is mostly these two).
static_assert([] {
    for (const auto& row : {csi_table::table['H' - csi_table::firstFinal], csi_table::table['m' - csi_table::firstFinal]})
        for (const CsiFunction f : row)
            if (f != row[0])
                return false;
    return csi_table::table['H' - csi_table::firstFinal][0] == CsiFunction::CUP
           && csi_table::table['m' - csi_table::firstFinal][0] == CsiFunction::SGR;
}());

void Terminal::csiDispatch(uint8_t finalByte, CsiParameters p, std::span<const uint8_t> intermediates)
{
    if (finalByte == 'H') {
        cursorPosition(p);
        return;
    }
    if (finalByte == 'm') {
        selectGraphicRendition(p, intermediates);
        return;
    }
    dispatchCsi(csiFunction(finalByte, intermediates), finalByte, p, intermediates);
}

void Terminal::dispatchCsi(CsiFunction function, uint8_t finalByte, CsiParameters p,
                           std::span<const uint8_t> intermediates)
{
    Buffer& b = *_buffer;
    using F = CsiFunction;
    switch (function) {
    case F::ICH: insertChars(p); return;
    case F::CUU: cursorUp(p); return;
    case F::CUD: cursorDown(p); return;
    case F::CUF: cursorForward(p.valueOr(0, 0)); return;
    case F::CUB: {
        const int64_t n = p.valueOr(0, 0);
        if (wraparound && (reverseWraparound || reverseWraparoundExtended))
            reverseWrapBackward(std::max<int64_t>(n, 1));
        else
            cursorBackward(n);
        return;
    }
    case F::CNL:
        cursorDown(p);
        b.setX(b.marginLeft());
        return;
    case F::CPL:
        cursorUp(p);
        b.setX(b.marginLeft());
        return;
    case F::CHA: cursorCharAbsolute(p); return;
    case F::CUP: cursorPosition(p); return;
    case F::CHT: {
        const int64_t first = p.valueOr(0, 0);
        const int64_t n = first > 1 ? std::min(first, _cols - 1) : (_cols > 1 ? 1 : 0);
        for (int64_t i = 0; i < n; ++i)
            b.setX(b.nextTabStop(marginMode));
        return;
    }
    case F::CBT: {
        const int64_t first = p.valueOr(0, 0);
        const int64_t n = first > 1 ? std::min(first, b.cols()) : 1;
        for (int64_t i = 0; i < n; ++i)
            b.setX(b.previousTabStop());
        return;
    }
    case F::ED: eraseInDisplay(p, false); return;
    case F::DECSED: eraseInDisplay(p, true); return;
    case F::EL: eraseInLine(p, false); return;
    case F::DECSEL: eraseInLine(p, true); return;
    case F::IL: insertLines(p); return;
    case F::DL: deleteLines(p); return;
    case F::DCH: deleteChars(p); return;
    case F::SU: scrollUpLines(p); return;
    case F::SPD: selectPresentationDirection(p); return;
    case F::SD: scrollDown(p); return;
    case F::XTRMTITLE: resetTitleModes(p); return;
    case F::ECH: eraseChars(p); return;
    case F::REP: repeatPrecedingCharacter(p); return;
    case F::DECDC: deleteColumns(p); return;
    case F::HPA: charPosAbsolute(p); return;
    case F::HPR: charPosRelative(p); return;
    case F::VPA: linePosAbsolute(p); return;
    case F::VPR: linePosRelative(p); return;
    case F::HVP: horizontalVerticalPosition(p); return;
    case F::TBC: tabClear(p); return;
    case F::SM: setAnsiModes(p, true); return;
    case F::DECSET: setPrivateModes(p, true); return;
    case F::SMOther:
        for (const int64_t mode : p)
            logInfo("Unhandled setMode (SM) with " + std::to_string(mode) + " and " + byteList(intermediates));
        return;
    case F::RM: setAnsiModes(p, false); return;
    case F::DECRST: setPrivateModes(p, false); return;
    case F::SGR: selectGraphicRendition(p, intermediates); return;
    case F::XTPUSHSGR: pushGraphicRendition(p); return;
    case F::DECSERA: selectiveEraseRectangle(p); return;
    case F::DECSTR: softReset(); return;
    case F::DECRQM: dispatchModeRequest(p, intermediates); return;
    case F::DECSCA: {
        const int64_t ps = p.valueOr(0, 0);
        if (ps <= 2) {
            characterProtectionMode = CharacterProtectionMode::dec;
            setCharacterProtection(ps == 1);
        }
        return;
    }
    case F::XTVERSION: reportVersion(p, intermediates); return;
    case F::DECSCUSR: selectCursorStyle(p, intermediates); return;
    case F::DECSNLS:
        if (p.valueOr(0, 0) > 0) {
            if (const auto host = tdel.lock())
                (void)host->windowManipulation(
                    *this, WindowManipulationCommand::resizeTerminal(_cols, WindowManipulationCommand::clampedCells(p[0])));
        }
        return;
    case F::XTWINOPS: windowOptions(p, intermediates); return;
    case F::DA: deviceAttributes(p, intermediates); return;
    case F::DSR: deviceStatus(p, intermediates); return;
    case F::DECSTBM: setTopBottomMargins(p, intermediates); return; // declines intermediates
    case F::XTRESTORE: restorePrivateModes(p); return;
    case F::XTSAVE: savePrivateModes(p); return;
    case F::XTSHIFTESCAPE: {
        const int64_t ps = p.valueOr(0, 0);
        if (ps <= 1)
            mouseShiftCapture = ps == 1;
        return;
    }
    case F::DECSLRM:
        if (marginMode)
            setLeftRightMargins(p, intermediates);
        else
            saveCursor(CsiParameters::empty()); // SCOSC
        return;
    case F::SCORC: restoreCursor(CsiParameters::empty()); return;
    case F::KittyKeyboard: (void)handleKittyKeyboardMode(p, intermediates); return;
    case F::DECCRA: copyRectangularArea(p, intermediates); return;
    case F::DECFRA: fillRectangularArea(p, intermediates); return;
    case F::DECIC: insertColumns(p, intermediates); return;
    case F::DECERA: eraseRectangleOrEnableLocator(p, intermediates); return;
    case F::DECRQCRA: requestChecksumRectangularArea(p); return;
    case F::SCP: selectCharacterPath(p); return;
    case F::ignored: return;
    case F::unknown: break;
    }
    logInfo("Vorlith: Unknown CSI Code (collect=" + byteList(intermediates) + " code=" + static_cast<char>(finalByte)
            + " pars=" + parameterText(p) + ")");
}

void Terminal::oscDispatch(int64_t code, std::span<const uint8_t> argument, uint8_t terminator,
                           EscapeSequenceParser& parser)
{
    oscEventDispatcher->publish(code, argument, _buffer->x(), _buffer->y());
    if (parser.runOscHandler(code, argument))
        return;
    switch (code) {
    case 0: // window and icon title
    case 2: // window title
        terminalTitle = utf8OrEmpty(argument);
        if (const auto host = tdel.lock())
            host->setTerminalTitle(*this, terminalTitle);
        return;
    case 1: // icon title
        iconTitle = utf8OrEmpty(argument);
        if (const auto host = tdel.lock())
            host->setTerminalIconTitle(*this, iconTitle);
        return;

    // OSC families: directory, document, clipboard, notifications, hyperlinks, colours, images.
    case 4:
        handleSetPaletteColors(argument);
        return;
    case 6:
        handleCurrentDocument(argument);
        return;
    case 7:
        handleCurrentDirectory(argument);
        return;
    case 8:
        handleHyperlink(argument);
        return;
    case 9: // progress report, otherwise unknown
        if (!handleProgressReport(argument))
            logInfo("Vorlith: Unknown OSC code: " + std::to_string(code));
        return;
    case 10:
    case 11:
    case 12:
        handleDynamicColors(argument, code - 10);
        return;
    case 52:
        handleClipboard(argument);
        return;
    case 104:
        handleResetPaletteColors(argument);
        return;
    case 112: // reset the cursor colour
        if (const auto host = tdel.lock())
            host->setCursorColor(*this, std::nullopt);
        return;
    case 777:
        handleNotify(argument);
        return;
    case 1337:
        handleITermContent(argument);
        return;
    // end of the OSC families

    case 133: // semantic prompts
        handleSemanticPrompt(argument);
        return;
    case 7501: // program status reports
        handleProgramStatusReport(argument, terminator);
        return;

    default:
        logInfo("Vorlith: Unknown OSC code: " + std::to_string(code));
        return;
    }
}

std::shared_ptr<DcsHandler> Terminal::dcsHandlerFor(std::span<const uint8_t> intermediates, uint8_t finalByte,
                                                    CsiParameters, EscapeSequenceParser&)
{
    if (finalByte == 'q' && intermediates.size() == 1 && intermediates[0] == '$') // DECRQSS
        return std::make_shared<DECRQSS>(*this);
    if (finalByte == 'q' && intermediates.size() == 1 && intermediates[0] == '+') // XTGETTCAP
        return std::make_shared<XTGETTCAP>(*this);
    if (finalByte == 'q' && intermediates.empty()) // sixel, whatever the parameters
        return protocols_ ? protocols_->sixelHandler(*this) : nullptr;
    // Anything else: the string's data is dropped.
    return nullptr;
}

void Terminal::apcDispatch(uint8_t selector, std::span<const uint8_t>)
{
    logInfo(std::string("Vorlith: Unknown APC code: ") + static_cast<char>(selector));
}

} // namespace vorlith
