/*
 * Reduces a failed terminal command to a diagnostic line and a fingerprint, and detects when the
 * newest finished commands keep failing in the same way. FailureDiagnosticRecord::make handles one
 * block: it picks the line, looks it up in the output tail and derives the fingerprint.
 * RepeatedFailureDiagnostic::analyze sorts the finished blocks newest first, collects records
 * until one breaks the run, and from three on works out context, timing and retry advice. Context,
 * cadence and trend must be set before the pause reasons, and those before severity, cooldown and
 * refresh triggers.
 */
#include "app/features/diagnostics/FailureDiagnostics.h"

#include "runtime-core/commands/TerminalOutputInsightAnalyzer.h"
#include "runtime-core/text/IcuRegex.h"
#include "runtime-core/text/RunbookSensitiveRedactor.h"
#include "runtime-core/text/UnicodeText.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace FailureDiagnostics {

namespace {

// 0x09 to 0x0D covers tab, line feed, vertical tab, form feed and carriage return. The argument is
// unsigned so that bytes from 0x80 up do not compare as negative numbers.
bool isAsciiSpaceOrBreak(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

struct Replacement {
    IcuRegex pattern;
    std::u16string replacement;
};

const std::array<Replacement, 8>& fingerprintReplacements()
{
    static const std::array<Replacement, 8> rules{{
        {IcuRegex(u"https?://\\S+"), u"<url>"},
        {IcuRegex(u"\\b[\\w.%+-]+@[\\w.-]+\\.[a-z]{2,}\\b"), u"<email>"},
        {IcuRegex(u"(?:/[a-z0-9._~+\\-]+)+"), u"<path>"},
        {IcuRegex(u"[a-z]:\\\\[^\\s]+"), u"<path>"},
        {IcuRegex(u"\\b0x[0-9a-f]+\\b"), u"<hex>"},
        {IcuRegex(u"\\b[0-9a-f]{7,40}\\b"), u"<hash>"},
        {IcuRegex(u"\\b\\d+(?:\\.\\d+)?\\b"), u"<num>"},
        {IcuRegex(u"\\s+"), u" "},
    }};
    return rules;
}

// Copies the stretches between matches and puts the placeholder where each match was, in one pass.
// This relies on findAll giving ranges in ascending order without overlap, with the end one past
// the match.
std::u16string replacedAll(const std::u16string& text, const Replacement& rule)
{
    const auto matches = rule.pattern.findAll(text);
    if (matches.empty())
        return text;
    std::u16string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (const auto& [begin, end] : matches) {
        out.append(text, from, begin - from);
        out += rule.replacement;
        from = end;
    }
    // The rest after the last match. When that match reached the end of the text, this appends
    // nothing.
    out.append(text, from, std::u16string::npos);
    return out;
}

} // namespace

std::string redacted(std::string_view text, bool redact)
{
    return redact ? RunbookSensitiveRedactor::redact(text) : std::string(text);
}

std::string trimmedText(std::string_view text)
{
    if (text::isValidUtf8(text))
        return std::string(text::trimmed(text));
    // Text that is not valid UTF-8 is trimmed byte by byte, of ASCII white space only; its invalid
    // bytes stay in the result.
    while (!text.empty() && isAsciiSpaceOrBreak(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && isAsciiSpaceOrBreak(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return std::string(text);
}

bool isFailedBlock(const TerminalCommandBlock& block)
{
    // A block that ended without an exit code does not count as failed, and so ends a run in
    // analyze just as a success does.
    return block.endedAt && block.exitCode && *block.exitCode != 0;
}

std::optional<std::string> failureDiagnosticLine(const TerminalCommandBlock& block)
{
    std::optional<std::string> line;
    if (block.outputSummary)
        line = block.outputSummary->primaryDiagnosticLine();
    // The test is on the line, not on the summary, so the output tail is also analysed when a
    // stored summary yields no line.
    if (!line) {
        if (const auto summary = TerminalOutputInsightAnalyzer::outputSummary(block.outputTail))
            line = summary->primaryDiagnosticLine();
    }
    if (!line)
        return std::nullopt;
    auto trimmed = trimmedText(*line);
    // A blank line from the stored summary ends here as none; the output tail is not tried after
    // it.
    if (trimmed.empty())
        return std::nullopt;
    return trimmed;
}

// A missing and a blank directory both become none, so analyze does not count either as a
// different directory.
std::optional<std::string> normalizedWorkingDirectory(const std::optional<std::string>& text, bool redact)
{
    if (!text)
        return std::nullopt;
    const auto trimmed = trimmedText(*text);
    if (trimmed.empty())
        return std::nullopt;
    return redacted(trimmed, redact);
}

// Matching runs on the raw text and only the returned line is redacted. The diagnostic must
// therefore be passed unredacted, or it may no longer be found in the tail.
std::optional<std::pair<std::int64_t, std::string>> failureOutputTailLine(std::string_view outputTail,
                                                                          std::string_view diagnostic, bool redact)
{
    const auto line = trimmedText(diagnostic);
    if (line.empty())
        return std::nullopt;
    // The pieces below are views into this string, so it has to live as long as they do.
    const std::string tail = text::isValidUtf8(outputTail) ? std::string(outputTail) : text::repairedUtf8(outputTail);
    std::vector<std::pair<std::int64_t, std::string_view>> pieces;
    std::int64_t number = 0;
    for (const auto piece : text::lines(tail)) {
        // Counted before the blank test, so the number is the position in the whole tail: in the
        // lines "a", "" and "b", "b" has number 3.
        ++number;
        const auto trimmed = text::trimmed(piece);
        // Blank lines must stay out of the list. An empty text is contained in every line, so the
        // second search would stop at the first blank one.
        if (!trimmed.empty())
            pieces.emplace_back(number, trimmed);
    }
    auto found = std::find_if(pieces.begin(), pieces.end(), [&](const auto& p) { return p.second == line; });
    // The whole tail is searched for an equal line before a partial match is accepted. For the
    // diagnostic "build failed" and the tail lines "fatal: build failed" and "build failed", the
    // second line is returned although the first contains it too.
    if (found == pieces.end()) {
        found = std::find_if(pieces.begin(), pieces.end(), [&](const auto& p) {
            return p.second.find(line) != std::string_view::npos || line.find(p.second) != std::string::npos;
        });
    }
    if (found == pieces.end())
        return std::nullopt;
    return std::pair{found->first, redacted(found->second, redact)};
}

// Redaction runs here even when the caller's redact flag is off. It comes before lowercasing and
// the replacement rules, so the redactor sees the original case and the unreplaced text. Where the
// redactor changes nothing, "Error at /src/a.c:12" and "error at /src/b.c:340" both become "error
// at <path>:<num>".
std::string failureFingerprint(std::string_view diagnostic)
{
    const std::string lower = text::lowercased(RunbookSensitiveRedactor::redact(text::repairedUtf8(diagnostic)));
    std::u16string text = text::toUtf16(lower);
    for (const auto& rule : fingerprintReplacements())
        text = replacedAll(text, rule);
    const std::string result = text::toUtf8(text);
    // The cut to 180 graphemes comes after the replacements, so placeholders count and not the
    // texts they replaced. Lines that differ only beyond it share a fingerprint. The prefix is a
    // view into result and has to be copied before that string goes away.
    return std::string(text::graphemePrefix(text::trimmed(result), 180));
}

Date occurrenceTime(const TerminalCommandBlock& block) { return block.endedAt.value_or(block.startedAt); }

std::int64_t millisecondsBetween(Date from, Date to)
{
    // A span of 1.2345 seconds gives 1234. A negative span, as when the end lies before the start,
    // gives 0.
    const double ms = std::trunc(to.secondsSince(from) * 1000.0);
    return ms > 0 ? static_cast<std::int64_t>(ms) : 0;
}

std::vector<const TerminalCommandBlock*> newestFirst(std::vector<const TerminalCommandBlock*> blocks)
{
    // The comparison has to be strict: equal times must compare as equivalent, both for the sort
    // to be valid and for ties to keep their input order.
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const auto* a, const auto* b) { return occurrenceTime(*a) > occurrenceTime(*b); });
    return blocks;
}

} // namespace FailureDiagnostics

std::optional<FailureDiagnosticRecord> FailureDiagnosticRecord::make(const TerminalCommandBlock& block, bool redact)
{
    using namespace FailureDiagnostics;
    const auto line = failureDiagnosticLine(block);
    if (!line)
        return std::nullopt;
    FailureDiagnosticRecord record;
    record.diagnostic = redacted(*line, redact);
    // Looks for the unredacted line, since the tail is unredacted as well. The fingerprint below,
    // in contrast, is taken from record.diagnostic, which must be set before it.
    const auto tailLine = failureOutputTailLine(block.outputTail, *line, redact);
    record.commandID = block.id;
    record.workingDirectory = normalizedWorkingDirectory(block.workingDirectory, redact);
    record.fingerprint = failureFingerprint(record.diagnostic);
    // A line that is not found in the tail still gives a record; both tail fields then stay empty.
    if (tailLine) {
        record.outputTailLineNumber = tailLine->first;
        record.outputTailLineText = tailLine->second;
    }
    return record;
}

namespace {

// Keeps the first occurrence of each text in input order and drops blank ones. Since analyze
// passes its texts oldest first, the result shows the order in which they first appeared.
std::vector<std::string> uniqueTrimmedTexts(const std::vector<std::string>& texts)
{
    std::vector<std::string> out;
    for (const auto& t : texts) {
        auto trimmed = FailureDiagnostics::trimmedText(t);
        if (!trimmed.empty() && std::find(out.begin(), out.end(), trimmed) == out.end())
            out.push_back(std::move(trimmed));
    }
    return out;
}

} // namespace

// The three tests are independent, and the reasons keep this order. An empty result means no
// pause: a rapid or spaced cadence with a steady trend and a changed command gives none.
std::vector<RepeatedFailureRetryPauseReason> RepeatedFailureDiagnostic::retryPauseReasonsFor(
    RepeatedFailureCadence cadence, RepeatedFailureLatestIntervalTrend trend, RepeatedFailureContextStability stability)
{
    std::vector<RepeatedFailureRetryPauseReason> reasons;
    if (cadence == RepeatedFailureCadence::immediateRetry)
        reasons.push_back(RepeatedFailureRetryPauseReason::immediateRetry);
    if (trend == RepeatedFailureLatestIntervalTrend::accelerating)
        reasons.push_back(RepeatedFailureRetryPauseReason::acceleratingRetry);
    if (stability == RepeatedFailureContextStability::stable)
        reasons.push_back(RepeatedFailureRetryPauseReason::stableContext);
    return reasons;
}

std::vector<RepeatedFailureRetryPauseDecisionRefreshTrigger>
RepeatedFailureDiagnostic::retryPauseRefreshTriggers(RepeatedFailureRetryPauseSeverity severity,
                                                     const std::optional<Date>& pauseUntil)
{
    using T = RepeatedFailureRetryPauseDecisionRefreshTrigger;
    // Without a severity there is no advice to refresh, even if a pause time is given. Otherwise
    // cooldownElapsed depends on a pause time, as nothing could elapse without one.
    if (severity == RepeatedFailureRetryPauseSeverity::none)
        return {};
    std::vector<T> triggers;
    if (pauseUntil)
        triggers.push_back(T::cooldownElapsed);
    triggers.push_back(T::newCommandResult);
    triggers.push_back(T::contextChanged);
    return triggers;
}

std::optional<RepeatedFailureDiagnostic>
RepeatedFailureDiagnostic::analyze(const std::vector<TerminalCommandBlock>& blocks, bool redact)
{
    using namespace FailureDiagnostics;
    // These pointers refer to the caller's blocks, so the vector must not change during the call;
    // the returned value holds no pointers into it. Commands still running are left out and so do
    // not interrupt a run.
    std::vector<const TerminalCommandBlock*> completed;
    for (const auto& b : blocks) {
        if (b.endedAt)
            completed.push_back(&b);
    }
    if (completed.empty())
        return std::nullopt;
    completed = newestFirst(std::move(completed));

    // The run, newest first.
    std::vector<std::pair<const TerminalCommandBlock*, FailureDiagnosticRecord>> run;
    // Stops at the first block that did not fail, gives no diagnostic line or has another
    // fingerprint; older failures behind it do not count. Newest first, two failures, a success
    // and two more failures give a run of 2, hence no result.
    for (const auto* block : completed) {
        if (!isFailedBlock(*block))
            break;
        auto record = FailureDiagnosticRecord::make(*block, redact);
        // The newest record is taken without a comparison and sets the fingerprint that the others
        // must share.
        if (!record || (!run.empty() && record->fingerprint != run.front().second.fingerprint))
            break;
        run.emplace_back(block, std::move(*record));
    }
    // The code below also depends on this minimum: it reads run[1] and divides by count - 1.
    if (run.size() < 3)
        return std::nullopt;

    const auto& newest = run.front();
    const auto& oldest = run.back();
    RepeatedFailureDiagnostic d;
    d.diagnostic = newest.second.diagnostic;
    d.fingerprint = newest.second.fingerprint;
    // Compares the texts after any redaction. Lines that share a fingerprint but differ in a
    // number, for example, are normalized matches.
    d.matchKind = std::all_of(run.begin(), run.end(),
                              [&](const auto& r) { return r.second.diagnostic == newest.second.diagnostic; })
                      ? RepeatedFailureMatchKind::exact
                      : RepeatedFailureMatchKind::normalized;

    std::vector<std::string> commands, directories;
    // Goes from oldest to newest, so the IDs and both unique lists are in order of time.
    // commandIDs gets one entry for each block, even when the command is repeated.
    for (auto it = run.rbegin(); it != run.rend(); ++it) {
        d.commandIDs.push_back(it->first->id);
        commands.push_back(redacted(trimmedText(it->first->command), redact));
        if (auto dir = normalizedWorkingDirectory(it->first->workingDirectory, redact))
            directories.push_back(std::move(*dir));
    }
    // Duplicates are judged on the redacted text when redact is on, so commands that become equal
    // through redaction count as one and do not change the context.
    d.uniqueCommands = uniqueTrimmedTexts(commands);
    d.uniqueWorkingDirectories = uniqueTrimmedTexts(directories);

    using Reason = RepeatedFailureContextChangeReason;
    using Stability = RepeatedFailureContextStability;
    if (d.uniqueCommands.size() >= 2)
        d.contextChangeReasons.push_back(Reason::commandChanged);
    if (d.uniqueWorkingDirectories.size() >= 2)
        d.contextChangeReasons.push_back(Reason::workingDirectoryChanged);
    // Uses the same thresholds as the reasons above, so contextChanged is false exactly when the
    // stability is stable.
    const bool commandChanged = d.uniqueCommands.size() >= 2;
    const bool directoryChanged = d.uniqueWorkingDirectories.size() >= 2;
    d.contextStability = commandChanged && directoryChanged ? Stability::commandAndWorkingDirectoryChanged
                         : commandChanged                   ? Stability::commandChanged
                         : directoryChanged                 ? Stability::workingDirectoryChanged
                                                            : Stability::stable;
    d.contextChanged = !d.contextChangeReasons.empty();

    d.count = static_cast<std::int64_t>(run.size());
    d.firstOccurredAt = occurrenceTime(*oldest.first);
    d.latestOccurredAt = occurrenceTime(*newest.first);
    d.durationMilliseconds = millisecondsBetween(d.firstOccurredAt, d.latestOccurredAt);
    // A run of n failures has n - 1 gaps, and the division drops the fraction: 3 failures over
    // 5001 ms give 2500.
    d.averageIntervalMilliseconds = d.durationMilliseconds / (d.count - 1);
    d.latestIntervalMilliseconds = millisecondsBetween(occurrenceTime(*run[1].first), d.latestOccurredAt);

    const auto a = d.averageIntervalMilliseconds;
    const auto l = d.latestIntervalMilliseconds;
    // The limits belong to the faster class: an average of 1000 ms is still immediate and one of
    // 30000 ms still rapid. Failures at one and the same time average 0 and are immediate.
    d.cadence = a <= 1000    ? RepeatedFailureCadence::immediateRetry
                : a <= 30000 ? RepeatedFailureCadence::rapidRetry
                             : RepeatedFailureCadence::spacedRetry;
    // Compares the latest gap with half and with one and a half times the average, multiplied out
    // to stay in integers. For an average of 2000 ms, a gap below 1000 is accelerating and one
    // above 3000 slowing; 1000 and 3000 themselves are steady. An average of 0 is caught first, or
    // a gap of 1 ms would count as slowing.
    d.latestIntervalTrend = a < 1           ? RepeatedFailureLatestIntervalTrend::steady
                            : 2 * l < a     ? RepeatedFailureLatestIntervalTrend::accelerating
                            : 3 * a < 2 * l ? RepeatedFailureLatestIntervalTrend::slowing
                                            : RepeatedFailureLatestIntervalTrend::steady;

    const auto reasons = retryPauseReasonsFor(d.cadence, d.latestIntervalTrend, d.contextStability);
    const auto holds = [&](RepeatedFailureRetryPauseReason r) {
        return std::find(reasons.begin(), reasons.end(), r) != reasons.end();
    };
    // One timing reason is enough for the strong level, whether or not the context is stable.
    if (holds(RepeatedFailureRetryPauseReason::immediateRetry)
        || holds(RepeatedFailureRetryPauseReason::acceleratingRetry)) {
        d.retryPauseSeverity = RepeatedFailureRetryPauseSeverity::strong;
        d.retryPauseDecision = RepeatedFailureRetryPauseDecision::waitBeforeRetry;
        d.retryPauseDecisionConfidence = RepeatedFailureRetryPauseDecisionConfidence::high;
        d.retryPauseCooldownMilliseconds = 120000;
    } else if (!reasons.empty()) {
        // Only stableContext can be left here. The same command in the same directory, failing
        // every 10 seconds, lands in this branch.
        d.retryPauseSeverity = RepeatedFailureRetryPauseSeverity::advisory;
        d.retryPauseDecision = RepeatedFailureRetryPauseDecision::inspectBeforeRetry;
        d.retryPauseDecisionConfidence = RepeatedFailureRetryPauseDecisionConfidence::medium;
        d.retryPauseCooldownMilliseconds = 30000;
    }
    // The pause is counted from the latest failure and not from the current time, so it may
    // already be over when the result is read. Without reasons, the anchor and the end time stay
    // empty and the cooldown stays 0.
    if (!reasons.empty()) {
        d.retryPauseDecisionAnchorCommandID = newest.first->id;
        d.retryPauseUntil = d.latestOccurredAt.addingSeconds(static_cast<double>(d.retryPauseCooldownMilliseconds)
                                                             / 1000.0);
    }
    d.retryPauseRecommended = !reasons.empty();
    d.retryPauseDecisionReasons = reasons;
    d.retryPauseReasons = reasons;
    // Reads the severity and end time set above, so it has to come after them.
    d.retryPauseDecisionRefreshTriggers = retryPauseRefreshTriggers(d.retryPauseSeverity, d.retryPauseUntil);

    // First means the oldest block of this run, not of all the blocks passed in.
    d.firstCommandID = oldest.first->id;
    d.latestCommandID = newest.first->id;
    d.firstCommand = redacted(trimmedText(oldest.first->command), redact);
    d.latestCommand = redacted(trimmedText(newest.first->command), redact);
    d.firstWorkingDirectory = normalizedWorkingDirectory(oldest.first->workingDirectory, redact);
    d.latestWorkingDirectory = normalizedWorkingDirectory(newest.first->workingDirectory, redact);
    // Each line number counts within that block's own output tail, so the first and latest numbers
    // are not positions in a common text.
    d.firstOutputTailLineNumber = oldest.second.outputTailLineNumber;
    d.firstOutputTailLineText = oldest.second.outputTailLineText;
    d.latestOutputTailLineNumber = newest.second.outputTailLineNumber;
    d.latestOutputTailLineText = newest.second.outputTailLineText;
    return d;
}

} // namespace corvane
