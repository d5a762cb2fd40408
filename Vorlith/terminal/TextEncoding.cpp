#include "Vorlith/terminal/TextEncoding.h"

namespace vorlith {

std::vector<char32_t> decodeUtf8(std::string_view utf8)
{
    std::vector<char32_t> out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        const auto b = static_cast<uint8_t>(utf8[i]);
        const size_t n = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
        if (n == 0 || i + n > utf8.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        char32_t value = n == 1 ? b : b & (0x7F >> n);
        bool valid = true;
        for (size_t k = 1; k < n && valid; ++k) {
            const auto c = static_cast<uint8_t>(utf8[i + k]);
            valid = (c & 0xC0) == 0x80;
            value = (value << 6) | (c & 0x3F);
        }
        static constexpr char32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (!valid || value < minimum[n] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(value);
        i += n;
    }
    return out;
}

std::optional<std::vector<uint8_t>> encodeText(std::string_view utf8, TextEncoding encoding)
{
    if (encoding == TextEncoding::utf8)
        return std::vector<uint8_t>(utf8.begin(), utf8.end());
    const char32_t limit = encoding == TextEncoding::ascii ? 0x80 : 0x100;
    std::vector<uint8_t> out;
    out.reserve(utf8.size());
    for (const char32_t c : decodeUtf8(utf8)) {
        if (c >= limit)
            return std::nullopt;
        out.push_back(static_cast<uint8_t>(c));
    }
    return out;
}

} // namespace vorlith
