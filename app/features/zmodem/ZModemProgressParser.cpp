/*
 * Accumulates the tool's error output and reports on its newest line with content. A chunk is
 * decoded and appended to a bounded buffer, the buffer is searched backwards for that line, and
 * the cleaned line yields a fraction and possibly a file name. The buffer lets a line arrive in
 * several chunks, and the remembered name is attached to later lines that show only numbers. Both
 * belong to one parser, so separate transfers need separate parsers.
 */
#include "app/features/zmodem/ZModemProgressParser.h"

#include "runtime-core/text/IcuRegex.h"
#include "runtime-core/text/UnicodeText.h"

#include <algorithm>
#include <array>
#include <limits>

namespace corvane {

namespace {

// Matches sequences such as ESC "[2K": parameters, intermediate characters and one final
// character. Like the other patterns here it is built on first use and then shared.
const IcuRegex& controlSequence()
{
    static const IcuRegex regex(u"\u001b\\[[0-9;?]*[ -/]*[@-~]");
    return regex;
}

const IcuRegex& whitespaceRun()
{
    static const IcuRegex regex(u"\\s+");
    return regex;
}

// Only the whole part is captured: "45.7%" yields 45.
const IcuRegex& percentage()
{
    static const IcuRegex regex(u"(\\d{1,3})(?:\\.\\d+)?\\s*%");
    return regex;
}

const IcuRegex& counts()
{
    static const IcuRegex regex(u"(\\d+)\\s*/\\s*(\\d+)");
    return regex;
}

// Each byte as the code point of the same value.
std::string latin1ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out.push_back(c);
        } else {
            // A value from 0x80 up takes two bytes: 0xE9 becomes 0xC3 0xA9. That is why twice the
            // input size is reserved.
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

// Copies the text between matches and puts the replacement where a match stood. It relies on
// findAll giving ranges in ascending order without overlap.
std::u16string replacingMatches(std::u16string_view text, const IcuRegex& regex, std::u16string_view replacement)
{
    std::u16string out;
    std::size_t at = 0;
    for (const auto& [begin, end] : regex.findAll(text)) {
        out.append(text.substr(at, begin - at));
        out.append(replacement);
        at = end;
    }
    out.append(text.substr(at));
    return out;
}

// Control sequences go first and leave nothing behind, so digits they separated join up again.
// Collapsing white space first would leave two spaces wherever a sequence had stood between them.
std::string cleanedLine(std::string_view line)
{
    auto text = replacingMatches(text::toUtf16(line), controlSequence(), u"");
    text = replacingMatches(text, whitespaceRun(), u" ");
    return std::string(text::trimmed(text::toUtf8(text)));
}

// An ASCII decimal integer; none for other digits or when it does not fit.
std::optional<std::int64_t> integerValue(std::u16string_view digits)
{
    if (digits.empty())
        return std::nullopt;
    std::int64_t value = 0;
    for (const char16_t c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // Tested before multiplying, so the sum never overflows: after 922337203685477580 a digit
        // 7 still fits and an 8 gives none.
        if (value > (std::numeric_limits<std::int64_t>::max() - (c - u'0')) / 10)
            return std::nullopt;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// A group that took no part in the match gives an empty view, which integerValue turns into none.
std::u16string_view group(std::u16string_view text, const std::optional<std::pair<std::size_t, std::size_t>>& range)
{
    return range ? text.substr(range->first, range->second - range->first) : std::u16string_view();
}

// A percentage wins; counts are the fallback, so "512/1024" gives 0.5. Results are clamped, so
// "250%" gives 1.0, and a total of 0 is refused before the division.
std::optional<double> percentOf(std::string_view line)
{
    const auto text = text::toUtf16(line);
    if (const auto groups = percentage().firstMatchGroups(text); groups && groups->size() > 1)
        if (const auto value = integerValue(group(text, (*groups)[1])))
            return std::clamp(static_cast<double>(*value) / 100.0, 0.0, 1.0);
    if (const auto groups = counts().firstMatchGroups(text); groups && groups->size() > 2) {
        const auto done = integerValue(group(text, (*groups)[1]));
        const auto total = integerValue(group(text, (*groups)[2]));
        if (done && total && *total >= 1)
            return std::clamp(static_cast<double>(*done) / static_cast<double>(*total), 0.0, 1.0);
    }
    return std::nullopt;
}

} // namespace

std::optional<TerminalFileTransferProgress> ZModemProgressParser::consume(std::string_view bytes)
{
    const std::string decoded = text::isValidUtf8(bytes) ? std::string(bytes) : latin1ToUtf8(bytes);
    if (decoded.empty())
        return std::nullopt;
    bufferedText_ += decoded;
    if (bufferedText_.size() > maxBufferedTextLength)
        bufferedText_ = std::string(text::graphemeSuffix(bufferedText_, maxBufferedTextLength));

    // Only the last line with content makes the report: lines are cleaned from the end.
    std::string line;
    std::size_t end = bufferedText_.size();
    while (line.empty()) {
        // With "10%\\r20%\\r\\n" the first two rounds see empty lines and the third finds "20%".
        // The test for end 0 matters: end - 1 would wrap round, the search would start from the
        // back again, and text that begins with a line break and has no content would loop
        // forever.
        const auto start = end == 0 ? std::string::npos : bufferedText_.find_last_of("\r\n", end - 1);
        const std::size_t from = start == std::string::npos ? 0 : start + 1;
        line = cleanedLine(std::string_view(bufferedText_).substr(from, end - from));
        if (start == std::string::npos)
            break;
        end = start;
    }
    if (line.empty())
        return std::nullopt;
    // A line without a name keeps the earlier one, so plain percentage lines are still reported
    // with their file.
    if (auto name = fileName(line))
        lastFileName_ = std::move(name);
    return TerminalFileTransferProgress::make(percentOf(line), lastFileName_, line);
}

std::optional<std::string> ZModemProgressParser::fileName(std::string_view line)
{
    // The lowercased copy only detects the prefix. The name is cut from the original line, which
    // keeps its case and does not depend on lowercasing preserving offsets: "Receiving:
    // /tmp/A.bin" gives "A.bin".
    const std::string folded = text::lowercased(line);
    for (const std::string_view prefix : {"sending:", "receiving:"}) {
        if (folded.find(prefix) == std::string::npos)
            continue;
        const auto colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const auto rest = text::trimmed(line.substr(colon + 1));
        if (!rest.empty())
            return std::string(text::lastPathComponent(rest));
    }
    return std::nullopt;
}

} // namespace corvane
