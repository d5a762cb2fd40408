/*
 * Turns the bytes of OSC payloads and terminal queries into checked values. The osc helpers cover
 * text validation, decimal numbers, splitting, base64 and image sizes; the Terminal members build
 * on them or scan the bytes themselves, and use no instance state. Malformed input gives an empty
 * optional, except that an unusable image size falls back to automatic. Views returned by split
 * point into the caller's text, so that text must outlive them.
 */
#include "Vorlith/terminal/OscPayloadParsers.h"

#include "Vorlith/buffer/TinyAtom.h"
#include "Vorlith/terminal/Terminal.h"

#include <algorithm>
#include <any>
#include <array>
#include <limits>

namespace vorlith {

namespace osc {

std::optional<std::string> utf8Text(std::span<const uint8_t> bytes)
{
    size_t i = 0;
    while (i < bytes.size()) {
        const uint8_t b = bytes[i];
        // The lead byte fixes the sequence length. C0, C1 and F5 upwards get 0, since they could
        // only start overlong forms or values past U+10FFFF. The length check after it keeps the
        // reads below inside the span when a sequence is cut off.
        const size_t n = b < 0x80                ? 1
                         : b >= 0xC2 && b <= 0xDF ? 2
                         : b >= 0xE0 && b <= 0xEF ? 3
                         : b >= 0xF0 && b <= 0xF4 ? 4
                                                  : 0;
        if (n == 0 || i + n > bytes.size())
            return std::nullopt;
        // The mask keeps the lead byte's value bits: 1F for two bytes, 0F for three, 07 for four.
        // C3 A9 gives 3, then 3 << 6 | 29 hex, which is E9.
        uint32_t value = n == 1 ? b : b & (0x7Fu >> n);
        for (size_t k = 1; k < n; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return std::nullopt;
            value = (value << 6) | (bytes[i + k] & 0x3Fu);
        }
        // Smallest value that needs each length, indexed by n. E0 80 80 decodes to 0, below 0x800,
        // and is refused as overlong; surrogates are refused although their bytes are well formed.
        static constexpr std::array<uint32_t, 5> minimum{0, 0, 0x80, 0x800, 0x10000};
        if (value < minimum[n] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return std::nullopt;
        i += n;
    }
    return std::string(textOf(bytes));
}

std::optional<std::string> asciiText(std::span<const uint8_t> bytes)
{
    for (const uint8_t b : bytes)
        if (b >= 0x80)
            return std::nullopt;
    return std::string(textOf(bytes));
}

// Accepts one optional sign and then digits only; a lone sign, blanks and values outside int64_t
// give none.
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
    constexpr int64_t lowest = std::numeric_limits<int64_t>::min();
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const int64_t digit = c - '0';
        // Tested before multiplying, so the step below cannot overflow. Division truncates towards
        // zero, which makes the bound exact: at -922337203685477580 a further 8 still fits and a 9
        // is refused.
        if (value < (lowest + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // The lowest value has no positive counterpart, so 9223372036854775808 is accepted only with a
    // minus sign.
    if (value == lowest)
        return std::nullopt;
    return -value;
}

// Without dropEmpty, every separator yields a boundary: "a;;b" gives three parts, "a;" gives two
// and empty text gives one empty part. Callers can therefore rely on parts[0] existing in that
// mode.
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

namespace {

constexpr char base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(uint8_t c) noexcept
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

std::string encodeBase64(std::span<const uint8_t> bytes)
{
    std::string out;
    // Rounds up to whole groups of four characters: 4 bytes give 6 / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += base64Alphabet[(v >> 18) & 63];
        out += base64Alphabet[(v >> 12) & 63];
        out += base64Alphabet[(v >> 6) & 63];
        out += base64Alphabet[v & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        // One or two bytes remain, placed at the top of the 24-bit group with zeros below. The
        // single byte 4D gives indices 19 and 16, then padding: "TQ==".
        const uint32_t v = (uint32_t{bytes[i]} << 16) | (rest == 2 ? uint32_t{bytes[i + 1]} << 8 : 0);
        out += base64Alphabet[(v >> 18) & 63];
        out += base64Alphabet[(v >> 12) & 63];
        out += rest == 2 ? base64Alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Strict decoding: whitespace, missing padding and leftover bits are refused, while empty text
// gives an empty vector. "TQ==" yields the byte 4D, but "TR==" fails because its second character
// sets a bit below that byte.
std::optional<std::vector<uint8_t>> decodeBase64(std::span<const uint8_t> text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int padding = 0;
        if (last) {
            // Padding counts only in the last group and only from its end, so "=" elsewhere
            // reaches base64Value and fails.
            padding = text[i + 3] == '=' ? (text[i + 2] == '=' ? 2 : 1) : 0;
        }
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k) {
            const uint8_t c = text[i + k];
            // Padded positions still shift by six, so the first byte sits in bits 16 to 23
            // whatever the padding.
            if (static_cast<int>(k) >= 4 - padding) {
                v <<= 6;
                continue;
            }
            const int d = base64Value(c);
            if (d < 0)
                return std::nullopt; // includes "=" anywhere but the end
            v = (v << 6) | static_cast<uint32_t>(d);
        }
        // Non-canonical encodings carry bits the padding drops.
        if ((padding == 1 && (v & 0xFF) != 0) || (padding == 2 && (v & 0xFFFF) != 0))
            return std::nullopt;
        out.push_back(static_cast<uint8_t>(v >> 16));
        if (padding < 2)
            out.push_back(static_cast<uint8_t>(v >> 8));
        if (padding < 1)
            out.push_back(static_cast<uint8_t>(v));
    }
    return out;
}

// The suffix picks the unit and its upper limit: "50%" is a percentage, "80px" pixels and "80"
// cells. Zero, negative and too large numbers such as "101%" become automatic instead of being
// clamped.
ImageSizeRequest parseImageSizeRequest(std::optional<std::string_view> value)
{
    if (!value || *value == "auto")
        return ImageSizeRequest::automatic();
    std::string_view text = *value;
    const auto within = [](std::string_view digits, int64_t high) -> std::optional<int64_t> {
        const auto n = parseDecimal(digits);
        if (!n || *n < 1 || *n > high)
            return std::nullopt;
        return n;
    };
    // Suffixes are removed before parsing because parseDecimal refuses any character that is not a
    // digit after the sign.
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
    // Empty fields are kept so that positions stay fixed; fields after the third are ignored.
    const auto parts = osc::split(*text, ';');
    if (parts.size() < 2 || parts[0] != "4")
        return std::nullopt;
    const auto rawState = osc::parseDecimal(parts[1]);
    // Checked before the cast, so only 0 to 4 become a state.
    if (!rawState || *rawState < 0 || *rawState > 4)
        return std::nullopt;
    const auto state = static_cast<ProgressReportState>(*rawState);
    // Plain values until the end: g++ misreads optionals assigned on some paths only.
    int64_t progress = -1; // absent
    // An empty third field counts as absent. The set state then starts at 0, while the others
    // report no progress.
    if (parts.size() == 2 || parts[2].empty()) {
        if (state == ProgressReportState::set)
            progress = 0;
    } else {
        const auto given = osc::parseDecimal(parts[2]);
        if (!given)
            return std::nullopt;
        // Out-of-range numbers are clamped, so 250 becomes 100 and -5 becomes 0; text that is not
        // a number rejects the whole report.
        progress = std::clamp<int64_t>(*given, 0, 100);
    }
    // A remove report drops a progress value even when a valid one was given.
    if (state == ProgressReportState::remove || progress < 0)
        return ProgressReport{state, std::nullopt};
    return ProgressReport{state, static_cast<uint8_t>(progress)};
}

// Options without "=" and unknown keys are skipped, but a known key with an unknown value rejects
// the whole list. When a key repeats, the last one wins, so click_events=0 cancels an earlier
// click_events=1.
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
            // Needed because cursorMode already starts as line: the flag tells an explicit cl=line
            // from no cl at all.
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
    // The two click settings go to separate fields, so a prompt that sends both keeps both. The
    // line mode here only fills the second member.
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
    // The digits are checked and upper-cased but not decoded: "544e" becomes "544E", so both
    // spellings of a name compare equal.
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
        // The cast stops a signed char from sign-extending, which would flip the upper 24 bits for
        // bytes from 0x80 on.
        h ^= static_cast<uint8_t>(c);
        h *= 16777619u;
    }
    // Different texts can share a bucket, so an equal bucket does not prove equal text.
    return static_cast<int64_t>((h ^ (h >> 16)) & 0x3FF);
}

std::optional<std::string> Terminal::cellPayloadString(PackedCell cell)
{
    const auto value = TinyAtom::value(cell.payload());
    if (!value)
        return std::nullopt;
    // The pointer form of any_cast gives null for another type instead of throwing, so an atom
    // that holds something other than a string yields none.
    if (const auto* text = std::any_cast<std::string>(&*value))
        return *text;
    return std::nullopt;
}

std::optional<std::string> Terminal::hyperlinkURI(std::string_view payload)
{
    // Only the first semicolon separates, so "id=a;x;y" gives "x;y". A payload ending at that
    // semicolon gives an empty string, which differs from none.
    const size_t semicolon = payload.find(';');
    if (semicolon == std::string_view::npos)
        return std::nullopt;
    return std::string(payload.substr(semicolon + 1));
}

} // namespace vorlith
