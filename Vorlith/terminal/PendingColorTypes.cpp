/*
 * Supplies the 16 default colours and expands a base set into the 256-entry indexed palette, with
 * 16 bits per channel.
 */
#include "Vorlith/terminal/PendingColorTypes.h"

namespace vorlith {

const std::vector<Color>& Color::defaultPalette()
{
    static const std::vector<Color> palette{
        {0, 0, 0}, {49858, 13878, 8481}, {9509, 48316, 9252}, {44461, 44461, 10023},
        {18761, 11822, 57825}, {54227, 14392, 54227}, {13107, 48059, 51400}, {52171, 52428, 52685},
        {33153, 33667, 33667}, {64764, 14649, 7967}, {12593, 59367, 8738}, {60138, 60652, 8995},
        {22616, 13107, 65535}, {63993, 13621, 63736}, {5140, 61680, 61680}, {59881, 60395, 60395},
    };
    return palette;
}

std::vector<Color> Color::xterm256Palette(const std::vector<Color>& base)
{
    std::vector<Color> palette(base.begin(), base.end());
    // Cuts a longer base or pads a shorter one with black, so the cube starts at index 16 and the
    // greys at 232.
    palette.resize(16);
    static constexpr uint16_t steps[6] = {0, 0x5f, 0x87, 0xaf, 0xd7, 0xff};
    // Blue varies fastest, giving index 16 + 36r + 6g + b. Multiplying by 257 repeats the byte:
    // 0x5f becomes 0x5f5f.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                palette.push_back({static_cast<uint16_t>(steps[r] * 257), static_cast<uint16_t>(steps[g] * 257),
                                   static_cast<uint16_t>(steps[b] * 257)});
    for (int i = 0; i < 24; ++i) {
        // The greys run from 8 to 238 in steps of 10.
        const auto v = static_cast<uint16_t>((8 + i * 10) * 257);
        palette.push_back({v, v, v});
    }
    return palette;
}

} // namespace vorlith
