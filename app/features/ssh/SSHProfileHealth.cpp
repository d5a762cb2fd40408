/*
 * Checks an SSH profile for risky option lines and for problems that show before connecting, and
 * words the findings for the user. The two paths meet in `healthSummary`: `securityWarnings`
 * parses the normalised option lines into lowercase keys and words, while `preflightIssues`
 * compares port-forward listeners and looks up identity files on disk. Nothing is cached, so a new
 * call examines the files again. `summaryText` then turns the two lists into localized lines.
 */
#include "app/features/ssh/SSHProfileHealth.h"

#include "app/features/shell/TerminalShellArgumentEscaper.h"
#include "app/features/ssh/SSHConfigMaterializer.h"
#include "app/model/L10n.h"
#include "runtime-core/text/UnicodeText.h"

#include <algorithm>
#include <set>
#include <sys/stat.h>

namespace corvane {

namespace {

using Warning = SSHProfileSecurityWarningKind;
using Issue = SSHProfilePreflightIssueKind;

struct ParsedOption {
    std::string key;
    std::vector<std::string> words;
};

// Reads one option line into a lowercase key and its words: `ForwardAgent "Yes"` becomes
// "forwardagent" with {"yes"}. Comments, blank lines and keys without a value give none. The words
// lose their case too, so they suit comparison with lowercase literals, not use as paths.
std::optional<ParsedOption> parseOption(std::string_view line)
{
    const auto t = text::trimmed(line);
    if (t.empty() || t.front() == '#')
        return std::nullopt;
    const auto pieces = SSHConfigMaterializer::splitAtBlanksOrEquals(t, 1, true);
    if (pieces.size() != 2)
        return std::nullopt;
    auto value = text::trimmed(pieces[1]);
    // In `Key = value` the split at the blank can leave the equals sign in front of the value; one
    // is removed.
    if (!value.empty() && value.front() == '=')
        value = text::trimmed(value.substr(1));
    ParsedOption option{text::lowercased(pieces[0]), {}};
    for (auto word : SSHConfigMaterializer::splitAtBlanks(value, static_cast<std::size_t>(-1), true)) {
        std::string_view w = word;
        while (!w.empty() && (w.front() == '"' || w.front() == '\''))
            w.remove_prefix(1);
        while (!w.empty() && (w.back() == '"' || w.back() == '\''))
            w.remove_suffix(1);
        // Joined with blanks and split again, so a word emptied by its quotes disappears.
        if (!w.empty())
            option.words.push_back(text::lowercased(w));
    }
    return option;
}

bool oneOf(std::string_view word, std::initializer_list<std::string_view> set)
{
    return std::find(set.begin(), set.end(), word) != set.end();
}

std::vector<std::string> identitySet(const std::vector<std::string>& files)
{
    auto list = SSHConnectionProfile::normalizedList(files);
    // `std::unique` drops only equal neighbours, so the list is sorted first; findings therefore
    // come in path order, not in the profile's order.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
}

// Reports at most one issue per file: one that is missing or a directory skips the permission
// test. The prefix names the jump host and is empty for the profile's own files.
void checkIdentities(const std::vector<std::string>& files, const std::string& prefix, Issue unavailable, Issue tooOpen,
                     std::vector<SSHProfilePreflightIssue>& out)
{
    for (const auto& file : identitySet(files)) {
        // A percent sign can start a token such as %h, which the SSH client expands itself, so the
        // path is not looked up here; `permissionsTooOpen` passes it over as well.
        if (file.find('%') == std::string::npos) {
            struct stat st {};
            const auto path = SSHConfigMaterializer::expandTilde(file);
            if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
                out.push_back({unavailable, prefix + file});
                continue;
            }
        }
        if (SSHProfilePreflightAnalyzer::permissionsTooOpen(file))
            out.push_back(
                {tooOpen, prefix + file + " -> chmod 600 " + TerminalShellArgumentEscaper::singleQuoted(file)});
    }
}

// The name wins, then "user@host", then the bare host; a field of blanks counts as empty.
std::string hopLabel(const SSHJumpHost& hop)
{
    const auto name = text::trimmed(hop.name), user = text::trimmed(hop.user), host = text::trimmed(hop.host);
    if (!name.empty())
        return std::string(name);
    return user.empty() ? std::string(host) : std::string(user) + "@" + std::string(host);
}

} // namespace

std::string title(SSHProfileSecurityWarningKind kind)
{
    return L10n::string("ssh.security_warning." + std::string(toString(kind)) + ".title");
}

std::string summary(SSHProfileSecurityWarningKind kind)
{
    return L10n::string("ssh.security_warning." + std::string(toString(kind)) + ".summary");
}

std::string title(SSHProfilePreflightIssueKind kind)
{
    return L10n::string("ssh.preflight_issue." + std::string(toString(kind)) + ".title");
}

std::string summary(SSHProfilePreflightIssueKind kind, std::string_view detail)
{
    return L10n::format("ssh.preflight_issue." + std::string(toString(kind)) + ".summary", {std::string(detail)});
}

std::string SSHProfileHealthSummary::summaryText() const
{
    const auto issues = static_cast<std::int64_t>(preflightIssues.size());
    const auto warningCount = static_cast<std::int64_t>(securityWarnings.size());
    std::vector<std::string> lines;
    if (issues && warningCount)
        lines.push_back(L10n::format("ssh.health.summary.mixed", {issues, warningCount}));
    else if (issues)
        lines.push_back(L10n::format("ssh.health.summary.preflight", {issues}));
    else if (warningCount)
        lines.push_back(L10n::format("ssh.health.summary.security", {warningCount}));
    else
        lines.push_back(L10n::string("ssh.health.summary.clean"));
    // The headline counts all findings, but at most three of each list are spelled out: 5 issues
    // and 1 warning give the mixed headline, three issue lines and one warning line.
    for (std::size_t i = 0; i < preflightIssues.size() && i < 3; ++i)
        lines.push_back(summary(preflightIssues[i].kind, preflightIssues[i].detail));
    for (std::size_t i = 0; i < securityWarnings.size() && i < 3; ++i)
        lines.push_back(summary(securityWarnings[i]));
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i)
        out += (i ? "\n" : "") + lines[i];
    return out;
}

std::vector<SSHProfileSecurityWarningKind> SSHProfileSecurityAnalyzer::warnings(const std::vector<std::string>& options)
{
    std::vector<ParsedOption> parsed;
    for (const auto& line : options)
        if (auto option = parseOption(line))
            parsed.push_back(std::move(*option));
    // One matching line is enough for the next two warnings, wherever it stands; the known-hosts
    // test reads only the first line with its key.
    const auto any = [&](auto test) { return std::any_of(parsed.begin(), parsed.end(), test); };
    std::vector<Warning> out;
    if (any([](const ParsedOption& o) {
            return o.key == "forwardagent" && !o.words.empty() && oneOf(o.words[0], {"yes", "true", "1"});
        }))
        out.push_back(Warning::agentForwarding);
    if (any([](const ParsedOption& o) {
            return o.key == "stricthostkeychecking" && !o.words.empty()
                   && oneOf(o.words[0], {"no", "off", "false", "0"});
        }))
        out.push_back(Warning::hostKeyCheckingDisabled);
    // New host keys go to the user's known-hosts files (the client's own default when the option is
    // not set; its first value counts); the global files are only read. Keys are never remembered
    // when every file of that list is /dev/null or none.
    const auto userFiles = std::find_if(parsed.begin(), parsed.end(),
                                        [](const ParsedOption& o) { return o.key == "userknownhostsfile"; });
    // `std::all_of` is true for an empty list, so that case is excluded first. "/dev/null
    // ~/.ssh/known_hosts" gives no warning, because one real file is left.
    if (userFiles != parsed.end() && !userFiles->words.empty()
        && std::all_of(userFiles->words.begin(), userFiles->words.end(),
                       [](const std::string& w) { return w == "/dev/null" || w == "none"; }))
        out.push_back(Warning::knownHostsDisabled);
    return out;
}

// Names what a forward listens on, without its target. Every kind but remote counts as "local", a
// blank host becomes "*" and the port is clamped: a local forward on port 0 without a host gives
// "local *:1".
std::string SSHProfilePreflightAnalyzer::listenerKey(const SSHPortForward& forward)
{
    auto host = std::string(text::trimmed(forward.bindHost));
    if (host.empty())
        host = "*";
    return std::string(forward.kind == SSHPortForwardKind::remote ? "remote" : "local") + " " + host + ":"
           + std::to_string(std::clamp<std::int64_t>(forward.bindPort, 1, 65535));
}

// False also covers what cannot be judged: an empty path, one with a percent sign, or a failed
// `stat`.
bool SSHProfilePreflightAnalyzer::permissionsTooOpen(std::string_view pathText)
{
    const auto t = text::trimmed(pathText);
    if (t.empty() || t.find('%') != std::string_view::npos)
        return false;
    struct stat st {};
    if (::stat(SSHConfigMaterializer::expandTilde(t).c_str(), &st) != 0)
        return false;
    // The mask covers the group and other bits: 0644 & 077 is 044, too open, while 0600 & 077 is
    // 0.
    return (st.st_mode & 077) != 0;
}

std::vector<SSHProfilePreflightIssue> SSHProfilePreflightAnalyzer::issues(const SSHConnectionProfile& profile)
{
    std::vector<SSHProfilePreflightIssue> out;
    std::set<std::string> seen, noted;
    for (const auto& forward : profile.portForwards) {
        auto key = listenerKey(forward);
        // The first set finds a repeat, the second makes sure it is reported once: three equal
        // listeners give one issue.
        if (!seen.insert(key).second && noted.insert(key).second)
            out.push_back({Issue::duplicatePortForwardListener, key});
    }
    checkIdentities(profile.identityFiles, "", Issue::identityFileUnavailable, Issue::identityFilePermissionsTooOpen,
                    out);
    for (const auto& hop : profile.jumpHosts)
        checkIdentities(hop.identityFiles, hopLabel(hop) + ": ", Issue::jumpIdentityFileUnavailable,
                        Issue::jumpIdentityFilePermissionsTooOpen, out);
    return out;
}

// The options are normalised first here, whereas `preflightIssues` hands the profile on as it is.
std::vector<SSHProfileSecurityWarningKind> securityWarnings(const SSHConnectionProfile& profile)
{
    return SSHProfileSecurityAnalyzer::warnings(profile.normalized().extraOptions);
}

std::vector<SSHProfilePreflightIssue> preflightIssues(const SSHConnectionProfile& profile)
{
    return SSHProfilePreflightAnalyzer::issues(profile);
}

SSHProfileHealthSummary healthSummary(const SSHConnectionProfile& profile)
{
    return {preflightIssues(profile), securityWarnings(profile)};
}

} // namespace corvane
