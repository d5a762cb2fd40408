/*
 * Collects the bytes of a sixel string and, when the string ends, paints them into an RGBA buffer
 * for the terminal's delegate. hook clears the state, put only stores input, and unhook decodes in
 * two passes over the same bytes: measure finds the size and checks the limits, then draw paints
 * into a buffer of that size. Both passes must move x and y and stop in the same way, so a change
 * to one needs its match in the other. reject marks the string invalid and empties the buffers,
 * which ends the loops.
 */
#include "Vorlith/protocols/SixelDcsHandler.h"

#include "Vorlith/terminal/Terminal.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace vorlith {

namespace {

constexpr size_t maximumParameters = 32;

bool isDigit(uint8_t b) noexcept { return b >= '0' && b <= '9'; }

// A percentage 0-100 as a byte, the fraction dropped.
uint32_t percentToByte(int64_t value) noexcept
{
    // Clamping comes before the product, so a huge value cannot overflow; 50 gives 12750 / 100 =
    // 127.
    return static_cast<uint32_t>(std::clamp<int64_t>(value, 0, 100) * 255 / 100);
}

} // namespace

void SixelDcsHandler::hook(std::span<const uint8_t>, CsiParameters, uint8_t)
{
    data.clear();
    pixels.clear();
    palette.clear();
    invalid = false;
    pixelWrites = 0;
}

void SixelDcsHandler::put(std::span<const uint8_t> bytes)
{
    if (invalid)
        return;
    // Written as a subtraction so that no sum can overflow. Input over the limit discards the
    // whole string, and later blocks are ignored until the next hook.
    if (limits.maximumInputBytes - static_cast<int64_t>(data.size()) < static_cast<int64_t>(bytes.size())) {
        reject();
        return;
    }
    data.insert(data.end(), bytes.begin(), bytes.end());
}

void SixelDcsHandler::reject()
{
    invalid = true;
    data.clear();
    pixels.clear();
    palette.clear();
}

bool SixelDcsHandler::fits(int64_t width, int64_t height) const noexcept
{
    if (width < 0 || height < 0 || width > limits.maximumPixels || height > limits.maximumPixels)
        return false;
    // Division stands in for width * height, which could overflow: with a limit of 1000, 30 by 40
    // fails because 1000 / 40 is 25. The zero test guards the division.
    return height == 0 || limits.maximumPixels / height >= width;
}

// Fails both when there is no digit and when the number overflows. Only the overflow sets invalid,
// which is how callers tell the two apart; value is left alone in either case.
bool SixelDcsHandler::readNumber(size_t& pos, int64_t& value)
{
    if (pos >= data.size() || !isDigit(data[pos]))
        return false;
    int64_t v = 0;
    while (pos < data.size() && isDigit(data[pos])) {
        const int64_t digit = data[pos] - '0';
        if (v > (std::numeric_limits<int64_t>::max() - digit) / 10) {
            reject();
            return false;
        }
        v = v * 10 + digit;
        ++pos;
    }
    value = v;
    return true;
}

// Stops at the first field without a digit, so 1;;3 yields only 1 and leaves pos on the second
// semicolon. An empty result means that no number was found or that the string was rejected.
std::vector<int64_t> SixelDcsHandler::readParameters(size_t& pos)
{
    std::vector<int64_t> values;
    for (;;) {
        if (pos + 1 < data.size() && data[pos] == ';')
            ++pos;
        int64_t value = 0;
        if (!readNumber(pos, value))
            return invalid ? std::vector<int64_t>{} : values;
        if (values.size() == maximumParameters) {
            reject();
            return {};
        }
        values.push_back(value);
    }
}

// Finds maxX and maxY and checks the input, the image size and the pixel writes against the limits.
void SixelDcsHandler::measure()
{
    size_t pos = 0;
    while (pos < data.size() && !invalid) {
        if (data[pos] == '#') {
            ++pos;
            // A # without a number ends the measuring, and draw stops at the same place.
            if (readParameters(pos).empty())
                return;
            continue;
        }
        // A repeat count still unused at the next # is forgotten, here and in draw.
        int64_t repeat = 1;
        while (pos < data.size() && data[pos] != '#' && !invalid) {
            const uint8_t b = data[pos++];
            switch (b) {
            case '!': { // DECGRI
                int64_t n = 0;
                if (!readNumber(pos, n))
                    break;
                // draw does not check the count again, so an oversized one has to be refused here.
                // A count of 0 is taken as 1.
                if (n > limits.maximumPixels)
                    reject();
                else
                    repeat = std::max<int64_t>(n, 1);
                break;
            }
            case '"': { // DECGRA: checked, but it never sizes the image
                const std::vector<int64_t> values = readParameters(pos);
                if (values.size() >= 4 && !fits(values[2], values[3]))
                    reject();
                break;
            }
            case '$': // DECGCR
                maxX = std::max(maxX, x);
                x = 0;
                break;
            case '-': // DECGNL
                if (y + 6 > limits.maximumPixels) {
                    reject();
                    break;
                }
                y += 6;
                maxX = std::max(maxX, x);
                x = 0;
                break;
            default: {
                if (b < 0x3F || b > 0x7E)
                    break;
                // One bit per row, bit 0 at the top: B is 0x42 - 0x3F = 3, the upper two rows of
                // the band.
                const unsigned bits = b - 0x3F;
                if (x + repeat > limits.maximumPixels) {
                    reject();
                    break;
                }
                if (bits != 0) {
                    // Counts painting work and not area, because $ lets a string paint the same
                    // rows again and again. A ~ repeated 100 times costs 6 * 100 = 600.
                    const int64_t writes = std::popcount(bits) * repeat;
                    if (writes > limits.maximumPixelWrites - pixelWrites) {
                        reject();
                        break;
                    }
                    pixelWrites += writes;
                }
                // Blank columns widen the image too, but only set bits raise maxY: B in the second
                // band (y = 6) makes it 8, not 12.
                x += repeat;
                for (int i = 0; i < 6 && !invalid; ++i) {
                    if (!(bits & (1u << i)))
                        continue;
                    if (y + i + 1 > limits.maximumPixels)
                        reject();
                    else
                        maxY = std::max<int64_t>(maxY, y + i + 1);
                }
                // maxX is updated only at $ and -, so the line in progress has to be counted
                // through x.
                if (!invalid && !fits(std::max(maxX, x), maxY))
                    reject();
                repeat = 1;
                break;
            }
            }
        }
    }
}

void SixelDcsHandler::draw()
{
    x = 0;
    y = 0;
    // Register in use until the first # selects another.
    int64_t reg = 15;
    size_t pos = 0;
    while (pos < data.size() && !invalid) {
        if (data[pos] == '#') {
            ++pos;
            const std::vector<int64_t> values = readParameters(pos);
            if (values.empty())
                return; // what was drawn so far is delivered
            reg = values[0];
            if (values.size() > 1)
                defineColor(values);
            continue;
        }
        // Looked up once per run, since a register can change only at a #. Pixels hold the colour
        // itself, so redefining a register later leaves them as they are.
        const uint32_t color = colorOf(reg);
        const uint8_t rgba[4] = {static_cast<uint8_t>(color >> 24), static_cast<uint8_t>(color >> 16),
                                 static_cast<uint8_t>(color >> 8), static_cast<uint8_t>(color)};
        int64_t repeat = 1;
        while (pos < data.size() && data[pos] != '#' && !invalid) {
            const uint8_t b = data[pos++];
            switch (b) {
            case '!': {
                int64_t n = 0;
                if (readNumber(pos, n))
                    repeat = std::max<int64_t>(n, 1);
                break;
            }
            case '"': (void)readParameters(pos); break;
            case '$': x = 0; break;
            case '-':
                y += 6;
                x = 0;
                break;
            case '?':
                x += repeat;
                repeat = 1;
                break;
            default: {
                if (b < 0x40 || b > 0x7E)
                    break;
                const unsigned bits = b - 0x3F;
                for (int64_t k = 0; k < repeat; ++k, ++x) {
                    for (int i = 0; i < 6; ++i) {
                        if (!(bits & (1u << i)))
                            continue;
                        // maxX is the row length: with maxX 10, row 7 and x 3, the pixel starts at
                        // byte (70 + 3) * 4 = 292. Pixels that no bit touches keep the zeros set
                        // in unhook and stay transparent.
                        const size_t offset = static_cast<size_t>(((y + i) * maxX + x) * 4);
                        if (offset + 4 <= pixels.size())
                            std::copy(rgba, rgba + 4, pixels.begin() + static_cast<std::ptrdiff_t>(offset));
                    }
                }
                repeat = 1;
                break;
            }
            }
        }
    }
}

// # Pc ; Pu ; Px ; Py ; Pz: Pu 2 is RGB in percent, Pu 1 is HLS (hue 0 blue, 120 red, 240 green).
void SixelDcsHandler::defineColor(const std::vector<int64_t>& v)
{
    // Too few values leave the register's colour as it was, though draw has already selected it.
    if (v.size() < 5)
        return;
    uint32_t red = 0;
    uint32_t green = 0;
    uint32_t blue = 0;
    if (v[1] == 2) {
        red = percentToByte(v[2]);
        green = percentToByte(v[3]);
        blue = percentToByte(v[4]);
    } else if (v[1] == 1) {
        const int64_t hue = std::clamp<int64_t>(v[2], 0, 360);
        const double l = static_cast<double>(std::clamp<int64_t>(v[3], 0, 100));
        const double s = static_cast<double>(std::clamp<int64_t>(v[4], 0, 100));
        if (s == 0) {
            red = green = blue = percentToByte(static_cast<int64_t>(l));
        } else {
            // Turns the hue so that red is 0, as the sectors below expect. Hue 0 becomes 240; with
            // lightness 50 and saturation 100, c is 50, hi 100 and lo 0, so sector 4 gives pure
            // blue.
            const int64_t h = (hue + 240) % 360;
            const double c = (1 - std::fabs(2 * l / 100 - 1)) * s * 0.5;
            const double hi = l + c;
            const double lo = l - c;
            const double d = hi - lo;
            const double hd = static_cast<double>(h);
            double r = 0;
            double g = 0;
            double b = 0;
            // h lies in 0 to 359, so default is sector 5, from magenta back to red.
            switch (h / 60) {
            case 0:
                r = hi;
                g = lo + hd / 60 * d;
                b = lo;
                break;
            case 1:
                r = lo + (120 - hd) / 60 * d;
                g = hi;
                b = lo;
                break;
            case 2:
                r = lo;
                g = hi;
                b = lo + (hd - 120) / 60 * d;
                break;
            case 3:
                r = lo;
                g = lo + (240 - hd) / 60 * d;
                b = hi;
                break;
            case 4:
                r = lo + (hd - 240) / 60 * d;
                g = lo;
                b = hi;
                break;
            default:
                r = hi;
                g = lo;
                b = lo + (360 - hd) / 60 * d;
                break;
            }
            red = percentToByte(static_cast<int64_t>(r));
            green = percentToByte(static_cast<int64_t>(g));
            blue = percentToByte(static_cast<int64_t>(b));
        }
    } else {
        return;
    }
    palette[v[0]] = red << 24 | green << 16 | blue << 8 | 0xFF;
}

// A defined register; else the default table's colour (high bytes, opaque); else transparent.
uint32_t SixelDcsHandler::colorOf(int64_t reg) const
{
    if (const auto it = palette.find(reg); it != palette.end())
        return it->second;
    const std::vector<Color>& table = terminal->palette.defaultAnsiColors;
    if (reg < 0 || reg >= static_cast<int64_t>(table.size()))
        return 0;
    const Color& c = table[static_cast<size_t>(reg)];
    const auto high = [](uint16_t channel) { return static_cast<uint32_t>(channel >> 8); };
    return high(c.red) << 24 | high(c.green) << 16 | high(c.blue) << 8 | 0xFF;
}

void SixelDcsHandler::unhook()
{
    if (invalid || data.empty()) {
        data.clear();
        palette.clear();
        return;
    }
    palette.clear();
    pixelWrites = 0;
    // measure continues from these values and does not reset them itself.
    x = y = maxX = maxY = 0;
    measure();
    // The last line may end without $ or -, so its width is added here.
    maxX = std::max(maxX, x);
    // A string of blanks alone has width but no height, and places nothing.
    if (!invalid && maxX > 0 && maxY > 0) {
        if (!fits(maxX, maxY)) {
            reject();
        } else {
            // fits has bounded the area, so the buffer takes at most four bytes for each pixel of
            // the limit.
            pixels.assign(static_cast<size_t>(maxX * maxY * 4), 0);
            draw();
            if (!invalid)
                if (const auto host = terminal->delegate())
                    host->placeRasterImage(*terminal, pixels, maxX, maxY);
        }
    }
    data.clear();
    // Registers go with the string, so its colours do not carry over to the next image.
    palette.clear();
}

} // namespace vorlith
