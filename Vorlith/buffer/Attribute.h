/*
 * Defines the value types that say how a cell is drawn: style bits, an underline style, colours
 * and the Attribute that combines them. They are plain values compared by content, and Attribute
 * can be hashed, so it can serve as a key in unordered containers.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vorlith {

// Style bits of a cell (SGR 1, 4, 5, 7, 8, 2, 3, 9).
struct CharacterStyle {
    uint8_t rawValue = 0;

    static constexpr uint8_t bold = 0x01;
    static constexpr uint8_t underline = 0x02;
    static constexpr uint8_t blink = 0x04;
    static constexpr uint8_t inverse = 0x08;
    static constexpr uint8_t invisible = 0x10;
    static constexpr uint8_t dim = 0x20;
    static constexpr uint8_t italic = 0x40;
    static constexpr uint8_t crossedOut = 0x80;

    // True only when all the given bits are set: 0x03 contains 0x01 but not 0x05. Passing 0 gives
    // true.
    [[nodiscard]] constexpr bool contains(uint8_t bits) const noexcept { return (rawValue & bits) == bits; }
    constexpr void insert(uint8_t bits) noexcept { rawValue = static_cast<uint8_t>(rawValue | bits); }
    // The operands are promoted to int and ~bits sets the high bits, so the result is cast back:
    // 0x07 without 0x02 is 0x05.
    constexpr void remove(uint8_t bits) noexcept { rawValue = static_cast<uint8_t>(rawValue & ~bits); }
    friend constexpr bool operator==(CharacterStyle, CharacterStyle) = default;
};

enum class UnderlineStyle : uint8_t { none = 0, single = 1, double_ = 2, curly = 3, dotted = 4, dashed = 5 };

// Raw values 6 and above give no style.
[[nodiscard]] constexpr std::optional<UnderlineStyle> underlineStyleFromRaw(uint8_t raw) noexcept
{
    // The range test has to come before the cast, which would accept a number without an
    // enumerator.
    if (raw > 5)
        return std::nullopt;
    return static_cast<UnderlineStyle>(raw);
}

// The graphic rendition of a cell.
struct Attribute {
    struct Color {
        enum class Kind : uint8_t { ansi256, trueColor, defaultColor, defaultInvertedColor };

        Kind kind = Kind::defaultColor;
        uint8_t red = 0; // ansi256: the palette index
        uint8_t green = 0;
        uint8_t blue = 0;

        static constexpr Color ansi256(uint8_t code) noexcept { return {Kind::ansi256, code, 0, 0}; }
        static constexpr Color trueColor(uint8_t r, uint8_t g, uint8_t b) noexcept
        {
            return {Kind::trueColor, r, g, b};
        }
        static constexpr Color defaultColor() noexcept { return {}; }
        static constexpr Color defaultInvertedColor() noexcept { return {Kind::defaultInvertedColor, 0, 0, 0}; }

        // Meaningful only for Kind::ansi256; for trueColor the same byte is the red channel.
        [[nodiscard]] constexpr uint8_t code() const noexcept { return red; }

        // Compares only the channels that the kind uses, so leftover bytes in a palette or default
        // colour do not make two equal colours differ.
        friend constexpr bool operator==(const Color& a, const Color& b) noexcept
        {
            if (a.kind != b.kind)
                return false;
            switch (a.kind) {
            case Kind::ansi256: return a.red == b.red;
            case Kind::trueColor: return a.red == b.red && a.green == b.green && a.blue == b.blue;
            default: return true;
            }
        }
    };

    Color fg;
    Color bg;
    CharacterStyle style;
    UnderlineStyle underlineStyle = UnderlineStyle::none;
    // Empty is not the same as holding defaultColor: two attributes that differ only in this
    // compare unequal.
    std::optional<Color> underlineColor;

    // Default colours, no style, no underline.
    static const Attribute& defaultAttribute() noexcept;
    // Default foreground on the default-inverted background.
    static const Attribute& invertedBackground() noexcept;

    // The SGR parameter text that reproduces this attribute ("0;1;31m"), as DECRQSS sends it.
    [[nodiscard]] std::string sgrText() const;

    // Member by member, which for the colours means the operator of Color above.
    friend bool operator==(const Attribute&, const Attribute&) = default;
};

} // namespace vorlith

template <>
struct std::hash<vorlith::Attribute> {
    size_t operator()(const vorlith::Attribute& a) const noexcept;
};
