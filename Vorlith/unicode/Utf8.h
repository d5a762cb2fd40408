#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// UTF-8 in the engine: one decoder (decodeUtf8), the scalars of a text built on it, and the
// encoder. Checking that bytes are UTF-8 without decoding them is common/Utf8.h.

namespace vorlith {

[[nodiscard]] constexpr bool isUnicodeScalar(int64_t v) noexcept
{
    return v >= 0 && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF);
}

// UTF-8 lead-byte classes: 0xF0 a one-byte scalar, 0xF1 a byte that cannot
// start a scalar; otherwise the low 4 bits are the sequence length and the
// high 4 bits the second-byte constraint (1 for E0, 2 for ED, 3 for F0, 4 for F4).
inline constexpr std::uint8_t utf8Ascii = 0xF0;
inline constexpr std::uint8_t utf8Invalid = 0xF1;
inline constexpr std::array<std::uint8_t, 256> utf8LeadClasses = [] {
    std::array<std::uint8_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
        std::uint8_t v = utf8Invalid;
        if (b < 0x80) {
            v = utf8Ascii;
        } else if (b >= 0xC2 && b <= 0xDF) {
            v = 0x02;
        } else if (b == 0xE0) {
            v = 0x13;
        } else if (b == 0xED) {
            v = 0x23;
        } else if (b >= 0xE1 && b <= 0xEF) {
            v = 0x03;
        } else if (b == 0xF0) {
            v = 0x34;
        } else if (b >= 0xF1 && b <= 0xF3) {
            v = 0x04;
        } else if (b == 0xF4) {
            v = 0x44;
        }
        t[static_cast<std::size_t>(b)] = v;
    }
    return t;
}();

// The engine's one UTF-8 decoder: the scalar at the start of bytes and its length in bytes,
// or 0 when the bytes do not start with a complete, valid scalar (no overlong forms,
// surrogates or values above U+10FFFF).
[[nodiscard]] inline std::size_t decodeUtf8(std::string_view bytes, char32_t& scalar) noexcept
{
    if (bytes.empty()) {
        return 0;
    }
    const auto lead = static_cast<unsigned char>(bytes[0]);
    const std::uint8_t cls = utf8LeadClasses[lead];
    if (cls == utf8Ascii) {
        scalar = lead;
        return 1;
    }
    if (cls == utf8Invalid) {
        return 0;
    }
    const std::size_t n = cls & 0x0F;
    if (bytes.size() < n) {
        return 0;
    }
    char32_t value = lead & (0x7F >> n);
    for (std::size_t i = 1; i < n; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if ((b & 0xC0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (b & 0x3F);
    }
    static constexpr char32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < minimum[n] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    scalar = value;
    return n;
}

// The scalars of UTF-8 text; each byte that does not start a valid scalar becomes U+FFFD.
[[nodiscard]] std::vector<uint32_t> utf8Scalars(std::string_view text);

// Calls f with each scalar of UTF-8 text, as utf8Scalars gives them, without allocating.
template <typename F>
void forEachUtf8Scalar(std::string_view text, F&& f)
{
    while (!text.empty()) {
        char32_t scalar = 0;
        const std::size_t n = decodeUtf8(text, scalar);
        f(n == 0 ? uint32_t{0xFFFD} : static_cast<uint32_t>(scalar));
        text.remove_prefix(n == 0 ? 1 : n);
    }
}

// Appends the UTF-8 of a scalar value (the caller has checked it).
void appendUtf8(std::string& out, uint32_t scalar);

} // namespace vorlith
