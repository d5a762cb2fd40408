// The tool files' copy of a diagnostics record: identifiers as UUID text, enumerations as
// their wire texts; nothing is computed here.
#include "app/features/tools/TerminalToolDiagnosticsConversion.h"

#include "runtime-core/codec/EnumTable.h"

namespace corvane {

namespace {

template <class E>
std::vector<std::string> texts(const std::vector<E>& values)
{
    std::vector<std::string> out;
    out.reserve(values.size());
    for (const auto value : values)
        out.emplace_back(toString(value));
    return out;
}

template <class E>
std::optional<std::string> text(const std::optional<E>& value)
{
    return value ? std::optional<std::string>(toString(*value)) : std::nullopt;
}

std::optional<std::string> idText(const std::optional<Uuid>& id)
{
    return id ? std::optional(id->toString()) : std::nullopt;
}

} // namespace

TerminalToolRepeatedFailureSnapshot toolSnapshot(const RepeatedFailureDiagnostic& d)
{
    TerminalToolRepeatedFailureSnapshot s;
    s.diagnostic = d.diagnostic;
    s.fingerprint = d.fingerprint;
    s.matchKind = toString(d.matchKind);
    for (const auto& id : d.commandIDs)
        s.commandIDs.push_back(id.toString());
    s.uniqueCommands = d.uniqueCommands;
    s.uniqueWorkingDirectories = d.uniqueWorkingDirectories;
    s.contextChanged = d.contextChanged;
    s.contextStability = toString(d.contextStability);
    s.contextChangeReasons = texts(d.contextChangeReasons);
    s.firstCommandID = d.firstCommandID.toString();
    s.latestCommandID = d.latestCommandID.toString();
    s.firstCommand = d.firstCommand;
    s.latestCommand = d.latestCommand;
    s.firstWorkingDirectory = d.firstWorkingDirectory;
    s.latestWorkingDirectory = d.latestWorkingDirectory;
    s.firstOutputTailLineNumber = d.firstOutputTailLineNumber;
    s.firstOutputTailLineText = d.firstOutputTailLineText;
    s.latestOutputTailLineNumber = d.latestOutputTailLineNumber;
    s.latestOutputTailLineText = d.latestOutputTailLineText;
    s.firstOccurredAt = d.firstOccurredAt;
    s.latestOccurredAt = d.latestOccurredAt;
    s.durationMilliseconds = d.durationMilliseconds;
    s.averageIntervalMilliseconds = d.averageIntervalMilliseconds;
    s.latestIntervalMilliseconds = d.latestIntervalMilliseconds;
    s.latestIntervalTrend = toString(d.latestIntervalTrend);
    s.cadence = toString(d.cadence);
    s.retryPauseRecommended = d.retryPauseRecommended;
    s.retryPauseSeverity = toString(d.retryPauseSeverity);
    s.retryPauseDecision = toString(d.retryPauseDecision);
    s.retryPauseDecisionConfidence = toString(d.retryPauseDecisionConfidence);
    s.retryPauseDecisionAnchorCommandID = idText(d.retryPauseDecisionAnchorCommandID);
    s.retryPauseDecisionReasons = texts(d.retryPauseDecisionReasons);
    s.retryPauseDecisionRefreshTriggers = texts(d.retryPauseDecisionRefreshTriggers);
    s.retryPauseCooldownMilliseconds = d.retryPauseCooldownMilliseconds;
    s.retryPauseUntil = d.retryPauseUntil;
    s.retryPauseReasons = texts(d.retryPauseReasons);
    s.count = d.count;
    return s;
}

TerminalToolDiagnosticActionSnapshot toolSnapshot(const CommandDiagnosticAction& action)
{
    // The action's own JSON form already holds every member under its key as wire text.
    return TerminalToolDiagnosticActionSnapshot::fromJson(action.toJson());
}

TerminalToolCommandDiagnosticsSnapshot toolSnapshot(const CommandBlockDiagnostics& d, std::int64_t schemaVersion)
{
    TerminalToolCommandDiagnosticsSnapshot s;
    s.schemaVersion = schemaVersion;
    s.failedCommandCount = d.failedCommandCount;
    s.diagnosticPriorityScore = d.diagnosticPriorityScore;
    s.diagnosticPriorityFactors = texts(d.diagnosticPriorityFactors);
    s.diagnosticSeverity = toString(d.diagnosticSeverity);
    s.diagnosticCategory = toString(d.diagnosticCategory);
    s.diagnosticCategoryEvidence = d.diagnosticCategoryEvidence;
    s.diagnosticCategoryConfidence = toString(d.diagnosticCategoryConfidence);
    s.latestFailedCommandID = idText(d.latestFailedCommandID);
    s.latestFailedCommand = d.latestFailedCommand;
    s.latestFailedWorkingDirectory = d.latestFailedWorkingDirectory;
    if (d.latestFailedExitCode)
        s.latestFailedExitCode = *d.latestFailedExitCode;
    s.latestFailedDurationMilliseconds = d.latestFailedDurationMilliseconds;
    s.latestFailedCommandLifecycleState = text(d.latestFailedCommandLifecycleState);
    s.latestFailedCommandRiskLevel = text(d.latestFailedCommandRiskLevel);
    s.latestFailedCommandRiskReasons = texts(d.latestFailedCommandRiskReasons);
    s.latestFailedCommandStartSource = text(d.latestFailedCommandStartSource);
    s.latestFailedCompletionSource = text(d.latestFailedCompletionSource);
    s.latestFailedCommandBoundaryConfidence = text(d.latestFailedCommandBoundaryConfidence);
    s.latestFailedCommandBoundaryReasons = texts(d.latestFailedCommandBoundaryReasons);
    s.recentFailureCommandID = idText(d.recentFailureCommandID);
    s.recentFailureWorkingDirectory = d.recentFailureWorkingDirectory;
    s.recentFailureDiagnostic = d.recentFailureDiagnostic;
    s.recentFailureFingerprint = d.recentFailureFingerprint;
    s.recentFailureOutputTailLineNumber = d.recentFailureOutputTailLineNumber;
    s.recentFailureOutputTailLineText = d.recentFailureOutputTailLineText;
    if (d.repeatedFailureDiagnostic)
        s.repeatedFailureDiagnostic = toolSnapshot(*d.repeatedFailureDiagnostic);
    s.suggestedNextInspection = d.suggestedNextInspection;
    s.suggestedNextCommand = d.suggestedNextCommand;
    if (d.suggestedNextAction)
        s.suggestedNextAction = toolSnapshot(*d.suggestedNextAction);
    return s;
}

} // namespace corvane
