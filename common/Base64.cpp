/*
 * Turns bytes into Base64 text and back, using tables built at compile time from one alphabet.
 * Encoding takes three bytes at a time and looks up two characters per 12 bits; base64Encode is
 * appendBase64 on an empty string. The two decoders share the reverse table and gather four 6-bit
 * values into 24 bits, but differ in how they treat padding and foreign characters.
 */
#include "common/Base64.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace corvane {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps a byte to its 6-bit value, or to -1 outside the alphabet: 'A' gives 0, '/' gives 63, '='
// gives -1. The loop stops at 64 to leave out the string's terminating zero.
constexpr std::array<std::int8_t, 256> makeDecodeTable()
{
    std::array<std::int8_t, 256> table{};
    for (auto& v : table)
        v = -1;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}
constexpr auto kDecode = makeDecodeTable();

// Two output characters per 12 input bits, stored as one little-endian 16-bit unit.
static_assert(std::endian::native == std::endian::little);
// Entry 1 is 'A' (0x41) in the low byte and 'B' (0x42) in the high one, 0x4241, which lies in
// memory as "AB".
constexpr std::array<std::uint16_t, 4096> makePairTable()
{
    std::array<std::uint16_t, 4096> table{};
    for (int v = 0; v < 4096; ++v)
        table[v] = static_cast<std::uint16_t>(static_cast<unsigned char>(kAlphabet[v >> 6])
                                              | static_cast<unsigned char>(kAlphabet[v & 63]) << 8);
    return table;
}
constexpr auto kPairs = makePairTable();
} // namespace

// The bytes must not point into out, because the resize may move its buffer.
void appendBase64(std::string& out, std::string_view bytes)
{
    const std::size_t start = out.size();
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.resize(start + (bytes.size() + 2) / 3 * 4);
    char* o = out.data() + start;
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // "Man" is 0x4D616E: the upper 12 bits, 0x4D6, give "TW" and the lower, 0x16E, give "Fu".
        const std::uint32_t v = std::uint32_t{in[i]} << 16 | std::uint32_t{in[i + 1]} << 8 | in[i + 2];
        const std::uint32_t word = kPairs[v >> 12] | std::uint32_t{kPairs[v & 4095]} << 16;
        std::memcpy(o, &word, 4);
        o += 4;
    }
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        // One or two bytes are left, and the missing ones count as zero: "M" becomes 0x4D0000 and
        // is written as "TQ==".
        std::uint32_t v = std::uint32_t{in[i]} << 16;
        if (rest == 2)
            v |= std::uint32_t{in[i + 1]} << 8;
        *o++ = kAlphabet[v >> 18 & 63];
        *o++ = kAlphabet[v >> 12 & 63];
        *o++ = rest == 2 ? kAlphabet[v >> 6 & 63] : '=';
        *o++ = '=';
    }
}

std::string base64Encode(std::string_view bytes)
{
    std::string out;
    appendBase64(out, bytes);
    return out;
}

std::optional<std::string> base64Decode(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int pad = 0;
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // Padding counts only as the third or fourth character of the last group. Elsewhere
            // '=' falls through to the table, which rejects it.
            if (c == '=' && last && k >= 2) {
                ++pad;
                v <<= 6;
                continue;
            }
            const int d = kDecode[static_cast<unsigned char>(c)];
            // The pad test refuses a symbol after '=', as in "TQ=A".
            if (d < 0 || pad > 0)
                return std::nullopt;
            v = v << 6 | static_cast<std::uint32_t>(d);
        }
        out.push_back(static_cast<char>(v >> 16 & 0xFF));
        if (pad < 2)
            out.push_back(static_cast<char>(v >> 8 & 0xFF));
        if (pad < 1)
            out.push_back(static_cast<char>(v & 0xFF));
    }
    return out;
}

std::optional<std::string> base64DecodeIgnoringUnknown(std::string_view text)
{
    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t v = 0;
    std::size_t symbols = 0;
    std::size_t pad = 0;
    for (const char c : text) {
        if (c == '=') {
            ++pad;
            continue;
        }
        const int d = kDecode[static_cast<unsigned char>(c)];
        // Skipped before the padding test, so a line break after the final '=' does no harm.
        if (d < 0)
            continue;
        if (pad > 0)
            return std::nullopt; // data after the fill
        v = v << 6 | static_cast<std::uint32_t>(d);
        if (++symbols % 4 == 0) {
            out.push_back(static_cast<char>(v >> 16 & 0xFF));
            out.push_back(static_cast<char>(v >> 8 & 0xFF));
            out.push_back(static_cast<char>(v & 0xFF));
            v = 0;
        }
    }
    const std::size_t rest = symbols % 4;
    // What passes is no symbol left over and no '=', two left over with "==", or three with "=".
    if (pad > 2 || (symbols + pad) % 4 != 0 || rest == 1 || (rest == 0 && pad > 0))
        return std::nullopt;
    if (rest == 2) {
        // Moves the 12 bits to the top of the 24: "TQ" gives 0x4D0, then 0x4D0000, whose first
        // byte is 'M'.
        v <<= 12;
        out.push_back(static_cast<char>(v >> 16 & 0xFF));
    } else if (rest == 3) {
        v <<= 6;
        out.push_back(static_cast<char>(v >> 16 & 0xFF));
        out.push_back(static_cast<char>(v >> 8 & 0xFF));
    }
    return out;
}

} // namespace corvane
