/*
 * Turns the printed output of SSH route probes into a status with a line of evidence, then builds
 * advice and a Markdown report from those results. interpret reads the output of one probe, and
 * results are kept in a map keyed by zero-based plan position. The summary, the advisor and the
 * report match that map against the plan, so a plan must keep the order it had when its results
 * were stored. Recommendations and report rows number steps from 1, and the code converts where
 * they are made or read. No state is held between calls.
 */
#include "app/features/ssh/SSHRouteDiagnosticResults.h"

#include "app/model/L10n.h"
#include "runtime-core/text/RunbookSensitiveRedactor.h"
#include "runtime-core/text/UnicodeText.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace corvane {

namespace {

using Status = SSHRouteDiagnosticResultStatus;
using Probe = SSHRouteDiagnosticProbeKind;
using Phrases = std::vector<std::string_view>;

// Lines are trimmed and blank ones dropped, so evidence has no indentation and firstHostsLine
// finds an address at column 0.
std::vector<std::string> outputLines(std::string_view output)
{
    std::vector<std::string> lines;
    for (const auto line : text::lines(output))
        if (const auto t = text::trimmed(line); !t.empty())
            lines.emplace_back(t);
    return lines;
}

// The phrases must be lower case, as only the line is lowered. The earliest matching line wins
// whatever the phrase order, and it is returned in its original case. An empty phrase list matches
// nothing.
std::optional<std::string> firstLine(const std::vector<std::string>& lines, const Phrases& phrases)
{
    for (const auto& line : lines) {
        const auto lower = text::lowercased(line);
        for (const auto phrase : phrases)
            if (lower.find(phrase) != std::string::npos)
                return line;
    }
    return std::nullopt;
}

std::optional<std::string> firstOf(const std::vector<std::string>& lines)
{
    return lines.empty() ? std::nullopt : std::optional<std::string>(lines.front());
}

// Judges by exit code when no known phrase settled the matter. Code 0 gives needsAttention rather
// than passed, because the expected output was not recognized. failedKey serves a nonzero code
// only: code 1 with output "foo" gives failed with "foo" as evidence.
SSHRouteDiagnosticStepResult fallbackResult(std::optional<std::int32_t> exitCode, const std::vector<std::string>& lines,
                                            const char* failedKey)
{
    if (!exitCode)
        return {Status::unknown, L10n::string("ssh.route_result.unknown"), firstOf(lines)};
    if (*exitCode == 0)
        return {Status::needsAttention, L10n::string("ssh.route_result.passed_without_signal"), firstOf(lines)};
    return {Status::failed, L10n::string(failedKey), firstOf(lines)};
}

// A line of `getent hosts`: an address, then the names it answers for ("127.0.0.1  localhost").
std::optional<std::string> firstHostsLine(const std::vector<std::string>& lines)
{
    for (const auto& line : lines) {
        const auto gap = line.find_first_of(" \t");
        if (gap == std::string::npos || text::trimmed(std::string_view(line).substr(gap)).empty())
            continue;
        const auto address = line.substr(0, gap);
        unsigned char buffer[sizeof(in6_addr)];
        if (::inet_pton(AF_INET, address.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, address.c_str(), buffer) == 1)
            return line;
    }
    return std::nullopt;
}

// Locates the log line for an issue the classifier has already named; it does not decide the
// issue. The views refer to string literals, so they outlive the call.
Phrases issuePhrases(SSHConnectionIssueKind kind)
{
    switch (kind) {
    case SSHConnectionIssueKind::permissionDenied: return {"permission denied"};
    case SSHConnectionIssueKind::hostKeyVerificationFailed:
        return {"host key verification failed", "remote host identification has changed"};
    case SSHConnectionIssueKind::connectionTimedOut: return {"connection timed out", "operation timed out"};
    case SSHConnectionIssueKind::connectionRefused: return {"connection refused"};
    case SSHConnectionIssueKind::tooManyAuthenticationFailures: return {"too many authentication failures"};
    case SSHConnectionIssueKind::portForwardFailure:
        return {"cannot listen to port", "port forwarding failed", "channel_setup_fwd_listener",
                "administratively prohibited"};
    }
    return {};
}

// Walks plan positions rather than the map, so a result stored beyond the end of the plan is
// ignored. The returned position is zero-based.
std::optional<std::size_t> firstStep(Status status, const std::vector<SSHRouteDiagnosticPlanStep>& planSteps,
                                     const SSHRouteDiagnosticResults& results)
{
    for (std::size_t i = 0; i < planSteps.size(); ++i)
        if (const auto it = results.find(static_cast<std::int64_t>(i));
            it != results.end() && it->second.status == status)
            return i;
    return std::nullopt;
}

SSHRouteDiagnosticRecommendationKind failureKind(Probe probe)
{
    switch (probe) {
    case Probe::dnsLookup: return SSHRouteDiagnosticRecommendationKind::dnsFailure;
    case Probe::tcpPort: return SSHRouteDiagnosticRecommendationKind::tcpFailure;
    case Probe::generatedConfig: return SSHRouteDiagnosticRecommendationKind::configFailure;
    case Probe::verboseRoute: return SSHRouteDiagnosticRecommendationKind::verboseFailure;
    }
    return SSHRouteDiagnosticRecommendationKind::unknown;
}

// A step, when given, must be a valid zero-based position in planSteps; it is stored from 1, so 2
// becomes 3. The name of the kind picks the texts: dnsFailure leads to
// "ssh.diagnostic_recommendation.dnsFailure.title" and its summary and action.
SSHRouteDiagnosticRecommendation makeRecommendation(SSHRouteDiagnosticRecommendationKind kind, Status status,
                                                    const std::vector<SSHRouteDiagnosticPlanStep>& planSteps,
                                                    std::optional<std::size_t> step)
{
    const auto key = "ssh.diagnostic_recommendation." + std::string(toString(kind));
    const auto stepTitle = step ? planSteps[*step].title : L10n::string("ssh.diagnostic_recommendation.step.none");
    return {kind,
            status,
            step ? std::optional<std::int64_t>(static_cast<std::int64_t>(*step) + 1) : std::nullopt,
            L10n::string(key + ".title"),
            L10n::format(key + ".summary", {stepTitle}),
            L10n::string(key + ".action")};
}

// One more backtick than the longest run inside, and at least three, so no text can close it.
std::string fenceFor(std::string_view text)
{
    // For "a ``` b" the longest run is 3, so the fence has 4 backticks; text without any gives
    // max(3, 1), which is 3. Another character resets run, so separated backticks do not add up.
    std::size_t longest = 0, run = 0;
    for (const char c : text) {
        run = c == '`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return std::string(std::max<std::size_t>(3, longest + 1), '`');
}

} // namespace

std::string title(SSHRouteDiagnosticResultStatus status)
{
    return L10n::string("ssh.route_result.status." + std::string(toString(status)));
}

SSHRouteDiagnosticResultSummary SSHRouteDiagnosticResultSummary::make(std::int64_t totalSteps,
                                                                      const SSHRouteDiagnosticResults& results)
{
    SSHRouteDiagnosticResultSummary s;
    s.totalSteps = totalSteps;
    // With totalSteps 3 and results at 0, 1 and 7, parsedSteps becomes 2. A missing position is
    // left out of the counters, unlike a result whose status is unknown.
    for (std::int64_t i = 0; i < totalSteps; ++i) {
        const auto it = results.find(i);
        if (it == results.end())
            continue;
        ++s.parsedSteps;
        switch (it->second.status) {
        case Status::passed: ++s.passed; break;
        case Status::failed: ++s.failed; break;
        case Status::needsAttention: ++s.needsAttention; break;
        case Status::unknown: ++s.unknown; break;
        }
    }
    return s;
}

// The worst status decides: three passed and one unknown give unknown. Steps without a result do
// not weigh in, so one passed step out of four still gives passed.
std::optional<SSHRouteDiagnosticResultStatus> SSHRouteDiagnosticResultSummary::overallStatus() const
{
    if (failed)
        return Status::failed;
    if (needsAttention)
        return Status::needsAttention;
    if (unknown)
        return Status::unknown;
    if (passed)
        return Status::passed;
    return std::nullopt;
}

// Turns the step number back into a plan position, so number 3 reads planSteps[2] and the result
// at key 2. A recommendation without a step, such as allPassed, gives an empty detail.
SSHRouteDiagnosticRecommendationDetail
SSHRouteDiagnosticRecommendationDetail::make(const SSHRouteDiagnosticRecommendation& recommendation,
                                             const std::vector<SSHRouteDiagnosticPlanStep>& planSteps,
                                             const SSHRouteDiagnosticResults& results)
{
    SSHRouteDiagnosticRecommendationDetail d;
    if (!recommendation.relatedStepIndex)
        return d;
    d.oneBasedStepIndex = *recommendation.relatedStepIndex;
    d.zeroBasedStepIndex = *recommendation.relatedStepIndex - 1;
    const auto zero = *d.zeroBasedStepIndex;
    // A number outside the plan keeps both indexes but leaves title and command unset. The signed
    // test comes before the cast, where a negative value would wrap to a huge one.
    if (zero >= 0 && zero < static_cast<std::int64_t>(planSteps.size())) {
        d.stepTitle = planSteps[static_cast<std::size_t>(zero)].title;
        d.command = planSteps[static_cast<std::size_t>(zero)].command;
    }
    if (const auto it = results.find(zero); it != results.end())
        d.evidence = it->second.evidence;
    return d;
}

SSHRouteDiagnosticStepResult SSHRouteDiagnosticStepResultInterpreter::interpret(const SSHRouteDiagnosticPlanStep& step,
                                                                                std::optional<std::int32_t> exitCode,
                                                                                std::string_view output)
{
    const auto lines = outputLines(output);
    const auto lower = text::lowercased(output);
    // A missing code is treated like 0 in the DNS and config cases, so success phrases count
    // there; a nonzero code rules them out.
    const bool zeroOrNone = !exitCode || *exitCode == 0;
    switch (step.kind) {
    case Probe::dnsLookup: {
        // Failures are tested first, whatever the exit code. nslookup prints the "Address:" line
        // of its server even when the name does not exist, and the success phrases below would
        // accept that line.
        if (auto line = firstLine(
                lines, {"no such host", "not found", "can't find", "nxdomain", "nodename nor servname", "servfail"}))
            return {Status::failed, L10n::string("ssh.route_result.dns.failed"), line};
        const Phrases found{"name:", "has address", "canonical name", "address:"};
        if (zeroOrNone && containsAnyPhrase(lower, found))
            return {Status::passed, L10n::string("ssh.route_result.dns.passed"), firstLine(lines, found)};
        // getent hosts prints none of the phrases above, so its bare address and name form is
        // recognized by parsing the address.
        if (auto line = firstHostsLine(lines); zeroOrNone && line)
            return {Status::passed, L10n::string("ssh.route_result.dns.passed"), line};
        return fallbackResult(exitCode, lines, "ssh.route_result.dns.failed");
    }
    case Probe::tcpPort: {
        // "succeeded" counts on its own, even with a nonzero code. "open" needs a known code 0,
        // and an empty optional does not equal 0: "port 22 open" without a code falls through and
        // ends as unknown.
        if (auto line = firstLine(lines, {"succeeded", "open"});
            line && (exitCode == 0 || lower.find("succeeded") != std::string::npos))
            return {Status::passed, L10n::string("ssh.route_result.tcp.passed"), line};
        if (auto line = firstLine(lines, {"connection refused"}))
            return {Status::failed, L10n::string("ssh.route_result.tcp.refused"), line};
        if (auto line = firstLine(
                lines, {"timed out", "timeout", "no route to host", "network is unreachable", "host is down"}))
            return {Status::failed, L10n::string("ssh.route_result.tcp.unreachable"), line};
        return fallbackResult(exitCode, lines, "ssh.route_result.tcp.failed");
    }
    case Probe::generatedConfig: {
        if (auto line = firstLine(lines,
                                  {"bad configuration option", "terminating", "parse error", "configuration file"}))
            return {Status::failed, L10n::string("ssh.route_result.config.failed"), line};
        const Phrases found{"hostname ", "user ", "port "};
        if (zeroOrNone && containsAnyPhrase(lower, found))
            return {Status::passed, L10n::string("ssh.route_result.config.passed"), firstLine(lines, found)};
        return fallbackResult(exitCode, lines, "ssh.route_result.config.failed");
    }
    case Probe::verboseRoute: {
        // The "exit status 0" line in the log is enough when the exit code is missing or nonzero.
        // This test precedes the classifier, so a log that succeeded is not reported as failed for
        // an error phrase elsewhere in it.
        if (exitCode == 0 || lower.find("debug1: exit status 0") != std::string::npos) {
            std::optional<std::string> evidence;
            // One phrase per call lets phrase order decide instead of line order: the exit status
            // line is preferred even if "Authenticated to" was logged earlier. With none present
            // the step still passes, without evidence.
            for (const auto phrase : {"debug1: exit status 0", "authenticated to", "entering interactive session"})
                if ((evidence = firstLine(lines, {phrase})))
                    break;
            return {Status::passed, L10n::string("ssh.route_result.verbose.passed"), evidence};
        }
        const auto issue = SSHConnectionIssueClassifier::classify(output);
        if (!issue)
            return fallbackResult(exitCode, lines, "ssh.route_result.verbose.failed");
        // The classifier may name an issue whose phrases match no single line; the first line of
        // output then stands in as evidence.
        auto evidence = firstLine(lines, issuePhrases(*issue));
        return {Status::failed, L10n::format("ssh.route_result.verbose.failed_issue", {title(*issue)}),
                evidence ? evidence : firstOf(lines)};
    }
    }
    return fallbackResult(exitCode, lines, "ssh.route_result.verbose.failed");
}

// Severity is weighed before position: a failure at step 4 outranks an unknown at step 1. Results
// whose keys lie outside the plan do not count, so on their own they give no recommendation.
std::optional<SSHRouteDiagnosticRecommendation>
SSHRouteDiagnosticAdvisor::recommendation(const std::vector<SSHRouteDiagnosticPlanStep>& planSteps,
                                          const SSHRouteDiagnosticResults& results)
{
    const auto summary = SSHRouteDiagnosticResultSummary::make(static_cast<std::int64_t>(planSteps.size()), results);
    if (!summary.hasParsedSteps())
        return std::nullopt;
    if (const auto step = firstStep(Status::failed, planSteps, results))
        return makeRecommendation(failureKind(planSteps[*step].kind), Status::failed, planSteps, step);
    if (const auto step = firstStep(Status::needsAttention, planSteps, results))
        return makeRecommendation(SSHRouteDiagnosticRecommendationKind::needsAttention, Status::needsAttention,
                                  planSteps, step);
    if (const auto step = firstStep(Status::unknown, planSteps, results))
        return makeRecommendation(SSHRouteDiagnosticRecommendationKind::unknown, Status::unknown, planSteps, step);
    if (summary.parsedSteps == summary.totalSteps)
        return makeRecommendation(SSHRouteDiagnosticRecommendationKind::allPassed, Status::passed, planSteps,
                                  std::nullopt);
    // Here the counted results have all passed and at least one position is empty. With four steps
    // and passes at 0 and 2, position 1 is chosen and shown as step 2. The status is passed
    // because it describes the results so far, not the step still to run.
    for (std::size_t i = 0; i < planSteps.size(); ++i)
        if (!results.contains(static_cast<std::int64_t>(i)))
            return makeRecommendation(SSHRouteDiagnosticRecommendationKind::continueChecks, Status::passed, planSteps,
                                      i);
    return std::nullopt;
}

// The report keeps its own copy of what it is given, so later changes to the caller's results do
// not reach it. Steps without a result are left out, but plan numbers are kept: results at 0 and 2
// are listed as 1 and 3.
SSHRouteDiagnosticReport SSHRouteDiagnosticReport::make(std::string profileName, std::string routeSummary,
                                                        std::vector<SSHRouteDiagnosticPlanStep> planSteps,
                                                        SSHRouteDiagnosticResults results, std::string generatedAtText,
                                                        bool redactsSensitiveData)
{
    SSHRouteDiagnosticReport report;
    report.profileName = std::move(profileName);
    report.routeSummary = std::move(routeSummary);
    report.generatedAtText = std::move(generatedAtText);
    report.redactsSensitiveData = redactsSensitiveData;
    report.resultSummary = SSHRouteDiagnosticResultSummary::make(static_cast<std::int64_t>(planSteps.size()), results);
    for (std::size_t i = 0; i < planSteps.size(); ++i)
        if (const auto it = results.find(static_cast<std::int64_t>(i)); it != results.end())
            report.steps.push_back(
                {static_cast<std::int64_t>(i) + 1, planSteps[i].title, planSteps[i].command, planSteps[i], it->second});
    // These moves must stay after the count and the loop, which read both containers. The full
    // plan is kept because markdown asks the advisor again, and that needs the steps not yet run.
    report.planSteps = std::move(planSteps);
    report.results = std::move(results);
    return report;
}

std::string SSHRouteDiagnosticReport::timestampText()
{
    const auto now = std::chrono::system_clock::now();
    // One clock reading supplies both parts, so seconds and milliseconds cannot disagree: 1500 ms
    // gives second 1 and .500.
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    // Holds seven ints of up to 11 characters, seven separators and the terminator, 85 bytes in
    // all. tm_year counts from 1900 and tm_mon from 0, so 125 and 2 print as 2025-03.
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis % 1000));
    return buffer;
}

std::string SSHRouteDiagnosticReport::markdown() const
{
    const auto L = [](std::string_view key) { return L10n::string(key); };
    // Stored fields stay as given and redaction happens on the way out, so free text added to the
    // report has to pass through R. Labels and status titles are localized texts and are written
    // directly.
    const auto R = [this](std::string_view text) {
        return redactsSensitiveData ? RunbookSensitiveRedactor::redact(text) : std::string(text);
    };
    std::vector<std::string> lines;
    const auto labelled = [&](std::string_view key, const std::string& value) {
        lines.push_back("- **" + L(key) + ":** " + value);
    };
    const auto commandBlock = [&](std::string_view key, const std::string& command) {
        // The fence is measured on the command as it will be printed, so callers redact before
        // they call.
        const auto fence = fenceFor(command);
        lines.push_back("- **" + L(key) + ":**");
        lines.push_back(fence + "shell");
        lines.push_back(command);
        lines.push_back(fence);
    };

    // The original text is tested, not the redacted form; otherwise the notice below could not say
    // that sensitive content was found and redacted.
    std::vector<std::string> tested{profileName, routeSummary};
    for (const auto& step : steps) {
        tested.push_back(step.title);
        tested.push_back(step.command);
        tested.push_back(step.result.summary);
        tested.push_back(step.result.evidence.value_or(""));
    }
    const bool sensitive = std::any_of(tested.begin(), tested.end(), [](const std::string& t) {
        return RunbookSensitiveRedactor::containsSensitiveData(t);
    });

    lines.push_back("# " + L("ssh.diagnostic_report.title"));
    lines.emplace_back();
    labelled("ssh.diagnostic_report.profile", R(profileName));
    labelled("ssh.diagnostic_report.route", R(routeSummary));
    labelled("ssh.diagnostic_report.generated_at", generatedAtText);
    const auto& s = resultSummary;
    labelled("ssh.diagnostic_report.summary",
             L10n::format("ssh.diagnostic_plan.result_summary",
                          {s.parsedSteps, s.totalSteps, s.passed, s.failed, s.needsAttention, s.unknown}));
    labelled("runbook.redaction", L(redactsSensitiveData ? "runbook.redaction_on" : "runbook.redaction_off"));
    labelled("ssh.diagnostic_report.sensitive_content",
             L(!sensitive             ? "ssh.diagnostic_report.sensitive_content_not_detected"
               : redactsSensitiveData ? "ssh.diagnostic_report.sensitive_content_redacted"
                                      : "ssh.diagnostic_report.sensitive_content_detected_unredacted"));
    lines.emplace_back();
    lines.push_back("## " + L("ssh.diagnostic_report.recommendation"));
    if (const auto advice = SSHRouteDiagnosticAdvisor::recommendation(planSteps, results)) {
        const auto detail = SSHRouteDiagnosticRecommendationDetail::make(*advice, planSteps, results);
        labelled("ssh.diagnostic_report.recommendation.title", R(advice->title));
        labelled("ssh.diagnostic_report.recommendation.status", title(advice->status));
        if (detail.oneBasedStepIndex) {
            labelled("ssh.diagnostic_report.recommendation.step",
                     R(L10n::format("ssh.diagnostic_report.recommendation.step_value",
                                    {*detail.oneBasedStepIndex,
                                     detail.stepTitle.value_or(L("ssh.diagnostic_recommendation.step.none"))})));
            // Redaction comes before the empty test, so a command that is redacted to nothing
            // leaves no empty block.
            if (detail.command)
                if (const auto command = R(*detail.command); !command.empty())
                    commandBlock("ssh.diagnostic_report.recommendation.command", command);
            if (detail.evidence)
                if (const auto evidence = R(*detail.evidence); !evidence.empty())
                    labelled("ssh.diagnostic_report.recommendation.evidence", evidence);
        }
        labelled("ssh.diagnostic_report.recommendation.summary", R(advice->summary));
        labelled("ssh.diagnostic_report.recommendation.action", R(advice->action));
    } else {
        lines.push_back("- " + L("ssh.diagnostic_report.recommendation.none"));
    }
    lines.emplace_back();
    lines.push_back("## " + L("ssh.diagnostic_report.checks"));
    // The numbers printed here may skip, and the section stays empty when no step has a result.
    for (const auto& step : steps) {
        lines.emplace_back();
        lines.push_back("### " + std::to_string(step.index) + ". " + R(step.title));
        labelled("ssh.diagnostic_report.status", title(step.result.status));
        labelled("ssh.diagnostic_report.result", R(step.result.summary));
        if (step.result.evidence && !step.result.evidence->empty())
            labelled("ssh.diagnostic_report.evidence", R(*step.result.evidence));
        commandBlock("ssh.diagnostic_report.command", R(step.command));
    }
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i)
        out += (i ? "\n" : "") + lines[i];
    return out;
}

} // namespace corvane
