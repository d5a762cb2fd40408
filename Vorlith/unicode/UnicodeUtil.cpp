/*
 * Looks up code points in sorted range tables by binary search, and tests on that basis whether a
 * single displayed character is an emoji shown as text by default.
 */
#include "Vorlith/unicode/UnicodeUtil.h"

#include "Vorlith/unicode/UnicodeProperties.h"

namespace vorlith::UnicodeUtil {

bool isInRanges(std::uint32_t c, const LH* table, std::size_t hi) noexcept
{
    if (c < table[0].lo || table[hi].hi < c) {
        return false;
    }
    std::size_t lo = 0;
    while (lo <= hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (table[mid].hi < c) {
            lo = mid + 1;
        } else if (c >= table[mid].lo) {
            return true;
        } else {
            // hi is unsigned, so subtracting 1 from 0 would wrap around.
            if (mid == 0) {
                return false;
            }
            hi = mid - 1;
        }
    }
    return false;
}

bool isInRanges(std::uint32_t c, std::span<const LH> table) noexcept
{
    // The empty check comes first because size minus 1 would wrap.
    return !table.empty() && isInRanges(c, table.data(), table.size() - 1);
}

bool isTextPresentationEmoji(std::span<const char32_t> scalars) noexcept
{
    if (scalars.size() != 1 || scalars[0] <= 0xFF) {
        return false;
    }
    return UnicodeProperties::isTextPresentationEmoji(scalars[0]);
}

bool isTextPresentationEmoji(std::string_view utf8) noexcept
{
    char32_t scalar = 0;
    const std::size_t length = vorlith::decodeUtf8(utf8, scalar);
    // The decoded scalar must use up the whole text; a heart followed by a selector decodes 3 of
    // its 6 bytes and is refused.
    if (length == 0 || length != utf8.size()) {
        return false;
    }
    return isTextPresentationEmoji(std::span<const char32_t>(&scalar, 1));
}

} // namespace vorlith::UnicodeUtil
