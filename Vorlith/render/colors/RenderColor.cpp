/*
 * Converts drawing colours to and from the engine's 16-bit colours, blends them, and hashes them
 * for use as keys. Alpha is straight, not premultiplied, so compositing weights the channels by
 * alpha and divides by the resulting alpha.
 */
#include "Vorlith/render/colors/RenderColor.h"

#include <QColor>

#include <bit>
#include <cmath>

namespace vorlith {

RenderColor RenderColor::fromColor(const Color& color) noexcept
{
    return {color.red / 65535.0, color.green / 65535.0, color.blue / 65535.0, 1.0};
}

RenderColor RenderColor::fromBytes(uint8_t r, uint8_t g, uint8_t b) noexcept
{
    return {r / 255.0, g / 255.0, b / 255.0, 1.0};
}

Color RenderColor::toColor() const noexcept
{
    const auto channel = [](double c) -> uint16_t {
        if (!(c > 0)) // also NaN
            return 0;
        // The clamp comes before the cast because converting an out-of-range double to an integer
        // is undefined. 0.5 gives 32767, from 32767.5.
        return static_cast<uint16_t>((c < 1 ? c : 1.0) * 65535.0);
    };
    return Color::from16Bit(channel(red), channel(green), channel(blue));
}

RenderColor RenderColor::mixed(const RenderColor& other) const noexcept
{
    return {(red + other.red) / 2, (green + other.green) / 2, (blue + other.blue) / 2, alpha};
}

RenderColor RenderColor::composited(const RenderColor& background) const noexcept
{
    const double a = alpha;
    if (a >= 1)
        return *this;
    // The background shows through what this colour leaves uncovered. Alpha 0.5 over alpha 0.5
    // gives b = 0.25 and out = 0.75, so this colour supplies two thirds of the result.
    const double b = (1 - a) * background.alpha;
    const double out = a + b;
    // Both colours are fully transparent here, and dividing by out would divide by zero.
    if (out <= 0)
        return *this;
    return {(a * red + b * background.red) / out, (a * green + b * background.green) / out,
            (a * blue + b * background.blue) / out, out};
}

QColor RenderColor::toQColor() const
{
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue),
                            static_cast<float>(alpha));
}

} // namespace vorlith

size_t std::hash<vorlith::RenderColor>::operator()(const vorlith::RenderColor& c) const noexcept
{
    // Negative zero hashes as zero, as it compares equal.
    const auto bits = [](double v) { return std::bit_cast<uint64_t>(v == 0 ? 0.0 : v); };
    uint64_t h = bits(c.red);
    // Folds the channels in one after another, so their order affects the hash; the unsigned
    // arithmetic wraps by definition.
    for (const double v : {c.green, c.blue, c.alpha})
        h = (h ^ bits(v)) * 0x100000001B3ull + (h >> 29);
    return static_cast<size_t>(h);
}
