/*
 * Turns recorded terminal command blocks into one Markdown runbook and proposes a file name for
 * it. The main markdown function fills a Lines buffer from top to bottom: header bullets,
 * diagnostics, the note, the replay script if asked for, then one section per block. The row
 * helpers append straight to that buffer, so the order of calls is the order of the document.
 * Redaction is applied here to the note, commands, summary fields and output tails, and its flag
 * is handed on to the diagnostics and the replay script.
 */
#include "app/features/learned/RunbookMarkdownExporter.h"

#include "app/features/diagnostics/CommandBlockDiagnostics.h"
#include "app/model/L10n.h"
#include "app/model/session/TerminalSession.h"
#include "runtime-core/text/RunbookSensitiveRedactor.h"
#include "runtime-core/text/UnicodeText.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace corvane {

// Copies the three values the header needs, so the exporter can work from a plain RunbookTab
// without a live session.
RunbookTab RunbookTab::of(const TerminalSession& session)
{
    return {session.displayTitle(), session.displaySubtitle(), session.environmentKind()};
}

namespace RunbookMarkdownExporter {

namespace {

std::string text(std::string_view key) { return L10n::string(key); }
std::string yesNo(bool value) { return text(value ? "runbook.yes" : "runbook.no"); }

// Puts a backslash before each backtick and leaves other Markdown characters alone. Going byte by
// byte is fine for UTF-8, since the backtick's byte never occurs inside a multi-byte character.
std::string escaped(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        if (c == '`')
            out += '\\';
        out += c;
    }
    return out;
}

std::string code(std::string_view value) { return "`" + escaped(value) + "`"; }

// Each item gets its own code span with the comma outside, so an item that itself contains a comma
// can still be told from two items.
std::string codeList(const std::vector<std::string>& items)
{
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? ", " : "") + code(items[i]);
    return out;
}

// Writes the enum's toString form instead of a localized text, unlike the labels that bullet puts
// in front of it.
template <class E>
std::string raw(E value)
{
    return std::string(toString(value));
}

// Works for a range of any element type that has a toString, which lets one helper serve the many
// different enum lists below. An empty range gives an empty string.
template <class Range>
std::string rawList(const Range& values)
{
    std::string out;
    bool first = true;
    for (const auto& value : values) {
        if (!first)
            out += ", ";
        first = false;
        out += toString(value);
    }
    return out;
}

std::string ms(std::int64_t value) { return std::to_string(value) + " ms"; }
// A fixed English word whatever the interface language, whereas yesNo above gives a localized one.
std::string boolean(bool value) { return value ? "true" : "false"; }
std::string id(const Uuid& value) { return code(value.toString()); }

// A body that contains three backticks in a row, such as a command with a here-document of
// Markdown, gets a four-backtick fence, so its own fence does not close the block early. The
// newline before the closing fence is added here, so bodies are passed without one.
std::string fenced(std::string_view body, std::string_view language)
{
    const std::string fence = body.find("```") == std::string_view::npos ? "```" : "````";
    std::string out = fence;
    out += language;
    out += '\n';
    out += body;
    out += '\n';
    out += fence;
    return out;
}

// Collects the document as entries in call order. An entry may itself span several lines, as a
// fenced block does; joined adds one newline after each entry, including the last.
class Lines {
public:
    void add(std::string line) { lines_.push_back(std::move(line)); }
    void blank() { lines_.emplace_back(); }
    // The key is localized here but the value goes in unchanged, so the caller must already have
    // escaped it or wrapped it in a code span.
    void bullet(std::string_view key, const std::string& value) { add("- " + text(key) + ": " + value); }
    [[nodiscard]] std::string joined() const
    {
        std::string out;
        for (const auto& line : lines_) {
            out += line;
            out += '\n';
        }
        return out;
    }

private:
    std::vector<std::string> lines_;
};

// The order of the tests matters: a block without an end time is running whatever else it holds,
// and an ended block without an exit code is merely done. The exit code is read only after both
// tests, so 0 gives ok and 2 gives the exit text with the number 2.
std::string statusText(const TerminalCommandBlock& block)
{
    if (!block.endedAt)
        return text("command_inspector.status.running");
    if (!block.exitCode)
        return text("command_inspector.status.done");
    if (*block.exitCode == 0)
        return text("command_inspector.status.ok");
    return L10n::format("command_inspector.status.exit", {static_cast<std::int64_t>(*block.exitCode)});
}

// Appends the details of a failure that happened more than once. Rows for optional values and
// lists are left out when there is nothing to show, while counts, durations and enum values are
// written even when they are zero.
void repeatedFailureRows(Lines& lines, const RepeatedFailureDiagnostic& r)
{
    lines.bullet("runbook.repeated_failure",
                 L10n::format("runbook.repeated_failure_value", {r.count, code(r.diagnostic)}));
    lines.bullet("runbook.repeated_failure_match", raw(r.matchKind));
    // The IDs share one code span, "`id1, id2`", where codeList would give each its own.
    std::vector<std::string> ids;
    for (const auto& commandID : r.commandIDs)
        ids.push_back(commandID.toString());
    std::string joinedIDs;
    for (std::size_t i = 0; i < ids.size(); ++i)
        joinedIDs += (i ? ", " : "") + ids[i];
    lines.bullet("runbook.repeated_failure_command_ids", code(joinedIDs));
    if (!r.uniqueCommands.empty())
        lines.bullet("runbook.repeated_failure_unique_commands", codeList(r.uniqueCommands));
    if (!r.uniqueWorkingDirectories.empty())
        lines.bullet("runbook.repeated_failure_unique_working_directories", codeList(r.uniqueWorkingDirectories));
    lines.bullet("runbook.repeated_failure_context_changed", boolean(r.contextChanged));
    lines.bullet("runbook.repeated_failure_context_stability", raw(r.contextStability));
    if (!r.contextChangeReasons.empty())
        lines.bullet("runbook.repeated_failure_context_change_reasons", rawList(r.contextChangeReasons));
    lines.bullet("runbook.repeated_failure_first_command_id", id(r.firstCommandID));
    lines.bullet("runbook.repeated_failure_latest_command_id", id(r.latestCommandID));
    lines.bullet("runbook.repeated_failure_first_command", code(r.firstCommand));
    lines.bullet("runbook.repeated_failure_latest_command", code(r.latestCommand));
    if (r.firstWorkingDirectory)
        lines.bullet("runbook.repeated_failure_first_working_directory", code(*r.firstWorkingDirectory));
    if (r.latestWorkingDirectory)
        lines.bullet("runbook.repeated_failure_latest_working_directory", code(*r.latestWorkingDirectory));
    if (r.firstOutputTailLineNumber)
        lines.bullet("runbook.repeated_failure_first_output_tail_line", std::to_string(*r.firstOutputTailLineNumber));
    if (r.firstOutputTailLineText)
        lines.bullet("runbook.repeated_failure_first_output_tail_text", code(*r.firstOutputTailLineText));
    if (r.latestOutputTailLineNumber)
        lines.bullet("runbook.repeated_failure_latest_output_tail_line", std::to_string(*r.latestOutputTailLineNumber));
    if (r.latestOutputTailLineText)
        lines.bullet("runbook.repeated_failure_latest_output_tail_text", code(*r.latestOutputTailLineText));
    // Both ends of the window use the same UTC form as the block times further down, so they can
    // be matched by eye or by text search.
    lines.bullet("runbook.repeated_failure_window",
                 L10n::format("runbook.repeated_failure_window_value",
                              {internetDateTime(r.firstOccurredAt), internetDateTime(r.latestOccurredAt)}));
    lines.bullet("runbook.repeated_failure_duration", ms(r.durationMilliseconds));
    lines.bullet("runbook.repeated_failure_average_interval", ms(r.averageIntervalMilliseconds));
    lines.bullet("runbook.repeated_failure_latest_interval", ms(r.latestIntervalMilliseconds));
    lines.bullet("runbook.repeated_failure_latest_interval_trend", raw(r.latestIntervalTrend));
    lines.bullet("runbook.repeated_failure_cadence", raw(r.cadence));
    lines.bullet("runbook.repeated_failure_retry_pause_recommended", boolean(r.retryPauseRecommended));
    lines.bullet("runbook.repeated_failure_retry_pause_severity", raw(r.retryPauseSeverity));
    lines.bullet("runbook.repeated_failure_retry_pause_decision", raw(r.retryPauseDecision));
    lines.bullet("runbook.repeated_failure_retry_pause_decision_confidence", raw(r.retryPauseDecisionConfidence));
    if (r.retryPauseDecisionAnchorCommandID)
        lines.bullet("runbook.repeated_failure_retry_pause_decision_anchor_command_id",
                     id(*r.retryPauseDecisionAnchorCommandID));
    if (!r.retryPauseDecisionReasons.empty())
        lines.bullet("runbook.repeated_failure_retry_pause_decision_reasons", rawList(r.retryPauseDecisionReasons));
    if (!r.retryPauseDecisionRefreshTriggers.empty())
        lines.bullet("runbook.repeated_failure_retry_pause_decision_refresh_triggers",
                     rawList(r.retryPauseDecisionRefreshTriggers));
    lines.bullet("runbook.repeated_failure_retry_pause_cooldown", ms(r.retryPauseCooldownMilliseconds));
    if (r.retryPauseUntil)
        lines.bullet("runbook.repeated_failure_retry_pause_until", internetDateTime(*r.retryPauseUntil));
    if (!r.retryPauseReasons.empty())
        lines.bullet("runbook.repeated_failure_retry_pause_reasons", rawList(r.retryPauseReasons));
}

// Appends the rows of the suggested action. Enum values go through raw, free-text lists through
// code spans, and the title and rationale are prose, so they are only escaped.
void suggestedActionRows(Lines& lines, const CommandDiagnosticAction& a)
{
    // Leaves out the label as well when the list is empty. It is a generic lambda because the
    // lists passed to it need not share one element type; codeRow below does the same for lists of
    // strings.
    const auto listRow = [&](std::string_view key, const auto& values) {
        if (!values.empty())
            lines.bullet(key, rawList(values));
    };
    const auto codeRow = [&](std::string_view key, const std::vector<std::string>& values) {
        if (!values.empty())
            lines.bullet(key, codeList(values));
    };
    lines.bullet("runbook.suggested_next_action_id", raw(a.id));
    lines.bullet("runbook.suggested_next_action_source_category", raw(a.sourceCategory));
    lines.bullet("runbook.suggested_next_action_confidence", raw(a.confidence));
    lines.bullet("runbook.suggested_next_action_priority_score", std::to_string(a.priorityScore));
    listRow("runbook.suggested_next_action_priority_factors", a.priorityFactors);
    listRow("runbook.suggested_next_action_evidence_anchors", a.evidenceAnchors);
    lines.bullet("runbook.suggested_next_action_scope", raw(a.actionScope));
    lines.bullet("runbook.suggested_next_action_expected_result_kind", raw(a.expectedResultKind));
    listRow("runbook.suggested_next_action_expected_result_fields", a.expectedResultFields);
    listRow("runbook.suggested_next_action_expected_result_signals", a.expectedResultSignals);
    listRow("runbook.suggested_next_action_result_parsing_hints", a.resultParsingHints);
    listRow("runbook.suggested_next_action_result_interpretation_hints", a.resultInterpretationHints);
    listRow("runbook.suggested_next_action_result_decision_hints", a.resultDecisionHints);
    listRow("runbook.suggested_next_action_result_caveats", a.resultCaveats);
    listRow("runbook.suggested_next_action_sensitive_result_fields", a.sensitiveResultFields);
    listRow("runbook.suggested_next_action_result_redaction_hints", a.resultRedactionHints);
    listRow("runbook.suggested_next_action_result_refresh_triggers", a.resultRefreshTriggers);
    lines.bullet("runbook.suggested_next_action_result_privacy_level", raw(a.resultPrivacyLevel));
    lines.bullet("runbook.suggested_next_action_result_sharing_policy", raw(a.resultSharingPolicy));
    lines.bullet("runbook.suggested_next_action_result_retention_policy", raw(a.resultRetentionPolicy));
    lines.bullet("runbook.suggested_next_action", escaped(a.title));
    lines.bullet("runbook.suggested_next_action_safety", raw(a.safety));
    lines.bullet("runbook.suggested_next_action_execution_mode", raw(a.executionMode));
    lines.bullet("runbook.suggested_next_action_execution_target", raw(a.executionTarget));
    lines.bullet("runbook.suggested_next_action_result_validity_scope", raw(a.resultValidityScope));
    lines.bullet("runbook.suggested_next_action_result_freshness_policy", raw(a.resultFreshnessPolicy));
    listRow("runbook.suggested_next_action_result_reuse_key_fields", a.resultReuseKeyFields);
    lines.bullet("runbook.suggested_next_action_result_reuse_policy", raw(a.resultReusePolicy));
    listRow("runbook.suggested_next_action_result_reuse_validation_checks", a.resultReuseValidationChecks);
    lines.bullet("runbook.suggested_next_action_retry_condition", raw(a.retryCondition));
    listRow("runbook.suggested_next_action_confirmation_reasons", a.confirmationReasons);
    codeRow("runbook.suggested_next_action_preflight_checks", a.preflightChecks);
    codeRow("runbook.suggested_next_action_automation_guardrails", a.automationGuardrails);
    codeRow("runbook.suggested_next_action_user_decision_points", a.userDecisionPoints);
    codeRow("runbook.suggested_next_action_completion_criteria", a.completionCriteria);
    codeRow("runbook.suggested_next_action_expected_signals", a.expectedSignals);
    codeRow("runbook.suggested_next_action_fallback_steps", a.fallbackNextSteps);
    lines.bullet("runbook.suggested_next_action_confirmation", yesNo(a.requiresConfirmation));
    lines.bullet("runbook.suggested_next_action_rationale", escaped(a.rationale));
}

// Writes a row only for what the diagnostics really hold: zero counts and scores, none values,
// empty optionals and empty lists are skipped. A run without findings therefore adds no lines to
// the header list. The texts are written as given, so redaction must have happened before this
// call.
void diagnosticsRows(Lines& lines, const CommandBlockDiagnostics& d)
{
    if (d.failedCommandCount > 0)
        lines.bullet("runbook.failed_commands", std::to_string(d.failedCommandCount));
    if (d.diagnosticPriorityScore > 0)
        lines.bullet("runbook.diagnostic_priority_score", std::to_string(d.diagnosticPriorityScore));
    if (!d.diagnosticPriorityFactors.empty())
        lines.bullet("runbook.diagnostic_priority_factors", rawList(d.diagnosticPriorityFactors));
    if (d.diagnosticSeverity != CommandDiagnosticSeverity::none)
        lines.bullet("runbook.diagnostic_severity", raw(d.diagnosticSeverity));
    if (d.diagnosticCategory != CommandDiagnosticCategory::none)
        lines.bullet("runbook.diagnostic_category", raw(d.diagnosticCategory));
    if (d.diagnosticCategoryEvidence)
        lines.bullet("runbook.diagnostic_category_evidence", code(*d.diagnosticCategoryEvidence));
    if (d.diagnosticCategoryConfidence != CommandDiagnosticConfidence::none)
        lines.bullet("runbook.diagnostic_category_confidence", raw(d.diagnosticCategoryConfidence));
    // Each latest-failure value is tested by itself, because each is a separate optional: a failed
    // command may have an exit code but no working directory, for example.
    if (d.latestFailedCommandID)
        lines.bullet("runbook.latest_failed_command_id", id(*d.latestFailedCommandID));
    if (d.latestFailedCommand)
        lines.bullet("runbook.latest_failed_command", code(*d.latestFailedCommand));
    if (d.latestFailedWorkingDirectory)
        lines.bullet("runbook.latest_failed_working_directory", code(*d.latestFailedWorkingDirectory));
    if (d.latestFailedExitCode)
        lines.bullet("runbook.latest_failed_exit_code", std::to_string(*d.latestFailedExitCode));
    if (d.latestFailedDurationMilliseconds)
        lines.bullet("runbook.latest_failed_duration", ms(*d.latestFailedDurationMilliseconds));
    if (d.latestFailedCommandLifecycleState)
        lines.bullet("runbook.latest_failed_lifecycle_state", raw(*d.latestFailedCommandLifecycleState));
    if (d.latestFailedCommandRiskLevel)
        lines.bullet("runbook.latest_failed_command_risk_level", raw(*d.latestFailedCommandRiskLevel));
    if (!d.latestFailedCommandRiskReasons.empty())
        lines.bullet("runbook.latest_failed_command_risk_reasons", rawList(d.latestFailedCommandRiskReasons));
    if (d.latestFailedCommandStartSource)
        lines.bullet("runbook.latest_failed_command_source", raw(*d.latestFailedCommandStartSource));
    if (d.latestFailedCompletionSource)
        lines.bullet("runbook.latest_failed_completion_source", raw(*d.latestFailedCompletionSource));
    if (d.latestFailedCommandBoundaryConfidence)
        lines.bullet("runbook.latest_failed_boundary_confidence", raw(*d.latestFailedCommandBoundaryConfidence));
    if (!d.latestFailedCommandBoundaryReasons.empty())
        lines.bullet("runbook.latest_failed_boundary_reasons", rawList(d.latestFailedCommandBoundaryReasons));
    if (d.recentFailureCommandID)
        lines.bullet("runbook.recent_failure_command_id", id(*d.recentFailureCommandID));
    if (d.recentFailureWorkingDirectory)
        lines.bullet("runbook.recent_failure_working_directory", code(*d.recentFailureWorkingDirectory));
    if (d.recentFailureDiagnostic)
        lines.bullet("runbook.latest_failure", code(*d.recentFailureDiagnostic));
    if (d.recentFailureFingerprint)
        lines.bullet("runbook.failure_fingerprint", code(*d.recentFailureFingerprint));
    if (d.recentFailureOutputTailLineNumber)
        lines.bullet("runbook.failure_output_tail_line", std::to_string(*d.recentFailureOutputTailLineNumber));
    if (d.recentFailureOutputTailLineText)
        lines.bullet("runbook.failure_output_tail_text", code(*d.recentFailureOutputTailLineText));
    // The nested rows are added in the middle of the same flat bullet list, without a heading of
    // their own; their labels' keys set them apart.
    if (d.repeatedFailureDiagnostic)
        repeatedFailureRows(lines, *d.repeatedFailureDiagnostic);
    if (d.suggestedNextInspection)
        lines.bullet("runbook.suggested_next_inspection", escaped(*d.suggestedNextInspection));
    if (d.suggestedNextCommand)
        lines.bullet("runbook.suggested_next_command", code(*d.suggestedNextCommand));
    if (d.suggestedNextAction)
        suggestedActionRows(lines, *d.suggestedNextAction);
}

// A backslash goes before each '#', so "echo #1" becomes "echo \#1" and is not read as heading
// syntax. A command of white space alone comes back empty, which the caller replaces with a
// placeholder title.
std::string headingText(std::string_view command)
{
    std::string out;
    for (const char c : command) {
        if (c == '#')
            out += '\\';
        out += c;
    }
    // The compiler looks up a name before "::" among namespaces and types only, so this is the
    // text namespace and not the text() helper above.
    return std::string(text::trimmed(out));
}

// Writes the section of one command: heading, facts as bullets, then up to three fenced parts for
// the summary, the command and the end of its output. n is the number shown to the reader and
// starts at 1.
void blockSection(Lines& lines, std::size_t n, const TerminalCommandBlock& block, bool redact)
{
    const auto shown = [redact](std::string_view value) {
        return redact ? RunbookSensitiveRedactor::redact(value) : std::string(value);
    };
    // The heading and the bash block below are both made from this one string, so a secret masked
    // in one cannot show up in the other.
    const std::string command = shown(block.command);
    std::string heading = headingText(command);
    if (heading.empty())
        heading = text("runbook.untitled_command");
    lines.blank();
    lines.add("## " + std::to_string(n) + ". " + heading);
    lines.blank();
    if (block.workingDirectory && !block.workingDirectory->empty())
        lines.bullet("runbook.directory", code(*block.workingDirectory));
    lines.bullet("runbook.started", internetDateTime(block.startedAt));
    if (block.endedAt)
        lines.bullet("runbook.ended", internetDateTime(*block.endedAt));
    // The duration is an optional of its own and is tested apart from the end time; a block
    // without one simply has no such row.
    if (const auto duration = block.durationMilliseconds())
        lines.bullet("runbook.duration", ms(*duration));
    lines.bullet("runbook.status", statusText(block));
    lines.bullet("runbook.lifecycle_state", raw(block.commandLifecycleState()));
    const auto risk = block.commandRisk();
    lines.bullet("runbook.command_risk_level", raw(risk.level));
    lines.bullet("runbook.command_risk_reasons", rawList(risk.reasons));
    if (block.commandStartSource)
        lines.bullet("runbook.command_source", raw(*block.commandStartSource));
    if (block.completionSource)
        lines.bullet("runbook.completion_source", raw(*block.completionSource));
    lines.bullet("runbook.boundary_confidence", raw(block.commandBoundaryConfidence()));
    lines.bullet("runbook.boundary_reasons", rawList(block.commandBoundaryReasons()));
    lines.bullet("runbook.output_chars", std::to_string(block.outputCharacterCount));

    // An absent summary and an empty one are treated alike, so no "output summary" heading appears
    // without content.
    if (block.outputSummary && !block.outputSummary->isEmpty()) {
        const auto& summary = *block.outputSummary;
        std::vector<std::string> summaryLines;
        if (!summary.insightKinds.empty()) {
            std::string kinds;
            for (std::size_t i = 0; i < summary.insightKinds.size(); ++i)
                kinds += (i ? ", " : "") + text(labelKey(summary.insightKinds[i]));
            summaryLines.push_back(text("runbook.summary_insights") + ": " + kinds);
        }
        // Pairs each optional field with its label key, and the order here is the order in the
        // document. The table holds pointers, so no strings are copied; they stay valid because
        // summary refers into the block, which outlives this call.
        const std::pair<const std::optional<std::string>*, std::string_view> fields[] = {
            {&summary.errorLine, "runbook.summary_error"},   {&summary.warningLine, "runbook.summary_warning"},
            {&summary.url, "runbook.summary_url"},           {&summary.filePath, "runbook.summary_path"},
            {&summary.commitHash, "runbook.summary_commit"}, {&summary.stackTraceLine, "runbook.summary_stack"},
        };
        // The first star follows the table's pointer to the optional and the second reads its
        // string, so the optional must be tested before the second is used.
        for (const auto& [value, key] : fields) {
            if (*value && !(*value)->empty())
                summaryLines.push_back(text(key) + ": " + shown(**value));
        }
        std::string body;
        // Line breaks go between the entries and not after the last, since fenced adds the final
        // one itself.
        for (std::size_t i = 0; i < summaryLines.size(); ++i)
            body += (i ? "\n" : "") + summaryLines[i];
        lines.blank();
        lines.add("### " + text("runbook.output_summary"));
        lines.add(fenced(body, "text"));
    }

    lines.blank();
    lines.add("### " + text("runbook.command"));
    lines.add(fenced(command, "bash"));

    if (!block.outputTail.empty()) {
        lines.blank();
        lines.add("### " + text("runbook.output_tail"));
        lines.add(fenced(shown(block.outputTail), "text"));
    }
}

} // namespace

std::string internetDateTime(Date date)
{
    // Rounded to the millisecond: a date made from a decimal text keeps its digits.
    const auto total = static_cast<std::int64_t>(std::llround(date.unixSeconds() * 1000.0));
    // The % operator keeps the sign of the dividend, so the remainder is shifted to stay within 0
    // to 999 for times before 1970. With total = -1 it gives -1, then 999, and (-1 - 999) / 1000 =
    // -1 second, which prints as 1969-12-31T23:59:59.999Z.
    const auto millis = static_cast<int>(((total % 1000) + 1000) % 1000);
    const auto t = static_cast<std::time_t>((total - millis) / 1000);
    std::tm tm{};
    // UTC, to match the literal Z at the end, and the reentrant form, which fills the local tm
    // instead of a shared static one.
    gmtime_r(&t, &tm);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
    return buffer;
}

// Builds the whole document; without blocks the result is an empty string, not a header with
// nothing under it. The query and failuresOnly are only reported in the header: the blocks are
// taken as already filtered, and all that are passed in get counted and printed.
std::string markdown(const RunbookTab& tab, const std::vector<TerminalCommandBlock>& blocks, const std::string& query,
                     bool failuresOnly, const std::string& note, bool redactSensitiveData, bool includeReplayScript,
                     bool parameterizeReplayScript, bool confirmReplaySteps,
                     const RunbookReplayVariableOverrides& overrides, Date now)
{
    if (blocks.empty())
        return {};
    Lines lines;
    lines.add("# " + text("runbook.title"));
    lines.blank();
    lines.bullet("runbook.tab", escaped(tab.displayTitle));
    if (tab.displaySubtitle && !tab.displaySubtitle->empty())
        lines.bullet("runbook.target", escaped(*tab.displaySubtitle));
    lines.bullet("runbook.environment", displayName(tab.environmentKind));
    lines.bullet("runbook.generated_at", internetDateTime(now));
    lines.bullet("runbook.command_count", std::to_string(blocks.size()));
    const auto trimmedQuery = text::trimmed(query);
    if (!trimmedQuery.empty())
        lines.bullet("runbook.filter_query", code(trimmedQuery));
    if (failuresOnly)
        lines.bullet("runbook.filter_failures", text("runbook.yes"));
    // Counts blocks, not hits: a tail with three secrets adds 1. The original tails are examined,
    // so the number is the same with redaction on or off, and the row on redaction appears only
    // when there is something to report.
    std::size_t sensitive = 0;
    for (const auto& block : blocks)
        sensitive += RunbookSensitiveRedactor::containsSensitiveData(block.outputTail) ? 1 : 0;
    if (sensitive > 0) {
        lines.bullet("runbook.sensitive_outputs", std::to_string(sensitive));
        lines.bullet("runbook.redaction", text(redactSensitiveData ? "runbook.redaction_on" : "runbook.redaction_off"));
    }
    // The flag goes into make because diagnosticsRows does no masking of its own.
    diagnosticsRows(lines, CommandBlockDiagnostics::make(blocks, redactSensitiveData));

    // A note of white space alone adds no section. The text is not escaped, so Markdown typed by
    // the user keeps its effect in the document.
    const auto trimmedNote = text::trimmed(note);
    if (!trimmedNote.empty()) {
        lines.blank();
        lines.add("## " + text("runbook.notes"));
        lines.blank();
        lines.add(redactSensitiveData ? RunbookSensitiveRedactor::redact(trimmedNote) : std::string(trimmedNote));
    }

    if (includeReplayScript) {
        lines.blank();
        lines.add("## " + text("runbook.replay_script"));
        lines.blank();
        lines.bullet("runbook.parameterized", yesNo(parameterizeReplayScript));
        lines.bullet("runbook.step_confirmation", yesNo(confirmReplaySteps));
        if (parameterizeReplayScript) {
            // Resolved from the same blocks and overrides that replayScript receives below; keep
            // the two calls in step, so that the listed values describe the script under them.
            const auto variables = RunbookReplayVariables::resolve(blocks, overrides);
            lines.add("- RUNBOOK_HOME: " + code(variables.displayHomePath()));
            if (variables.workingDirectory)
                lines.add("- RUNBOOK_WORKDIR: " + code(*variables.workingDirectory));
        }
        lines.blank();
        lines.add(
            fenced(replayScript(blocks, redactSensitiveData, parameterizeReplayScript, confirmReplaySteps, overrides),
                   "bash"));
    }

    // Numbering follows the order of the input: blocks[0] becomes "## 1.".
    for (std::size_t i = 0; i < blocks.size(); ++i)
        blockSection(lines, i + 1, blocks[i], redactSensitiveData);
    return lines.joined();
}

// Reduces the session to a RunbookTab and hands on; the time of generation is left to the default
// argument of the other overload.
std::string markdown(const TerminalSession& tab, const std::vector<TerminalCommandBlock>& blocks,
                     const std::string& query, bool failuresOnly, const std::string& note, bool redactSensitiveData,
                     bool includeReplayScript, bool parameterizeReplayScript, bool confirmReplaySteps,
                     const RunbookReplayVariableOverrides& overrides)
{
    return markdown(RunbookTab::of(tab), blocks, query, failuresOnly, note, redactSensitiveData, includeReplayScript,
                    parameterizeReplayScript, confirmReplaySteps, overrides);
}

// Lower-cases ASCII letters, keeps digits, '.', '_' and '-', and turns each run of other bytes
// into one hyphen. "My Server (prod)" becomes "my-server-prod-" and, after trimming,
// "corvane-my-server-prod-" plus the time stamp and ".md". Characters outside ASCII count as other
// bytes, so "é" with its two UTF-8 bytes gives a single hyphen.
std::string suggestedFileName(const std::string& displayTitle, Date now)
{
    std::string slug;
    bool inRun = false;
    for (const char raw : displayTitle) {
        auto c = static_cast<unsigned char>(raw);
        if (c >= 'A' && c <= 'Z')
            c = static_cast<unsigned char>(c - 'A' + 'a');
        const bool kept = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (kept) {
            slug += static_cast<char>(c);
            // Only replaced characters form a run. A hyphen from the title itself ends it, so "a -
            // b" becomes "a---b".
            inRun = false;
        } else if (!inRun) {
            slug += '-';
            inRun = true;
        }
    }
    // Hyphens and dots are cut from both ends, while underscores stay. The npos test must come
    // first, since substr throws for a start beyond the end; a title such as "***" leaves nothing
    // and falls back to "corvane-runbook".
    const auto first = slug.find_first_not_of("-.");
    slug = first == std::string::npos ? std::string() : slug.substr(first, slug.find_last_not_of("-.") - first + 1);
    const std::string stem = slug.empty() ? "corvane-runbook" : "corvane-" + slug;
    // floor drops the fraction towards the earlier second. The stamp is in local time, unlike the
    // UTC times inside the document, and its 15 characters, as in 20250131-094500, fit the buffer.
    const auto t = static_cast<std::time_t>(std::floor(now.unixSeconds()));
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    return stem + "-" + stamp + ".md";
}

std::string suggestedFileName(const TerminalSession& tab) { return suggestedFileName(tab.displayTitle()); }

} // namespace RunbookMarkdownExporter

} // namespace corvane
