#pragma once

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
// context marker. Typing it again adds no second hook.
[[nodiscard]] const std::string& bootstrapScript();
// One short line that turns the terminal's echo off, reads the bootstrap and its line end from
// the terminal, runs it in the shell and turns the echo back on: typed after it, the bootstrap
// is never shown and never becomes command lines of its own.
[[nodiscard]] std::string quietInstallCommand();
// The same for fish: hooks on its fish_preexec and fish_postexec events, defined anew when
// typed again, and the fish form of the quiet install line.
[[nodiscard]] const std::string& fishBootstrapScript();
[[nodiscard]] std::string fishQuietInstallCommand();
// When command tracking is on in the preferences and in the profile, the quiet install line and
// the bootstrap that it reads, in the form for the reported shell (fish or POSIX); else nothing.
[[nodiscard]] std::vector<std::string> startupCommands(const SSHConnectionProfile& profile, bool trackingEnabled,
                                                       std::optional<std::string_view> shell = std::nullopt);

} // namespace RemoteShellIntegration

} // namespace corvane
