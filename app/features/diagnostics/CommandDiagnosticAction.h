#pragma once

#include "app/features/diagnostics/FailureDiagnostics.h"
#include "runtime-core/codec/JsonCodec.h"

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace corvane {

// Severity, category with evidence and confidence, and priority factors of a list of blocks.
namespace CommandDiagnosticRanking {

struct Category {
    CommandDiagnosticCategory category = CommandDiagnosticCategory::none;
    std::optional<std::string> evidence{};
    CommandDiagnosticConfidence confidence = CommandDiagnosticConfidence::none;
    bool operator==(const Category&) const = default;
};

[[nodiscard]] CommandDiagnosticSeverity diagnosticSeverity(std::int64_t failedCount,
                                                           const std::optional<std::string>& diagnostic,
                                                           const std::optional<RepeatedFailureDiagnostic>& repeated);
[[nodiscard]] Category diagnosticCategory(std::int64_t failedCount, const std::optional<std::string>& command,
                                          const std::optional<std::string>& diagnostic,
                                          const std::optional<RepeatedFailureDiagnostic>& repeated);
[[nodiscard]] std::vector<CommandDiagnosticPriorityFactor>
diagnosticPriorityFactors(std::int64_t failedCount, CommandDiagnosticSeverity severity,
                          CommandDiagnosticCategory category, CommandDiagnosticConfidence confidence,
                          const std::optional<RepeatedFailureDiagnostic>& repeated);

} // namespace CommandDiagnosticRanking

// What the diagnostics record knows when it suggests the next action.
struct CommandDiagnosticActionInputs {
    std::int64_t failedCount = 0;
    std::optional<Uuid> latestFailedCommandID{};
    std::optional<std::string> latestFailedCommand{};
    std::optional<Uuid> recentFailureCommandID{};
    std::optional<std::string> recentFailureWorkingDirectory{};
    std::optional<std::string> recentFailureDiagnostic{};
    std::optional<std::string> recentFailureFingerprint{};
    std::optional<std::int64_t> recentFailureOutputTailLineNumber{};
    std::optional<std::string> recentFailureOutputTailLineText{};
    const RepeatedFailureDiagnostic* repeatedFailureDiagnostic = nullptr;
    CommandDiagnosticCategory category = CommandDiagnosticCategory::none;
    std::optional<std::string> categoryEvidence{};
    CommandDiagnosticConfidence categoryConfidence = CommandDiagnosticConfidence::none;
    std::int64_t priorityScore = 0;
    std::vector<CommandDiagnosticPriorityFactor> priorityFactors{};
};

// One safe, read-only inspection step suggested after a failed command, staged for the user
// and never run by the diagnostics.
struct CommandDiagnosticAction {
    CommandDiagnosticActionID id;
    CommandDiagnosticCategory sourceCategory;
    CommandDiagnosticConfidence confidence;
    std::int64_t priorityScore;
    std::vector<CommandDiagnosticPriorityFactor> priorityFactors;
    std::vector<CommandDiagnosticEvidenceAnchor> evidenceAnchors;
    CommandDiagnosticActionScope actionScope;
    CommandDiagnosticActionResultKind expectedResultKind;
    std::vector<CommandDiagnosticActionResultField> expectedResultFields;
    std::vector<CommandDiagnosticActionResultSignal> expectedResultSignals;
    std::vector<CommandDiagnosticActionResultParsingHint> resultParsingHints;
    std::vector<CommandDiagnosticActionResultInterpretationHint> resultInterpretationHints;
    std::vector<CommandDiagnosticActionResultDecisionHint> resultDecisionHints;
    std::vector<CommandDiagnosticActionResultCaveat> resultCaveats;
    std::vector<CommandDiagnosticActionResultField> sensitiveResultFields;
    std::vector<CommandDiagnosticActionRedactionHint> resultRedactionHints;
    std::vector<CommandDiagnosticActionRefreshTrigger> resultRefreshTriggers;
    CommandDiagnosticActionPrivacyLevel resultPrivacyLevel;
    CommandDiagnosticActionSharingPolicy resultSharingPolicy;
    CommandDiagnosticActionRetentionPolicy resultRetentionPolicy;
    std::string title;
    std::string rationale;
    std::string command;
    std::vector<std::string> expectedSignals;
    std::vector<std::string> preflightChecks;
    std::vector<std::string> automationGuardrails;
    std::vector<std::string> userDecisionPoints;
    std::vector<std::string> completionCriteria;
    std::vector<std::string> fallbackNextSteps;
    CommandDiagnosticActionSafety safety;
    CommandDiagnosticActionExecutionMode executionMode;
    CommandDiagnosticActionExecutionTarget executionTarget;
    CommandDiagnosticActionResultValidityScope resultValidityScope;
    CommandDiagnosticActionResultFreshnessPolicy resultFreshnessPolicy;
    std::vector<CommandDiagnosticActionResultReuseKeyField> resultReuseKeyFields;
    CommandDiagnosticActionResultReusePolicy resultReusePolicy;
    std::vector<CommandDiagnosticActionResultReuseValidationCheck> resultReuseValidationChecks;
    CommandDiagnosticActionRetryCondition retryCondition;
    std::vector<CommandDiagnosticActionConfirmationReason> confirmationReasons;
    bool requiresConfirmation;

    // Texts compare canonically (NFC), everything else by value, lists in order.
    bool operator==(const CommandDiagnosticAction& other) const;

    // All 40 keys, vocabulary values as raw texts, empty lists as empty arrays.
    [[nodiscard]] Json toJson() const;
    // Every key required with its type; the first failing member, in member order, throws a
    // JsonDecodeError naming its key. Extra keys are ignored.
    [[nodiscard]] static CommandDiagnosticAction fromJson(const Json& json);

    // The catalog action of the category; none for no failure or category none.
    [[nodiscard]] static std::optional<CommandDiagnosticAction> suggested(const CommandDiagnosticActionInputs& inputs);
};

} // namespace corvane
