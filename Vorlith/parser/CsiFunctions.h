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
    DECRQM,        // ANSI modes
    DECRQMPrivate, // DEC private modes
    DECSCL,
    DECRQMOther, // CSI p with intermediates nothing takes: logged
    DECSCA,
    XTVERSION,
    DECSCUSR,
    DECSNLS,
    XTWINOPS,
    XTSMTITLE,
    XTWINOPSOther, // CSI t with intermediates nothing takes: logged
    DA,            // primary
    DA2,           // secondary
    DAOther,       // CSI c with other intermediates: logged when it asks for something
    DSR,
    DECDSR,
    DECSTBM,
    XTRESTORE,
    XTSAVE,
    XTSHIFTESCAPE,
    DECSLRM, // SCOSC while left/right margin mode is off
    SCORC,
    KittyKeyboardPop,   // CSI < u
    KittyKeyboardSet,   // CSI = u
    KittyKeyboardPush,  // CSI > u
    KittyKeyboardQuery, // CSI ? u
    DECCRA,
    DECFRA,
    DECSACE,
    DECFRAOther, // CSI x with intermediates nothing takes: logged
    DECIC,
    DECICOther, // CSI } with intermediates nothing takes: logged
    DECERA,
    DECELR,
    DECRQCRA,
    SCP,
};

namespace csi_table {

// Intermediates by key: none, one byte of 0x20-0x2F or a private marker 0x3C-0x3F, the one two-byte
// form a function takes ("?$"), anything else.
inline constexpr uint8_t keyNone = 0;
inline constexpr uint8_t keyPrivateDollar = 21;
inline constexpr uint8_t keyOther = 22;
inline constexpr uint8_t keyCount = 23;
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

[[nodiscard]] constexpr uint8_t keyOfPair(uint8_t first, uint8_t second) noexcept
{
    return first == '?' && second == '$' ? keyPrivateDollar : keyOther;
}

[[nodiscard]] constexpr Entry any(uint8_t finalByte, CsiFunction f) noexcept { return {finalByte, anyKey, f}; }
[[nodiscard]] constexpr Entry none(uint8_t finalByte, CsiFunction f) noexcept { return {finalByte, keyNone, f}; }
[[nodiscard]] constexpr Entry with(uint8_t intermediate, uint8_t finalByte, CsiFunction f) noexcept
{
    return {finalByte, keyOfByte(intermediate), f};
}
[[nodiscard]] constexpr Entry with(uint8_t first, uint8_t second, uint8_t finalByte, CsiFunction f) noexcept
{
    return {finalByte, keyOfPair(first, second), f};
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
    any('c', F::DAOther),
    none('c', F::DA),
    with('>', 'c', F::DA2),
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
    any('m', F::ignored),
    none('m', F::SGR),
    any('n', F::ignored),
    none('n', F::DSR),
    with('?', 'n', F::DECDSR),
    any('p', F::DECRQMOther),
    with('!', 'p', F::DECSTR),
    with('"', 'p', F::DECSCL),
    with('$', 'p', F::DECRQM),
    with('?', '$', 'p', F::DECRQMPrivate),
    any('q', F::ignored),
    with(' ', 'q', F::DECSCUSR),
    with('"', 'q', F::DECSCA),
    with('>', 'q', F::XTVERSION),
    any('r', F::ignored),
    none('r', F::DECSTBM),
    with('?', 'r', F::XTRESTORE),
    any('s', F::ignored),
    none('s', F::DECSLRM),
    with('?', 's', F::XTSAVE),
    with('>', 's', F::XTSHIFTESCAPE),
    any('t', F::XTWINOPSOther),
    none('t', F::XTWINOPS),
    with('>', 't', F::XTSMTITLE),
    any('u', F::ignored),
    none('u', F::SCORC),
    with('<', 'u', F::KittyKeyboardPop),
    with('=', 'u', F::KittyKeyboardSet),
    with('>', 'u', F::KittyKeyboardPush),
    with('?', 'u', F::KittyKeyboardQuery),
    any('v', F::ignored),
    with('$', 'v', F::DECCRA),
    any('x', F::DECFRAOther),
    with('$', 'x', F::DECFRA),
    with('*', 'x', F::DECSACE),
    any('y', F::DECRQCRA),
    any('z', F::ignored),
    with('$', 'z', F::DECERA),
    with('\'', 'z', F::DECELR),
    any('{', F::XTPUSHSGR),
    with('$', '{', F::DECSERA),
    any('|', F::ignored),
    with('*', '|', F::DECSNLS),
    any('}', F::DECICOther),
    with('\'', '}', F::DECIC),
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
    uint8_t key = csi_table::keyNone;
    if (intermediates.size() == 1)
        key = csi_table::keyOfByte(intermediates[0]);
    else if (intermediates.size() == 2)
        key = csi_table::keyOfPair(intermediates[0], intermediates[1]);
    else if (!intermediates.empty())
        key = csi_table::keyOther;
    return csi_table::table[row][key];
}

} // namespace vorlith
