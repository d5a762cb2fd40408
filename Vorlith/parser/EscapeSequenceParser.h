#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "Vorlith/parser/CsiParameters.h"
#include "Vorlith/parser/DcsHandler.h"
#include "Vorlith/parser/ParserHandler.h"
#include "Vorlith/parser/TransitionTable.h"

namespace vorlith {

// The record made for a parsing-error report.
struct ParsingState {
    std::int64_t position = 0; // offset of the offending byte in the current input
    std::uint8_t code = 0;     // the byte
    ParserState currentState = ParserState::ground;
    std::int64_t print = -1; // start of the pending print run, -1 for none
    std::int64_t dcs = -1;   // start of the pending DCS data run, -1 for none
    std::vector<std::uint8_t> osc;
    std::vector<std::uint8_t> apc;
    std::vector<std::uint8_t> collect;
    std::vector<std::int32_t> parameters; // left empty
    bool abort = false;
};

// The terminal's byte-level parser: a VT500-style state machine driven by the
// shared transition table. It keeps everything a sequence split across parse
// calls needs, and bounds every collector: OSC payloads (maximumOscBytes),
// APC payloads (maximumApcBytes), intermediates (maximumIntermediateBytes) and
// parameters (24 values of at most 65535).
class EscapeSequenceParser {
public:
    using OscHandler = std::function<void(std::span<const std::uint8_t>)>;
    using DcsHandlerFactory = std::function<std::shared_ptr<DcsHandler>(
        std::span<const std::uint8_t> intermediates, std::uint8_t finalByte, CsiParameters parameters)>;

    static constexpr std::int64_t defaultMaximumOscBytes = 68'157'440;
    static constexpr std::int64_t defaultMaximumApcBytes = 68'157'440;
    static constexpr std::size_t maximumIntermediateBytes = 32;
    static constexpr std::size_t programStatusPayloadLimit = 4092; // OSC 7501
    static constexpr std::size_t collectorReleaseCapacity = 1'048'576;

    explicit EscapeSequenceParser(std::int64_t maximumOscBytes = defaultMaximumOscBytes);

    // Runs the state machine over bytes, calling terminal's actions. The caller
    // holds the terminal's lock and brackets the call with its parse-pass bookkeeping.
    void parse(std::span<const std::uint8_t> bytes, ParserHandler& terminal);
    void parse(const std::uint8_t* bytes, std::size_t count, ParserHandler& terminal)
    {
        parse(std::span<const std::uint8_t>(bytes, count), terminal);
    }

    // Back to initialState with every collector empty and no active DCS handler
    // (its unhook is not called). During a parse pass, that pass's remaining
    // work is thrown away when it ends.
    void reset(ParserHandler& terminal);

    // Runs the custom handler registered for code, if any; true when one ran.
    bool runOscHandler(std::int64_t code, std::span<const std::uint8_t> argument) const;

    // Bit i set when parameter i of the SGR sequence being dispatched was ended by ":".
    [[nodiscard]] std::uint64_t parsColonMask() const noexcept { return _parsColonMask; }

    // Custom OSC handlers by code; they take precedence over the built-in ones.
    std::unordered_map<std::int64_t, OscHandler> oscHandlers;
    std::shared_ptr<DcsHandler> activeDcsHandler;
    // Consulted before the terminal's built-in DCS handlers.
    DcsHandlerFactory dcsHandlerFactory;
    ParserState initialState = ParserState::ground;
    ParserState currentState = ParserState::ground;

    std::vector<std::uint8_t> _osc;
    bool _oscLimitExceeded = false;
    bool _oscIgnoredPrefixBytes = false; // a C0 byte was dropped from the current OSC
    std::vector<std::uint8_t> _apc;
    bool _apcLimitExceeded = false;
    CsiParameterStorage _pars;
    std::uint64_t _parsColonMask = 0;
    std::vector<std::uint8_t> _collect;
    bool _parameterLimitExceeded = false; // the sequence will not be dispatched

    std::int64_t maximumOscBytes;
    std::int64_t maximumApcBytes = defaultMaximumApcBytes;
    bool didResetDuringParse = false;
    std::int64_t resetSerial = 0;
    std::int64_t parseDepth = 0;
    const TransitionTable& table;
    std::int64_t logFileCounter = 1;

private:
    struct Pass;

    void reportParsingError(const Pass& pass, const std::uint8_t* data, std::size_t i, ParserHandler& terminal) const;
};

} // namespace vorlith
