#include "Vorlith/unicode/Unicode.h"

#include <unicode/ubrk.h>
#include <unicode/utf16.h>

namespace vorlith {

void appendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::vector<uint32_t> decodeUtf8(std::string_view text)
{
    std::vector<uint32_t> out;
    out.reserve(text.size());
    size_t i = 0;
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    while (i < text.size()) {
        const uint8_t b = byte(i);
        int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + static_cast<size_t>(len) > text.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        uint32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            const uint8_t cont = byte(i + static_cast<size_t>(k));
            if ((cont & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (cont & 0x3F);
        }
        static constexpr uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (!ok || c < minimum[len] || !isUnicodeScalar(c)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(c);
        i += static_cast<size_t>(len);
    }
    return out;
}

std::vector<uint32_t> firstGraphemeCluster(std::span<const uint32_t> scalars)
{
    if (scalars.size() <= 1)
        return {scalars.begin(), scalars.end()};
    std::u16string utf16;
    std::vector<size_t> scalarAt; // utf-16 offset -> scalar index
    for (size_t i = 0; i < scalars.size(); ++i) {
        const uint32_t c = isUnicodeScalar(scalars[i]) ? scalars[i] : 0xFFFD;
        scalarAt.push_back(utf16.size());
        if (c < 0x10000) {
            utf16 += static_cast<char16_t>(c);
        } else {
            utf16 += static_cast<char16_t>(U16_LEAD(c));
            utf16 += static_cast<char16_t>(U16_TRAIL(c));
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* it = ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(utf16.data()),
                                   static_cast<int32_t>(utf16.size()), &status);
    if (U_FAILURE(status))
        return {scalars.begin(), scalars.begin() + 1};
    const int32_t end = ubrk_following(it, 0);
    ubrk_close(it);
    size_t count = 0;
    while (count < scalarAt.size() && static_cast<int32_t>(scalarAt[count]) < end)
        ++count;
    return {scalars.begin(), scalars.begin() + static_cast<std::ptrdiff_t>(count == 0 ? 1 : count)};
}

} // namespace vorlith
