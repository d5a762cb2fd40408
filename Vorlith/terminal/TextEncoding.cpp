/*
 * Exports UTF-8 text as UTF-8, ASCII or Latin-1 bytes, failing as a whole at the first character
 * that does not fit.
 */
#include "Vorlith/terminal/TextEncoding.h"

#include "Vorlith/unicode/Unicode.h"

namespace vorlith {

std::optional<std::vector<uint8_t>> encodeText(std::string_view utf8, TextEncoding encoding)
{
    if (encoding == TextEncoding::utf8)
        return std::vector<uint8_t>(utf8.begin(), utf8.end());
    // Scalars below the limit equal their byte: U+00E9 is 0xE9 in Latin-1.
    const uint32_t limit = encoding == TextEncoding::ascii ? 0x80 : 0x100;
    std::vector<uint8_t> out;
    out.reserve(utf8.size());
    for (const uint32_t c : utf8Scalars(utf8)) {
        if (c >= limit)
            return std::nullopt;
        out.push_back(static_cast<uint8_t>(c));
    }
    return out;
}

} // namespace vorlith
