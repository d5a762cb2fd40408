#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vorlith {

// States of the escape-sequence parser; the raw values index the transition table.
enum class ParserState : std::uint8_t {
    ground = 0,
    escape = 1,
    escapeIntermediate = 2,
    csiEntry = 3,
    csiParam = 4,
    csiIntermediate = 5,
    csiIgnore = 6,
    sosPmApcString = 7,
    oscString = 8,
    apcString = 9,
    dcsEntry = 10,
    dcsParam = 11,
    dcsIgnore = 12,
    dcsIntermediate = 13,
    dcsPassthrough = 14,
    programStatusEscape = 15, // an ESC ended an OSC 7501; the next byte decides whether it was ST
};

// Action codes, the high four bits of a table entry.
enum class ParserAction : std::uint8_t {
    ignore = 0,
    error = 1,
    print = 2,
    execute = 3,
    oscStart = 4,
    oscPut = 5,
    oscEnd = 6,
    csiDispatch = 7,
    param = 8,
    collect = 9,
    escDispatch = 10,
    clear = 11,
    dcsHook = 12,
    dcsPut = 13,
    dcsUnhook = 14,
    none = 15, // no entry uses it
};

// The VT500-style transition table: entry = action * 16 + next state, at
// state * 256 + min(byte, 0xA0). One table is shared read-only by every parser.
class TransitionTable {
public:
    static constexpr std::size_t size = 4095;
    static constexpr std::uint8_t highColumn = 0xA0; // bytes 0xA0-0xFF share this column

    std::array<std::uint8_t, size> table{};

    [[nodiscard]] static const TransitionTable& shared();

    [[nodiscard]] static constexpr std::size_t index(ParserState state, std::uint8_t byte) noexcept
    {
        return static_cast<std::size_t>(state) * 256 + (byte < highColumn ? byte : highColumn);
    }
    [[nodiscard]] std::uint8_t entry(ParserState state, std::uint8_t byte) const noexcept
    {
        return table[index(state, byte)];
    }
    [[nodiscard]] static constexpr ParserAction action(std::uint8_t entry) noexcept
    {
        return static_cast<ParserAction>(entry >> 4);
    }
    [[nodiscard]] static constexpr ParserState nextState(std::uint8_t entry) noexcept
    {
        return static_cast<ParserState>(entry & 0x0F);
    }

private:
    TransitionTable();
    void set(ParserState state, std::uint8_t byte, ParserAction action, ParserState next);
    void setRange(ParserState state, std::uint8_t first, std::uint8_t last, ParserAction action, ParserState next);
    void setC0(ParserState state, ParserAction action, ParserState next);
};

} // namespace vorlith
