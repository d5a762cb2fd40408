#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct SSHConnectionProfile;

// What an SSH tab types into the remote shell so that it reports itself and its commands with
// the shell-integration markers. Nothing is written on the remote host: the functions and hooks
// live in the running shell only.
namespace RemoteShellIntegration {

// Prints the shell marker with the remote login shell's path, or fish's own path when fish runs
// it (fish may run without being the login shell).
[[nodiscard]] const std::string& shellReportCommand();
// Hooks for zsh and bash (start, end and context markers); any other POSIX shell gets the one
// context marker. Typing it again adds no second hook. After the context marker it reads one
// line from the terminal, the number of rows to erase up from the cursor's row (see eraseAnswer);
// an answer that is no number erases nothing.
[[nodiscard]] const std::string& bootstrapScript();
// One short line that turns the terminal's echo off, reads the bootstrap and its line end from
// the terminal, runs it in the shell and turns the echo back on: typed after it, the bootstrap
// is never shown and never becomes command lines of its own.
[[nodiscard]] std::string quietInstallCommand();
// The same for fish: hooks on its fish_preexec and fish_postexec events, defined anew when
// typed again, and the fish form of the quiet install line.
[[nodiscard]] const std::string& fishBootstrapScript();
[[nodiscard]] std::string fishQuietInstallCommand();
// The quiet install line, POSIX or fish, for a script of `scriptSize` bytes.
[[nodiscard]] std::string quietInstallLine(std::size_t scriptSize);
[[nodiscard]] std::string fishQuietInstallLine(std::size_t scriptSize);
// Only the bootstrap's last step, for a shell whose commands are not tracked: no hooks and no
// context marker. It prints the shell marker again, with the value of the report, and then
// reads the number of rows to erase as the bootstrap does.
[[nodiscard]] const std::string& echoEraseScript();
[[nodiscard]] const std::string& fishEchoEraseScript();
// The erase the answer asks for: up `up` rows from the cursor's; there `deleted` rows go (the
// terminal's own echo of the first line, typed before other output was out) and the erase of
// the rest begins `down` rows below (0 and 0: it begins at once).
struct EraseAnswer {
    std::int64_t up = 0;
    std::int64_t deleted = 0;
    std::int64_t down = 0;

    // The line the scripts read: the numbers, the last two only when rows are deleted.
    [[nodiscard]] std::string answer() const;
    bool operator==(const EraseAnswer&) const = default;
};
// `up`: the rows the echo of `typed` takes on the screen, counted up from the cursor's row: lines
// typed one after the other at the shell's prompts, the echo of the last one ending on the row
// above the cursor. The prompt in front of the first line is counted too, as many rows high as
// the one in front of the second when their upper rows read the same, else one; an echo of the
// first line that the terminal gave before the shell read it, on the rows right above, is
// counted too. `rows` holds the screen's rows down to the cursor's (the last), each as its
// cells' text, one character a cell. All 0 when an echo is not where it should be.
// Such an early echo that other output separates from the prompt is deleted (`up` then reaches
// it) when it lies within the `reachableRows` above the cursor's (the screen's, not its history).
[[nodiscard]] EraseAnswer eraseAnswer(const std::vector<std::string>& rows, const std::vector<std::string>& typed,
                                      std::int64_t reachableRows);
// The highest prompt eraseAnswer counts.
inline constexpr std::int64_t maximumPromptRows = 8;
// When command tracking is on in the preferences and in the profile, the quiet install line and
// the bootstrap that it reads, in the form for the reported shell (fish or POSIX); else nothing.
[[nodiscard]] std::vector<std::string> startupCommands(const SSHConnectionProfile& profile, bool trackingEnabled,
                                                       std::optional<std::string_view> shell = std::nullopt);
// The quiet install line and the erase-only script it reads, in the form for the reported shell:
// what is typed instead of startupCommands when they are empty.
[[nodiscard]] std::vector<std::string> echoEraseCommands(std::optional<std::string_view> shell = std::nullopt);

} // namespace RemoteShellIntegration

} // namespace corvane
