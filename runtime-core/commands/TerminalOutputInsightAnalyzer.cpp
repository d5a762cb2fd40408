#include "runtime-core/commands/TerminalOutputInsightAnalyzer.h"

#include "runtime-core/text/IcuRegex.h"
#include "runtime-core/text/UnicodeText.h"

#include <array>

namespace corvane {

namespace {

using Kind = TerminalOutputInsightKind;

constexpr std::size_t maximumPerKind = 3;
constexpr std::size_t lineValueCharacters = 180;
constexpr std::size_t formattedJSONCharacters = 6000;
constexpr std::size_t jsonNestingLimit = 512;

// Compiled once, on first use; function-local statics are thread-safe to initialise.
const IcuRegex& urlRegex()
{
    static const IcuRegex r(uR"re(https?://[^\s<>"']+)re");
    return r;
}
const IcuRegex& absolutePathRegex()
{
    static const IcuRegex r(uR"re((?<![\w.-])(?:/[\w .@%+=:,~_-]+)+(?::\d+(?::\d+)?)?)re");
    return r;
}
const IcuRegex& relativePathRegex()
{
    static const IcuRegex r(
        uR"re(\b[\w.-]+(?:/[\w .@%+=:,~_-]+)+\.(?:swift|go|js|jsx|ts|tsx|rb|py|rs|java|kt|m|mm|c|cc|cpp|h|hpp|json|yaml|yml|toml|md)(?::\d+(?::\d+)?)?)re");
    return r;
}
const IcuRegex& commitHashRegex()
{
    static const IcuRegex r(uR"re(\b[0-9a-f]{7,40}\b)re");
    return r;
}
const IcuRegex& commitContextRegex()
{
    static const IcuRegex r(uR"re((?i)\b(commit|hash|sha|revision|rev)\b)re");
    return r;
}
const IcuRegex& stackFrameRegex()
{
    static const IcuRegex r(uR"re(^\s*at\s+\S+)re");
    return r;
}
const IcuRegex& yamlKeyValueRegex()
{
    static const IcuRegex r(uR"re(^[A-Za-z0-9_.-]+\s*:\s*.+)re");
    return r;
}
const IcuRegex& yamlListItemRegex()
{
    static const IcuRegex r(uR"re(^-\s+[A-Za-z0-9_.-]+\s*:\s*.+)re");
    return r;
}

bool contains(std::string_view haystack, std::string_view needle)
{
    return haystack.find(needle) != std::string_view::npos;
}

bool isAsciiText(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Matched texts of `line` without the punctuation ".,);]" at either end.
std::vector<std::string> matches(const IcuRegex& regex, const std::u16string& line)
{
    std::vector<std::string> out;
    for (auto [begin, end] : regex.findAll(line)) {
        auto isTrimmed = [](char16_t c) { return c == u'.' || c == u',' || c == u')' || c == u';' || c == u']'; };
        while (begin < end && isTrimmed(line[begin]))
            ++begin;
        while (end > begin && isTrimmed(line[end - 1]))
            --end;
        out.push_back(text::toUtf8(std::u16string_view(line).substr(begin, end - begin)));
    }
    return out;
}

std::string firstNonEmptyLine(std::string_view text)
{
    for (auto line : text::lines(text)) {
        const auto trimmed = text::trimmed(line);
        if (!trimmed.empty())
            return std::string(trimmed);
    }
    return {};
}

std::optional<Json> parsedJSON(std::string_view trimmed)
{
    if (trimmed.empty() || (trimmed.front() != '{' && trimmed.front() != '['))
        return std::nullopt;
    if (!nestingWithin(trimmed, jsonNestingLimit))
        return std::nullopt;
    Json value = Json::parse(trimmed.begin(), trimmed.end(), nullptr, false);
    if (value.is_discarded() || !(value.is_object() || value.is_array()))
        return std::nullopt;
    return value;
}

bool looksLikeYAML(std::string_view text)
{
    std::vector<std::string_view> kept;
    for (auto line : text::lines(text)) {
        const auto trimmed = text::trimmed(line);
        if (!trimmed.empty() && trimmed.front() != '#')
            kept.push_back(trimmed);
    }
    if (kept.size() < 2)
        return false;
    std::size_t matching = 0;
    for (std::size_t i = 0; i < kept.size() && i < 12; ++i) {
        const auto line = text::toUtf16(kept[i]);
        if (yamlKeyValueRegex().matches(line) || yamlListItemRegex().matches(line))
            ++matching;
    }
    return matching >= 2;
}

class InsightList {
public:
    void add(Kind kind, std::string_view value, std::string_view line)
    {
        auto& count = counts_[static_cast<std::size_t>(kind)];
        if (count >= maximumPerKind)
            return;
        value = text::trimmed(value);
        line = text::trimmed(line);
        if (value.empty() && line.empty())
            return;
        TerminalOutputInsight insight{kind, std::string(value), std::string(line)};
        for (const auto& existing : list_)
            if (existing == insight)
                return;
        list_.push_back(std::move(insight));
        ++count;
    }
    [[nodiscard]] bool full(Kind kind) const { return counts_[static_cast<std::size_t>(kind)] >= maximumPerKind; }
    [[nodiscard]] std::vector<TerminalOutputInsight> take() { return std::move(list_); }

private:
    std::vector<TerminalOutputInsight> list_;
    std::array<std::size_t, allTerminalOutputInsightKinds.size()> counts_{};
};

} // namespace

std::vector<TerminalOutputInsight> TerminalOutputInsightAnalyzer::insights(std::string_view in)
{
    // Canonically equivalent texts give equal insights.
    const std::string text = text::nfc(text::repairedUtf8(in));
    const std::string_view trimmed = text::trimmed(text);
    if (trimmed.empty())
        return {};
    InsightList found;
    if (parsedJSON(trimmed))
        found.add(Kind::json, "JSON", firstNonEmptyLine(trimmed));
    if (looksLikeYAML(trimmed))
        found.add(Kind::yaml, "YAML", firstNonEmptyLine(trimmed));

    for (auto rawLine : text::lines(trimmed)) {
        const std::string_view line = text::trimmed(rawLine);
        if (line.empty())
            continue;
        const std::string lower = text::lowercased(line);
        auto start = [line] { return text::graphemePrefix(line, lineValueCharacters); };
        if (contains(lower, "error") || contains(lower, "exception") || contains(lower, "failed")
            || contains(lower, "fatal"))
            found.add(Kind::error, start(), line);
        if (contains(lower, "warning") || contains(lower, "warn:"))
            found.add(Kind::warning, start(), line);
        // Each pattern runs only on lines holding the literal text it cannot match without.
        if (!found.full(Kind::stackTrace)
            && (contains(lower, "traceback") || contains(lower, "stack trace")
                || (contains(lower, "at") && stackFrameRegex().matches(text::toUtf16(lower)))))
            found.add(Kind::stackTrace, start(), line);

        // The rest only matters while its kind still has room.
        const bool url = !found.full(Kind::url) && contains(line, "://") && contains(line, "http");
        const bool path = !found.full(Kind::filePath) && contains(line, "/");
        // Case-insensitive matching folds a few non-ASCII letters (U+017F) to ASCII ones.
        const bool hash = !found.full(Kind::commitHash)
                          && (!isAsciiText(line) || contains(lower, "commit") || contains(lower, "hash")
                              || contains(lower, "sha") || contains(lower, "rev"));
        if (!url && !path && !hash)
            continue;
        const std::u16string wide = text::toUtf16(line);
        if (url)
            for (const auto& m : matches(urlRegex(), wide))
                found.add(Kind::url, m, line);
        if (path) {
            for (const auto& m : matches(absolutePathRegex(), wide))
                found.add(Kind::filePath, m, line);
            if (contains(line, "."))
                for (const auto& m : matches(relativePathRegex(), wide))
                    found.add(Kind::filePath, m, line);
        }
        if (hash && commitContextRegex().matches(wide))
            for (const auto& m : matches(commitHashRegex(), wide))
                found.add(Kind::commitHash, m, line);
    }
    return found.take();
}

std::optional<TerminalOutputSummary> TerminalOutputInsightAnalyzer::outputSummary(std::string_view in)
{
    const auto list = insights(in);
    if (list.empty())
        return std::nullopt;
    TerminalOutputSummary summary;
    for (auto kind : allTerminalOutputInsightKinds)
        for (const auto& insight : list)
            if (insight.kind == kind) {
                summary.insightKinds.push_back(kind);
                break;
            }
    auto first = [&](Kind kind) -> const TerminalOutputInsight* {
        for (const auto& insight : list)
            if (insight.kind == kind)
                return &insight;
        return nullptr;
    };
    if (const auto* i = first(Kind::error))
        summary.errorLine = i->line;
    if (const auto* i = first(Kind::warning))
        summary.warningLine = i->line;
    if (const auto* i = first(Kind::url))
        summary.url = i->value;
    if (const auto* i = first(Kind::filePath))
        summary.filePath = i->value;
    if (const auto* i = first(Kind::commitHash))
        summary.commitHash = i->value;
    if (const auto* i = first(Kind::stackTrace))
        summary.stackTraceLine = i->line;
    return summary;
}

std::optional<std::string> TerminalOutputInsightAnalyzer::formattedJSON(std::string_view in)
{
    const std::string text = text::repairedUtf8(in);
    const auto value = parsedJSON(text::trimmed(text));
    if (!value)
        return std::nullopt;
    // Objects keep their keys sorted, so the dump is sorted at every level.
    return value->dump(2, ' ', false, Json::error_handler_t::replace);
}

std::string TerminalOutputInsightAnalyzer::summary(std::string_view in)
{
    const auto list = insights(in);
    if (list.empty())
        return {};
    std::vector<std::string> lines;
    if (auto document = formattedJSON(in)) {
        lines.emplace_back("formattedJSON:");
        const auto head = text::graphemePrefix(*document, formattedJSONCharacters);
        lines.push_back(head.size() < document->size() ? std::string(head) + "\n..." : *document);
        lines.emplace_back();
    }
    for (auto kind : allTerminalOutputInsightKinds) {
        bool any = false;
        for (const auto& insight : list) {
            if (insight.kind != kind)
                continue;
            if (!any)
                lines.push_back(std::string(toString(kind)) + ":");
            any = true;
            lines.push_back("- " + (insight.value.empty() ? insight.line : insight.value));
        }
    }
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += '\n';
        out += lines[i];
    }
    return out;
}

} // namespace corvane
