/*
 * Converts colours between hex numbers, components in 0...1 and the engine's 16-bit channels, and
 * blends them.
 */
#include "app/model/skins/ViewColor.h"

#include <algorithm>
#include <cmath>

namespace corvane {

ViewColor colorFromHex(HexColor hex, double alpha)
{
    const auto channel = [&](int shift) { return static_cast<double>((hex >> shift) & 0xFF) / 255.0; };
    return {channel(16), channel(8), channel(0), alpha};
}

ViewColor withClampedAlpha(ViewColor color, double alpha)
{
    // NaN is tested first because std::clamp would pass it through.
    color.alpha = std::isnan(alpha) ? 0 : std::clamp(alpha, 0.0, 1.0);
    return color;
}

HexColor hexValue(const ViewColor& color)
{
    const auto channel = [](double v) {
        // Converting NaN to an integer is undefined, so it becomes 0 here.
        if (std::isnan(v))
            return HexColor{0};
        return static_cast<HexColor>(std::round(std::clamp(v, 0.0, 1.0) * 255.0));
    };
    // Alpha is dropped; 0.5 gives 127.5, rounded to 0x80.
    return channel(color.red) << 16 | channel(color.green) << 8 | channel(color.blue);
}

vorlith::Color engineColor(HexColor hex)
{
    return vorlith::Color::from8Bit(static_cast<uint16_t>((hex >> 16) & 0xFF), static_cast<uint16_t>((hex >> 8) & 0xFF),
                                    static_cast<uint16_t>(hex & 0xFF));
}

ViewColor blend(const ViewColor& from, const ViewColor& to, double fraction)
{
    // The fraction is not clamped; 0 gives `from` and 1 gives `to`.
    const auto mix = [&](double a, double b) { return (1 - fraction) * a + fraction * b; };
    return {mix(from.red, to.red), mix(from.green, to.green), mix(from.blue, to.blue), mix(from.alpha, to.alpha)};
}

} // namespace corvane
