#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vorlith::UnicodeUtil {

// One closed range of code points; a range table is sorted by lo, without overlaps.
struct LH {
    std::uint32_t lo;
    std::uint32_t hi;
};

// Whether c lies in table[0 ... hi]. The table must not be empty.
[[nodiscard]] bool isInRanges(std::uint32_t c, const LH* table, std::size_t hi) noexcept;
// The same over a whole table; false for an empty one.
[[nodiscard]] bool isInRanges(std::uint32_t c, std::span<const LH> table) noexcept;

// Whether one displayed character (UTF-8) is an emoji shown as text unless a
// selector asks otherwise: exactly one scalar above U+00FF with Emoji and
// without Emoji_Presentation.
[[nodiscard]] bool isTextPresentationEmoji(std::string_view utf8) noexcept;
[[nodiscard]] bool isTextPresentationEmoji(std::span<const char32_t> scalars) noexcept;

} // namespace vorlith::UnicodeUtil
