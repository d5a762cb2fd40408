/*
 * Declares the results of SSH route probes and what is derived from them. The interpreter turns
 * the output of one probe into a step result, which is filed by plan position; the summary, the
 * advisor and the report read that map together with the plan. The types are plain values compared
 * field by field, and the functions that build them take what they need as arguments instead of
 * sharing state.
 */
#pragma once

#include "app/features/ssh/SSHRouteDiagnostics.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// needsAttention stands for exit code 0 without recognized output, unknown for neither a known
// phrase nor an exit code. A step that has not been run has no status: it is absent from the map.
enum class SSHRouteDiagnosticResultStatus { passed, failed, needsAttention, unknown };

template <>
struct EnumTable<SSHRouteDiagnosticResultStatus> {
    using E = SSHRouteDiagnosticResultStatus;
    // These names end up in localization keys, so changing one changes the key that is looked up.
    // The array length is written out and must grow with a new enumerator.
    static constexpr std::array<std::pair<E, std::string_view>, 4> entries{{
        {E::passed, "passed"},
        {E::failed, "failed"},
        {E::needsAttention, "needsAttention"},
        {E::unknown, "unknown"},
    }};
};

// Localized: "ssh.route_result.status.<raw>".
[[nodiscard]] std::string title(SSHRouteDiagnosticResultStatus status);

struct SSHRouteDiagnosticStepResult {
    SSHRouteDiagnosticResultStatus status = SSHRouteDiagnosticResultStatus::unknown;
    std::string summary{};
    // A single trimmed line of the probe's output in its original case. Unset when the output was
    // blank, or when a step passed without a line to show for it.
    std::optional<std::string> evidence{};
    bool operator==(const SSHRouteDiagnosticStepResult&) const = default;
};

// Results by the zero-based position of their plan step.
using SSHRouteDiagnosticResults = std::map<std::int64_t, SSHRouteDiagnosticStepResult>;

// After make, parsedSteps equals the sum of the four status counters.
struct SSHRouteDiagnosticResultSummary {
    std::int64_t totalSteps = 0;
    std::int64_t parsedSteps = 0;
    std::int64_t passed = 0;
    std::int64_t failed = 0;
    std::int64_t needsAttention = 0;
    std::int64_t unknown = 0;

    // Counts the results of positions 0..totalSteps-1 only.
    [[nodiscard]] static SSHRouteDiagnosticResultSummary make(std::int64_t totalSteps,
                                                              const SSHRouteDiagnosticResults& results);
    [[nodiscard]] bool hasParsedSteps() const { return parsedSteps > 0; }
    // The clamp keeps a negative total, or counters filled in by hand, from giving a negative
    // remainder.
    [[nodiscard]] std::int64_t remainingSteps() const { return std::max<std::int64_t>(totalSteps - parsedSteps, 0); }
    [[nodiscard]] std::optional<SSHRouteDiagnosticResultStatus> overallStatus() const;
    bool operator==(const SSHRouteDiagnosticResultSummary&) const = default;
};

// The four failure kinds follow the probe kind of the failed step. continueChecks is chosen when
// the results so far passed but steps remain.
enum class SSHRouteDiagnosticRecommendationKind {
    allPassed,
    continueChecks,
    dnsFailure,
    tcpFailure,
    configFailure,
    verboseFailure,
    needsAttention,
    unknown,
};

template <>
struct EnumTable<SSHRouteDiagnosticRecommendationKind> {
    using E = SSHRouteDiagnosticRecommendationKind;
    static constexpr std::array<std::pair<E, std::string_view>, 8> entries{{
        {E::allPassed, "allPassed"},
        {E::continueChecks, "continueChecks"},
        {E::dnsFailure, "dnsFailure"},
        {E::tcpFailure, "tcpFailure"},
        {E::configFailure, "configFailure"},
        {E::verboseFailure, "verboseFailure"},
        {E::needsAttention, "needsAttention"},
        {E::unknown, "unknown"},
    }};
};

struct SSHRouteDiagnosticRecommendation {
    SSHRouteDiagnosticRecommendationKind kind = SSHRouteDiagnosticRecommendationKind::unknown;
    // The status behind the advice, not that of the related step: continueChecks carries passed
    // although its step has no result yet.
    SSHRouteDiagnosticResultStatus status = SSHRouteDiagnosticResultStatus::unknown;
    std::optional<std::int64_t> relatedStepIndex{}; // from 1
    std::string title{};
    std::string summary{};
    std::string action{};
    bool operator==(const SSHRouteDiagnosticRecommendation&) const = default;
};

// What is known about the step a recommendation names. For continueChecks the evidence is unset,
// as that step has no result.
struct SSHRouteDiagnosticRecommendationDetail {
    std::optional<std::int64_t> oneBasedStepIndex{};
    std::optional<std::int64_t> zeroBasedStepIndex{};
    std::optional<std::string> stepTitle{};
    std::optional<std::string> command{};
    std::optional<std::string> evidence{};

    [[nodiscard]] static SSHRouteDiagnosticRecommendationDetail
    make(const SSHRouteDiagnosticRecommendation& recommendation,
         const std::vector<SSHRouteDiagnosticPlanStep>& planSteps, const SSHRouteDiagnosticResults& results);
    bool operator==(const SSHRouteDiagnosticRecommendationDetail&) const = default;
};

// Reads what a probe printed.
namespace SSHRouteDiagnosticStepResultInterpreter {
// An unset exitCode means the code is not known, which differs from 0: TCP output with just "open"
// passes with 0 but is unknown without a code.
[[nodiscard]] SSHRouteDiagnosticStepResult interpret(const SSHRouteDiagnosticPlanStep& step,
                                                     std::optional<std::int32_t> exitCode, std::string_view output);
} // namespace SSHRouteDiagnosticStepResultInterpreter

namespace SSHRouteDiagnosticAdvisor {
// What to do next: the first failed step, else the first needing attention, else the first
// unknown, else all passed or the next step to run. None before any result.
[[nodiscard]] std::optional<SSHRouteDiagnosticRecommendation>
recommendation(const std::vector<SSHRouteDiagnosticPlanStep>& planSteps, const SSHRouteDiagnosticResults& results);
} // namespace SSHRouteDiagnosticAdvisor

// The diagnosis as Markdown, its texts passed through the sensitive-data redactor when asked.
struct SSHRouteDiagnosticReport {
    struct Step {
        std::int64_t index = 0; // from 1
        std::string title{};
        std::string command{};
        SSHRouteDiagnosticPlanStep diagnosticStep{};
        SSHRouteDiagnosticStepResult result{};
        bool operator==(const Step&) const = default;
    };

    std::string profileName{};
    std::string routeSummary{};
    std::string generatedAtText{};
    // Applied when markdown runs; the fields of the report keep their original text either way.
    bool redactsSensitiveData = true;
    SSHRouteDiagnosticResultSummary resultSummary{};
    // Holds the steps with a result, in plan order, while planSteps keeps the whole plan for the
    // advisor.
    std::vector<Step> steps{};
    std::vector<SSHRouteDiagnosticPlanStep> planSteps{};
    SSHRouteDiagnosticResults results{};

    [[nodiscard]] static SSHRouteDiagnosticReport make(std::string profileName, std::string routeSummary,
                                                       std::vector<SSHRouteDiagnosticPlanStep> planSteps,
                                                       SSHRouteDiagnosticResults results, std::string generatedAtText,
                                                       bool redactsSensitiveData);
    [[nodiscard]] bool hasSteps() const { return !steps.empty(); }
    [[nodiscard]] std::string markdown() const;
    // Now, as 2025-03-04T09:05:07.123Z.
    [[nodiscard]] static std::string timestampText();
    bool operator==(const SSHRouteDiagnosticReport&) const = default;
};

} // namespace corvane
