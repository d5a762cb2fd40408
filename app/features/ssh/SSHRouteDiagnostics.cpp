#include "app/features/ssh/SSHRouteDiagnostics.h"

#include "app/features/shell/TerminalShellArgumentEscaper.h"
#include "app/features/ssh/SSHConfigMaterializer.h"
#include "app/model/L10n.h"
#include "runtime-core/text/UnicodeText.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace corvane {

namespace {

using Kind = SSHRouteDiagnosticStepKind;

struct RouteStep {
    Kind kind;
    std::string displayName;
    std::string host;
    std::int64_t port;
    std::string alias;
};

std::string shellQuoted(std::string_view text) { return TerminalShellArgumentEscaper::singleQuoted(text); }

std::vector<RouteStep> routeSteps(const SSHConnectionProfile& p)
{
    const auto aliases = SSHConfigMaterializer::hostAliases(p);
    std::vector<RouteStep> steps;
    for (std::size_t i = 0; i < p.jumpHosts.size(); ++i) {
        const auto& hop = p.jumpHosts[i];
        steps.push_back({Kind::jump(static_cast<int>(i + 1)), hop.displayName(), hop.host, hop.port, aliases.jumps[i]});
    }
    steps.push_back({Kind::target(), p.displayName(), p.host, p.port, aliases.target});
    return steps;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Case-insensitive ASCII search from `from`.
std::size_t findFolded(std::string_view text, std::string_view phrase, std::size_t from)
{
    for (std::size_t i = from; i + phrase.size() <= text.size(); ++i) {
        bool same = true;
        for (std::size_t k = 0; k < phrase.size() && same; ++k)
            same = std::tolower(static_cast<unsigned char>(text[i + k])) == phrase[k];
        if (same)
            return i;
    }
    return std::string_view::npos;
}

std::size_t skipSpaces(std::string_view t, std::size_t i)
{
    while (i < t.size() && isSpace(t[i]))
        ++i;
    return i;
}

// "connect to host\s+(\S+)\s+port\s+([0-9]+)", ignoring case.
std::optional<std::pair<std::string, std::string>> connectMatch(std::string_view line)
{
    for (std::size_t at = findFolded(line, "connect to host", 0); at != std::string_view::npos;
         at = findFolded(line, "connect to host", at + 1)) {
        std::size_t i = at + 15;
        const auto hostStart = skipSpaces(line, i);
        if (hostStart == i)
            continue;
        std::size_t hostEnd = hostStart;
        while (hostEnd < line.size() && !isSpace(line[hostEnd]))
            ++hostEnd;
        if (hostEnd == hostStart)
            continue;
        i = skipSpaces(line, hostEnd);
        if (i == hostEnd || findFolded(line.substr(i, 4), "port", 0) != 0)
            continue;
        const auto digitsStart = skipSpaces(line, i + 4);
        if (digitsStart == i + 4)
            continue;
        std::size_t digitsEnd = digitsStart;
        while (digitsEnd < line.size() && line[digitsEnd] >= '0' && line[digitsEnd] <= '9')
            ++digitsEnd;
        if (digitsEnd == digitsStart)
            continue;
        return std::pair{std::string(line.substr(hostStart, hostEnd - hostStart)),
                         std::string(line.substr(digitsStart, digitsEnd - digitsStart))};
    }
    return std::nullopt;
}

// "Could not resolve hostname\s+([^:\s]+)", ignoring case.
std::optional<std::string> resolveMatch(std::string_view line)
{
    for (std::size_t at = findFolded(line, "could not resolve hostname", 0); at != std::string_view::npos;
         at = findFolded(line, "could not resolve hostname", at + 1)) {
        const std::size_t after = at + 26;
        const auto start = skipSpaces(line, after);
        if (start == after)
            continue;
        std::size_t end = start;
        while (end < line.size() && !isSpace(line[end]) && line[end] != ':')
            ++end;
        if (end > start)
            return std::string(line.substr(start, end - start));
    }
    return std::nullopt;
}

std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
            lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    return lines;
}

std::string reduced(std::string_view text)
{
    const auto strip = [](char c) {
        return c == '[' || c == ']' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '.';
    };
    while (!text.empty() && strip(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && strip(text.back()))
        text.remove_suffix(1);
    return text::lowercased(text);
}

} // namespace

std::string SSHRouteDiagnosticContext::message() const
{
    std::vector<std::string> lines;
    const std::int64_t shownPort = port.value_or(22);
    switch (kind.kind) {
    case Kind::Case::jump:
        lines.push_back(L10n::format("ssh.route_diagnostic.jump",
                                     {std::int64_t{kind.index}, displayName, host.value_or(displayName), shownPort}));
        break;
    case Kind::Case::target:
        lines.push_back(
            L10n::format("ssh.route_diagnostic.target", {displayName, host.value_or(displayName), shownPort}));
        break;
    case Kind::Case::unknown: lines.push_back(L10n::string("ssh.route_diagnostic.unknown")); break;
    }
    lines.push_back(L10n::format("ssh.route_diagnostic.route", {routeSummary}));
    if (evidence)
        lines.push_back(L10n::format("ssh.route_diagnostic.evidence", {*evidence}));
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i)
        out += (i ? "\n" : "") + lines[i];
    return out;
}

std::string SSHRouteProbeGuide::text() const
{
    if (commands.empty())
        return {};
    std::string out = L10n::string("ssh.route_probe.title");
    for (std::size_t i = 0; i < commands.size(); ++i)
        out += "\n"
               + L10n::format("ssh.route_probe.command",
                              {static_cast<std::int64_t>(i + 1), commands[i].title, commands[i].command});
    return out;
}

SSHRouteProbeGuide SSHRouteDiagnosticPlan::failureGuide() const
{
    SSHRouteProbeGuide guide;
    for (const auto& step : steps)
        if (step.includeInFailureGuide)
            guide.commands.push_back({step.title, step.command});
    return guide;
}

namespace SSHRouteProbeGuideBuilder {

SSHRouteDiagnosticPlanStep dnsStep(SSHRouteDiagnosticStepKind kind, const std::string& host, const std::string& alias)
{
    // getent answers through the system's resolver as ssh does; nslookup asks DNS directly.
    return {SSHRouteDiagnosticProbeKind::dnsLookup,
            L10n::format("ssh.route_probe.dns", {host}),
            "getent hosts " + shellQuoted(host) + " || nslookup " + shellQuoted(host),
            kind,
            host,
            std::nullopt,
            alias,
            true};
}

SSHRouteDiagnosticPlanStep portStep(SSHRouteDiagnosticStepKind kind, const std::string& host, std::int64_t port,
                                    const std::string& alias)
{
    return {SSHRouteDiagnosticProbeKind::tcpPort,
            L10n::format("ssh.route_probe.port", {host, port}),
            "nc -vz -w 5 " + shellQuoted(host) + " " + std::to_string(port),
            kind,
            host,
            port,
            alias,
            true};
}

SSHRouteDiagnosticPlanStep configStep(const SSHConnectionProfile& p)
{
    const auto alias = SSHConfigMaterializer::hostAliases(p).target;
    return {SSHRouteDiagnosticProbeKind::generatedConfig,
            L10n::string("ssh.route_probe.config"),
            "ssh -G -F " + shellQuoted(p.configURL()) + " " + shellQuoted(alias),
            Kind::target(),
            p.host,
            p.port,
            alias,
            true};
}

SSHRouteDiagnosticPlanStep verboseStep(SSHRouteDiagnosticStepKind kind, const std::string& displayName,
                                       const std::string& host, std::int64_t port, const std::string& alias,
                                       const std::string& configPath)
{
    std::string title;
    switch (kind.kind) {
    case Kind::Case::jump:
        title = L10n::format("ssh.route_probe.verbose_jump", {std::int64_t{kind.index}, displayName});
        break;
    case Kind::Case::target: title = L10n::format("ssh.route_probe.verbose_target", {displayName}); break;
    case Kind::Case::unknown: title = L10n::string("ssh.route_probe.verbose"); break;
    }
    return {SSHRouteDiagnosticProbeKind::verboseRoute,
            title,
            "ssh -vvv -F " + shellQuoted(configPath) + " " + shellQuoted(alias) + " true",
            kind,
            host,
            port,
            alias,
            true};
}

std::optional<SSHRouteDiagnosticPlan> plan(const SSHConnectionProfile& profile, SSHConnectionIssueKind issueKind)
{
    const auto p = profile.normalized();
    if (p.host.empty())
        return std::nullopt;
    const auto route = routeSteps(p);
    const auto& first = route.front();
    SSHRouteDiagnosticPlan result;
    result.routeSummary = p.routeSummary();
    result.steps.push_back(dnsStep(first.kind, first.host, first.alias));
    result.steps.push_back(portStep(first.kind, first.host, first.port, first.alias));
    result.steps.push_back(configStep(p));
    if (issueKind != SSHConnectionIssueKind::hostKeyVerificationFailed)
        for (const auto& hop : route)
            result.steps.push_back(
                verboseStep(hop.kind, hop.displayName, hop.host, hop.port, hop.alias, p.configURL()));
    return result;
}

std::optional<SSHRouteProbeGuide> failureGuide(const SSHConnectionProfile& profile, SSHConnectionIssueKind issueKind)
{
    const auto planned = plan(profile, issueKind);
    return planned ? std::optional<SSHRouteProbeGuide>(planned->failureGuide()) : std::nullopt;
}

} // namespace SSHRouteProbeGuideBuilder

namespace SSHRouteDiagnosticAnalyzer {

FailureLocation failureLocation(std::string_view output)
{
    auto lines = splitLines(output);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        const auto line = text::trimmed(*it);
        if (line.empty())
            continue;
        if (const auto m = connectMatch(line)) {
            std::int64_t port = 0;
            const auto& digits = m->second;
            const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
            if (ec == std::errc() && ptr == digits.data() + digits.size())
                return {m->first, port, std::string(line)};
        }
        if (const auto host = resolveMatch(line))
            return {*host, std::nullopt, std::string(line)};
    }
    return {};
}

std::optional<std::string> lastNonEmptyLine(std::string_view output)
{
    auto lines = splitLines(output);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (const auto line = text::trimmed(*it); !line.empty())
            return std::string(line);
    return std::nullopt;
}

std::optional<SSHRouteDiagnosticContext> analyze(const SSHConnectionProfile& profile, std::string_view output)
{
    const auto p = profile.normalized();
    if (p.host.empty())
        return std::nullopt;
    const auto route = routeSteps(p);
    const auto location = failureLocation(output);
    const auto last = lastNonEmptyLine(output);
    const auto summary = p.routeSummary();
    if (location.host) {
        const auto wanted = reduced(*location.host);
        for (const auto& hop : route) {
            const bool named = wanted == reduced(hop.host) || wanted == reduced(hop.alias)
                               || wanted == reduced(hop.displayName);
            if (named && (!location.port || *location.port == hop.port))
                return SSHRouteDiagnosticContext{hop.kind, hop.displayName, hop.host, hop.port, location.line, summary};
        }
    }
    if (p.jumpHosts.empty()) {
        const auto& target = route.back();
        return SSHRouteDiagnosticContext{target.kind, target.displayName, target.host, target.port, last, summary};
    }
    return SSHRouteDiagnosticContext{Kind::unknown(), "", std::nullopt, std::nullopt, last, summary};
}

} // namespace SSHRouteDiagnosticAnalyzer

} // namespace corvane
