#include "app/features/tools/TerminalToolDiagnosticsSnapshots.h"

namespace corvane {

Json TerminalToolRepeatedFailureSnapshot::toJson(const JsonCoding& c) const
{
    Json j = Json::object();
    put(j, "diagnostic", diagnostic, c);
    put(j, "fingerprint", fingerprint, c);
    put(j, "matchKind", matchKind, c);
    put(j, "commandIDs", commandIDs, c);
    put(j, "uniqueCommands", uniqueCommands, c);
    put(j, "uniqueWorkingDirectories", uniqueWorkingDirectories, c);
    put(j, "contextChanged", contextChanged, c);
    put(j, "contextStability", contextStability, c);
    put(j, "contextChangeReasons", contextChangeReasons, c);
    put(j, "firstCommandID", firstCommandID, c);
    put(j, "latestCommandID", latestCommandID, c);
    put(j, "firstCommand", firstCommand, c);
    put(j, "latestCommand", latestCommand, c);
    put(j, "firstWorkingDirectory", firstWorkingDirectory, c);
    put(j, "latestWorkingDirectory", latestWorkingDirectory, c);
    put(j, "firstOutputTailLineNumber", firstOutputTailLineNumber, c);
    put(j, "firstOutputTailLineText", firstOutputTailLineText, c);
    put(j, "latestOutputTailLineNumber", latestOutputTailLineNumber, c);
    put(j, "latestOutputTailLineText", latestOutputTailLineText, c);
    put(j, "firstOccurredAt", firstOccurredAt, c);
    put(j, "latestOccurredAt", latestOccurredAt, c);
    put(j, "durationMilliseconds", durationMilliseconds, c);
    put(j, "averageIntervalMilliseconds", averageIntervalMilliseconds, c);
    put(j, "latestIntervalMilliseconds", latestIntervalMilliseconds, c);
    put(j, "latestIntervalTrend", latestIntervalTrend, c);
    put(j, "cadence", cadence, c);
    put(j, "retryPauseRecommended", retryPauseRecommended, c);
    put(j, "retryPauseSeverity", retryPauseSeverity, c);
    put(j, "retryPauseDecision", retryPauseDecision, c);
    put(j, "retryPauseDecisionConfidence", retryPauseDecisionConfidence, c);
    put(j, "retryPauseDecisionAnchorCommandID", retryPauseDecisionAnchorCommandID, c);
    put(j, "retryPauseDecisionReasons", retryPauseDecisionReasons, c);
    put(j, "retryPauseDecisionRefreshTriggers", retryPauseDecisionRefreshTriggers, c);
    put(j, "retryPauseCooldownMilliseconds", retryPauseCooldownMilliseconds, c);
    put(j, "retryPauseUntil", retryPauseUntil, c);
    put(j, "retryPauseReasons", retryPauseReasons, c);
    put(j, "count", count, c);
    return j;
}

TerminalToolRepeatedFailureSnapshot TerminalToolRepeatedFailureSnapshot::fromJson(const Json& json, const JsonCoding& c)
{
    const Json& j = codec::requireObject(json);
    return {
        .diagnostic = required<std::string>(j, "diagnostic", c),
        .fingerprint = required<std::string>(j, "fingerprint", c),
        .matchKind = required<std::string>(j, "matchKind", c),
        .commandIDs = required<std::vector<std::string>>(j, "commandIDs", c),
        .uniqueCommands = required<std::vector<std::string>>(j, "uniqueCommands", c),
        .uniqueWorkingDirectories = required<std::vector<std::string>>(j, "uniqueWorkingDirectories", c),
        .contextChanged = required<bool>(j, "contextChanged", c),
        .contextStability = required<std::string>(j, "contextStability", c),
        .contextChangeReasons = required<std::vector<std::string>>(j, "contextChangeReasons", c),
        .firstCommandID = required<std::string>(j, "firstCommandID", c),
        .latestCommandID = required<std::string>(j, "latestCommandID", c),
        .firstCommand = required<std::string>(j, "firstCommand", c),
        .latestCommand = required<std::string>(j, "latestCommand", c),
        .firstWorkingDirectory = optional<std::string>(j, "firstWorkingDirectory", c),
        .latestWorkingDirectory = optional<std::string>(j, "latestWorkingDirectory", c),
        .firstOutputTailLineNumber = optional<std::int64_t>(j, "firstOutputTailLineNumber", c),
        .firstOutputTailLineText = optional<std::string>(j, "firstOutputTailLineText", c),
        .latestOutputTailLineNumber = optional<std::int64_t>(j, "latestOutputTailLineNumber", c),
        .latestOutputTailLineText = optional<std::string>(j, "latestOutputTailLineText", c),
        .firstOccurredAt = required<Date>(j, "firstOccurredAt", c),
        .latestOccurredAt = required<Date>(j, "latestOccurredAt", c),
        .durationMilliseconds = required<std::int64_t>(j, "durationMilliseconds", c),
        .averageIntervalMilliseconds = required<std::int64_t>(j, "averageIntervalMilliseconds", c),
        .latestIntervalMilliseconds = required<std::int64_t>(j, "latestIntervalMilliseconds", c),
        .latestIntervalTrend = required<std::string>(j, "latestIntervalTrend", c),
        .cadence = required<std::string>(j, "cadence", c),
        .retryPauseRecommended = required<bool>(j, "retryPauseRecommended", c),
        .retryPauseSeverity = required<std::string>(j, "retryPauseSeverity", c),
        .retryPauseDecision = required<std::string>(j, "retryPauseDecision", c),
        .retryPauseDecisionConfidence = required<std::string>(j, "retryPauseDecisionConfidence", c),
        .retryPauseDecisionAnchorCommandID = optional<std::string>(j, "retryPauseDecisionAnchorCommandID", c),
        .retryPauseDecisionReasons = required<std::vector<std::string>>(j, "retryPauseDecisionReasons", c),
        .retryPauseDecisionRefreshTriggers = required<std::vector<std::string>>(j, "retryPauseDecisionRefreshTriggers",
                                                                                c),
        .retryPauseCooldownMilliseconds = required<std::int64_t>(j, "retryPauseCooldownMilliseconds", c),
        .retryPauseUntil = optional<Date>(j, "retryPauseUntil", c),
        .retryPauseReasons = required<std::vector<std::string>>(j, "retryPauseReasons", c),
        .count = required<std::int64_t>(j, "count", c),
    };
}

Json TerminalToolDiagnosticActionSnapshot::toJson(const JsonCoding& c) const
{
    Json j = Json::object();
    put(j, "id", id, c);
    put(j, "sourceCategory", sourceCategory, c);
    put(j, "confidence", confidence, c);
    put(j, "priorityScore", priorityScore, c);
    put(j, "priorityFactors", priorityFactors, c);
    put(j, "evidenceAnchors", evidenceAnchors, c);
    put(j, "actionScope", actionScope, c);
    put(j, "expectedResultKind", expectedResultKind, c);
    put(j, "expectedResultFields", expectedResultFields, c);
    put(j, "expectedResultSignals", expectedResultSignals, c);
    put(j, "resultParsingHints", resultParsingHints, c);
    put(j, "resultInterpretationHints", resultInterpretationHints, c);
    put(j, "resultDecisionHints", resultDecisionHints, c);
    put(j, "resultCaveats", resultCaveats, c);
    put(j, "sensitiveResultFields", sensitiveResultFields, c);
    put(j, "resultRedactionHints", resultRedactionHints, c);
    put(j, "resultRefreshTriggers", resultRefreshTriggers, c);
    put(j, "resultPrivacyLevel", resultPrivacyLevel, c);
    put(j, "resultSharingPolicy", resultSharingPolicy, c);
    put(j, "resultRetentionPolicy", resultRetentionPolicy, c);
    put(j, "title", title, c);
    put(j, "rationale", rationale, c);
    put(j, "command", command, c);
    put(j, "expectedSignals", expectedSignals, c);
    put(j, "preflightChecks", preflightChecks, c);
    put(j, "automationGuardrails", automationGuardrails, c);
    put(j, "userDecisionPoints", userDecisionPoints, c);
    put(j, "completionCriteria", completionCriteria, c);
    put(j, "fallbackNextSteps", fallbackNextSteps, c);
    put(j, "safety", safety, c);
    put(j, "executionMode", executionMode, c);
    put(j, "executionTarget", executionTarget, c);
    put(j, "resultValidityScope", resultValidityScope, c);
    put(j, "resultFreshnessPolicy", resultFreshnessPolicy, c);
    put(j, "resultReuseKeyFields", resultReuseKeyFields, c);
    put(j, "resultReusePolicy", resultReusePolicy, c);
    put(j, "resultReuseValidationChecks", resultReuseValidationChecks, c);
    put(j, "retryCondition", retryCondition, c);
    put(j, "confirmationReasons", confirmationReasons, c);
    put(j, "requiresConfirmation", requiresConfirmation, c);
    return j;
}

TerminalToolDiagnosticActionSnapshot TerminalToolDiagnosticActionSnapshot::fromJson(const Json& json,
                                                                                    const JsonCoding& c)
{
    const Json& j = codec::requireObject(json);
    return {
        .id = required<std::string>(j, "id", c),
        .sourceCategory = required<std::string>(j, "sourceCategory", c),
        .confidence = required<std::string>(j, "confidence", c),
        .priorityScore = required<std::int64_t>(j, "priorityScore", c),
        .priorityFactors = required<std::vector<std::string>>(j, "priorityFactors", c),
        .evidenceAnchors = required<std::vector<std::string>>(j, "evidenceAnchors", c),
        .actionScope = required<std::string>(j, "actionScope", c),
        .expectedResultKind = required<std::string>(j, "expectedResultKind", c),
        .expectedResultFields = required<std::vector<std::string>>(j, "expectedResultFields", c),
        .expectedResultSignals = required<std::vector<std::string>>(j, "expectedResultSignals", c),
        .resultParsingHints = required<std::vector<std::string>>(j, "resultParsingHints", c),
        .resultInterpretationHints = required<std::vector<std::string>>(j, "resultInterpretationHints", c),
        .resultDecisionHints = required<std::vector<std::string>>(j, "resultDecisionHints", c),
        .resultCaveats = required<std::vector<std::string>>(j, "resultCaveats", c),
        .sensitiveResultFields = required<std::vector<std::string>>(j, "sensitiveResultFields", c),
        .resultRedactionHints = required<std::vector<std::string>>(j, "resultRedactionHints", c),
        .resultRefreshTriggers = required<std::vector<std::string>>(j, "resultRefreshTriggers", c),
        .resultPrivacyLevel = required<std::string>(j, "resultPrivacyLevel", c),
        .resultSharingPolicy = required<std::string>(j, "resultSharingPolicy", c),
        .resultRetentionPolicy = required<std::string>(j, "resultRetentionPolicy", c),
        .title = required<std::string>(j, "title", c),
        .rationale = required<std::string>(j, "rationale", c),
        .command = required<std::string>(j, "command", c),
        .expectedSignals = required<std::vector<std::string>>(j, "expectedSignals", c),
        .preflightChecks = required<std::vector<std::string>>(j, "preflightChecks", c),
        .automationGuardrails = required<std::vector<std::string>>(j, "automationGuardrails", c),
        .userDecisionPoints = required<std::vector<std::string>>(j, "userDecisionPoints", c),
        .completionCriteria = required<std::vector<std::string>>(j, "completionCriteria", c),
        .fallbackNextSteps = required<std::vector<std::string>>(j, "fallbackNextSteps", c),
        .safety = required<std::string>(j, "safety", c),
        .executionMode = required<std::string>(j, "executionMode", c),
        .executionTarget = required<std::string>(j, "executionTarget", c),
        .resultValidityScope = required<std::string>(j, "resultValidityScope", c),
        .resultFreshnessPolicy = required<std::string>(j, "resultFreshnessPolicy", c),
        .resultReuseKeyFields = required<std::vector<std::string>>(j, "resultReuseKeyFields", c),
        .resultReusePolicy = required<std::string>(j, "resultReusePolicy", c),
        .resultReuseValidationChecks = required<std::vector<std::string>>(j, "resultReuseValidationChecks", c),
        .retryCondition = required<std::string>(j, "retryCondition", c),
        .confirmationReasons = required<std::vector<std::string>>(j, "confirmationReasons", c),
        .requiresConfirmation = required<bool>(j, "requiresConfirmation", c),
    };
}

Json TerminalToolCommandDiagnosticsSnapshot::toJson(const JsonCoding& c) const
{
    Json j = Json::object();
    put(j, "schemaVersion", schemaVersion, c);
    put(j, "failedCommandCount", failedCommandCount, c);
    put(j, "diagnosticPriorityScore", diagnosticPriorityScore, c);
    put(j, "diagnosticPriorityFactors", diagnosticPriorityFactors, c);
    put(j, "diagnosticSeverity", diagnosticSeverity, c);
    put(j, "diagnosticCategory", diagnosticCategory, c);
    put(j, "diagnosticCategoryEvidence", diagnosticCategoryEvidence, c);
    put(j, "diagnosticCategoryConfidence", diagnosticCategoryConfidence, c);
    put(j, "latestFailedCommandID", latestFailedCommandID, c);
    put(j, "latestFailedCommand", latestFailedCommand, c);
    put(j, "latestFailedWorkingDirectory", latestFailedWorkingDirectory, c);
    put(j, "latestFailedExitCode", latestFailedExitCode, c);
    put(j, "latestFailedDurationMilliseconds", latestFailedDurationMilliseconds, c);
    put(j, "latestFailedCommandLifecycleState", latestFailedCommandLifecycleState, c);
    put(j, "latestFailedCommandRiskLevel", latestFailedCommandRiskLevel, c);
    put(j, "latestFailedCommandRiskReasons", latestFailedCommandRiskReasons, c);
    put(j, "latestFailedCommandStartSource", latestFailedCommandStartSource, c);
    put(j, "latestFailedCompletionSource", latestFailedCompletionSource, c);
    put(j, "latestFailedCommandBoundaryConfidence", latestFailedCommandBoundaryConfidence, c);
    put(j, "latestFailedCommandBoundaryReasons", latestFailedCommandBoundaryReasons, c);
    put(j, "recentFailureCommandID", recentFailureCommandID, c);
    put(j, "recentFailureWorkingDirectory", recentFailureWorkingDirectory, c);
    put(j, "recentFailureDiagnostic", recentFailureDiagnostic, c);
    put(j, "recentFailureFingerprint", recentFailureFingerprint, c);
    put(j, "recentFailureOutputTailLineNumber", recentFailureOutputTailLineNumber, c);
    put(j, "recentFailureOutputTailLineText", recentFailureOutputTailLineText, c);
    put(j, "repeatedFailureDiagnostic", repeatedFailureDiagnostic, c);
    put(j, "suggestedNextInspection", suggestedNextInspection, c);
    put(j, "suggestedNextCommand", suggestedNextCommand, c);
    put(j, "suggestedNextAction", suggestedNextAction, c);
    return j;
}

TerminalToolCommandDiagnosticsSnapshot TerminalToolCommandDiagnosticsSnapshot::fromJson(const Json& json,
                                                                                        const JsonCoding& c)
{
    const Json& j = codec::requireObject(json);
    return {
        .schemaVersion = required<std::int64_t>(j, "schemaVersion", c),
        .failedCommandCount = required<std::int64_t>(j, "failedCommandCount", c),
        .diagnosticPriorityScore = required<std::int64_t>(j, "diagnosticPriorityScore", c),
        .diagnosticPriorityFactors = required<std::vector<std::string>>(j, "diagnosticPriorityFactors", c),
        .diagnosticSeverity = required<std::string>(j, "diagnosticSeverity", c),
        .diagnosticCategory = required<std::string>(j, "diagnosticCategory", c),
        .diagnosticCategoryEvidence = optional<std::string>(j, "diagnosticCategoryEvidence", c),
        .diagnosticCategoryConfidence = required<std::string>(j, "diagnosticCategoryConfidence", c),
        .latestFailedCommandID = optional<std::string>(j, "latestFailedCommandID", c),
        .latestFailedCommand = optional<std::string>(j, "latestFailedCommand", c),
        .latestFailedWorkingDirectory = optional<std::string>(j, "latestFailedWorkingDirectory", c),
        .latestFailedExitCode = optional<std::int64_t>(j, "latestFailedExitCode", c),
        .latestFailedDurationMilliseconds = optional<std::int64_t>(j, "latestFailedDurationMilliseconds", c),
        .latestFailedCommandLifecycleState = optional<std::string>(j, "latestFailedCommandLifecycleState", c),
        .latestFailedCommandRiskLevel = optional<std::string>(j, "latestFailedCommandRiskLevel", c),
        .latestFailedCommandRiskReasons = required<std::vector<std::string>>(j, "latestFailedCommandRiskReasons", c),
        .latestFailedCommandStartSource = optional<std::string>(j, "latestFailedCommandStartSource", c),
        .latestFailedCompletionSource = optional<std::string>(j, "latestFailedCompletionSource", c),
        .latestFailedCommandBoundaryConfidence = optional<std::string>(j, "latestFailedCommandBoundaryConfidence", c),
        .latestFailedCommandBoundaryReasons = required<std::vector<std::string>>(
            j, "latestFailedCommandBoundaryReasons", c),
        .recentFailureCommandID = optional<std::string>(j, "recentFailureCommandID", c),
        .recentFailureWorkingDirectory = optional<std::string>(j, "recentFailureWorkingDirectory", c),
        .recentFailureDiagnostic = optional<std::string>(j, "recentFailureDiagnostic", c),
        .recentFailureFingerprint = optional<std::string>(j, "recentFailureFingerprint", c),
        .recentFailureOutputTailLineNumber = optional<std::int64_t>(j, "recentFailureOutputTailLineNumber", c),
        .recentFailureOutputTailLineText = optional<std::string>(j, "recentFailureOutputTailLineText", c),
        .repeatedFailureDiagnostic = optional<TerminalToolRepeatedFailureSnapshot>(j, "repeatedFailureDiagnostic", c),
        .suggestedNextInspection = optional<std::string>(j, "suggestedNextInspection", c),
        .suggestedNextCommand = optional<std::string>(j, "suggestedNextCommand", c),
        .suggestedNextAction = optional<TerminalToolDiagnosticActionSnapshot>(j, "suggestedNextAction", c),
    };
}

TerminalToolCommandDiagnosticsSnapshot TerminalToolCommandDiagnosticsSnapshot::none(std::int64_t schemaVersion)
{
    TerminalToolCommandDiagnosticsSnapshot out;
    out.schemaVersion = schemaVersion;
    out.diagnosticSeverity = "none";
    out.diagnosticCategory = "none";
    out.diagnosticCategoryConfidence = "none";
    return out;
}

} // namespace corvane
