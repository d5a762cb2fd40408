#pragma once

#include "app/features/diagnostics/CommandDiagnosticVocabulary.h"
#include "app/model/session/TerminalCommandBlock.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane {

// One failed block reduced to the line that explains it, where it ran and its fingerprint.
struct FailureDiagnosticRecord {
    Uuid commandID{};
    std::optional<std::string> workingDirectory{};
    std::string diagnostic{};
    std::string fingerprint{};
    std::optional<std::int64_t> outputTailLineNumber{};
    std::optional<std::string> outputTailLineText{};

    bool operator==(const FailureDiagnosticRecord&) const = default;

    // None when the block gives no non-empty diagnostic line. Does not test that it failed.
    [[nodiscard]] static std::optional<FailureDiagnosticRecord> make(const TerminalCommandBlock& block, bool redact);
};

namespace FailureDiagnostics {

// Ended, with an exit code other than 0.
[[nodiscard]] bool isFailedBlock(const TerminalCommandBlock& block);
// The stored summary's primary line, else that of a summary of the output tail; trimmed; none
// when empty.
[[nodiscard]] std::optional<std::string> failureDiagnosticLine(const TerminalCommandBlock& block);
[[nodiscard]] std::optional<std::string> normalizedWorkingDirectory(const std::optional<std::string>& text,
                                                                    bool redact);
// The 1-based number and trimmed text of the output-tail line that equals the diagnostic line,
// else the first that contains it or is contained in it.
[[nodiscard]] std::optional<std::pair<std::int64_t, std::string>>
failureOutputTailLine(std::string_view outputTail, std::string_view diagnostic, bool redact);
// The diagnostic line with secrets, addresses, paths, numbers and hashes made uniform.
[[nodiscard]] std::string failureFingerprint(std::string_view diagnostic);

// Redacted when asked, else unchanged.
[[nodiscard]] std::string redacted(std::string_view text, bool redact);
// Trimmed of white space and line breaks (also on text that is not UTF-8).
[[nodiscard]] std::string trimmedText(std::string_view text);
// When the block happened: its end, or its start while it runs.
[[nodiscard]] Date occurrenceTime(const TerminalCommandBlock& block);
// Whole milliseconds from `from` to `to`, cut toward zero, never negative.
[[nodiscard]] std::int64_t millisecondsBetween(Date from, Date to);
// Newest first by occurrence time, ties in input order.
[[nodiscard]] std::vector<const TerminalCommandBlock*> newestFirst(std::vector<const TerminalCommandBlock*> blocks);

} // namespace FailureDiagnostics

// A run of at least three newest completed blocks failing with one fingerprint, with the advice
// whether to pause before retrying.
struct RepeatedFailureDiagnostic {
    std::string diagnostic{};
    std::string fingerprint{};
    RepeatedFailureMatchKind matchKind = RepeatedFailureMatchKind::exact;
    std::vector<Uuid> commandIDs{};
    std::vector<std::string> uniqueCommands{};
    std::vector<std::string> uniqueWorkingDirectories{};
    bool contextChanged = false;
    RepeatedFailureContextStability contextStability = RepeatedFailureContextStability::stable;
    std::vector<RepeatedFailureContextChangeReason> contextChangeReasons{};
    Uuid firstCommandID{};
    Uuid latestCommandID{};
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
    RepeatedFailureLatestIntervalTrend latestIntervalTrend = RepeatedFailureLatestIntervalTrend::steady;
    RepeatedFailureCadence cadence = RepeatedFailureCadence::immediateRetry;
    bool retryPauseRecommended = false;
    RepeatedFailureRetryPauseSeverity retryPauseSeverity = RepeatedFailureRetryPauseSeverity::none;
    RepeatedFailureRetryPauseDecision retryPauseDecision = RepeatedFailureRetryPauseDecision::none;
    RepeatedFailureRetryPauseDecisionConfidence retryPauseDecisionConfidence =
        RepeatedFailureRetryPauseDecisionConfidence::none;
    std::optional<Uuid> retryPauseDecisionAnchorCommandID{};
    std::vector<RepeatedFailureRetryPauseReason> retryPauseDecisionReasons{};
    std::vector<RepeatedFailureRetryPauseDecisionRefreshTrigger> retryPauseDecisionRefreshTriggers{};
    std::int64_t retryPauseCooldownMilliseconds = 0;
    std::optional<Date> retryPauseUntil{};
    std::vector<RepeatedFailureRetryPauseReason> retryPauseReasons{};
    std::int64_t count = 0;

    bool operator==(const RepeatedFailureDiagnostic&) const = default;

    // Blocks in any order; none unless the newest completed blocks hold such a run.
    [[nodiscard]] static std::optional<RepeatedFailureDiagnostic>
    analyze(const std::vector<TerminalCommandBlock>& blocks, bool redact);
    [[nodiscard]] static std::vector<RepeatedFailureRetryPauseReason>
    retryPauseReasonsFor(RepeatedFailureCadence cadence, RepeatedFailureLatestIntervalTrend trend,
                         RepeatedFailureContextStability stability);
    [[nodiscard]] static std::vector<RepeatedFailureRetryPauseDecisionRefreshTrigger>
    retryPauseRefreshTriggers(RepeatedFailureRetryPauseSeverity severity, const std::optional<Date>& pauseUntil);
};

} // namespace corvane
