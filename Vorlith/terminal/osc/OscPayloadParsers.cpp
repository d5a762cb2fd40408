/*
 * Decodes OSC payloads into numbers, text, lists and option records. The osc helpers do the basic
 * work and return none on malformed input; the Terminal parsers build on them and decide whether a
 * bad part spoils the whole record, is skipped or falls back to a default. Nothing here changes
 * terminal state, so a refused payload leaves no trace.
 */
#include "Vorlith/terminal/osc/OscPayloadParsers.h"

#include "Vorlith/base/TinyAtom.h"
#include "Vorlith/terminal/Terminal.h"
#include "common/Base64.h"
#include "common/Utf8.h"

#include <algorithm>
#include <any>
#include <limits>

namespace vorlith {

namespace osc {

std::optional<std::string> utf8Text(std::span<const uint8_t> bytes)
{
    if (!corvane::isValidUtf8(textOf(bytes)))
        return std::nullopt;
    return std::string(textOf(bytes));
}

std::optional<std::string> asciiText(std::span<const uint8_t> bytes)
{
    for (const uint8_t b : bytes)
        if (b >= 0x80)
            return std::nullopt;
    return std::string(textOf(bytes));
}

std::optional<int64_t> parseDecimal(std::string_view text) noexcept
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    // Accumulate negatively so that the smallest value is representable.
    int64_t value = 0;
    // Working downwards reaches -9223372036854775808, which has no positive counterpart in
    // int64_t.
    constexpr int64_t lowest = std::numeric_limits<int64_t>::min();
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const int64_t digit = c - '0';
        // Tests before multiplying, since signed overflow is undefined. At -922337203685477580 a
        // further 8 still fits and gives the lowest value, while a 9 moves the limit to
        // -922337203685477579 and is refused.
        if (value < (lowest + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // The lowest value cannot be negated, so 9223372036854775808 without a minus sign is an
    // overflow.
    if (value == lowest)
        return std::nullopt;
    return -value;
}

// The parts are views into text, which must outlive them. Empty text gives one empty part, or no
// parts with dropEmpty; a trailing separator adds an empty part at the end.
std::vector<std::string_view> split(std::string_view text, char separator, bool dropEmpty)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(separator, start);
        const std::string_view part = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        if (!(dropEmpty && part.empty()))
            parts.push_back(part);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return parts;
}

std::string encodeBase64(std::span<const uint8_t> bytes) { return corvane::base64Encode(textOf(bytes)); }

std::optional<std::vector<uint8_t>> decodeBase64(std::span<const uint8_t> text)
{
    // Callers can tell malformed input (none) from empty input (an empty vector).
    const auto decoded = corvane::base64Decode(textOf(text));
    if (!decoded)
        return std::nullopt;
    return std::vector<uint8_t>(decoded->begin(), decoded->end());
}

ImageSizeRequest parseImageSizeRequest(std::optional<std::string_view> value)
{
    if (!value || *value == "auto")
        return ImageSizeRequest::automatic();
    std::string_view text = *value;
    // Zero, negative numbers and stray characters fail here as well as values above the limit, so
    // "0px", "5 px" and "200" cells all end as automatic.
    const auto within = [](std::string_view digits, int64_t high) -> std::optional<int64_t> {
        const auto n = parseDecimal(digits);
        if (!n || *n < 1 || *n > high)
            return std::nullopt;
        return n;
    };
    // Suffixes are tested first because a bare number means cells: "50%" is a percentage, "50px"
    // pixels and "50" cells.
    if (text.ends_with('%')) {
        text.remove_suffix(1);
        const auto n = within(text, 100);
        return n ? ImageSizeRequest::percent(*n) : ImageSizeRequest::automatic();
    }
    if (text.ends_with("px")) {
        text.remove_suffix(2);
        const auto n = within(text, 4095);
        return n ? ImageSizeRequest::pixels(*n) : ImageSizeRequest::automatic();
    }
    const auto n = within(text, 199);
    return n ? ImageSizeRequest::cells(*n) : ImageSizeRequest::automatic();
}

} // namespace osc

// OSC 9 ; 4 ; state [; progress]
std::optional<ProgressReport> Terminal::parseProgressReport(std::span<const uint8_t> payload)
{
    const auto text = osc::asciiText(payload);
    if (!text)
        return std::nullopt;
    // The parts point into text above, which stays alive until the return. Parts after the third
    // are ignored.
    const auto parts = osc::split(*text, ';');
    if (parts.size() < 2 || parts[0] != "4")
        return std::nullopt;
    const auto rawState = osc::parseDecimal(parts[1]);
    // The range check must come before the cast, so that no number outside 0 to 4 becomes a state.
    if (!rawState || *rawState < 0 || *rawState > 4)
        return std::nullopt;
    const auto state = static_cast<ProgressReportState>(*rawState);
    // Plain values until the end: g++ misreads optionals assigned on some paths only.
    int64_t progress = -1; // absent
    // A missing or empty progress means 0 for the set state and stays absent for the others.
    if (parts.size() == 2 || parts[2].empty()) {
        if (state == ProgressReportState::set)
            progress = 0;
    } else {
        const auto given = osc::parseDecimal(parts[2]);
        if (!given)
            return std::nullopt;
        // Clamping keeps a given number apart from the absent mark -1: "-5" becomes 0 and "150"
        // becomes 100. It also makes the uint8_t cast below exact.
        progress = std::clamp<int64_t>(*given, 0, 100);
    }
    // Removal drops its progress, yet a malformed number has already refused the report above.
    if (state == ProgressReportState::remove || progress < 0)
        return ProgressReport{state, std::nullopt};
    return ProgressReport{state, static_cast<uint8_t>(progress)};
}

// Options without "=" and unknown keys are skipped, while a known key with an unknown value
// refuses the whole set. When a key repeats, the last one wins, so click_events=1 followed by
// click_events=0 leaves clickEvents absent.
std::optional<SemanticPromptOptions> Terminal::parseSemanticPromptOptions(std::span<const std::string_view> options)
{
    using Click = SemanticPromptClickMode;
    // Plain values until the end: g++ misreads optionals assigned on some paths only.
    SemanticPromptKind kind = SemanticPromptKind::initial;
    Click::Kind clickEvents = Click::Kind::none; // none: absent
    bool hasCursorClick = false;
    auto cursorMode = SemanticPromptCursorClickMode::line;
    bool specialKey = false;
    for (const std::string_view option : options) {
        const size_t equals = option.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = option.substr(0, equals);
        const std::string_view value = option.substr(equals + 1);
        if (key == "k") {
            if (value == "i")
                kind = SemanticPromptKind::initial;
            else if (value == "r")
                kind = SemanticPromptKind::right;
            else if (value == "c")
                kind = SemanticPromptKind::continuation;
            else if (value == "s")
                kind = SemanticPromptKind::secondary;
            else
                return std::nullopt;
        } else if (key == "cl") {
            if (value == "line")
                cursorMode = SemanticPromptCursorClickMode::line;
            else if (value == "m")
                cursorMode = SemanticPromptCursorClickMode::multiple;
            else if (value == "v")
                cursorMode = SemanticPromptCursorClickMode::conservativeVertical;
            else if (value == "w")
                cursorMode = SemanticPromptCursorClickMode::smartVertical;
            else
                return std::nullopt;
            // Records that the key was present, since cl=line equals the default mode and would
            // otherwise look like no request.
            hasCursorClick = true;
        } else if (key == "click_events") {
            if (value == "0")
                clickEvents = Click::Kind::none;
            else if (value == "1")
                clickEvents = Click::Kind::clickEventsAbsolute;
            else if (value == "2")
                clickEvents = Click::Kind::clickEventsRelative;
            else
                return std::nullopt;
        } else if (key == "special_key") {
            if (value == "0")
                specialKey = false;
            else if (value == "1")
                specialKey = true;
            else
                return std::nullopt;
        }
    }
    SemanticPromptOptions result;
    result.kind = kind;
    // Here line merely fills the cursor mode field; the choice made by cl goes into cursorClick
    // below.
    if (clickEvents != Click::Kind::none)
        result.clickEvents = Click{clickEvents, SemanticPromptCursorClickMode::line};
    if (hasCursorClick)
        result.cursorClick = Click{Click::Kind::cursorKeys, cursorMode};
    result.specialKey = specialKey;
    return result;
}

// XTGETTCAP names: an even number of hex digits, upper-cased.
std::optional<std::string> Terminal::normalizeHexName(std::span<const uint8_t> bytes)
{
    // The name stays in hex and is not decoded; "436f" becomes "436F", so either case gives the
    // same string.
    if (bytes.empty() || bytes.size() % 2 != 0)
        return std::nullopt;
    std::string name;
    name.reserve(bytes.size());
    for (const uint8_t b : bytes) {
        if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'F'))
            name += static_cast<char>(b);
        else if (b >= 'a' && b <= 'f')
            name += static_cast<char>(b - 'a' + 'A');
        else
            return std::nullopt;
    }
    return name;
}

// 32-bit FNV-1a, folded to 10 bits.
int64_t Terminal::hyperlinkBucket(std::string_view text) noexcept
{
    uint32_t h = 2166136261u;
    for (const char c : text) {
        // The cast makes bytes from 0x80 up hash alike whether char is signed or not.
        h ^= static_cast<uint8_t>(c);
        h *= 16777619u;
    }
    // The result lies in 0 to 1023, so different texts can share a bucket and an equal bucket does
    // not prove equal text.
    return static_cast<int64_t>((h ^ (h >> 16)) & 0x3FF);
}

std::optional<std::string> Terminal::cellPayloadString(PackedCell cell)
{
    const auto value = TinyAtom::value(cell.payload());
    if (!value)
        return std::nullopt;
    // The pointer form of any_cast gives null for another stored type instead of throwing, so such
    // payloads end as none.
    if (const auto* text = std::any_cast<std::string>(&*value))
        return *text;
    return std::nullopt;
}

std::optional<std::string> Terminal::hyperlinkURI(std::string_view payload)
{
    // Splits at the first semicolon, so later ones stay in the URI: "id=a;b;c" gives "b;c".
    // Nothing after the semicolon gives an empty string, not none.
    const size_t semicolon = payload.find(';');
    if (semicolon == std::string_view::npos)
        return std::nullopt;
    return std::string(payload.substr(semicolon + 1));
}

} // namespace vorlith
