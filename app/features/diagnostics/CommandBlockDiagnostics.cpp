/*
 * Turns a list of terminal command blocks into a failure summary, a labelled text report and a few
 * panel numbers. CommandBlockDiagnostics::make works in stages that read what earlier stages
 * stored: the newest failure, the newest failure with a diagnostic line, the repeated failure,
 * then severity, category, score and suggestions, so the order of the stages matters.
 * sessionDiagnosticsText only reads the stored fields and writes them through the local Report
 * class. SessionCommandStats::make builds the same diagnostics with redaction on, takes the
 * failure figures from them and counts the rest from the blocks itself. No state is kept between
 * calls.
 */
#include "app/features/diagnostics/CommandBlockDiagnostics.h"

#include "app/model/L10n.h"

#include <algorithm>

namespace corvane {

namespace {

// The largest term of the priority score. The other terms add at most 36 together (8 category, 6
// confidence, 10 failure count, 12 repeat count), so severity sets the broad band and the rest
// orders results within or near it.
std::int64_t severityWeight(CommandDiagnosticSeverity s)
{
    switch (s) {
    case CommandDiagnosticSeverity::none: return 0;
    case CommandDiagnosticSeverity::failed: return 40;
    case CommandDiagnosticSeverity::repeated: return 70;
    case CommandDiagnosticSeverity::critical: return 90;
    }
    // The switch has no default, so a compiler that checks enum switches can point out a newly
    // added enumerator. This return covers values outside the listed ones and keeps the function
    // from running off its end.
    return 0;
}

// A small addition to the severity weight, at most 8. Categories that share a return rank equally
// here, and one without a weight of its own would add 0 through the final return.
std::int64_t categoryWeight(CommandDiagnosticCategory c)
{
    switch (c) {
    case CommandDiagnosticCategory::none: return 0;
    case CommandDiagnosticCategory::portConflict:
    case CommandDiagnosticCategory::permission: return 8;
    case CommandDiagnosticCategory::missingFile:
    case CommandDiagnosticCategory::missingCommand:
    case CommandDiagnosticCategory::git: return 6;
    case CommandDiagnosticCategory::repeated: return 5;
    case CommandDiagnosticCategory::generic: return 2;
    }
    return 0;
}

// Added to the category weight, not multiplied with it: a permission failure adds 8 + 1 = 9 at low
// confidence and 8 + 6 = 14 at high confidence.
std::int64_t confidenceWeight(CommandDiagnosticConfidence c)
{
    switch (c) {
    case CommandDiagnosticConfidence::none: return 0;
    case CommandDiagnosticConfidence::low: return 1;
    case CommandDiagnosticConfidence::medium: return 3;
    case CommandDiagnosticConfidence::high: return 6;
    }
    return 0;
}

} // namespace

// Fills one result object from top to bottom. With no failed block the latest and recent fields
// stay unset and the score stays 0, but the repeat analysis, the ranking and the action lookup
// still run and get a count of 0.
CommandBlockDiagnostics CommandBlockDiagnostics::make(const std::vector<TerminalCommandBlock>& blocks, bool redact)
{
    using namespace FailureDiagnostics;
    CommandBlockDiagnostics d;
    std::vector<const TerminalCommandBlock*> failed;
    for (const auto& b : blocks) {
        // Only addresses are collected, so no block is copied. They point into `blocks`, which has
        // to stay unchanged until this call ends.
        if (isFailedBlock(b))
            failed.push_back(&b);
    }
    // Both uses below rely on this order: front() is taken as the newest failure, and the search
    // for a diagnostic line stops at its first hit.
    failed = newestFirst(std::move(failed));
    // Cast to a signed 64-bit value because the count goes into signed arithmetic in the score
    // below.
    d.failedCommandCount = static_cast<std::int64_t>(failed.size());

    // front() on an empty vector is undefined, hence the check. The latest fields describe the
    // newest failure whether or not it has a diagnostic line.
    if (!failed.empty()) {
        const auto& latest = *failed.front();
        d.latestFailedCommandID = latest.id;
        // Trimming comes first, so redaction works on the text that will be shown.
        d.latestFailedCommand = redacted(trimmedText(latest.command), redact);
        d.latestFailedWorkingDirectory = normalizedWorkingDirectory(latest.workingDirectory, redact);
        d.latestFailedExitCode = latest.exitCode;
        d.latestFailedDurationMilliseconds = latest.durationMilliseconds();
        d.latestFailedCommandLifecycleState = latest.commandLifecycleState();
        // Evaluated once, so level and reasons come from the same assessment.
        const auto risk = latest.commandRisk();
        d.latestFailedCommandRiskLevel = risk.level;
        d.latestFailedCommandRiskReasons = risk.reasons;
        d.latestFailedCommandStartSource = latest.commandStartSource;
        d.latestFailedCompletionSource = latest.completionSource;
        d.latestFailedCommandBoundaryConfidence = latest.commandBoundaryConfidence();
        // Held in a local so that begin() and end() below belong to the same container; assign
        // then copies the elements into the vector of the result.
        const auto boundary = latest.commandBoundaryReasons();
        d.latestFailedCommandBoundaryReasons.assign(boundary.begin(), boundary.end());
    }

    // The newest failure that has a diagnostic line.
    for (const auto* block : failed) {
        // A failure without a record is passed over, so the recent fields can describe an older
        // block than the latest fields. With failures C (newest, no line), B and A, the latest ID
        // is C and the recent ID is B if B has a line. Compare the two IDs before treating both
        // groups as one failure. The record is local to the loop, so its strings can be moved out.
        if (auto record = FailureDiagnosticRecord::make(*block, redact)) {
            d.recentFailureCommandID = record->commandID;
            d.recentFailureWorkingDirectory = std::move(record->workingDirectory);
            d.recentFailureDiagnostic = std::move(record->diagnostic);
            d.recentFailureFingerprint = std::move(record->fingerprint);
            d.recentFailureOutputTailLineNumber = record->outputTailLineNumber;
            d.recentFailureOutputTailLineText = std::move(record->outputTailLineText);
            break;
        }
    }

    // Gets the full block list rather than `failed`, in the order the caller passed it.
    d.repeatedFailureDiagnostic = RepeatedFailureDiagnostic::analyze(blocks, redact);
    namespace rank = CommandDiagnosticRanking;
    // Ranking starts here because it needs the failure count, the recent diagnostic and the repeat
    // result, which are final by now.
    d.diagnosticSeverity = rank::diagnosticSeverity(d.failedCommandCount, d.recentFailureDiagnostic,
                                                    d.repeatedFailureDiagnostic);
    // Also reads the latest failed command, so it can work from the command text when there is no
    // diagnostic line.
    auto category = rank::diagnosticCategory(d.failedCommandCount, d.latestFailedCommand, d.recentFailureDiagnostic,
                                             d.repeatedFailureDiagnostic);
    d.diagnosticCategory = category.category;
    d.diagnosticCategoryEvidence = std::move(category.evidence);
    d.diagnosticCategoryConfidence = category.confidence;

    // Without a failure the score keeps its default of 0, which the text report takes as a reason
    // to leave the line out.
    if (d.failedCommandCount > 0) {
        const std::int64_t repeatCount = d.repeatedFailureDiagnostic ? d.repeatedFailureDiagnostic->count : 0;
        // The count terms are capped so that a long session can't outweigh severity: failures stop
        // adding at 5, repeats at 6. One failure with severity failed, category permission and
        // high confidence gives 40 + 8 + 6 + 2 + 0 = 56. The outer cap matters for severe cases:
        // 90 + 8 + 6 + 10 + 12 = 126 becomes 100.
        d.diagnosticPriorityScore = std::min<std::int64_t>(
            100, severityWeight(d.diagnosticSeverity) + categoryWeight(d.diagnosticCategory)
                     + confidenceWeight(d.diagnosticCategoryConfidence)
                     + std::min<std::int64_t>(10, 2 * d.failedCommandCount)
                     + std::min<std::int64_t>(12, 2 * repeatCount));
    }
    // Takes the same inputs as the score but not the score itself, so a change to the weights
    // above has to be matched with what the factors report.
    d.diagnosticPriorityFactors = rank::diagnosticPriorityFactors(d.failedCommandCount, d.diagnosticSeverity,
                                                                  d.diagnosticCategory, d.diagnosticCategoryConfidence,
                                                                  d.repeatedFailureDiagnostic);

    // From most to least specific: a repeated failure, then the newest diagnostic line, then just
    // the failed command. If none applies the suggestion stays unset.
    if (d.repeatedFailureDiagnostic)
        d.suggestedNextInspection = "Inspect the repeated failure output before rerunning: "
                                    + d.repeatedFailureDiagnostic->diagnostic;
    else if (d.recentFailureDiagnostic)
        d.suggestedNextInspection = "Inspect the latest failed command output: " + *d.recentFailureDiagnostic;
    else if (d.failedCommandCount > 0 && d.latestFailedCommand)
        d.suggestedNextInspection = "Inspect the latest failed command exit status: " + *d.latestFailedCommand;

    // Comes last because it takes the finished category, score and factors. The designated
    // initializers have to follow the declaration order of the parameter struct. The repeated
    // failure is passed as a pointer into `d`, or null when there is none, and `d` outlives the
    // call.
    d.suggestedNextAction = CommandDiagnosticAction::suggested({
        .failedCount = d.failedCommandCount,
        .latestFailedCommandID = d.latestFailedCommandID,
        .latestFailedCommand = d.latestFailedCommand,
        .recentFailureCommandID = d.recentFailureCommandID,
        .recentFailureWorkingDirectory = d.recentFailureWorkingDirectory,
        .recentFailureDiagnostic = d.recentFailureDiagnostic,
        .recentFailureFingerprint = d.recentFailureFingerprint,
        .recentFailureOutputTailLineNumber = d.recentFailureOutputTailLineNumber,
        .recentFailureOutputTailLineText = d.recentFailureOutputTailLineText,
        .repeatedFailureDiagnostic = d.repeatedFailureDiagnostic ? &*d.repeatedFailureDiagnostic : nullptr,
        .category = d.diagnosticCategory,
        .categoryEvidence = d.diagnosticCategoryEvidence,
        .categoryConfidence = d.diagnosticCategoryConfidence,
        .priorityScore = d.diagnosticPriorityScore,
        .priorityFactors = d.diagnosticPriorityFactors,
    });
    // A copy of the action's command, so the two agree and the command is unset when there is no
    // action.
    if (d.suggestedNextAction)
        d.suggestedNextCommand = d.suggestedNextAction->command;
    return d;
}

namespace {

// Report lines: a label and a value.
class Report {
public:
    // The line break goes in front of the text, so the heading can be joined directly and the
    // report has no trailing break. Labels bring their own ": ".
    void line(std::string_view label, std::string_view value)
    {
        text_ += '\n';
        text_ += label;
        text_ += value;
        any_ = true;
    }
    // Tests for presence, not for content: an exit code of 0 or an empty string still gets its
    // line.
    template <class T>
    void optional(std::string_view label, const std::optional<T>& value)
    {
        if (value)
            line(label, format(*value));
    }
    // An empty list is left out unless `evenWhenEmpty` is set; then the label appears with nothing
    // after it.
    template <class T>
    void list(std::string_view label, const std::vector<T>& values, bool evenWhenEmpty = false)
    {
        if (!values.empty() || evenWhenEmpty)
            line(label, joined(values));
    }
    // For fields that hold a value at all times. A caller that wants to hide a zero or a `none`
    // has to test for it first.
    template <class T>
    void value(std::string_view label, const T& value)
    {
        line(label, format(value));
    }

    // One line gives "Session diagnostics:", a break and "Failed commands: 1". Without lines the
    // result is empty, so a bare heading is not returned.
    [[nodiscard]] std::optional<std::string> finished() const
    {
        if (!any_)
            return std::nullopt;
        return "Session diagnostics:" + text_;
    }

    // Picks the conversion at compile time, and the branches not taken are not instantiated. bool
    // has to be tested before the integral branch, because it is an integral type too and would
    // print as 1 or 0. The last branch needs a toString for the type, so a type without one fails
    // to compile.
    template <class T>
    static std::string format(const T& value)
    {
        if constexpr (std::is_same_v<T, std::string>)
            return value;
        else if constexpr (std::is_same_v<T, bool>)
            return value ? "true" : "false";
        else if constexpr (std::is_integral_v<T>)
            return std::to_string(value);
        else if constexpr (std::is_same_v<T, Uuid>)
            return value.toString();
        else if constexpr (std::is_same_v<T, Date>)
            return value.iso8601();
        else
            return std::string(toString(value));
    }
    // Two values "a" and "b" give "a; b"; an empty list gives an empty string. The elements pass
    // through format, so IDs and enums can be listed like strings.
    template <class T>
    static std::string joined(const std::vector<T>& values)
    {
        std::string out;
        for (const auto& v : values) {
            if (!out.empty())
                out += "; ";
            out += format(v);
        }
        return out;
    }

private:
    // The body without its heading; each entry begins with a line break.
    std::string text_;
    bool any_ = false;
};

// Keeps the exact number, unlike formatCommandDuration, which drops the remainder once it switches
// to seconds.
std::string milliseconds(std::int64_t ms) { return std::to_string(ms) + " ms"; }

} // namespace

// Uses only the stored fields and does no redaction of its own, so that choice has to be made when
// calling make. A default-constructed object yields no text. The order of the calls below is the
// order of the lines in the report.
std::optional<std::string> CommandBlockDiagnostics::sessionDiagnosticsText() const
{
    Report r;
    // Counters are plain integers without an unset state, so 0 stands for nothing to report.
    if (failedCommandCount > 0)
        r.value("Failed commands: ", failedCommandCount);
    if (diagnosticPriorityScore > 0)
        r.value("Diagnostic priority score: ", diagnosticPriorityScore);
    r.list("Diagnostic priority factors: ", diagnosticPriorityFactors);
    r.optional("Latest failed command id: ", latestFailedCommandID);
    r.optional("Latest failed command: ", latestFailedCommand);
    r.optional("Latest failed working directory: ", latestFailedWorkingDirectory);
    r.optional("Latest failed exit code: ", latestFailedExitCode);
    // Unwrapped by hand because Report::optional would print the bare number without its unit.
    if (latestFailedDurationMilliseconds)
        r.line("Latest failed duration: ", milliseconds(*latestFailedDurationMilliseconds));
    r.optional("Latest failed lifecycle state: ", latestFailedCommandLifecycleState);
    r.optional("Latest failed command risk level: ", latestFailedCommandRiskLevel);
    r.list("Latest failed command risk reasons: ", latestFailedCommandRiskReasons);
    r.optional("Latest failed command source: ", latestFailedCommandStartSource);
    r.optional("Latest failed completion source: ", latestFailedCompletionSource);
    r.optional("Latest failed command boundary confidence: ", latestFailedCommandBoundaryConfidence);
    r.list("Latest failed command boundary reasons: ", latestFailedCommandBoundaryReasons);
    r.optional("Recent failure command id: ", recentFailureCommandID);
    r.optional("Recent failure working directory: ", recentFailureWorkingDirectory);
    r.optional("Recent failure diagnostic: ", recentFailureDiagnostic);
    r.optional("Recent failure fingerprint: ", recentFailureFingerprint);
    r.optional("Recent failure output tail line: ", recentFailureOutputTailLineNumber);
    r.optional("Recent failure output tail text: ", recentFailureOutputTailLineText);
    // Binds to the optional itself, so nothing is copied; the block is skipped when no repeated
    // failure was found.
    if (const auto& f = repeatedFailureDiagnostic) {
        // Count and text share a line: three occurrences of "file not found" read "3x file not
        // found".
        r.line("Repeated failure diagnostic: ", std::to_string(f->count) + "x " + f->diagnostic);
        r.value("Repeated failure match: ", f->matchKind);
        // Printed even when empty, unlike the other lists of this block.
        r.list("Repeated failure command ids: ", f->commandIDs, true);
        r.list("Repeated failure unique commands: ", f->uniqueCommands);
        r.list("Repeated failure unique working directories: ", f->uniqueWorkingDirectories);
        r.value("Repeated failure context changed: ", f->contextChanged);
        r.value("Repeated failure context stability: ", f->contextStability);
        r.list("Repeated failure context change reasons: ", f->contextChangeReasons);
        r.value("Repeated failure first command id: ", f->firstCommandID);
        r.value("Repeated failure latest command id: ", f->latestCommandID);
        r.value("Repeated failure first command: ", f->firstCommand);
        r.value("Repeated failure latest command: ", f->latestCommand);
        r.optional("Repeated failure first working directory: ", f->firstWorkingDirectory);
        r.optional("Repeated failure latest working directory: ", f->latestWorkingDirectory);
        r.optional("Repeated failure first output tail line: ", f->firstOutputTailLineNumber);
        r.optional("Repeated failure first output tail text: ", f->firstOutputTailLineText);
        r.optional("Repeated failure latest output tail line: ", f->latestOutputTailLineNumber);
        r.optional("Repeated failure latest output tail text: ", f->latestOutputTailLineText);
        // Both ends of the window go on one line as ISO 8601 times, which takes a manual join
        // since line() accepts a single value.
        r.line("Repeated failure window: ", f->firstOccurredAt.iso8601() + " to " + f->latestOccurredAt.iso8601());
        r.line("Repeated failure duration: ", milliseconds(f->durationMilliseconds));
        r.line("Repeated failure average interval: ", milliseconds(f->averageIntervalMilliseconds));
        r.line("Repeated failure latest interval: ", milliseconds(f->latestIntervalMilliseconds));
        r.value("Repeated failure latest interval trend: ", f->latestIntervalTrend);
        r.value("Repeated failure cadence: ", f->cadence);
        r.value("Repeated failure retry pause recommended: ", f->retryPauseRecommended);
        r.value("Repeated failure retry pause severity: ", f->retryPauseSeverity);
        r.value("Repeated failure retry pause decision: ", f->retryPauseDecision);
        r.value("Repeated failure retry pause decision confidence: ", f->retryPauseDecisionConfidence);
        r.optional("Repeated failure retry pause decision anchor command id: ", f->retryPauseDecisionAnchorCommandID);
        r.list("Repeated failure retry pause decision reasons: ", f->retryPauseDecisionReasons);
        r.list("Repeated failure retry pause decision refresh triggers: ", f->retryPauseDecisionRefreshTriggers);
        r.line("Repeated failure retry pause cooldown: ", milliseconds(f->retryPauseCooldownMilliseconds));
        r.optional("Repeated failure retry pause until: ", f->retryPauseUntil);
        r.list("Repeated failure retry pause reasons: ", f->retryPauseReasons);
    }
    // Severity, category and category confidence are plain enums, so `none` plays the part of an
    // unset optional and is filtered here.
    if (diagnosticSeverity != CommandDiagnosticSeverity::none)
        r.value("Diagnostic severity: ", diagnosticSeverity);
    if (diagnosticCategory != CommandDiagnosticCategory::none)
        r.value("Diagnostic category: ", diagnosticCategory);
    r.optional("Diagnostic category evidence: ", diagnosticCategoryEvidence);
    if (diagnosticCategoryConfidence != CommandDiagnosticConfidence::none)
        r.value("Diagnostic category confidence: ", diagnosticCategoryConfidence);
    r.optional("Suggested next inspection: ", suggestedNextInspection);
    r.optional("Suggested next command: ", suggestedNextCommand);
    // Covers the whole action. Its scalar fields are written without a test, including a priority
    // score of 0, which the session-level line above would omit.
    if (const auto& a = suggestedNextAction) {
        r.value("Suggested next action id: ", a->id);
        r.value("Suggested next action source category: ", a->sourceCategory);
        r.value("Suggested next action confidence: ", a->confidence);
        r.value("Suggested next action priority score: ", a->priorityScore);
        r.list("Suggested next action priority factors: ", a->priorityFactors);
        r.list("Suggested next action evidence anchors: ", a->evidenceAnchors);
        r.value("Suggested next action scope: ", a->actionScope);
        r.value("Suggested next action expected result kind: ", a->expectedResultKind);
        r.list("Suggested next action expected result fields: ", a->expectedResultFields);
        r.list("Suggested next action expected result signals: ", a->expectedResultSignals);
        r.list("Suggested next action result parsing hints: ", a->resultParsingHints);
        r.list("Suggested next action result interpretation hints: ", a->resultInterpretationHints);
        r.list("Suggested next action result decision hints: ", a->resultDecisionHints);
        r.list("Suggested next action result caveats: ", a->resultCaveats);
        r.list("Suggested next action sensitive result fields: ", a->sensitiveResultFields);
        r.list("Suggested next action result redaction hints: ", a->resultRedactionHints);
        r.list("Suggested next action result refresh triggers: ", a->resultRefreshTriggers);
        r.value("Suggested next action result privacy level: ", a->resultPrivacyLevel);
        r.value("Suggested next action result sharing policy: ", a->resultSharingPolicy);
        r.value("Suggested next action result retention policy: ", a->resultRetentionPolicy);
        r.value("Suggested next action title: ", a->title);
        r.value("Suggested next action safety: ", a->safety);
        r.value("Suggested next action execution mode: ", a->executionMode);
        r.value("Suggested next action execution target: ", a->executionTarget);
        r.value("Suggested next action result validity scope: ", a->resultValidityScope);
        r.value("Suggested next action result freshness policy: ", a->resultFreshnessPolicy);
        r.list("Suggested next action result reuse key fields: ", a->resultReuseKeyFields);
        r.value("Suggested next action result reuse policy: ", a->resultReusePolicy);
        r.list("Suggested next action result reuse validation checks: ", a->resultReuseValidationChecks);
        r.value("Suggested next action retry condition: ", a->retryCondition);
        r.list("Suggested next action confirmation reasons: ", a->confirmationReasons);
        // The lists passed with `true` keep their label when empty, so a reader can tell an empty
        // list from an action that is absent.
        r.list("Suggested next action preflight checks: ", a->preflightChecks, true);
        r.list("Suggested next action automation guardrails: ", a->automationGuardrails, true);
        r.list("Suggested next action user decision points: ", a->userDecisionPoints, true);
        r.list("Suggested next action completion criteria: ", a->completionCriteria, true);
        r.value("Suggested next action rationale: ", a->rationale);
        r.list("Suggested next action expected signals: ", a->expectedSignals, true);
        r.list("Suggested next action fallback steps: ", a->fallbackNextSteps, true);
        r.value("Suggested next action requires confirmation: ", a->requiresConfirmation);
    }
    return r.finished();
}

// The longest duration and the running count come straight from the blocks, the failure figures
// from the diagnostics. With no failure the hint stays unset.
SessionCommandStats SessionCommandStats::make(const std::vector<TerminalCommandBlock>& blocks, std::int64_t portCount)
{
    // Redaction is fixed to on, so the command and diagnostic texts taken over below are the
    // redacted ones.
    const auto diagnostics = CommandBlockDiagnostics::make(blocks, true);
    SessionCommandStats stats;
    stats.commandCount = static_cast<std::int64_t>(blocks.size());
    stats.failureCount = diagnostics.failedCommandCount;
    // A block without an end time counts as running. It is also part of commandCount, so the
    // counts overlap and don't add up to a total.
    stats.runningCount = std::count_if(blocks.begin(), blocks.end(), [](const auto& b) { return !b.endedAt; });
    stats.portCount = portCount;
    for (const auto& b : blocks) {
        // Blocks without a duration are skipped. value_or(*ms) lets the first duration found seed
        // the maximum: none, 1200 and 800 give 1200. If no block has one, the field stays unset
        // rather than 0.
        if (const auto ms = b.durationMilliseconds())
            stats.longestDurationMilliseconds = std::max(stats.longestDurationMilliseconds.value_or(*ms), *ms);
    }
    // The hint is about the newest failure. The record's diagnostic may come from an older one
    // (the newest without a diagnostic line is skipped there): then the newest is named by its
    // command and status instead.
    if (diagnostics.recentFailureCommandID && diagnostics.recentFailureCommandID == diagnostics.latestFailedCommandID)
        stats.recentFailureDiagnostic = diagnostics.recentFailureDiagnostic;
    else if (diagnostics.latestFailedCommandID)
        stats.recentFailureDiagnostic = L10n::format(
            "stats.recent_failure_status",
            {diagnostics.latestFailedCommand.value_or(""), std::int64_t{diagnostics.latestFailedExitCode.value_or(0)}});
    // Copied, not moved, because `diagnostics` is const.
    stats.repeatedFailureDiagnostic = diagnostics.repeatedFailureDiagnostic;
    return stats;
}

// Integer division drops the remainder: 1999 gives "1 s" and 59999 gives "59 s". Minutes are the
// largest unit, so an hour reads "60 min 0 s". A negative value falls into the first branch and is
// printed as milliseconds.
std::string formatCommandDuration(std::int64_t ms)
{
    if (ms < 1000)
        return std::to_string(ms) + " ms";
    if (ms < 60000)
        return std::to_string(ms / 1000) + " s";
    // The seconds are what is left after whole minutes: for 125500, 125500 / 60000 = 2 and 125 %
    // 60 = 5, so "2 min 5 s".
    return std::to_string(ms / 60000) + " min " + std::to_string((ms / 1000) % 60) + " s";
}

} // namespace corvane
