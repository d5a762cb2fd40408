#include "app/features/tools/TerminalToolCommandBlockSnapshot.h"

namespace corvane {

namespace {

TerminalToolOutputSummarySnapshot summarySnapshot(const TerminalOutputSummary& summary)
{
    TerminalToolOutputSummarySnapshot out{.insightKinds = {},
                                          .errorLine = summary.errorLine,
                                          .warningLine = summary.warningLine,
                                          .url = summary.url,
                                          .filePath = summary.filePath,
                                          .commitHash = summary.commitHash,
                                          .stackTraceLine = summary.stackTraceLine};
    for (const auto kind : summary.insightKinds)
        out.insightKinds.emplace_back(toString(kind));
    return out;
}

} // namespace

Json TerminalToolOutputSummarySnapshot::toJson(const JsonCoding& c) const
{
    Json j = Json::object();
    put(j, "insightKinds", insightKinds, c);
    put(j, "errorLine", errorLine, c);
    put(j, "warningLine", warningLine, c);
    put(j, "url", url, c);
    put(j, "filePath", filePath, c);
    put(j, "commitHash", commitHash, c);
    put(j, "stackTraceLine", stackTraceLine, c);
    return j;
}

TerminalToolOutputSummarySnapshot TerminalToolOutputSummarySnapshot::fromJson(const Json& json, const JsonCoding& c)
{
    const Json& j = codec::requireObject(json);
    return {.insightKinds = required<std::vector<std::string>>(j, "insightKinds", c),
            .errorLine = optional<std::string>(j, "errorLine", c),
            .warningLine = optional<std::string>(j, "warningLine", c),
            .url = optional<std::string>(j, "url", c),
            .filePath = optional<std::string>(j, "filePath", c),
            .commitHash = optional<std::string>(j, "commitHash", c),
            .stackTraceLine = optional<std::string>(j, "stackTraceLine", c)};
}

TerminalToolCommandBlockSnapshot TerminalToolCommandBlockSnapshot::make(const TerminalCommandBlock& block)
{
    const auto risk = block.commandRisk();
    TerminalToolCommandBlockSnapshot out{
        .id = block.id,
        .command = block.command,
        .workingDirectory = block.workingDirectory,
        .startedAt = block.startedAt,
        .endedAt = block.endedAt,
        .exitCode = block.exitCode,
        .commandLifecycleState = std::string(toString(block.commandLifecycleState())),
        .commandRiskLevel = std::string(toString(risk.level)),
        .commandRiskReasons = risk.reasonTexts(),
        .commandStartSource = std::nullopt,
        .completionSource = std::nullopt,
        .commandBoundaryConfidence = std::string(toString(block.commandBoundaryConfidence())),
        .commandBoundaryReasons = {},
        .durationMilliseconds = block.durationMilliseconds(),
        .outputTail = block.outputTail,
        .outputCharacterCount = block.outputCharacterCount,
        .outputSummary = std::nullopt,
        .isInteractive = block.isInteractive,
    };
    if (block.commandStartSource)
        out.commandStartSource = std::string(toString(*block.commandStartSource));
    if (block.completionSource)
        out.completionSource = std::string(toString(*block.completionSource));
    for (const auto reason : block.commandBoundaryReasons())
        out.commandBoundaryReasons.emplace_back(toString(reason));
    if (block.outputSummary)
        out.outputSummary = summarySnapshot(*block.outputSummary);
    return out;
}

Json TerminalToolCommandBlockSnapshot::toJson(const JsonCoding& c) const
{
    Json j = Json::object();
    put(j, "id", id, c);
    put(j, "command", command, c);
    put(j, "workingDirectory", workingDirectory, c);
    put(j, "startedAt", startedAt, c);
    put(j, "endedAt", endedAt, c);
    put(j, "exitCode", exitCode, c);
    put(j, "commandLifecycleState", commandLifecycleState, c);
    put(j, "commandRiskLevel", commandRiskLevel, c);
    put(j, "commandRiskReasons", commandRiskReasons, c);
    put(j, "commandStartSource", commandStartSource, c);
    put(j, "completionSource", completionSource, c);
    put(j, "commandBoundaryConfidence", commandBoundaryConfidence, c);
    put(j, "commandBoundaryReasons", commandBoundaryReasons, c);
    put(j, "durationMilliseconds", durationMilliseconds, c);
    put(j, "outputTail", outputTail, c);
    put(j, "outputCharacterCount", outputCharacterCount, c);
    put(j, "outputSummary", outputSummary, c);
    put(j, "isInteractive", isInteractive, c);
    return j;
}

TerminalToolCommandBlockSnapshot TerminalToolCommandBlockSnapshot::fromJson(const Json& json, const JsonCoding& c)
{
    const Json& j = codec::requireObject(json);
    return {
        .id = required<Uuid>(j, "id", c),
        .command = required<std::string>(j, "command", c),
        .workingDirectory = optional<std::string>(j, "workingDirectory", c),
        .startedAt = required<Date>(j, "startedAt", c),
        .endedAt = optional<Date>(j, "endedAt", c),
        .exitCode = optional<std::int32_t>(j, "exitCode", c),
        .commandLifecycleState = required<std::string>(j, "commandLifecycleState", c),
        .commandRiskLevel = required<std::string>(j, "commandRiskLevel", c),
        .commandRiskReasons = required<std::vector<std::string>>(j, "commandRiskReasons", c),
        .commandStartSource = optional<std::string>(j, "commandStartSource", c),
        .completionSource = optional<std::string>(j, "completionSource", c),
        .commandBoundaryConfidence = required<std::string>(j, "commandBoundaryConfidence", c),
        .commandBoundaryReasons = required<std::vector<std::string>>(j, "commandBoundaryReasons", c),
        .durationMilliseconds = optional<std::int64_t>(j, "durationMilliseconds", c),
        .outputTail = required<std::string>(j, "outputTail", c),
        .outputCharacterCount = required<std::int64_t>(j, "outputCharacterCount", c),
        .outputSummary = optional<TerminalToolOutputSummarySnapshot>(j, "outputSummary", c),
        .isInteractive = required<bool>(j, "isInteractive", c),
    };
}

} // namespace corvane
