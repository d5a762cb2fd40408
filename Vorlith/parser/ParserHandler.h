#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "Vorlith/parser/CsiParameters.h"
#include "Vorlith/parser/DcsHandler.h"

namespace vorlith {

class EscapeSequenceParser;

// What the escape-sequence parser calls on its terminal, named after the
// actions of the VT500 parser model. Every call runs on the parsing thread
// with the terminal's lock held; spans and parameter views are valid only
// during the call.
class ParserHandler {
public:
    virtual ~ParserHandler() = default;

    // A run of printable bytes (UTF-8, possibly cut inside a character at either end).
    virtual void print(const std::uint8_t* bytes, std::size_t count) = 0;

    // A C0 or C1 control byte.
    virtual void execute(std::uint8_t code) = 0;

    // ESC intermediates final.
    virtual void escDispatch(std::span<const std::uint8_t> intermediates, std::uint8_t finalByte) = 0;

    // CSI parameters intermediates final; the intermediates include a leading
    // private marker ("<", "=", ">", "?"). For "m" the colon mask is in
    // EscapeSequenceParser::parsColonMask().
    virtual void csiDispatch(std::uint8_t finalByte, CsiParameters parameters,
                             std::span<const std::uint8_t> intermediates) = 0;

    // A complete OSC string: its numeric code, the bytes after the first ";" and
    // the terminator (0x07 BEL, 0x1B for ESC or ESC \, 0x9C ST). The parser's
    // own OSC handlers are consulted here, through EscapeSequenceParser::runOscHandler.
    virtual void oscDispatch(std::int64_t code, std::span<const std::uint8_t> argument, std::uint8_t terminator,
                             EscapeSequenceParser& parser) = 0;

    // The built-in DCS handler for a DCS header, or none to drop the string's
    // data; asked only when the parser's dcsHandlerFactory gives none.
    virtual std::shared_ptr<DcsHandler> dcsHandlerFor(std::span<const std::uint8_t> intermediates,
                                                      std::uint8_t finalByte, CsiParameters parameters,
                                                      EscapeSequenceParser& parser) = 0;

    // A complete, non-empty APC string: its first byte selects the handler.
    virtual void apcDispatch(std::uint8_t selector, std::span<const std::uint8_t> rest) = 0;

    // While true, malformed input is not reported on standard output.
    [[nodiscard]] virtual bool silentLog() const = 0;

    // Drops the UTF-8 bytes the print path kept from a cut-off character
    // (readingBuffer.putbackBuffer), keeping its storage.
    virtual void clearPutbackBuffer() = 0;
};

} // namespace vorlith
