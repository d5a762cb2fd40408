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
// Hooks for zsh (start, end and context markers) and bash (end and context markers); any other
// POSIX shell gets the one context marker. Typing it again adds no second hook.
[[nodiscard]] const std::string& bootstrapScript();
// The bootstrap when command tracking is on in the preferences and in the profile; else nothing.
[[nodiscard]] std::vector<std::string> startupCommands(const SSHConnectionProfile& profile, bool trackingEnabled);

} // namespace RemoteShellIntegration

} // namespace corvane
