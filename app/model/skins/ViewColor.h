#pragma once

#include "Vorlith/buffer/Color.h"

#include <cstdint>

namespace corvane {

// An sRGB colour with components and opacity in 0...1: the views' colours and the terminal's
// colour objects alike.
struct ViewColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    // The same colour at another opacity.
    [[nodiscard]] constexpr ViewColor at(double opacity) const { return {red, green, blue, opacity}; }
    bool operator==(const ViewColor&) const = default;
};

// A colour stored as a number: the low 24 bits are 0xRRGGBB; higher bits are ignored.
using HexColor = std::int64_t;

// Components red / 255, green / 255, blue / 255 of the hex value, at `alpha`.
[[nodiscard]] ViewColor colorFromHex(HexColor hex, double alpha = 1);
// The colour with its alpha clamped to 0...1 (a value that is not a number gives 0).
[[nodiscard]] ViewColor withClampedAlpha(ViewColor color, double alpha);
// Each component * 255 rounded half away from zero, as 0xRRGGBB; components outside 0...1
// are clamped first.
[[nodiscard]] HexColor hexValue(const ViewColor& color);
// Each 8-bit channel * 257.
[[nodiscard]] vorlith::Color engineColor(HexColor hex);
// `from` blended toward `to` by `fraction`: every component, alpha included, is
// (1 - f) * from + f * to.
[[nodiscard]] ViewColor blend(const ViewColor& from, const ViewColor& to, double fraction);

} // namespace corvane
