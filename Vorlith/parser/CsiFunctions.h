#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace vorlith {

// The control functions a CSI sequence can name, one per (final byte, intermediates) form.
enum class CsiFunction : uint8_t {
    unknown, // no control function: the terminal logs the sequence
    ignored, // a known final with intermediates it does not take: dropped without a word
    ICH,
    CUU,
    CUD,
    CUF,
    CUB,
    CNL,
    CPL,
    CHA,
    CUP,
    CHT,
    CBT,
    ED,
    DECSED,
    EL,
    DECSEL,
    IL,
    DL,
    DCH,
    SU,
    SPD,
    SD,
    XTRMTITLE,
    ECH,
    REP,
    DECDC,
    HPA,
    HPR,
    VPA,
    VPR,
    HVP,
    TBC,
    SM,
    DECSET,
    SMOther, // CSI h with intermediates no mode set takes: logged per mode
    RM,
    DECRST,
    SGR,
    XTPUSHSGR,
    DECSERA,
    DECSTR,
    DECRQM, // also DECSCL; the handler reads the intermediates
    DECSCA,
    XTVERSION,
    DECSCUSR,
    DECSNLS,
    XTWINOPS, // also XTSMTITLE
    DA,       // primary, secondary and tertiary: the handler reads the intermediates
    DSR,      // also DECDSR
    DECSTBM,
    XTRESTORE,
    XTSAVE,
    XTSHIFTESCAPE,
    DECSLRM, // SCOSC while left/right margin mode is off
    SCORC,
    KittyKeyboard, // CSI < = > ? u: push, set, pop, query the keyboard flags
    DECCRA,
    DECFRA, // also DECSACE
    DECIC,
    DECERA, // also DECELR
    DECRQCRA,
    SCP,
};

namespace csi_table {

// Intermediates by key: none, one byte of 0x20-0x2F or a private marker 0x3C-0x3F, anything else.
inline constexpr uint8_t keyNone = 0;
inline constexpr uint8_t keyOther = 21;
inline constexpr uint8_t keyCount = 22;
inline constexpr uint8_t firstFinal = 0x40;
inline constexpr uint8_t finalCount = 0x7F - firstFinal;
inline constexpr uint8_t anyKey = 0xFF; // an entry for every key the final has no own entry for

[[nodiscard]] constexpr uint8_t keyOfByte(uint8_t b) noexcept
{
    if (b >= 0x20 && b <= 0x2F)
        return static_cast<uint8_t>(1 + (b - 0x20));
    if (b >= 0x3C && b <= 0x3F)
        return static_cast<uint8_t>(17 + (b - 0x3C));
    return keyOther;
}

struct Entry {
    uint8_t finalByte;
    uint8_t key; // keyNone, keyOfByte(b) or anyKey
    CsiFunction function;
};

[[nodiscard]] constexpr Entry any(uint8_t finalByte, CsiFunction f) noexcept { return {finalByte, anyKey, f}; }
[[nodiscard]] constexpr Entry none(uint8_t finalByte, CsiFunction f) noexcept { return {finalByte, keyNone, f}; }
[[nodiscard]] constexpr Entry with(uint8_t intermediate, uint8_t finalByte, CsiFunction f) noexcept
{
    return {finalByte, keyOfByte(intermediate), f};
}

using F = CsiFunction;
// Every final byte the terminal knows. "any" covers the forms a final has no own entry for.
inline constexpr Entry entries[] = {
    any('@', F::ICH),
    any('A', F::CUU),
    any('B', F::CUD),
    any('C', F::CUF),
    any('D', F::CUB),
    any('E', F::CNL),
    any('F', F::CPL),
    any('G', F::CHA),
    any('H', F::CUP),
    any('I', F::CHT),
    any('J', F::ED),
    with('?', 'J', F::DECSED),
    any('K', F::EL),
    with('?', 'K', F::DECSEL),
    any('L', F::IL),
    any('M', F::DL),
    any('P', F::DCH),
    any('S', F::SU),
    with(' ', 'S', F::SPD),
    any('T', F::ignored),
    none('T', F::SD),
    with('>', 'T', F::XTRMTITLE),
    any('X', F::ECH),
    any('Z', F::CBT),
    any('`', F::HPA),
    any('a', F::HPR),
    any('b', F::REP),
    any('c', F::DA),
    any('d', F::VPA),
    any('e', F::VPR),
    any('f', F::HVP),
    any('g', F::TBC),
    any('h', F::SMOther),
    none('h', F::SM),
    with('?', 'h', F::DECSET),
    any('k', F::ignored),
    with(' ', 'k', F::SCP),
    any('l', F::ignored),
    none('l', F::RM),
    with('?', 'l', F::DECRST),
    any('m', F::SGR),
    any('n', F::DSR),
    any('p', F::DECRQM),
    with('!', 'p', F::DECSTR),
    any('q', F::DECSCUSR),
    with('"', 'q', F::DECSCA),
    with('>', 'q', F::XTVERSION),
    any('r', F::DECSTBM),
    with('?', 'r', F::XTRESTORE),
    any('s', F::ignored),
    none('s', F::DECSLRM),
    with('?', 's', F::XTSAVE),
    with('>', 's', F::XTSHIFTESCAPE),
    any('t', F::XTWINOPS),
    any('u', F::ignored),
    none('u', F::SCORC),
    with('<', 'u', F::KittyKeyboard),
    with('=', 'u', F::KittyKeyboard),
    with('>', 'u', F::KittyKeyboard),
    with('?', 'u', F::KittyKeyboard),
    any('v', F::DECCRA),
    any('x', F::DECFRA),
    any('y', F::DECRQCRA),
    any('z', F::DECERA),
    any('{', F::XTPUSHSGR),
    with('$', '{', F::DECSERA),
    any('|', F::ignored),
    with('*', '|', F::DECSNLS),
    any('}', F::DECIC),
    any('~', F::ignored),
    with('\'', '~', F::DECDC),
};

using Table = std::array<std::array<CsiFunction, keyCount>, finalCount>;

[[nodiscard]] consteval Table build()
{
    Table table{};
    for (auto& row : table)
        row.fill(CsiFunction::unknown);
    for (const Entry& e : entries) // "any" first, so a final's own entries win
        if (e.key == anyKey)
            table[e.finalByte - firstFinal].fill(e.function);
    for (const Entry& e : entries)
        if (e.key != anyKey)
            table[e.finalByte - firstFinal][e.key] = e.function;
    return table;
}

inline constexpr Table table = build();

} // namespace csi_table

// The control function of a CSI sequence, from its final byte and the bytes collected before it.
[[nodiscard]] inline CsiFunction csiFunction(uint8_t finalByte, std::span<const uint8_t> intermediates) noexcept
{
    const unsigned row = static_cast<unsigned>(finalByte) - csi_table::firstFinal;
    if (row >= csi_table::finalCount) [[unlikely]]
        return CsiFunction::unknown;
    const uint8_t key = intermediates.empty()       ? csi_table::keyNone
                        : intermediates.size() == 1 ? csi_table::keyOfByte(intermediates[0])
                                                    : csi_table::keyOther;
    return csi_table::table[row][key];
}

} // namespace vorlith
