#include "runtime-core/commands/TerminalOutputSummary.h"

#include "runtime-core/text/UnicodeText.h"

namespace corvane {

namespace {

std::string joined(const std::vector<std::string>& segments, std::string_view separator)
{
    std::string out;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0)
            out += separator;
        out += segments[i];
    }
    return out;
}

std::string kindTexts(const std::vector<TerminalOutputInsightKind>& kinds, std::string_view separator)
{
    std::vector<std::string> texts;
    for (auto kind : kinds)
        texts.emplace_back(toString(kind));
    return joined(texts, separator);
}

} // namespace

bool TerminalOutputSummary::isEmpty() const
{
    return insightKinds.empty() && !errorLine && !warningLine && !url && !filePath && !commitHash && !stackTraceLine;
}

std::string TerminalOutputSummary::searchableText() const
{
    return joined({kindTexts(insightKinds, " "), errorLine.value_or(""), warningLine.value_or(""), url.value_or(""),
                   filePath.value_or(""), commitHash.value_or(""), stackTraceLine.value_or("")},
                  "\n");
}

std::string TerminalOutputSummary::aiContextText() const
{
    std::vector<std::string> lines;
    if (!insightKinds.empty())
        lines.push_back("Output insight kinds: " + kindTexts(insightKinds, ", "));
    const std::pair<const char*, const std::optional<std::string>*> fields[] = {
        {"Output error: ", &errorLine}, {"Output warning: ", &warningLine}, {"Output URL: ", &url},
        {"Output path: ", &filePath},   {"Output commit: ", &commitHash},   {"Output stack: ", &stackTraceLine},
    };
    for (const auto& [label, field] : fields)
        if (*field)
            lines.push_back(label + **field);
    return joined(lines, "\n");
}

std::optional<std::string> TerminalOutputSummary::primaryDiagnosticLine() const
{
    for (const auto* field : {&errorLine, &warningLine, &stackTraceLine, &filePath, &url, &commitHash}) {
        if (!*field)
            continue;
        const auto value = text::trimmed(**field);
        if (!value.empty())
            return std::string(value);
    }
    return std::nullopt;
}

Json TerminalOutputSummary::toJson(const JsonCoding& coding) const
{
    Json j = Json::object();
    put(j, "insightKinds", insightKinds, coding);
    put(j, "errorLine", errorLine, coding);
    put(j, "warningLine", warningLine, coding);
    put(j, "url", url, coding);
    put(j, "filePath", filePath, coding);
    put(j, "commitHash", commitHash, coding);
    put(j, "stackTraceLine", stackTraceLine, coding);
    return j;
}

TerminalOutputSummary TerminalOutputSummary::fromJson(const Json& json, const JsonCoding& coding)
{
    const Json& j = codec::requireObject(json);
    return {
        .insightKinds = required<std::vector<TerminalOutputInsightKind>>(j, "insightKinds", coding),
        .errorLine = optional<std::string>(j, "errorLine", coding),
        .warningLine = optional<std::string>(j, "warningLine", coding),
        .url = optional<std::string>(j, "url", coding),
        .filePath = optional<std::string>(j, "filePath", coding),
        .commitHash = optional<std::string>(j, "commitHash", coding),
        .stackTraceLine = optional<std::string>(j, "stackTraceLine", coding),
    };
}

} // namespace corvane
