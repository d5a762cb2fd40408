#pragma once

#include "app/model/session/TerminalCommandBlock.h"

#include <optional>
#include <string>
#include <vector>

namespace corvane {

// What the user typed for the replay variables; both empty means the defaults apply.
struct RunbookReplayVariableOverrides {
    std::string homePath{};
    std::string workingDirectory{};
    bool operator==(const RunbookReplayVariableOverrides&) const = default;
};

// The values of RUNBOOK_HOME and RUNBOOK_WORKDIR.
struct RunbookReplayVariables {
    std::string homePath{};
    std::optional<std::string> workingDirectory{};
    bool homeUsesShellDefault = true;

    // The home override ("~" expanded) or the user's home; the working-directory override, else
    // the first block directory that is absolute.
    [[nodiscard]] static RunbookReplayVariables resolve(const std::vector<TerminalCommandBlock>& blocks,
                                                        const RunbookReplayVariableOverrides& overrides);
    // "$HOME" while the home is the shell's own, else the path.
    [[nodiscard]] std::string displayHomePath() const;
    bool operator==(const RunbookReplayVariables&) const = default;
};

namespace RunbookMarkdownExporter {

inline constexpr const char* redactedMarker = "[REDACTED]";

// A bash script that replays the blocks' commands in order, stopping at the first failure;
// optionally asking before each step and with the home and working directory as variables.
// A step that holds redacted text never runs: the script says so and stops there. Empty when
// no block has a command.
[[nodiscard]] std::string replayScript(const std::vector<TerminalCommandBlock>& blocks, bool redactSensitiveData,
                                       bool parameterizeReplayScript, bool confirmReplaySteps,
                                       const RunbookReplayVariableOverrides& overrides);

// Every occurrence of `path` that stands as a whole path (not inside a longer name) replaced.
[[nodiscard]] std::string replacingPath(const std::string& text, const std::string& path,
                                        const std::string& replacement);
// The text in single quotes for the shell.
[[nodiscard]] std::string shellQuoted(const std::string& text);

} // namespace RunbookMarkdownExporter

} // namespace corvane
