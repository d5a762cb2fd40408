#pragma once

// Per-code-point queries over the generated tables: display width class,
// grapheme property byte and the range tables of the print path.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Vorlith/unicode/UnicodeTables.h"
#include "Vorlith/unicode/Utf8.h"
#include "Vorlith/unicode/UnicodeUtil.h"

namespace vorlith::UnicodeProperties {

inline constexpr char32_t maximumScalar = 0x10FFFF;

enum class WidthClass : std::uint8_t {
    notPrintable = 0, // C0 and C1 controls, DEL
    zeroWidth = 1,    // marks, format characters, Hangul medial and final jamo, NUL
    single = 2,       // one column
    wide = 3,         // two columns
};

[[nodiscard]] inline WidthClass widthClass(char32_t c) noexcept
{
    if (c > maximumScalar) {
        return WidthClass::notPrintable;
    }
    const std::uint8_t block = UnicodeTables::widthStage1[c >> 8];
    const std::uint8_t packed = UnicodeTables::widthBlocks[block][(c & 0xFF) >> 2];
    return static_cast<WidthClass>((packed >> (2 * (c & 3))) & 3);
}

// Bits of the grapheme property byte.
namespace GraphemeProperty {
inline constexpr std::uint8_t kindMask = 0x07;
inline constexpr std::uint8_t hangulL = 1;
inline constexpr std::uint8_t hangulV = 2;
inline constexpr std::uint8_t hangulT = 3;
inline constexpr std::uint8_t hangulLV = 4;
inline constexpr std::uint8_t hangulLVT = 5;
inline constexpr std::uint8_t control = 6; // Control, CR and LF
inline constexpr std::uint8_t prepend = 0x08;
inline constexpr std::uint8_t extend = 0x10;
inline constexpr std::uint8_t spacingMark = 0x20;
inline constexpr std::uint8_t incbMask = 0xC0;
inline constexpr std::uint8_t incbConsonant = 0x40;
inline constexpr std::uint8_t incbLinker = 0x80;
inline constexpr std::uint8_t incbExtend = 0xC0;
} // namespace GraphemeProperty

[[nodiscard]] inline std::uint8_t graphemeProperty(char32_t c) noexcept
{
    if (c > maximumScalar) {
        return 0;
    }
    return UnicodeTables::graphemeBlocks[UnicodeTables::graphemeStage1[c >> 8]][c & 0xFF];
}

[[nodiscard]] constexpr bool isHangulKind(std::uint8_t kind) noexcept
{
    return kind >= GraphemeProperty::hangulL && kind <= GraphemeProperty::hangulLVT;
}

// Bit (8 * previous kind + kind) set: the two Hangul kinds stay in one cluster
// (L with L, V, LV, LVT; V and LV with V, T; T and LVT with T).
inline constexpr std::uint64_t hangulPairMask = (1ull << 9) | (1ull << 10) | (1ull << 12) | (1ull << 13) | (1ull << 18)
                                                | (1ull << 19) | (1ull << 27) | (1ull << 34) | (1ull << 35)
                                                | (1ull << 43);

[[nodiscard]] constexpr bool hangulPairJoins(std::uint8_t previousKind, std::uint8_t kind) noexcept
{
    const unsigned bit = 8u * (previousKind & GraphemeProperty::kindMask) + (kind & GraphemeProperty::kindMask);
    return (hangulPairMask >> bit) & 1;
}

[[nodiscard]] constexpr bool isRegionalIndicator(char32_t c) noexcept { return c >= 0x1F1E6 && c <= 0x1F1FF; }
[[nodiscard]] constexpr bool isEmojiModifier(char32_t c) noexcept { return c >= 0x1F3FB && c <= 0x1F3FF; }
[[nodiscard]] constexpr bool isPresentationSelector(char32_t c) noexcept { return c == 0xFE0E || c == 0xFE0F; }
[[nodiscard]] constexpr bool isZeroWidthJoiner(char32_t c) noexcept { return c == 0x200D; }

namespace detail {
template <std::size_t N>
[[nodiscard]] inline bool inTable(char32_t c, const UnicodeUtil::LH (&table)[N]) noexcept
{
    return UnicodeUtil::isInRanges(c, table, N - 1);
}
} // namespace detail

[[nodiscard]] inline bool isSpacingCombiningMark(char32_t c) noexcept
{
    return detail::inTable(c, UnicodeTables::spacingCombiningMarks);
}
[[nodiscard]] inline bool isVirama(char32_t c) noexcept { return detail::inTable(c, UnicodeTables::viramas); }
// The character has both a text (U+FE0E) and an emoji (U+FE0F) variation sequence.
[[nodiscard]] inline bool hasEmojiVariationSequences(char32_t c) noexcept
{
    return detail::inTable(c, UnicodeTables::emojiVariationBases);
}
[[nodiscard]] inline bool isEmojiModifierBase(char32_t c) noexcept
{
    return detail::inTable(c, UnicodeTables::emojiModifierBases);
}
[[nodiscard]] inline bool isExtendedPictographic(char32_t c) noexcept
{
    return detail::inTable(c, UnicodeTables::extendedPictographic);
}
// Emoji without Emoji_Presentation, above U+00FF.
[[nodiscard]] inline bool isTextPresentationEmoji(char32_t c) noexcept
{
    return detail::inTable(c, UnicodeTables::textPresentationEmoji);
}

} // namespace vorlith::UnicodeProperties
