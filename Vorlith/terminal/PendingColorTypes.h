#pragma once

#include <cstdint>
#include <vector>

namespace vorlith {

// The engine's colour value and palette strategy, standing here until the buffer module's
// colour header provides them.

enum class Ansi256PaletteStrategy : uint8_t { xterm, base16Lab, base16LabHarmonious };

struct Color {
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;

    friend bool operator==(const Color&, const Color&) = default;

    // The 16 colours every new terminal installs.
    static const std::vector<Color>& defaultPalette();
    // The 16 base colours, the 6x6x6 cube and the 24-step grey ramp.
    static std::vector<Color> xterm256Palette(const std::vector<Color>& base);
};

} // namespace vorlith
