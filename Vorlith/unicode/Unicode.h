#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vorlith {

[[nodiscard]] constexpr bool isUnicodeScalar(int64_t v) noexcept
{
    return v >= 0 && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF);
}

// Appends the UTF-8 of a scalar value (the caller has checked it).
void appendUtf8(std::string& out, uint32_t scalar);

// The scalars of UTF-8 text; malformed bytes become U+FFFD.
[[nodiscard]] std::vector<uint32_t> decodeUtf8(std::string_view text);

// The scalars of the first extended grapheme cluster of the text.
[[nodiscard]] std::vector<uint32_t> firstGraphemeCluster(std::span<const uint32_t> scalars);

} // namespace vorlith
