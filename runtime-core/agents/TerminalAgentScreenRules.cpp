/*
 * Identifies an agent from an executable path or a command line, and looks for an approval prompt
 * at the end of a screen. For the latter, detect cuts the screen to its tail, splits it into
 * lines, normalises each one and requires three separate signs together. Anything else gives the
 * unrecognised result, not a guess at working or idle.
 */
#include "runtime-core/agents/TerminalAgentScreenRules.h"

#include "runtime-core/text/UnicodeText.h"

#include <string>
#include <vector>

namespace corvane {

namespace {

// Literals are in NFC, as the screen lines are made before comparing.
constexpr std::string_view firstOptions[] = {
    "\u276F 1. Yes",
    "\u203A 1. Yes, proceed (y)",
    "\u276F 1. \u662F",
    "\u203A 1. \u662F\uFF0C\u7EE7\u7EED (y)",
};
// Compared as prefixes, since the entry may go on after these words.
constexpr std::string_view refusingOptions[] = {"2. No", "3. No", "2. \u5426", "3. \u5426"};
constexpr std::string_view questions[] = {
    "Do you want to proceed?",
    "Would you like to run the following command?",
    "\u662F\u5426\u7EE7\u7EED\uFF1F",
};

template <std::size_t N>
bool equalsAny(std::string_view line, const std::string_view (&texts)[N])
{
    for (auto t : texts)
        if (line == t)
            return true;
    return false;
}

template <std::size_t N>
bool startsWithAny(std::string_view line, const std::string_view (&texts)[N])
{
    // substr stops at the end of a short line, which then fails the comparison instead of
    // throwing.
    for (auto t : texts)
        if (line.substr(0, t.size()) == t)
            return true;
    return false;
}

} // namespace

std::optional<TerminalAgentKind> TerminalAgentScreenRules::kind(std::string_view executable)
{
    // The match is exact: /usr/local/bin/codex gives codex, while Codex gives nothing.
    return fromString<TerminalAgentKind>(text::lastPathComponent(executable));
}

std::optional<TerminalAgentKind> TerminalAgentScreenRules::launchedKind(std::string_view command)
{
    const auto words = text::tokens(command);
    if (words.empty())
        return std::nullopt;
    for (auto word : words)
        if (word == "--help" || word == "--version" || word == "-h")
            return std::nullopt;
    // Quotes are not interpreted, so a command such as codex "fix a; b" is refused too.
    if (command.find_first_of(";|&`$\n") != std::string_view::npos)
        return std::nullopt;
    return kind(words.front());
}

TerminalAgentScreenDetection TerminalAgentScreenRules::detect(TerminalAgentKind kind, std::string_view screen)
{
    const TerminalAgentScreenDetection unrecognized{TerminalAgentActivity::unknown, std::nullopt,
                                                    TerminalAgentReason::unrecognizedScreen};
    // The texts above are not applied to this agent, so its screen is never examined.
    if (kind == TerminalAgentKind::fenmoor)
        return unrecognized;

    // segments holds views into this string, so it must stay alive and unchanged until the last
    // loop ends.
    const std::string window = text::repairedUtf8(text::graphemeSuffix(screen, maximumCharacters));
    std::vector<std::string_view> segments;
    std::size_t start = 0;
    while (start <= window.size()) {
        auto end = window.find('\n', start);
        if (end == std::string::npos)
            end = window.size();
        // Only zero-length lines are dropped; one holding just spaces still counts towards the
        // twelve.
        if (end > start)
            segments.push_back(std::string_view(window).substr(start, end - start));
        // After the last line, end is the size and start becomes size + 1, which ends the loop.
        start = end + 1;
    }
    // Keeps the bottom lines: of 20 segments, the first 8 go.
    if (segments.size() > maximumLines)
        segments.erase(segments.begin(), segments.end() - static_cast<std::ptrdiff_t>(maximumLines));

    // The signs may stand on different lines in any order; the question alone, perhaps quoted in
    // some output, is not enough.
    bool firstOption = false, refusingOption = false, question = false;
    for (auto segment : segments) {
        const std::string line = text::nfc(text::trimmed(segment));
        firstOption = firstOption || equalsAny(line, firstOptions);
        refusingOption = refusingOption || startsWithAny(line, refusingOptions);
        question = question || equalsAny(line, questions);
    }
    if (firstOption && refusingOption && question)
        return {TerminalAgentActivity::blocked, TerminalAgentBlockReason::approval,
                TerminalAgentReason::screenApproval};
    return unrecognized;
}

} // namespace corvane
