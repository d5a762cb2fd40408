#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlith {

enum class Ansi256PaletteStrategy : uint8_t { xterm, base16Lab, base16LabHarmonious };

// A colour of three 16-bit channels; an 8-bit channel v is stored as v * 257.
struct Color {
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;

    // CIE L*a*b* (D65 white).
    struct LabColor {
        double l = 0;
        double a = 0;
        double b = 0;
        // The nearest 8-bit colour, stored * 257.
        [[nodiscard]] Color toColor() const noexcept;
    };

    // Each channel min(v, 255) * 257.
    static constexpr Color from8Bit(uint16_t r, uint16_t g, uint16_t b) noexcept
    {
        const auto scale = [](uint16_t v) { return static_cast<uint16_t>((v > 255 ? 255 : v) * 257); };
        return {scale(r), scale(g), scale(b)};
    }
    static constexpr Color from16Bit(uint16_t r, uint16_t g, uint16_t b) noexcept { return {r, g, b}; }

    // "rgb:rrrr/gggg/bbbb", four lower-case hex digits per channel.
    [[nodiscard]] std::string rgbSpec() const;
    [[nodiscard]] LabColor toLab() const noexcept;

    // The OSC colour specification forms "#rgb"…"#rrrrggggbbbb" and "rgb:r/g/b" (1-4 digits).
    static std::optional<Color> parseColor(std::string_view bytes);
    // The strict form for whole strings: every digit hexadecimal, exactly three rgb: parts.
    static std::optional<Color> parseColorText(std::string_view text);

    static std::vector<Color> xterm256Palette(const std::vector<Color>& base);
    static std::vector<Color> lab256Palette(const std::vector<Color>& base, std::optional<Color> background,
                                            std::optional<Color> foreground, bool harmonious);

    // The built-in 16-colour palettes.
    static const std::vector<Color>& defaultPalette();
    static const std::vector<Color>& tangoPalette();
    static const std::vector<Color>& vgaPalette();
    static const std::vector<Color>& xtermPalette();
    static const std::vector<Color>& mutedPalette();

    friend constexpr bool operator==(const Color&, const Color&) = default;
};

} // namespace vorlith

template <>
struct std::hash<vorlith::Color> {
    size_t operator()(const vorlith::Color& c) const noexcept
    {
        return (size_t{c.red} << 32) ^ (size_t{c.green} << 16) ^ c.blue;
    }
};
