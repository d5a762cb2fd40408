/*
 * Decides whether a byte string is exactly one terminal mouse report. It strips the introducer,
 * either ESC [ or the single byte 0x9B, then sends a tail starting with "M" to the classic check
 * and any other tail to the regular expression.
 */
#include "runtime-core/protocol/TerminalMouseReportPolicy.h"

#include "runtime-core/text/IcuRegex.h"
#include "runtime-core/text/UnicodeText.h"

#include <unicode/utf8.h>

namespace corvane::TerminalMouseReportPolicy {

namespace {

const IcuRegex& pattern()
{
    static const IcuRegex compiled(u"^(?:<[0-9]{1,3};[0-9]{1,8};[0-9]{1,8}[Mm]|[0-9]{1,3};[0-9]{1,8};[0-9]{1,8}M)$");
    return compiled;
}

// Classic form: "M" and three coordinate characters, none of them a control character.
bool classicReport(std::string_view tail)
{
    // Three bytes are accepted without a UTF-8 check, since a raw coordinate byte may be 0x80 or
    // above. Other lengths must decode to three characters, so three two-byte characters, six
    // bytes, also pass.
    if (tail.size() == 3) {
        for (const char c : tail)
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
        return true;
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(tail.data());
    const auto length = static_cast<std::int32_t>(tail.size());
    std::int32_t i = 0, scalars = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(data, i, length, c);
        if (c < 0 || c < 0x20)
            return false;
        ++scalars;
    }
    return scalars == 3;
}

} // namespace

bool isMouseReport(std::string_view bytes)
{
    if (bytes.size() > 64)
        return false;
    if (bytes.starts_with("\x1b["))
        bytes.remove_prefix(2);
    else if (!bytes.empty() && static_cast<unsigned char>(bytes.front()) == 0x9B)
        bytes.remove_prefix(1);
    else
        return false;
    // Must come before the UTF-8 check below, which would refuse raw coordinate bytes.
    if (bytes.starts_with('M'))
        return classicReport(bytes.substr(1));
    return text::isValidUtf8(bytes) && pattern().matchesWhole(text::toUtf16(bytes));
}

} // namespace corvane::TerminalMouseReportPolicy
