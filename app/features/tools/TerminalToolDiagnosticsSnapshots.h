#pragma once

#include "common/Date.h"
#include "runtime-core/codec/JsonCodec.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The failure diagnostics of a tab as the tool files write them: every identifier as UUID
// text and every enumeration as its wire text, copied from the diagnostics record.
namespace corvane {

// An analysis of failures that repeat with one fingerprint.
struct TerminalToolRepeatedFailureSnapshot {
    std::string diagnostic{};
    std::string fingerprint{};
    std::string matchKind{};
    std::vector<std::string> commandIDs{};
    std::vector<std::string> uniqueCommands{};
    std::vector<std::string> uniqueWorkingDirectories{};
    bool contextChanged = false;
    std::string contextStability{};
    std::vector<std::string> contextChangeReasons{};
    std::string firstCommandID{};
    std::string latestCommandID{};
    std::string firstCommand{};
    std::string latestCommand{};
    std::optional<std::string> firstWorkingDirectory{};
    std::optional<std::string> latestWorkingDirectory{};
    std::optional<std::int64_t> firstOutputTailLineNumber{};
    std::optional<std::string> firstOutputTailLineText{};
    std::optional<std::int64_t> latestOutputTailLineNumber{};
    std::optional<std::string> latestOutputTailLineText{};
    Date firstOccurredAt{};
    Date latestOccurredAt{};
    std::int64_t durationMilliseconds = 0;
    std::int64_t averageIntervalMilliseconds = 0;
    std::int64_t latestIntervalMilliseconds = 0;
    std::string latestIntervalTrend{};
    std::string cadence{};
    bool retryPauseRecommended = false;
    std::string retryPauseSeverity{};
    std::string retryPauseDecision{};
    std::string retryPauseDecisionConfidence{};
    std::optional<std::string> retryPauseDecisionAnchorCommandID{};
    std::vector<std::string> retryPauseDecisionReasons{};
    std::vector<std::string> retryPauseDecisionRefreshTriggers{};
    std::int64_t retryPauseCooldownMilliseconds = 0;
    std::optional<Date> retryPauseUntil{};
    std::vector<std::string> retryPauseReasons{};
    std::int64_t count = 0;

    bool operator==(const TerminalToolRepeatedFailureSnapshot&) const = default;
    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalToolRepeatedFailureSnapshot fromJson(const Json& json, const JsonCoding& coding = {});
};

// One read-only diagnostic step of the catalogue; every member is always written.
struct TerminalToolDiagnosticActionSnapshot {
    std::string id{};
    std::string sourceCategory{};
    std::string confidence{};
    std::int64_t priorityScore = 0;
    std::vector<std::string> priorityFactors{};
    std::vector<std::string> evidenceAnchors{};
    std::string actionScope{};
    std::string expectedResultKind{};
    std::vector<std::string> expectedResultFields{};
    std::vector<std::string> expectedResultSignals{};
    std::vector<std::string> resultParsingHints{};
    std::vector<std::string> resultInterpretationHints{};
    std::vector<std::string> resultDecisionHints{};
    std::vector<std::string> resultCaveats{};
    std::vector<std::string> sensitiveResultFields{};
    std::vector<std::string> resultRedactionHints{};
    std::vector<std::string> resultRefreshTriggers{};
    std::string resultPrivacyLevel{};
    std::string resultSharingPolicy{};
    std::string resultRetentionPolicy{};
    std::string title{};
    std::string rationale{};
    std::string command{};
    std::vector<std::string> expectedSignals{};
    std::vector<std::string> preflightChecks{};
    std::vector<std::string> automationGuardrails{};
    std::vector<std::string> userDecisionPoints{};
    std::vector<std::string> completionCriteria{};
    std::vector<std::string> fallbackNextSteps{};
    std::string safety{};
    std::string executionMode{};
    std::string executionTarget{};
    std::string resultValidityScope{};
    std::string resultFreshnessPolicy{};
    std::vector<std::string> resultReuseKeyFields{};
    std::string resultReusePolicy{};
    std::vector<std::string> resultReuseValidationChecks{};
    std::string retryCondition{};
    std::vector<std::string> confirmationReasons{};
    bool requiresConfirmation = false;

    bool operator==(const TerminalToolDiagnosticActionSnapshot&) const = default;
    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalToolDiagnosticActionSnapshot fromJson(const Json& json, const JsonCoding& coding = {});
};

// A tab's failure diagnostics over its newest command blocks.
struct TerminalToolCommandDiagnosticsSnapshot {
    std::int64_t schemaVersion = 0;
    std::int64_t failedCommandCount = 0;
    std::int64_t diagnosticPriorityScore = 0;
    std::vector<std::string> diagnosticPriorityFactors{};
    std::string diagnosticSeverity{};
    std::string diagnosticCategory{};
    std::optional<std::string> diagnosticCategoryEvidence{};
    std::string diagnosticCategoryConfidence{};
    std::optional<std::string> latestFailedCommandID{};
    std::optional<std::string> latestFailedCommand{};
    std::optional<std::string> latestFailedWorkingDirectory{};
    std::optional<std::int64_t> latestFailedExitCode{};
    std::optional<std::int64_t> latestFailedDurationMilliseconds{};
    std::optional<std::string> latestFailedCommandLifecycleState{};
    std::optional<std::string> latestFailedCommandRiskLevel{};
    std::vector<std::string> latestFailedCommandRiskReasons{};
    std::optional<std::string> latestFailedCommandStartSource{};
    std::optional<std::string> latestFailedCompletionSource{};
    std::optional<std::string> latestFailedCommandBoundaryConfidence{};
    std::vector<std::string> latestFailedCommandBoundaryReasons{};
    std::optional<std::string> recentFailureCommandID{};
    std::optional<std::string> recentFailureWorkingDirectory{};
    std::optional<std::string> recentFailureDiagnostic{};
    std::optional<std::string> recentFailureFingerprint{};
    std::optional<std::int64_t> recentFailureOutputTailLineNumber{};
    std::optional<std::string> recentFailureOutputTailLineText{};
    std::optional<TerminalToolRepeatedFailureSnapshot> repeatedFailureDiagnostic{};
    std::optional<std::string> suggestedNextInspection{};
    std::optional<std::string> suggestedNextCommand{};
    std::optional<TerminalToolDiagnosticActionSnapshot> suggestedNextAction{};

    // The record of a tab none of whose examined blocks failed.
    [[nodiscard]] static TerminalToolCommandDiagnosticsSnapshot none(std::int64_t schemaVersion = 1);

    bool operator==(const TerminalToolCommandDiagnosticsSnapshot&) const = default;
    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalToolCommandDiagnosticsSnapshot fromJson(const Json& json,
                                                                         const JsonCoding& coding = {});
};

} // namespace corvane
