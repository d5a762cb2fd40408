/*
 * Builds a bash script from a tab's command blocks. The home and working directory are settled
 * first; each command is then repaired, trimmed, redacted if asked and has its paths replaced, in
 * that order. What is left becomes the script's steps, written after a preamble that assigns the
 * variables the replacements refer to. Nothing is run here: the result is text, so quoting decides
 * whether a command reaches the shell unchanged.
 */
#include "app/features/learned/RunbookReplayScript.h"

#include "app/platform/XdgPaths.h"
#include "runtime-core/text/RunbookSensitiveRedactor.h"
#include "runtime-core/text/UnicodeText.h"

namespace corvane {

namespace {

// Characters that continue a file name: a path replaced inside a longer name would change it.
bool continuesName(unsigned char c)
{
    // Bytes from 0x80 up belong to multi-byte UTF-8 characters, so an accented letter continues a
    // name too. "/" is left out because a path followed by "/" is still a whole path;
    // replacingPath checks for a slash in front by itself.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_'
           || c == '-' || c == '~' || c == '+' || c >= 0x80;
}

} // namespace

// A typed working directory wins without a look at the blocks. Block directories are trimmed but
// not tilde-expanded, so "~/src" in a block is passed over and the search goes on to the next one.
RunbookReplayVariables RunbookReplayVariables::resolve(const std::vector<TerminalCommandBlock>& blocks,
                                                       const RunbookReplayVariableOverrides& overrides)
{
    RunbookReplayVariables variables;
    const std::string home(text::trimmed(overrides.homePath));
    if (!home.empty()) {
        variables.homePath = xdg::expandingTilde(home);
        // Cleared even if the typed path equals the real home: the script then carries the literal
        // path instead of $HOME.
        variables.homeUsesShellDefault = false;
    } else {
        variables.homePath = xdg::homeDirectory();
    }
    const std::string directory(text::trimmed(overrides.workingDirectory));
    if (!directory.empty()) {
        variables.workingDirectory = xdg::expandingTilde(directory);
        return variables;
    }
    for (const auto& block : blocks) {
        if (!block.workingDirectory)
            continue;
        const std::string candidate(text::trimmed(*block.workingDirectory));
        if (!candidate.empty() && candidate[0] == '/') {
            variables.workingDirectory = candidate;
            break;
        }
    }
    return variables;
}

std::string RunbookReplayVariables::displayHomePath() const { return homeUsesShellDefault ? "$HOME" : homePath; }

namespace RunbookMarkdownExporter {

// With path "/home/al", "cd /home/al/src" is replaced, while "/home/alice" is not, because "i"
// continues the name, and "/mnt/home/al" is not, because "t" stands before the match.
std::string replacingPath(const std::string& text, const std::string& path, const std::string& replacement)
{
    // An empty path would match everywhere without moving the search on, and path.back() below
    // needs a character.
    if (path.empty())
        return text;
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = text.find(path); at != std::string::npos; at = text.find(path, at + 1)) {
        if (at < from)
            continue;
        const std::size_t end = at + path.size();
        const bool boundedBefore = at == 0 || (!continuesName(text[at - 1]) && text[at - 1] != '/');
        // A path that ends in "/" has already closed its last component, so whatever follows is
        // accepted: "/srv/" matches in "/srv/app".
        const bool boundedAfter = end == text.size() || !continuesName(text[end]) || path.back() == '/';
        if (!boundedBefore || !boundedAfter)
            continue;
        out.append(text, from, at - from);
        out += replacement;
        from = end;
        // The loop adds one, so the next search starts right after the replaced path.
        at = end - 1;
    }
    out.append(text, from, std::string::npos);
    return out;
}

std::string shellQuoted(const std::string& text)
{
    std::string out = "'";
    // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
    // quote added and the string reopened: it's becomes 'it'\''s'.
    for (const char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out.push_back(c);
    }
    return out + "'";
}

std::string replayScript(const std::vector<TerminalCommandBlock>& blocks, bool redactSensitiveData,
                         bool parameterizeReplayScript, bool confirmReplaySteps,
                         const RunbookReplayVariableOverrides& overrides)
{
    const auto variables = RunbookReplayVariables::resolve(blocks, overrides);
    const bool hasWorkingDirectory = variables.workingDirectory && !variables.workingDirectory->empty();
    std::vector<std::string> steps;
    for (const auto& block : blocks) {
        const std::string valid = text::isValidUtf8(block.command) ? block.command : text::repairedUtf8(block.command);
        std::string step(text::trimmed(valid));
        if (redactSensitiveData)
            step = RunbookSensitiveRedactor::redact(step);
        // The working directory goes first because it often lies under the home. With "/home/al"
        // and "/home/al/src", replacing the home first would leave no "/home/al/src" to find.
        if (parameterizeReplayScript) {
            if (hasWorkingDirectory)
                step = replacingPath(step, *variables.workingDirectory, "\"${RUNBOOK_WORKDIR}\"");
            step = replacingPath(step, variables.homePath, "${RUNBOOK_HOME}");
        }
        if (!step.empty())
            steps.push_back(std::move(step));
    }
    if (steps.empty())
        return {};

    std::vector<std::string> lines{"set -euo pipefail"};
    // A non-empty value from the environment overrides these defaults. The working directory is
    // assigned under the same condition as its replacement above, so set -u does not trip over an
    // inserted reference.
    if (parameterizeReplayScript) {
        if (variables.homeUsesShellDefault)
            lines.emplace_back("RUNBOOK_HOME=\"${RUNBOOK_HOME:-$HOME}\"");
        else
            lines.push_back("RUNBOOK_HOME=${RUNBOOK_HOME:-" + shellQuoted(variables.homePath) + "}");
        if (hasWorkingDirectory)
            lines.push_back("RUNBOOK_WORKDIR=${RUNBOOK_WORKDIR:-" + shellQuoted(*variables.workingDirectory) + "}");
    }
    // The step is passed as an argument to printf, not as its format, so percent signs in it print
    // as they are. The exit keeps later steps from running.
    const auto refusal = [](const std::string& step) {
        return "printf 'Not run: this step holds redacted text; put the real value in its place first:\\n%s\\n' "
               + shellQuoted(step) + " >&2; exit 1";
    };
    if (confirmReplaySteps) {
        // An answer other than y or yes, in either case, skips the step and the script goes on. At
        // end of input read fails, and set -e ends the script.
        lines.insert(lines.end(), {
                                      "",
                                      "run_step() {",
                                      "  local command=\"$1\"",
                                      "  printf '\\n$ %s\\n' \"$command\"",
                                      "  read -r -p \"Run this command? [y/N] \" reply",
                                      "  case \"$reply\" in",
                                      "    [yY]|[yY][eE][sS]) eval \"$command\" ;;",
                                      "    *) printf 'Skipped.\\n' ;;",
                                      "  esac",
                                      "}",
                                      "",
                                  });
        // Quoting makes the whole step one argument, even over several lines, and eval parses it
        // after the answer. The marker is looked for with redaction off as well.
        for (const auto& step : steps)
            lines.push_back(step.find(redactedMarker) != std::string::npos ? refusal(step)
                                                                           : "run_step " + shellQuoted(step));
    } else {
        for (const auto& step : steps)
            lines.push_back(step.find(redactedMarker) != std::string::npos ? refusal(step) : step);
    }
    std::string script;
    for (const auto& line : lines) {
        script += line;
        script += '\n';
    }
    return script;
}

} // namespace RunbookMarkdownExporter

} // namespace corvane
