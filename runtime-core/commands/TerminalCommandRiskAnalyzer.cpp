/*
 * Rates a command line by looking for fixed text fragments in its normalized form, and converts
 * the resulting profile to and from JSON. analyze normalizes once and then tries three groups of
 * rules in order: dangerous, mutating, and the rest. The first group that yields a deciding reason
 * sets the level and returns. Reasons share one list across the groups, so a profile can also
 * carry a reason that did not decide its level.
 */
#include "runtime-core/commands/TerminalCommandRiskAnalyzer.h"

#include "runtime-core/text/UnicodeText.h"

#include <algorithm>
#include <initializer_list>

namespace corvane {

std::vector<std::string> TerminalCommandRiskProfile::reasonTexts() const
{
    std::vector<std::string> out;
    out.reserve(reasons.size());
    for (const auto r : reasons)
        out.emplace_back(toString(r));
    return out;
}

Json TerminalCommandRiskProfile::toJson(const JsonCoding& coding) const
{
    Json j = Json::object();
    put(j, "level", level, coding);
    put(j, "reasons", reasons, coding);
    return j;
}

TerminalCommandRiskProfile TerminalCommandRiskProfile::fromJson(const Json& json, const JsonCoding& coding)
{
    const Json& j = codec::requireObject(json);
    // Braced initializers run in order, so when both members are bad the error names "level".
    return {.level = required<TerminalCommandRiskLevel>(j, "level", coding),
            .reasons = required<std::vector<TerminalCommandRiskReason>>(j, "reasons", coding)};
}

namespace TerminalCommandRiskAnalyzer {

namespace {

using Reason = TerminalCommandRiskReason;
using Level = TerminalCommandRiskLevel;

bool contains(std::string_view n, std::string_view part) { return n.find(part) != std::string_view::npos; }

bool containsAny(std::string_view n, std::initializer_list<std::string_view> parts)
{
    return std::any_of(parts.begin(), parts.end(), [n](std::string_view p) { return contains(n, p); });
}

// N is the entry, or the entry followed by a blank and more.
bool startsWithOneOf(std::string_view n, std::initializer_list<std::string_view> entries)
{
    return std::any_of(entries.begin(), entries.end(), [n](std::string_view e) {
        // The blank keeps whole words apart: "rm" matches "rm a" but not "rmdir a", and "npm i"
        // does not match "npm init". The size test must come before the index.
        return n == e || (n.size() > e.size() && n.starts_with(e) && n[e.size()] == ' ');
    });
}

// Collects reasons without repeats, in the order they were first added; that order is what the
// profile hands out.
class Reasons {
public:
    void add(Reason r)
    {
        if (std::find(list.begin(), list.end(), r) == list.end())
            list.push_back(r);
    }
    [[nodiscard]] bool holdsAny(std::initializer_list<Reason> rs) const
    {
        return std::any_of(rs.begin(), rs.end(),
                           [this](Reason r) { return std::find(list.begin(), list.end(), r) != list.end(); });
    }
    std::vector<Reason> list;
};

bool hasCommandSeparator(std::string_view raw, std::string_view n)
{
    // The line break is sought in the raw text because normalizing turns it into a blank. "&&" and
    // "||" count with blanks around them, ";" anywhere.
    return contains(raw, "\n") || containsAny(n, {" && ", " || ", ";"});
}

bool isPipedRemoteScript(std::string_view n)
{
    // The fragments are tested one by one: "curl -s x | sh" holds "curl ", "|" and " sh".
    return (contains(n, "curl ") || contains(n, "wget ")) && contains(n, "|") && contains(n, " sh");
}

} // namespace

std::string normalizedCommand(std::string_view command)
{
    // Bytes are repaired to valid UTF-8 before the case change. Because everything is lower-cased,
    // rule texts must be lower case too, which is why pacman's -S is listed as "pacman -s".
    const std::string lower = text::lowercased(text::repairedUtf8(command));
    std::string out;
    out.reserve(lower.size());
    for (const auto token : text::tokens(lower)) {
        // The blank goes before every token but the first, so none trails: "  Git   STATUS "
        // becomes "git status".
        if (!out.empty())
            out += ' ';
        out += token;
    }
    return out;
}

bool isRecursiveRootOrSudoDelete(std::string_view n)
{
    // The first two fragments match any absolute path, so "rm -rf /tmp/x" is a hit and "rm -rf
    // build" is not; with sudo in front the latter is one too.
    return containsAny(n, {"rm -rf /", "rm -fr /", "sudo rm -rf", "sudo rm -fr"});
}
bool isDatabaseDestructive(std::string_view n)
{
    return containsAny(n, {"drop database", "drop schema", "truncate table"});
}
bool isKubernetesDestructive(std::string_view n)
{
    return containsAny(n, {"kubectl delete", "kubectl drain", "kubectl scale"});
}
bool isTerraformDestroy(std::string_view n) { return contains(n, "terraform destroy"); }
bool isDiskDestructive(std::string_view n)
{
    // dd needs both parts: "dd if=a.img of=/dev/sdb" matches, while writing to an ordinary file
    // does not.
    return containsAny(n, {"mkfs.", "diskutil erase"}) || (contains(n, "dd if=") && contains(n, " of=/dev/"));
}
// "-a" is also found inside "--all", so both spellings match.
bool isDockerFullPrune(std::string_view n) { return contains(n, "docker system prune") && contains(n, "-a"); }
bool isGitHardReset(std::string_view n) { return contains(n, "git reset --hard"); }

TerminalCommandRiskProfile analyze(std::string_view command)
{
    const std::string normalized = normalizedCommand(command);
    const std::string_view n = normalized;
    // Text made only of white space ends up here as well, since normalizing leaves nothing of it.
    if (n.empty())
        return {Level::unknown, {Reason::unknownEffects}};

    Reasons reasons;
    // Destructive patterns.
    if (hasCommandSeparator(command, n))
        reasons.add(Reason::multiCommandSequence);
    if (isPipedRemoteScript(n))
        reasons.add(Reason::pipedRemoteScript);
    if (isRecursiveRootOrSudoDelete(n))
        reasons.add(Reason::fileDeletion);
    if (isDatabaseDestructive(n))
        reasons.add(Reason::databaseDestructiveOperation);
    if (isKubernetesDestructive(n))
        reasons.add(Reason::kubernetesMutation);
    if (isTerraformDestroy(n))
        reasons.add(Reason::infrastructureDestructiveOperation);
    if (isDiskDestructive(n))
        reasons.add(Reason::diskDestructiveOperation);
    if (isDockerFullPrune(n))
        reasons.add(Reason::dockerDestructiveCleanup);
    if (isGitHardReset(n))
        reasons.add(Reason::gitDestructiveReset);
    // This test must run before the mutating rules, because fileDeletion, kubernetesMutation and
    // infrastructureDestructiveOperation are added there too. "kubectl delete pod x" returns here
    // as dangerous; "kubectl apply -f x" gets the same reason later and is only mutating.
    if (reasons.holdsAny({Reason::fileDeletion, Reason::gitDestructiveReset, Reason::databaseDestructiveOperation,
                          Reason::kubernetesMutation, Reason::infrastructureDestructiveOperation,
                          Reason::diskDestructiveOperation, Reason::dockerDestructiveCleanup,
                          Reason::pipedRemoteScript}))
        return {Level::dangerous, std::move(reasons.list)};

    // Mutating patterns.
    if (startsWithOneOf(n, {"sudo", "doas"}))
        reasons.add(Reason::privilegeEscalation);
    // Redirections are found anywhere in the line, so "echo a > f" is mutating although echo is on
    // the read-only list further down.
    if (containsAny(n, {" > ", " >> ", " 2> ", "sed -i"})
        || startsWithOneOf(n, {"cp", "mv", "mkdir", "touch", "chmod", "chown", "ln"}))
        reasons.add(Reason::fileMutation);
    // Catches the deletions that were not dangerous, such as "rm notes.txt".
    if (startsWithOneOf(n, {"rm", "rmdir"}))
        reasons.add(Reason::fileDeletion);
    if (containsAny(n, {"git commit", "git merge", "git rebase", "git push", "git pull", "git checkout", "git switch",
                        "git reset"}))
        reasons.add(Reason::gitStateChange);
    // The fragment needs a blank after it, so a bare "npm install" is recognised only through the
    // list.
    if (contains(n, " install ")
        || startsWithOneOf(n, {"brew install", "apt install", "apt-get install", "dnf install", "yum install",
                               "pacman -s", "apk add", "npm install", "npm i", "yarn add", "pnpm add", "pip install",
                               "gem install", "cargo install", "go install"}))
        reasons.add(Reason::packageInstall);
    if (startsWithOneOf(n, {"docker run", "docker build", "docker compose up", "docker stop", "docker rm"}))
        reasons.add(Reason::serviceOrContainerChange);
    if (startsWithOneOf(n, {"kubectl apply", "kubectl patch", "kubectl rollout", "kubectl exec"}))
        reasons.add(Reason::kubernetesMutation);
    if (startsWithOneOf(n, {"terraform apply", "terraform plan -out"}))
        reasons.add(Reason::infrastructureDestructiveOperation);
    if (reasons.holdsAny({Reason::privilegeEscalation, Reason::fileMutation, Reason::fileDeletion,
                          Reason::gitStateChange, Reason::packageInstall, Reason::serviceOrContainerChange,
                          Reason::kubernetesMutation, Reason::infrastructureDestructiveOperation}))
        return {Level::mutating, std::move(reasons.list)};

    // The rest.
    if (startsWithOneOf(n, {"curl", "wget", "ssh", "scp", "rsync", "sftp", "gh", "git clone", "git fetch"}))
        reasons.add(Reason::networkOperation);
    // find is on the list but can also delete files or run programs, so a line with either option
    // falls through to unknown.
    if (startsWithOneOf(n, {"ls",         "pwd",          "cat",    "less",       "more",     "tail",     "head",
                            "grep",       "rg",           "find",   "awk",        "jq",       "yq",       "ps",
                            "lsof",       "netstat",      "ss",     "journalctl", "whoami",   "id",       "uname",
                            "date",       "df",           "du",     "env",        "printenv", "which",    "where",
                            "type",       "echo",         "printf", "git status", "git log",  "git diff", "git show",
                            "git branch", "git rev-parse"})
        && !contains(n, " -delete") && !contains(n, " -exec ")) {
        reasons.add(Reason::readOnlyInspection);
        return {Level::readOnly, std::move(reasons.list)};
    }
    reasons.add(Reason::unknownEffects);
    return {Level::unknown, std::move(reasons.list)};
}

} // namespace TerminalCommandRiskAnalyzer

} // namespace corvane
