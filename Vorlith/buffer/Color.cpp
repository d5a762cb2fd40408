/*
 * Converts colors between 16-bit RGB channels, color-spec text and CIE Lab, and builds palettes.
 * parseColor reads a spec leniently, while parseColorText first checks the whole text and then
 * hands it on. The two 256-color builders append a 216-entry cube and 24 grays to a base palette;
 * lab256Palette blends in Lab, going through toLab and LabColor::toColor. The fixed 16-color
 * palettes can serve as the base.
 */
#include "Vorlith/buffer/Color.h"
#include "common/Hex.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vorlith {

namespace {

// digits is the width of the source field, not how many digits v needs. Two digits repeat the
// byte, so 0x80 becomes 0x8080 and 0xff becomes 0xffff; four pass unchanged.
uint16_t scaleTo16(uint32_t v, int digits) noexcept
{
    switch (digits) {
    case 1: return static_cast<uint16_t>(v * 0x1010);
    case 2: return static_cast<uint16_t>(std::min<uint32_t>(v, 255) * 257);
    case 3: return static_cast<uint16_t>((v << 4) | (v >> 4));
    default: return static_cast<uint16_t>(v);
    }
}

// Each entry is 0xRRGGBB: 0xc23621 splits into 0xc2, 0x36 and 0x21.
std::vector<Color> palette(std::initializer_list<uint32_t> hex)
{
    std::vector<Color> out;
    for (const uint32_t h : hex)
        out.push_back(Color::from8Bit(static_cast<uint16_t>(h >> 16), static_cast<uint16_t>((h >> 8) & 0xFF),
                                      static_cast<uint16_t>(h & 0xFF)));
    return out;
}

Color::LabColor lerp(const Color::LabColor& p, const Color::LabColor& q, double t) noexcept
{
    return {p.l + (q.l - p.l) * t, p.a + (q.a - p.a) * t, p.b + (q.b - p.b) * t};
}

} // namespace

// Four digits per channel let parseColor read back exactly the same color. The text takes 18
// characters, which fits the buffer.
std::string Color::rgbSpec() const
{
    char text[32];
    std::snprintf(text, sizeof text, "rgb:%04x/%04x/%04x", red, green, blue);
    return text;
}

Color::LabColor Color::toLab() const noexcept
{
    const auto linear = [](uint16_t channel) {
        // The channel is rounded to 8 bits first, so colors that differ only below that precision
        // give the same Lab value.
        double c = std::min(std::round(channel / 65535.0 * 255.0), 255.0) / 255.0;
        return c > 0.04045 ? std::pow((c + 0.055) / 1.055, 2.4) : c / 12.92;
    };
    const double r = linear(red), g = linear(green), b = linear(blue);
    // Linear sRGB to XYZ, divided by the D65 white point, so white has x, y and z near 1 and ends
    // with l near 100 and a and b near 0.
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.072175 * b;
    const double z = (0.0193339 * r + 0.119192 * g + 0.9503041 * b) / 1.08883;
    // The cube root is too steep near zero, so small values use a straight line. Black gives
    // 16/116, and from that l = 0.
    const auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

Color Color::LabColor::toColor() const noexcept
{
    const double fy = (l + 16) / 116;
    const double fx = fy + a / 500;
    const double fz = fy - b / 200;
    const auto inverse = [](double t) {
        const double cube = t * t * t;
        // The cube is tested against the cutoff toLab uses, so a value goes back through the
        // branch it came from.
        return cube > 0.008856 ? cube : (t - 16.0 / 116.0) / 7.787;
    };
    const double x = inverse(fx) * 0.95047, y = inverse(fy), z = inverse(fz) * 1.08883;
    const double r = 3.2404542 * x - 1.5371385 * y - 0.4985314 * z;
    const double g = -0.969266 * x + 1.8760108 * y + 0.041556 * z;
    const double bl = 0.0556434 * x - 0.2040259 * y + 1.0572252 * z;
    // Lab reaches beyond sRGB, so results are clamped: a negative c ends at 0, and 1 or more at
    // 255. The linear branch also keeps negative values away from pow. Adding 0.5 makes the cast
    // round, so an encoded 0.5 gives 128.
    const auto to8 = [](double c) {
        c = c > 0.0031308 ? 1.055 * std::pow(c, 0.4166666666666667) - 0.055 : 12.92 * c;
        const double scaled = c < 1 ? std::max(c, 0.0) * 255 + 0.5 : 255.5;
        return static_cast<uint16_t>(std::min(static_cast<int>(scaled), 255));
    };
    return from8Bit(to8(r), to8(g), to8(bl));
}

std::optional<Color> Color::parseColor(std::string_view bytes)
{
    if (!bytes.empty() && bytes[0] == '#') {
        const size_t n = bytes.size() - 1;
        if (n != 3 && n != 6 && n != 9 && n != 12)
            return std::nullopt;
        const int digits = static_cast<int>(n / 3);
        uint16_t channels[3];
        for (int c = 0; c < 3; ++c) {
            uint32_t v = 0;
            // Each channel has its own window, so a bad digit affects that channel alone: #1g2345
            // gives 0x0101, 0x2323 and 0x4545.
            for (int k = 0; k < digits; ++k) {
                const int h = corvane::hexDigitValue(bytes[1 + static_cast<size_t>(c * digits + k)]);
                if (h < 0)
                    break;
                v = v * 16 + static_cast<uint32_t>(h);
            }
            // A component cut short keeps the digits it has, scaled like the full window.
            channels[c] = scaleTo16(v, digits);
        }
        return Color{channels[0], channels[1], channels[2]};
    }
    if (bytes.substr(0, 4) != "rgb:")
        return std::nullopt;
    size_t i = 4;
    uint32_t values[3] = {};
    int counts[3] = {};
    // Channels the text ends before stay 0, and bytes after the third channel are ignored.
    for (int c = 0; c < 3; ++c) {
        while (i < bytes.size() && counts[c] < 4) {
            const int h = corvane::hexDigitValue(bytes[i]);
            if (h < 0) {
                ++i; // the stopping byte is skipped as well
                break;
            }
            values[c] = values[c] * 16 + static_cast<uint32_t>(h);
            ++counts[c];
            ++i;
        }
        // After four digits the loop ends with the slash unread; after fewer, the slash was the
        // stopping byte and is already behind.
        if (i < bytes.size() && bytes[i] == '/')
            ++i;
    }
    // The widest channel sets the scale for all three: in rgb:f/80/0 it has two digits, so f
    // counts as 0x0f and becomes 0x0f0f.
    const int digits = std::max({counts[0], counts[1], counts[2]});
    if (digits == 0)
        return std::nullopt;
    return Color{scaleTo16(values[0], digits), scaleTo16(values[1], digits), scaleTo16(values[2], digits)};
}

// Refuses what parseColor would accept in part, such as #1g2345 or a spec with a channel missing.
std::optional<Color> Color::parseColorText(std::string_view text)
{
    const auto allHex = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return corvane::hexDigitValue(c) >= 0; });
    };
    if (!text.empty() && text[0] == '#') {
        const auto body = text.substr(1);
        if ((body.size() != 3 && body.size() != 6 && body.size() != 9 && body.size() != 12) || !allHex(body))
            return std::nullopt;
        return parseColor(text);
    }
    if (text.substr(0, 4) != "rgb:")
        return std::nullopt;
    std::string_view rest = text.substr(4);
    // The last piece is all that remains, so a third slash fails the hex check. Empty pieces need
    // their own test because allHex accepts them, and the npos test keeps slash + 1 from wrapping
    // to 0.
    for (int part = 0; part < 3; ++part) {
        const size_t slash = rest.find('/');
        const auto piece = part < 2 ? rest.substr(0, slash) : rest;
        if ((part < 2 && slash == std::string_view::npos) || piece.empty() || piece.size() > 4 || !allHex(piece))
            return std::nullopt;
        rest = part < 2 ? rest.substr(slash + 1) : std::string_view{};
    }
    return parseColor(text);
}

std::vector<Color> Color::xterm256Palette(const std::vector<Color>& base)
{
    static constexpr uint16_t levels[6] = {0, 95, 135, 175, 215, 255};
    std::vector<Color> out = base;
    // With a 16-color base, the cube entry for levels r, g, b is at index 16 + 36r + 6g + b. Index
    // 116 is i = 100, so levels 2, 4, 4 and the color 135, 215, 215.
    for (int i = 0; i < 216; ++i)
        out.push_back(from8Bit(levels[i / 36], levels[(i / 6) % 6], levels[i % 6]));
    for (int k = 0; k < 24; ++k) {
        // The grays run from 8 to 238 in steps of 10; black and white are already in the cube.
        const auto v = static_cast<uint16_t>(8 + 10 * k);
        out.push_back(from8Bit(v, v, v));
    }
    return out;
}

std::vector<Color> Color::lab256Palette(const std::vector<Color>& base, std::optional<Color> background,
                                        std::optional<Color> foreground, bool harmonious)
{
    if (base.size() < 8)
        return xterm256Palette(base);
    // The first eight colors are the cube's corners, with red adding 1 to the index, green 2 and
    // blue 4, so c[3] is full red and green without blue.
    LabColor c[8];
    for (int i = 0; i < 8; ++i)
        c[i] = base[static_cast<size_t>(i)].toLab();
    c[0] = (background ? *background : base[0]).toLab();
    c[7] = (foreground ? *foreground : base[7]).toLab();
    // Unless harmonious is set, the cube and the grays run from dark to light even on a light
    // background. With it they run from background to foreground.
    if (!harmonious && c[0].l > c[7].l)
        std::swap(c[0], c[7]);
    // The base entries are copied as given; background and foreground replace cube corners only.
    std::vector<Color> out = base;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            for (int k = 0; k < 6; ++k) {
                const double r = i / 5.0, g = j / 5.0, s = k / 5.0;
                const LabColor c0 = lerp(c[0], c[1], r), c1 = lerp(c[2], c[3], r);
                const LabColor c2 = lerp(c[4], c[5], r), c3 = lerp(c[6], c[7], r);
                out.push_back(lerp(lerp(c0, c1, g), lerp(c2, c3, g), s).toColor());
            }
    // Dividing by 25 leaves out both ends, which the cube already has as its first and last
    // entries.
    for (int k = 1; k <= 24; ++k)
        out.push_back(lerp(c[0], c[7], k / 25.0).toColor());
    return out;
}

// Like the palettes below: eight normal colors, then eight bright ones, built on the first call
// and returned by reference after that.
const std::vector<Color>& Color::defaultPalette()
{
    static const auto p = palette({0x000000, 0xc23621, 0x25bc24, 0xadad27, 0x492ee1, 0xd338d3, 0x33bbc8, 0xcbcccd,
                                   0x818383, 0xfc391f, 0x31e722, 0xeaec23, 0x5833ff, 0xf935f8, 0x14f0f0, 0xe9ebeb});
    return p;
}

const std::vector<Color>& Color::tangoPalette()
{
    static const auto p = palette({0x2e3436, 0xcc0000, 0x4e9a06, 0xc4a000, 0x3465a4, 0x75507b, 0x06989a, 0xd3d7cf,
                                   0x555753, 0xef2929, 0x8ae234, 0xfce94f, 0x729fcf, 0xad7fa8, 0x34e2e2, 0xeeeeec});
    return p;
}

// Entry 3 breaks the regular pattern: it is 0xaa5500, a brown, and not 0xaaaa00.
const std::vector<Color>& Color::vgaPalette()
{
    static const auto p = palette({0x000000, 0xaa0000, 0x00aa00, 0xaa5500, 0x0000aa, 0xaa00aa, 0x00aaaa, 0xaaaaaa,
                                   0x555555, 0xff5555, 0x55ff55, 0xffff55, 0x5555ff, 0xff55ff, 0x55ffff, 0xffffff});
    return p;
}

// The blues break the pattern: entry 4 uses 0xee where its neighbors use 0xcd, and entry 12 is
// lightened to 0x5c5cff.
const std::vector<Color>& Color::xtermPalette()
{
    static const auto p = palette({0x000000, 0xcd0000, 0x00cd00, 0xcdcd00, 0x0000ee, 0xcd00cd, 0x00cdcd, 0xe5e5e5,
                                   0x7f7f7f, 0xff0000, 0x00ff00, 0xffff00, 0x5c5cff, 0xff00ff, 0x00ffff, 0xffffff});
    return p;
}

const std::vector<Color>& Color::mutedPalette()
{
    static const auto p = palette({0x000000, 0x990001, 0x00a603, 0x999900, 0x0300b2, 0xb200b2, 0x00a5b2, 0xbfbfbf,
                                   0x8a898a, 0xe50001, 0x00d800, 0xe5e500, 0x0700fe, 0xe500e5, 0x00e5e5, 0xe5e5e5});
    return p;
}

} // namespace vorlith
