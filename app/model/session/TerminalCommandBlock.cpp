/*
 * Derives everything shown about a recorded command from its stored fields: duration, lifecycle
 * state, how far its boundaries can be relied on, risk and status text. The search text and the AI
 * text are assembled from these same methods, so a change to one of them shows up in both. Nothing
 * derived is cached or written to JSON; toJson and fromJson carry the stored fields only.
 */
#include "app/model/session/TerminalCommandBlock.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

namespace corvane {

namespace {

using Start = TerminalCommandStartSource;
using Completion = TerminalCommandCompletionSource;
using Confidence = TerminalCommandBoundaryConfidence;
using Reason = TerminalCommandBoundaryReason;

// "2026-12-17T07:06:46.123Z".
std::string internetDateTime(Date date)
{
    const double seconds = date.unixSeconds();
    // Rounding down rather than towards zero keeps the fraction positive for times before 1970:
    // -0.25 becomes -1 whole second and 750 milliseconds.
    const double whole = std::floor(seconds);
    auto millis = static_cast<int>(std::floor((seconds - whole) * 1000.0));
    // Multiplying a fraction just below 1 can round up to 1000, which would need a fourth digit.
    millis = std::min(millis, 999);
    const auto t = static_cast<std::time_t>(whole);
    std::tm tm{};
    // Converts to UTC, which the trailing "Z" promises, and into a local struct, so no static
    // buffer is shared between threads.
    gmtime_r(&t, &tm);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
    return buffer;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += separator;
        out += parts[i];
    }
    return out;
}

std::string reasonsText(const std::array<Reason, 2>& reasons, std::string_view separator)
{
    return std::string(toString(reasons[0])) + std::string(separator) + std::string(toString(reasons[1]));
}

} // namespace

// Empty while the command has no end time. Fractions of a millisecond are cut off, so 1.2345 s
// gives 1234.
std::optional<std::int64_t> TerminalCommandBlock::durationMilliseconds() const
{
    if (!endedAt)
        return std::nullopt;
    const double ms = std::trunc(endedAt->secondsSince(startedAt) * 1000.0);
    // Covers an end before the start, as after a clock change. Written as a negation so that a NaN
    // also ends up here, since each comparison with it is false.
    if (!(ms > 0))
        return 0;
    // Only corrupt dates get this far apart.
    if (ms >= static_cast<double>(std::numeric_limits<std::int64_t>::max()))
        return std::numeric_limits<std::int64_t>::max();
    // Both limits have been checked by now, which matters because converting a double outside the
    // integer's range is undefined.
    return static_cast<std::int64_t>(ms);
}

// The order of the checks decides the result. An interrupted command that ended with code 130 is
// interrupted, not failed, because the completion source is looked at before the exit code.
TerminalCommandLifecycleState TerminalCommandBlock::commandLifecycleState() const
{
    using State = TerminalCommandLifecycleState;
    // The end time alone decides whether a command is running; an exit code or completion source
    // without it changes nothing.
    if (!endedAt)
        return State::running;
    if (completionSource == Completion::userInterrupt)
        return State::interrupted;
    if (completionSource == Completion::superseded)
        return State::superseded;
    // The command ended but nobody reported a code, so neither success nor failure may be claimed.
    if (!exitCode)
        return State::completedUnknownStatus;
    return *exitCode == 0 ? State::succeeded : State::failed;
}

// Rates how well both ends of the command are known. High needs shell integration at the start and
// at the end; typed input with a shell integration end is medium. A command still running has no
// completion source and rates low even when shell integration marked its start, as an empty
// optional equals none of the values.
TerminalCommandBoundaryConfidence TerminalCommandBlock::commandBoundaryConfidence() const
{
    if (commandStartSource == Start::shellIntegration) {
        if (completionSource == Completion::shellIntegration)
            return Confidence::high;
        if (completionSource == Completion::processExit || completionSource == Completion::userInterrupt)
            return Confidence::medium;
        return Confidence::low;
    }
    if (commandStartSource == Start::userInput && completionSource == Completion::shellIntegration)
        return Confidence::medium;
    return Confidence::low;
}

// Explains the rating with one reason for the start and one for the end, in that order, so callers
// can index the pair without checking its size.
std::array<TerminalCommandBoundaryReason, 2> TerminalCommandBlock::commandBoundaryReasons() const
{
    // Stays in place only when no source was stored; a source stored as unknown gets its own
    // reason.
    Reason start = Reason::missingStartSource;
    if (commandStartSource) {
        switch (*commandStartSource) {
        case Start::shellIntegration: start = Reason::shellIntegrationStart; break;
        case Start::userInput: start = Reason::userInputStart; break;
        case Start::unknown: start = Reason::unknownStartSource; break;
        }
    }
    Reason end = Reason::missingCompletionSource;
    // With neither an end time nor a source the command is still running. With an end time but no
    // source the reason stays missing, and a stored source is reported even if the end time is
    // absent.
    if (!endedAt && !completionSource) {
        end = Reason::commandStillRunning;
    } else if (completionSource) {
        switch (*completionSource) {
        case Completion::shellIntegration: end = Reason::shellIntegrationCompletion; break;
        case Completion::processExit: end = Reason::processExitCompletion; break;
        case Completion::userInterrupt: end = Reason::userInterruptCompletion; break;
        case Completion::superseded: end = Reason::supersededCompletion; break;
        case Completion::unknown: end = Reason::unknownCompletionSource; break;
        }
    }
    return {start, end};
}

// Analyses the command text anew on each call, which is why the two text builders below call it
// once and keep the result.
TerminalCommandRiskProfile TerminalCommandBlock::commandRisk() const
{
    return TerminalCommandRiskAnalyzer::analyze(command);
}

// Looks at the exit code first, so it can differ from the lifecycle state: an interrupted command
// with code 130 reads "exit(130)" here. The end time matters only when there is no code.
std::string TerminalCommandBlock::statusText() const
{
    if (!exitCode)
        return endedAt ? "done" : "running";
    if (*exitCode == 0)
        return "ok";
    return "exit(" + std::to_string(*exitCode) + ")";
}

std::string TerminalCommandBlock::searchableText() const
{
    const auto risk = commandRisk();
    // Absent values become empty strings instead of being left out, so the twelve parts keep their
    // order and number. The output tail may add newlines of its own, so a part cannot be found by
    // counting lines.
    const std::array<std::string, 12> lines = {
        command,
        workingDirectory.value_or(""),
        outputTail,
        outputSummary ? outputSummary->searchableText() : "",
        statusText(),
        std::string(toString(commandLifecycleState())),
        std::string(toString(risk.level)),
        joined(risk.reasonTexts(), " "),
        commandStartSource ? std::string(toString(*commandStartSource)) : "",
        completionSource ? std::string(toString(*completionSource)) : "",
        std::string(toString(commandBoundaryConfidence())),
        reasonsText(commandBoundaryReasons(), " "),
    };
    // Same result as joined(), which takes a vector and not this array.
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i)
            out += '\n';
        out += lines[i];
    }
    return out;
}

// Unlike the search text, this leaves out lines whose value is absent, so a reader must go by the
// labels and not by position.
std::string TerminalCommandBlock::aiContextText(bool includeOutputTail) const
{
    const auto risk = commandRisk();
    std::vector<std::string> lines;
    lines.push_back("Command: " + command);
    if (workingDirectory)
        lines.push_back("Directory: " + *workingDirectory);
    lines.push_back("Started: " + internetDateTime(startedAt));
    if (commandStartSource)
        lines.push_back("Command source: " + std::string(toString(*commandStartSource)));
    if (endedAt)
        lines.push_back("Ended: " + internetDateTime(*endedAt));
    // Tests whether a duration exists, not its value, so a command that took no measurable time
    // still gets "Duration: 0 ms".
    if (const auto ms = durationMilliseconds())
        lines.push_back("Duration: " + std::to_string(*ms) + " ms");
    lines.push_back("Status: " + statusText());
    lines.push_back("Lifecycle state: " + std::string(toString(commandLifecycleState())));
    lines.push_back("Risk level: " + std::string(toString(risk.level)));
    lines.push_back("Risk reasons: " + joined(risk.reasonTexts(), ", "));
    if (completionSource)
        lines.push_back("Completion source: " + std::string(toString(*completionSource)));
    lines.push_back("Command boundary confidence: " + std::string(toString(commandBoundaryConfidence())));
    lines.push_back("Command boundary reasons: " + reasonsText(commandBoundaryReasons(), ", "));
    // An existing but empty summary is skipped as well, so that no heading stands without text
    // below it.
    if (outputSummary && !outputSummary->isEmpty()) {
        lines.push_back("Output summary:");
        lines.push_back(outputSummary->aiContextText());
    }
    // The flag holds back only the raw output. The command line, directory and output summary are
    // included either way, so false does not keep all output-derived text out.
    if (includeOutputTail && !outputTail.empty()) {
        lines.push_back("Output tail:");
        lines.push_back(outputTail);
    }
    return joined(lines, "\n");
}

// The key strings must match those in fromJson(); a new field needs a line in both.
Json TerminalCommandBlock::toJson(const JsonCoding& coding) const
{
    Json j = Json::object();
    put(j, "id", id, coding);
    put(j, "command", command, coding);
    put(j, "workingDirectory", workingDirectory, coding);
    put(j, "startedAt", startedAt, coding);
    put(j, "endedAt", endedAt, coding);
    put(j, "exitCode", exitCode, coding);
    put(j, "outputTail", outputTail, coding);
    put(j, "outputCharacterCount", outputCharacterCount, coding);
    put(j, "outputSummary", outputSummary, coding);
    put(j, "isInteractive", isInteractive, coding);
    put(j, "commandStartSource", commandStartSource, coding);
    put(j, "completionSource", completionSource, coding);
    put(j, "executionContext", executionContext, coding);
    return j;
}

TerminalCommandBlock TerminalCommandBlock::fromJson(const Json& json, const JsonCoding& coding)
{
    const Json& j = codec::requireObject(json);
    // Designated initializers must follow the order in which the struct declares its fields, so a
    // new field goes in the same place here and there. Read it with optional if blocks saved
    // without it should still load.
    return {.id = required<Uuid>(j, "id", coding),
            .command = required<std::string>(j, "command", coding),
            .workingDirectory = optional<std::string>(j, "workingDirectory", coding),
            .startedAt = required<Date>(j, "startedAt", coding),
            .endedAt = optional<Date>(j, "endedAt", coding),
            .exitCode = optional<std::int32_t>(j, "exitCode", coding),
            .outputTail = required<std::string>(j, "outputTail", coding),
            .outputCharacterCount = required<std::int64_t>(j, "outputCharacterCount", coding),
            .outputSummary = optional<TerminalOutputSummary>(j, "outputSummary", coding),
            .isInteractive = required<bool>(j, "isInteractive", coding),
            .commandStartSource = optional<TerminalCommandStartSource>(j, "commandStartSource", coding),
            .completionSource = optional<TerminalCommandCompletionSource>(j, "completionSource", coding),
            .executionContext = optional<TerminalExecutionContext>(j, "executionContext", coding)};
}

} // namespace corvane
