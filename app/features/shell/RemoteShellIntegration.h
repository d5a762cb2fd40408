#pragma once

#include <string>
#include <vector>

namespace corvane {

struct SSHConnectionProfile;

// What an SSH tab types into the remote shell so that it reports itself and its commands with
// the shell-integration markers. Nothing is written on the remote host: the functions and hooks
// live in the running shell only.
namespace RemoteShellIntegration {

// Prints the shell marker with the remote login shell's path.
[[nodiscard]] const std::string& shellReportCommand();
// Hooks for zsh and bash (start, end and context markers); any other POSIX shell gets the one
// context marker. Typing it again adds no second hook.
[[nodiscard]] const std::string& bootstrapScript();
// One short line that turns the terminal's echo off, reads the bootstrap and its line end from
// the terminal, runs it in the shell and turns the echo back on: typed after it, the bootstrap
// is never shown and never becomes command lines of its own.
[[nodiscard]] std::string quietInstallCommand();
// When command tracking is on in the preferences and in the profile, the quiet install line and
// the bootstrap that it reads; else nothing.
[[nodiscard]] std::vector<std::string> startupCommands(const SSHConnectionProfile& profile, bool trackingEnabled);

} // namespace RemoteShellIntegration

} // namespace corvane
