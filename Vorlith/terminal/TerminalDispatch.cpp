/*
 * Carries out what the parser recognises: printable runs, control codes, and ESC, CSI, OSC, DCS
 * and APC sequences, each through its own dispatcher on Terminal. A dispatcher picks a case by
 * final byte or code and then changes modes and cursor directly, calls a handler method, or asks
 * the host through the weakly held delegate. CSI goes through two stages, a shortcut for the
 * commonest functions and then a table lookup feeding one switch. Sequences without a case end in
 * a log line or are dropped, so odd input never stops the stream.
 */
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

// Decimal values in brackets for log lines: the bytes '?' and '$' give "[63, 36]", and no bytes
// give "[]".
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

// The intermediates' byte values run together, as the log of an unhandled CSI p shows them.
std::string byteDigits(std::span<const uint8_t> bytes)
{
    // Nothing separates the values, so '?' followed by '$' reads "6336".
    std::string text;
    for (const uint8_t b : bytes)
        text += std::to_string(b);
    return text;
}

// The argument as UTF-8 text, or empty when it is not valid UTF-8.
std::string utf8OrEmpty(std::span<const uint8_t> bytes)
{
    // The view only borrows the parser's bytes; the text is copied once it has passed the check,
    // so the result outlives the argument.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return corvane::isValidUtf8(text) ? std::string(text) : std::string();
}

} // namespace

// The counterpart of byteList for CSI parameters: 0 and 5 give "[0, 5]".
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

// Prints into whichever buffer is active at the moment of the call.
void Terminal::print(const uint8_t* bytes, size_t count) { print(bytes, static_cast<int64_t>(count), *_buffer); }

// The row counts from the start of the buffer while markRowDirty takes a row of the view: with
// yDisp at 100, row 103 marks row 3.
void Terminal::updateRange(int64_t row) { markRowDirty(row - _buffer->yDisp()); }

void Terminal::execute(uint8_t code)
{
    Buffer& b = *_buffer;
    switch (code) {
    case 0x07: // BEL
        // lock() keeps the host alive for the length of the call; with no host the bell is simply
        // lost. The other delegate calls here follow the same pattern.
        if (const auto host = tdel.lock())
            host->bell(*this);
        break;
    case 0x08: // BS
        backspace();
        break;
    case 0x09: { // HT
        // A negative result means there is no stop to go to, and the cursor then stays where it
        // is.
        const int64_t stop = b.nextTabStop(modes.marginMode);
        if (stop >= 0)
            b.setX(stop);
        break;
    }
    // VT and FF have no motion of their own; both act as a line feed.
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
    // The 8-bit C1 forms of ESC D, ESC E and ESC H. They call the same methods as escDispatch, so
    // a change to one form belongs in the other too.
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

    default: logInfo("Vorlith: Unknown EXECUTE code"); break;
    }
}

void Terminal::escDispatch(std::span<const uint8_t> intermediates, uint8_t finalByte)
{
    // A final byte without a case breaks out of this switch, skips the one-intermediate block and
    // reaches the log at the end.
    if (intermediates.empty()) {
        switch (finalByte) {
        case '7': // DECSC
            // saveCursor takes CSI parameters, so the ESC form passes an empty set; dispatchCsi
            // does the same for SCOSC, and both therefore share one save routine.
            saveCursor(CsiParameters::empty());
            return;
        case '8': // DECRC
            restoreCursor(CsiParameters::empty());
            return;
        case '=': // DECKPAM
            modes.applicationKeypad = true;
            return;
        case '>': // DECKPNM
            modes.applicationKeypad = false;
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
        // SPA and EPA also switch the protection mode to iso, which makes eraseChars take its
        // selective path. DECSCA in dispatchCsi switches it to dec, where ECH overwrites cells
        // without that path.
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
        // ST ends a string such as an OSC when it arrives as ESC \. There is nothing left to do,
        // but returning here keeps it out of the log of unknown codes.
        case '\\': // ST
            return;
        case 'c': // RIS
            // The width is tested before completeFullReset, so allow80To132 is read as it stood
            // before that call. A screen of 132 columns goes back to 80 with its row count kept;
            // other widths stay.
            parser.reset(*this);
            if (modes.allow80To132 && _cols == 132)
                resize(80, _rows);
            completeFullReset();
            return;
        case 'Z': // DECID
            deviceAttributes(CsiParameters::empty());
            return;
        // The right-hand shifts share the action of the left-hand ones: } acts as n, | as o, and ~
        // as SO, so they select G2, G3 and G1.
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
        default: break;
        }
    }
    // Exactly one intermediate is understood; with two or more the sequence goes straight to the
    // log.
    if (intermediates.size() == 1) {
        const uint8_t intermediate = intermediates[0];
        using Mode = BufferLine::RenderLineMode;
        switch (intermediate) {
        case '#': // line attributes and DECALN
            // A double-height line is written twice by the program, on two adjacent rows, one
            // marked as the top half and the other as the bottom half.
            switch (finalByte) {
            case '3': setLineRenderMode(Mode::doubledTop); return;  // DECDHL top half
            case '4': setLineRenderMode(Mode::doubledDown); return; // DECDHL bottom half
            case '5': setLineRenderMode(Mode::single); return;      // DECSWL
            case '6': setLineRenderMode(Mode::doubleWidth); return; // DECDWL
            case '8': screenAlignmentPattern(); return;             // DECALN
            default: break;
            }
            break;
        case '(':
        case ')':
        case '*':
        case '+':
        case '-':
        case '.':
        case '/': // SCS
            // The intermediate names the slot to designate and the final byte the set. A final
            // byte missing from the table is logged and leaves the current designation as it was.
            if (CharSets::all().count(finalByte)) {
                selectCharacterSet(intermediate, finalByte);
                return;
            }
            break;
        case '%':
            // Both finals have the same effect: G0 becomes the invoked set again and loses its
            // designation. Nothing here changes how incoming bytes are decoded.
            if (finalByte == '@' || finalByte == 'G') {
                invokeCharset(0);
                designateCharset(0, std::nullopt);
                return;
            }
            break;
        case ' ':
            if (finalByte == 'F' || finalByte == 'G') { // S7C1T, S8C1T
                cc.send8bit = finalByte == 'G';
                return;
            }
            break;
        default: break;
        }
    }
    logInfo(std::string("Vorlith: Unknown ESC Code: ESC + ") + static_cast<char>(finalByte)
            + " txt=" + byteList(intermediates));
}

// CUP whatever the intermediates and SGR without them: csiDispatch hands them over before the lookup
// and the frame of the full switch (cursor-addressed output is mostly these two).
static_assert([] {
    // Checked at compile time for each intermediate key of 'H'. Giving one of them another
    // function in the table stops the build, where otherwise the shortcut in csiDispatch would
    // silently swallow the new function.
    for (const CsiFunction f : csi_table::table['H' - csi_table::firstFinal])
        if (f != CsiFunction::CUP)
            return false;
    return csi_table::table['m' - csi_table::firstFinal][csi_table::keyNone] == CsiFunction::SGR;
}());

void Terminal::csiDispatch(uint8_t finalByte, CsiParameters p, std::span<const uint8_t> intermediates)
{
    if (finalByte == 'H') {
        cursorPosition(p);
        return;
    }
    // With an intermediate, 'm' may stand for something other than SGR, so only the bare form is
    // taken here and the rest goes through the table.
    if (finalByte == 'm' && intermediates.empty()) {
        selectGraphicRendition(p);
        return;
    }
    dispatchCsi(csiFunction(finalByte, intermediates), finalByte, p, intermediates);
}

// The function alone selects the case; finalByte and intermediates are used only to word the log
// lines.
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
        // The reverse-wrap path needs wraparound plus one of the two reverse modes, and it gets a
        // count of at least 1: CSI D without a number gives n = 0 and steps back once.
        // cursorBackward receives the raw number.
        const int64_t n = p.valueOr(0, 0);
        if (modes.wraparound && (modes.reverseWraparound || modes.reverseWraparoundExtended))
            reverseWrapBackward(std::max<int64_t>(n, 1));
        else
            cursorBackward(n);
        return;
    }
    // CNL and CPL are a vertical move followed by a jump to the left margin, which need not be
    // column 0.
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
        // Absent, 0 and 1 mean one stop. A larger count is capped at the columns less one, so 500
        // on an 80-column screen makes 79 steps and a huge parameter cannot hold up the parser. A
        // one-column screen makes none.
        const int64_t n = first > 1 ? std::min(first, _cols - 1) : (_cols > 1 ? 1 : 0);
        for (int64_t i = 0; i < n; ++i)
            b.setX(b.nextTabStop(modes.marginMode));
        return;
    }
    case F::CBT: {
        const int64_t first = p.valueOr(0, 0);
        // The same idea backwards, but capped at the full column count and with at least one step,
        // even on a single column.
        const int64_t n = first > 1 ? std::min(first, b.cols()) : 1;
        for (int64_t i = 0; i < n; ++i)
            b.setX(b.previousTabStop());
        return;
    }
    // The flag tells the selective DEC forms, which spare protected cells, from the plain ANSI
    // ones; EL and DECSEL below use it likewise.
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
    // One log line for each mode in the list, so a sequence without parameters logs nothing.
    case F::SMOther:
        for (const int64_t mode : p)
            logInfo("Unhandled setMode (SM) with " + std::to_string(mode) + " and " + byteList(intermediates));
        return;
    case F::RM: setAnsiModes(p, false); return;
    case F::DECRST: setPrivateModes(p, false); return;
    case F::SGR: selectGraphicRendition(p); return;
    case F::XTPUSHSGR: pushGraphicRendition(p); return;
    case F::DECSERA: selectiveEraseRectangle(p); return;
    case F::DECSTR: softReset(); return;
    case F::DECRQM: requestMode(p, false); return;
    case F::DECRQMPrivate: requestMode(p, true); return;
    case F::DECSCL: setConformanceLevel(p); return;
    case F::DECRQMOther:
        logInfo("Unhandled CSI " + byteDigits(intermediates) + " with pars=" + parameterText(p));
        return;
    case F::DECSCA: {
        // 1 protects the cells written from now on, 0 and 2 end that. A higher value changes
        // neither the attribute nor the protection mode.
        const int64_t ps = p.valueOr(0, 0);
        if (ps <= 2) {
            characterProtectionMode = CharacterProtectionMode::dec;
            setCharacterProtection(ps == 1);
        }
        return;
    }
    case F::XTVERSION: reportVersion(p); return;
    case F::DECSCUSR: selectCursorStyle(p); return;
    case F::DECSNLS:
        // Zero or no parameter is ignored. Otherwise the host is asked for the new number of rows
        // with the columns kept; the terminal does not resize itself here, and any answer bytes
        // are discarded.
        if (p.valueOr(0, 0) > 0) {
            if (const auto host = tdel.lock())
                (void)host->windowManipulation(*this, WindowManipulationCommand::resizeTerminal(
                                                          _cols, WindowManipulationCommand::clampedCells(p[0])));
        }
        return;
    case F::XTWINOPS: windowManipulation(p); return;
    case F::XTSMTITLE: setTitleModes(p); return;
    case F::XTWINOPSOther: logInfo("Unhandled csiT " + byteList(intermediates)); return;
    case F::DA: deviceAttributes(p); return;
    case F::DA2: secondaryDeviceAttributes(p); return;
    case F::DAOther:
        if (p.valueOr(0, 0) >= 1)
            logInfo("SendDeviceAttributes got " + parameterText(p) + " and "
                    + std::string(intermediates.begin(), intermediates.end()));
        return;
    case F::DSR: deviceStatus(p); return;
    case F::DECDSR: privateDeviceStatus(p); return;
    case F::DECSTBM: setTopBottomMargins(p); return;
    case F::XTRESTORE: restorePrivateModes(p); return;
    case F::XTSAVE: savePrivateModes(p); return;
    case F::XTSHIFTESCAPE: {
        // 0 and 1 switch the capture off and on; larger values leave the setting alone.
        const int64_t ps = p.valueOr(0, 0);
        if (ps <= 1)
            mouse.mouseShiftCapture = ps == 1;
        return;
    }
    case F::DECSLRM:
        // CSI s has two meanings that the table cannot tell apart, as they depend on a mode: it
        // sets the left and right margins while margin mode is on, and saves the cursor otherwise,
        // ignoring the parameters.
        if (modes.marginMode)
            setLeftRightMargins(p);
        else
            saveCursor(CsiParameters::empty()); // SCOSC
        return;
    case F::SCORC: restoreCursor(CsiParameters::empty()); return;
    case F::KittyKeyboardPop: popKittyKeyboardFlags(p); return;
    case F::KittyKeyboardSet: setKittyKeyboardFlags(p); return;
    case F::KittyKeyboardPush: pushKittyKeyboardFlags(p); return;
    case F::KittyKeyboardQuery: reportKittyKeyboardFlags(); return;
    case F::DECCRA: copyRectangularArea(p); return;
    case F::DECFRA: fillRectangularArea(p); return;
    case F::DECSACE: selectAttributeChangeExtent(p); return;
    case F::DECFRAOther:
        logInfo("Not implemented CSI x with collect: collect=" + byteList(intermediates)
                + " and pars=" + parameterText(p));
        return;
    case F::DECIC: insertColumns(p); return;
    case F::DECICOther: logInfo("CSI # } not implemented- XTPOPSGR with " + parameterText(p)); return;
    case F::DECERA: eraseRectangle(p); return;
    case F::DECELR: corvane::systemLog("TODO: Enable Locator Reporting (DECELR)"); return;
    case F::DECRQCRA: requestChecksumRectangularArea(p); return;
    case F::SCP: selectCharacterPath(p); return;
    // Sequences known to need no action end quietly here, while unknown ones break out to the log
    // line below.
    case F::ignored: return;
    case F::unknown: break;
    }
    logInfo("Vorlith: Unknown CSI Code (collect=" + byteList(intermediates) + " code=" + static_cast<char>(finalByte)
            + " pars=" + parameterText(p) + ")");
}

void Terminal::oscDispatch(int64_t code, std::span<const uint8_t> argument, uint8_t terminator,
                           EscapeSequenceParser& parser)
{
    // Published before anything handles the code, so listeners also learn of codes that a parser
    // handler consumes or that nobody knows, together with the cursor position from before any
    // handling.
    oscEventDispatcher->publish(code, argument, _buffer->x(), _buffer->y());
    // A handler held by the parser goes first; when it returns true, the built-in cases below are
    // skipped.
    if (parser.runOscHandler(code, argument))
        return;
    switch (code) {
    case 0: // window and icon title
    case 2: // window title
        // An argument that is not valid UTF-8 clears the stored title, and the host is still told,
        // with the empty text. The icon title behaves the same way.
        titles.terminalTitle = utf8OrEmpty(argument);
        if (const auto host = tdel.lock())
            host->setTerminalTitle(*this, titles.terminalTitle);
        return;
    case 1: // icon title
        titles.iconTitle = utf8OrEmpty(argument);
        if (const auto host = tdel.lock())
            host->setTerminalIconTitle(*this, titles.iconTitle);
        return;

    // OSC families: directory, document, clipboard, notifications, hyperlinks, colours, images.
    case 4: handleSetPaletteColors(argument); return;
    case 6: handleCurrentDocument(argument); return;
    case 7: handleCurrentDirectory(argument); return;
    case 8: handleHyperlink(argument); return;
    case 9: // progress report, otherwise unknown
        if (!handleProgressReport(argument))
            logInfo("Vorlith: Unknown OSC code: " + std::to_string(code));
        return;
    case 10:
    case 11:
    // The code becomes an index from 0: 10 gives 0, 11 gives 1 and 12 gives 2.
    case 12: handleDynamicColors(argument, code - 10); return;
    case 52: handleClipboard(argument); return;
    case 104: handleResetPaletteColors(argument); return;
    case 112: // reset the cursor colour
        // An absent colour stands for no explicit cursor colour. The change is left to the host,
        // so without one this sequence has no effect.
        if (const auto host = tdel.lock())
            host->setCursorColor(*this, std::nullopt);
        return;
    case 777: handleNotify(argument); return;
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
    case 5522: // kitty clipboard
        // Old output fed again must not repeat its clipboard requests, so they are dropped during
        // a replay.
        if (replayingHistory)
            return;
        // A null protocol means the clipboard is not available, and the request is then dropped
        // without an answer.
        if (TerminalClipboardProtocol* protocol = ensureKittyClipboardProtocol())
            protocol->handleOsc(argument);
        return;

    default: logInfo("Vorlith: Unknown OSC code: " + std::to_string(code)); return;
    }
}

// Chooses who receives the data of a DCS string. Null makes the parser discard it, and parameters
// play no part in the choice.
std::shared_ptr<DcsHandler> Terminal::dcsHandlerFor(std::span<const uint8_t> intermediates, uint8_t finalByte,
                                                    CsiParameters, EscapeSequenceParser&)
{
    if (finalByte != 'q')
        return nullptr;        // the string's data is dropped
    if (intermediates.empty()) // sixel, whatever the parameters
        return protocols_ ? protocols_->sixelHandler(*this) : nullptr;
    if (intermediates.size() == 1) {
        switch (intermediates[0]) {
        // Each string gets a fresh handler, so no partial data carries over from an earlier one.
        // It refers to this terminal, which must therefore outlive it.
        case '$': return std::make_shared<DECRQSS>(*this);
        case '+': return std::make_shared<XTGETTCAP>(*this);
        default: break;
        }
    }
    // Anything else: the string's data is dropped.
    return nullptr;
}

// The parser has already split the first byte off as the selector. For an unknown one only that
// byte is logged, not the payload.
void Terminal::apcDispatch(uint8_t selector, std::span<const uint8_t> rest)
{
    if (selector == 'G') {
        handleKittyGraphicsApc(rest);
        return;
    }
    logInfo(std::string("Vorlith: Unknown APC code: ") + static_cast<char>(selector));
}

} // namespace vorlith
