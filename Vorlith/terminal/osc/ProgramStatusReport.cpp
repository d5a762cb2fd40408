/*
 * Parses a program's status report, a list of key=value fields separated by colons. parse collects
 * the raw fields first, then builds either a clear request or a status record from them. Faults
 * are graded: overlong keys or values, bad ids and undecodable text refuse the whole report, while
 * unknown keys and values with unexpected bytes lose just their field. Text fields arrive as
 * Base64, whose alphabet has no colon.
 */
#include "Vorlith/terminal/osc/ProgramStatusReport.h"

#include "Vorlith/unicode/Utf8.h"

#include <algorithm>
#include <cstdint>

namespace vorlith {

namespace {

constexpr std::size_t keyLimit = 16;
constexpr std::size_t idLimit = 128;
constexpr std::size_t appLimit = 32;
constexpr std::size_t segmentLimit = 32;
constexpr std::size_t segmentCountLimit = 8;

constexpr bool isAsciiSpace(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view trimmed(std::string_view s) noexcept
{
    while (!s.empty() && isAsciiSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isAsciiSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

constexpr bool isAlnum(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

constexpr bool isNameByte(char c) noexcept { return isAlnum(c) || c == '+' || c == '-' || c == '.' || c == '_'; }

// Wider than a name byte: it adds "/", "," and "=", which ids and Base64 text need, so app is
// checked again as a name later.
constexpr bool isValueByte(char c) noexcept
{
    return isAlnum(c) || c == '_' || c == '.' || c == ',' || c == '+' || c == '/' || c == '=' || c == '-';
}

bool isValidName(std::string_view s, std::size_t limit) noexcept
{
    return !s.empty() && s.size() <= limit && std::all_of(s.begin(), s.end(), isNameByte);
}

std::optional<std::size_t> rawValueLimit(std::string_view key) noexcept
{
    // Bounds the encoded length before decoding: 2732 Base64 characters hold at most 2049 bytes,
    // and 256 hold 192.
    if (key == "msg")
        return 2732;
    if (key == "title")
        return 256;
    if (key == "app")
        return appLimit;
    if (key == "id")
        return idLimit;
    return std::nullopt;
}

constexpr int base64Digit(char c) noexcept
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

std::optional<int64_t> parsedProgress(std::string_view value) noexcept
{
    if (value.empty())
        return std::nullopt;
    int64_t n = 0;
    for (const char c : value) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
        // Leading zeros are harmless ("007" is 7), and 101 is refused, not clamped.
        if (n > 100) // also keeps a long run of digits from overflowing
            return std::nullopt;
    }
    return n;
}

} // namespace

bool isValidProgramStatusID(std::string_view id) noexcept
{
    if (id.empty() || id.size() > idLimit)
        return false;
    std::size_t segments = 0;
    for (;;) {
        const auto slash = id.find('/');
        // An empty segment fails the name test, so "/a", "a/" and "a//b" are all refused. At the
        // last segment slash is npos and substr takes the rest.
        if (!isValidName(id.substr(0, slash), segmentLimit) || ++segments > segmentCountLimit)
            return false;
        if (slash == std::string_view::npos)
            return true;
        id.remove_prefix(slash + 1);
    }
}

std::optional<std::string> decodeProgramStatusText(std::string_view value, std::size_t byteLimit)
{
    const std::size_t equals = std::min(value.find('='), value.size());
    const std::string_view data = value.substr(0, equals);
    const std::string_view padding = value.substr(equals);
    if (padding.size() > 2 || padding.find_first_not_of('=') != std::string_view::npos)
        return std::nullopt;
    // A single leftover character carries 6 bits, too few for a byte.
    if (data.size() % 4 == 1)
        return std::nullopt;
    // Padding may be left out, but if present it must be exact: "QQ" and "QQ==" both give "A",
    // while "QQ=" is refused.
    if (!padding.empty() && (value.size() % 4 != 0 || padding.size() != 4 - data.size() % 4))
        return std::nullopt;

    std::string bytes;
    uint32_t bits = 0;
    int bitCount = 0;
    for (const char c : data) {
        const int d = base64Digit(c);
        if (d < 0)
            return std::nullopt;
        bits = (bits << 6 | static_cast<uint32_t>(d)) & 0xFFFFFF;
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            // Checked before the append, so text of exactly byteLimit bytes still passes.
            if (bytes.size() >= byteLimit)
                return std::nullopt;
            bytes.push_back(static_cast<char>(bits >> bitCount & 0xFF));
        }
    }
    // Unused low bits must be zero. "QR" would also yield "A" but leaves 0001 behind, so it is
    // refused and a text has one unpadded spelling.
    if ((bits & ((1u << bitCount) - 1)) != 0)
        return std::nullopt;

    std::string_view rest = bytes;
    while (!rest.empty()) {
        char32_t scalar = 0;
        const std::size_t n = decodeUtf8(rest, scalar);
        // Refuses invalid UTF-8 and control characters, including tab, line feed, DEL and 0x80 to
        // 0x9F, so decoded text cannot carry an escape sequence.
        if (n == 0 || scalar <= 0x1F || (scalar >= 0x7F && scalar <= 0x9F))
            return std::nullopt;
        rest.remove_prefix(n);
    }
    return bytes;
}

std::optional<ProgramStatusReport> ProgramStatusReport::parse(std::string_view payload)
{
    std::optional<std::string> id, state, kind, progress, app, title, message;
    bool kept = false;

    std::string_view rest = payload;
    for (bool more = true; more;) {
        const auto colon = rest.find(':');
        const std::string_view field = rest.substr(0, colon);
        more = colon != std::string_view::npos;
        if (more)
            rest.remove_prefix(colon + 1);

        // The first "=" splits the field, so Base64 padding stays in the value: "msg=QQ==" has the
        // value "QQ==".
        const auto equals = field.find('=');
        if (field.empty() || equals == std::string_view::npos)
            continue;
        const std::string_view key = trimmed(field.substr(0, equals));
        const std::string_view value = trimmed(field.substr(equals + 1));
        // Length is judged before the letters, so an overlong key refuses the report even if it
        // would otherwise be skipped.
        if (key.size() > keyLimit)
            return std::nullopt;
        if (key.empty() || !std::all_of(key.begin(), key.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
            continue;
        if (const auto limit = rawValueLimit(key); limit && value.size() > *limit)
            return std::nullopt;
        if (key == "id" && !isValidProgramStatusID(value))
            return std::nullopt;
        if (!std::all_of(value.begin(), value.end(), isValueByte))
            continue;

        if (key == "msg" || key == "title") {
            auto text = decodeProgramStatusText(value, key == "msg" ? messageByteLimit : titleByteLimit);
            if (!text)
                return std::nullopt;
            (key == "msg" ? message : title) = std::move(*text);
        } else if (key == "id") {
            // A repeated key overwrites the earlier value, so the last accepted one counts.
            id = std::string(value);
        } else if (key == "state") {
            state = std::string(value);
        } else if (key == "kind") {
            kind = std::string(value);
        } else if (key == "progress") {
            progress = std::string(value);
        } else if (key == "app") {
            app = std::string(value);
        } else {
            continue;
        }
        kept = true;
    }

    // A report needs a state; other fields alone are not enough.
    if (!kept || !state)
        return std::nullopt;
    ProgramStatusReport report;
    report.id = id.value_or("");
    // A clear request carries its id but no record, and the id is empty when none was given. Bad
    // text in another field has already refused it in the loop.
    if (*state == "clear") {
        report.clear = true;
        return report;
    }
    const auto parsedState = programStatusStateFromString(*state);
    if (!parsedState)
        return std::nullopt;

    TerminalProgramStatus status;
    status.id = report.id;
    status.state = *parsedState;
    if (status.state == TerminalProgramStatusState::blocked && kind)
        status.kind = programStatusKindFromString(*kind);
    // Progress is kept just for working and blocked states. Elsewhere it is dropped without
    // refusing the report, as is an app that is not a valid name.
    if ((status.state == TerminalProgramStatusState::working || status.state == TerminalProgramStatusState::blocked)
        && progress)
        status.progress = parsedProgress(*progress);
    if (app && isValidName(*app, appLimit))
        status.app = *app;
    status.effectiveApp = status.app;
    status.title = std::move(title);
    status.message = std::move(message);
    report.record = std::move(status);
    return report;
}

} // namespace vorlith
