/*
 * Decides by plain text tests whether a finished terminal block may be learned, and sorts command
 * lines into categories. The eligibility check normalizes the command, then runs tests on the
 * block's state, on secrets, risk and shell moves, and last on the program name; the first
 * objection ends it. The classifier uses the same program name, so both agree on what a line runs.
 * The text helpers repair invalid UTF-8 and lower-case their input themselves, so they can also be
 * called on raw text.
 */
#include "app/features/learned/LearnedCommandEligibility.h"

#include "runtime-core/text/IcuRegex.h"
#include "runtime-core/text/RunbookSensitiveRedactor.h"
#include "runtime-core/text/UnicodeText.h"

#include <algorithm>
#include <memory>

namespace corvane {

namespace {

// Compares whole entries with case, so callers pass lower-cased words. N lets lists of different
// lengths share one function.
template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view word)
{
    return std::find(list.begin(), list.end(), word) != list.end();
}

// Compared with the whole line: "clear" alone matches, "clear && make" does not.
constexpr std::array<std::string_view, 9> lowInformationCommands{
    "cd", "pushd", "popd", "ssh", "sudo -i", "sudo -s", "exit", "logout", "clear",
};
// The trailing space ends the word, so "sum file" is not taken for "su" and "cdrecord x" is not
// taken for "cd".
constexpr std::array<std::string_view, 4> shellMovingPrefixes{"cd ", "pushd ", "ssh ", "su "};

constexpr std::array<std::string_view, 8> developmentTools{"go",  "swift", "xcodebuild", "yarn",
                                                           "npm", "pnpm",  "ruby",       "cargo"};
constexpr std::array<std::string_view, 6> serviceTools{"systemctl", "launchctl", "service",
                                                       "docker",    "podman",    "kubectl"};
constexpr std::array<std::string_view, 6> deployTools{"deploy", "helm",      "scp",
                                                      "rsync",  "terraform", "ansible-playbook"};
constexpr std::array<std::string_view, 7> databaseTools{"mysql",     "psql",    "sqlite3", "mongosh",
                                                        "redis-cli", "migrate", "goose"};
constexpr std::array<std::string_view, 8> networkTools{"curl",    "dig",  "host", "lsof",
                                                       "netstat", "ping", "ss",   "traceroute"};
constexpr std::array<std::string_view, 8> systemTools{"chmod", "chown", "defaults", "df", "du", "kill", "ps", "uname"};

const std::vector<std::unique_ptr<IcuRegex>>& secretAssignmentPatterns()
{
    // Built on the first call and reused, so later checks do not construct the expressions again.
    static const auto patterns = [] {
        std::vector<std::unique_ptr<IcuRegex>> list;
        // The name must start the line or follow a character that cannot belong to an identifier:
        // "export token=x" and "--token = x" match, "mytoken=x" and "my_token=x" do not. The class
        // lists lower-case letters alone, so the input must be lower-cased first.
        for (const auto name : LearnedCommandEligibility::secretVariableNames)
            list.push_back(std::make_unique<IcuRegex>(text::toUtf16("(?:^|[^a-z0-9_])" + std::string(name) + "\\s*=")));
        return list;
    }();
    return patterns;
}

// U+000A...U+000D, U+0085, U+2028 or U+2029 anywhere.
bool containsLineBreak(std::string_view text) { return text::lines(text).size() > 1; }

} // namespace

namespace LearnedCommandEligibility {

bool isEligible(const TerminalCommandBlock& block)
{
    // The index normalizes the same way before it stores a command, so the tests judge exactly the
    // text that would be kept.
    const std::string command = LearnedCommandRecord::normalizedCommand(block.command);
    if (!block.endedAt || command.empty() || containsLineBreak(command))
        return false;
    if (block.commandBoundaryConfidence() == TerminalCommandBoundaryConfidence::low || block.isInteractive)
        return false;
    if (RunbookSensitiveRedactor::containsSensitiveData(command) || containsSecretAssignment(command))
        return false;
    if (block.commandRisk().level == TerminalCommandRiskLevel::dangerous)
        return false;
    if (isLowInformationCommand(command))
        return false;
    // Tests the program, not the line, so "sudo vim notes" and "/usr/bin/less log" are refused as
    // well.
    return !contains(interactivePrograms, programName(command));
}

std::string programName(std::string_view command)
{
    const std::string valid = text::isValidUtf8(command) ? std::string(command) : text::repairedUtf8(command);
    const auto words = text::tokens(valid);
    if (words.empty())
        return {};
    // Takes the first word after "sudo" that does not start with "-": "sudo -n systemctl restart
    // x" gives "systemctl", while "sudo -i" finds none and gives "sudo". Without "sudo" the
    // directory is dropped, so "/usr/bin/Git status" gives "git".
    if (words.front() == "sudo") {
        for (std::size_t i = 1; i < words.size(); ++i)
            if (!words[i].starts_with("-"))
                return text::lowercased(words[i]);
        return "sudo";
    }
    return text::lowercased(text::lastPathComponent(words.front()));
}

bool containsSecretAssignment(std::string_view command)
{
    const std::string valid = text::isValidUtf8(command) ? std::string(command) : text::repairedUtf8(command);
    // Lower-casing makes "API_KEY=" match the lower-case patterns, which are built from UTF-16 as
    // well.
    const std::u16string lowered = text::toUtf16(text::lowercased(valid));
    for (const auto& pattern : secretAssignmentPatterns())
        if (pattern->matches(lowered))
            return true;
    return false;
}

bool isLowInformationCommand(std::string_view command)
{
    const std::string valid = text::isValidUtf8(command) ? std::string(command) : text::repairedUtf8(command);
    const std::string lowered = text::lowercased(valid);
    if (contains(lowInformationCommands, lowered))
        return true;
    return std::any_of(shellMovingPrefixes.begin(), shellMovingPrefixes.end(),
                       [&](std::string_view prefix) { return lowered.starts_with(prefix); });
}

} // namespace LearnedCommandEligibility

namespace LearnedCommandClassifier {

// The order of the tests decides when several fit: "npm run deploy" is development because the
// tool lists for development come before the deploy test.
LearnedCommandCategory category(std::string_view command)
{
    const std::string program = LearnedCommandEligibility::programName(command);
    const std::string valid = text::isValidUtf8(command) ? std::string(command) : text::repairedUtf8(command);
    const std::string lowered = text::lowercased(valid);
    const auto has = [&](std::string_view word) { return lowered.find(word) != std::string::npos; };
    if (program == "git")
        return LearnedCommandCategory::git;
    if (contains(developmentTools, program)) {
        // Test is asked before build, so "xcodebuild test" is a test and a plain "xcodebuild" a
        // build. The space in " test" keeps "yarn add latest" out; "spec" counts anywhere in the
        // line.
        if (has(" test") || has("spec"))
            return LearnedCommandCategory::test;
        if (has(" build") || program == "xcodebuild")
            return LearnedCommandCategory::build;
        return LearnedCommandCategory::development;
    }
    if (contains(serviceTools, program))
        return LearnedCommandCategory::service;
    // The word counts anywhere in the line, so "make deploy" and "./deploy.sh" land here although
    // their programs are not in the list.
    if (contains(deployTools, program) || has("deploy"))
        return LearnedCommandCategory::deploy;
    if (contains(databaseTools, program))
        return LearnedCommandCategory::database;
    if (contains(networkTools, program))
        return LearnedCommandCategory::network;
    if (contains(systemTools, program))
        return LearnedCommandCategory::system;
    return LearnedCommandCategory::custom;
}

} // namespace LearnedCommandClassifier

} // namespace corvane
