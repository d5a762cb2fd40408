#pragma once

#include "app/features/diagnostics/CommandDiagnosticAction.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// The diagnostics of one list of command blocks: what failed last, what the newest failure
// said, whether it keeps repeating, how serious and urgent it is, and what to inspect next.
// Built on demand from the blocks; nothing is kept.
struct CommandBlockDiagnostics {
    std::int64_t failedCommandCount = 0;
    std::int64_t diagnosticPriorityScore = 0;
    std::vector<CommandDiagnosticPriorityFactor> diagnosticPriorityFactors{};
    std::optional<Uuid> latestFailedCommandID{};
    std::optional<std::string> latestFailedCommand{};
    std::optional<std::string> latestFailedWorkingDirectory{};
    std::optional<std::int32_t> latestFailedExitCode{};
    std::optional<std::int64_t> latestFailedDurationMilliseconds{};
    std::optional<TerminalCommandLifecycleState> latestFailedCommandLifecycleState{};
    std::optional<TerminalCommandRiskLevel> latestFailedCommandRiskLevel{};
    std::vector<TerminalCommandRiskReason> latestFailedCommandRiskReasons{};
    std::optional<TerminalCommandStartSource> latestFailedCommandStartSource{};
    std::optional<TerminalCommandCompletionSource> latestFailedCompletionSource{};
    std::optional<TerminalCommandBoundaryConfidence> latestFailedCommandBoundaryConfidence{};
    std::vector<TerminalCommandBoundaryReason> latestFailedCommandBoundaryReasons{};
    std::optional<Uuid> recentFailureCommandID{};
    std::optional<std::string> recentFailureWorkingDirectory{};
    std::optional<std::string> recentFailureDiagnostic{};
    std::optional<std::string> recentFailureFingerprint{};
    std::optional<std::int64_t> recentFailureOutputTailLineNumber{};
    std::optional<std::string> recentFailureOutputTailLineText{};
    std::optional<RepeatedFailureDiagnostic> repeatedFailureDiagnostic{};
    std::optional<std::string> suggestedNextInspection{};
    std::optional<std::string> suggestedNextCommand{};
    CommandDiagnosticSeverity diagnosticSeverity = CommandDiagnosticSeverity::none;
    CommandDiagnosticCategory diagnosticCategory = CommandDiagnosticCategory::none;
    std::optional<std::string> diagnosticCategoryEvidence{};
    CommandDiagnosticConfidence diagnosticCategoryConfidence = CommandDiagnosticConfidence::none;
    std::optional<CommandDiagnosticAction> suggestedNextAction{};

    bool operator==(const CommandBlockDiagnostics&) const = default;

    // Blocks in any order. With `redact`, every text taken from a block is redacted first.
    [[nodiscard]] static CommandBlockDiagnostics make(const std::vector<TerminalCommandBlock>& blocks, bool redact);

    // "Session diagnostics:" and one labelled line per present value; none when nothing is.
    [[nodiscard]] std::optional<std::string> sessionDiagnosticsText() const;
};

// The numbers the task and port panel shows for the command blocks of a workspace.
struct SessionCommandStats {
    std::int64_t commandCount = 0;
    std::int64_t failureCount = 0;
    std::int64_t runningCount = 0;
    std::int64_t portCount = 0;
    std::optional<std::int64_t> longestDurationMilliseconds{};
    std::optional<std::string> recentFailureDiagnostic{};
    std::optional<RepeatedFailureDiagnostic> repeatedFailureDiagnostic{};

    // The blocks of all tabs, one tab after the other, and the scanner's port count.
    [[nodiscard]] static SessionCommandStats make(const std::vector<TerminalCommandBlock>& blocks,
                                                  std::int64_t portCount);
};

// "999 ms", "59 s", "1 min 1 s".
[[nodiscard]] std::string formatCommandDuration(std::int64_t milliseconds);

} // namespace corvane
