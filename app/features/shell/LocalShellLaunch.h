#pragma once

#include "app/model/profiles/TerminalProfile.h"
#include "runtime-core/protocol/TerminalRuntimeLaunch.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// What a local tab asks the daemon to spawn.
struct LocalShellLaunchDescriptor {
    std::string executable;
    std::vector<std::string> args;
    std::string execName;                 // argument zero; a leading "-" makes a login shell
    std::vector<std::string> environment; // "NAME=value", sorted by name
    std::string shellName;

    bool operator==(const LocalShellLaunchDescriptor&) const = default;

    // The daemon's launch record for this descriptor in `directory`, `columns` by `rows`.
    [[nodiscard]] TerminalRuntimeLaunch runtimeLaunch(std::string directory, std::int64_t columns,
                                                      std::int64_t rows) const;
};

// Which shell a profile means, and the environment, arguments and start-up files it starts with.
namespace LocalShellLaunch {

using Environment = std::map<std::string, std::string>;

[[nodiscard]] LocalShellLaunchDescriptor localShellDescriptor(const std::optional<TerminalProfile>& profile);
// The same, starting from `processEnvironment` instead of this process's own.
[[nodiscard]] LocalShellLaunchDescriptor localShellDescriptor(const std::optional<TerminalProfile>& profile,
                                                              const Environment& processEnvironment);

// The environment of every shell (and, without a shell path, of SSH launches).
[[nodiscard]] Environment shellEnvironment(const std::optional<std::string>& shellPath);
[[nodiscard]] Environment shellEnvironment(const std::optional<std::string>& shellPath, Environment processEnvironment);

[[nodiscard]] std::string resolveShellPath(ProfileShellKind kind, std::string_view customPath);
// The user database's shell of the real user; else /bin/zsh when executable, else $SHELL
// when it is an absolute executable path, else /bin/sh.
[[nodiscard]] std::string loginShellPath();
[[nodiscard]] std::optional<std::string> firstExecutablePath(const std::vector<std::string>& candidates);

[[nodiscard]] std::vector<std::string> environmentArray(const Environment& environment);
// Split at the first "=", later entries win, the agent-context variables removed.
[[nodiscard]] Environment environmentDictionary(const std::vector<std::string>& entries);
// This process's environment.
[[nodiscard]] Environment processEnvironment();

// A path as one fish word: backslashes doubled, "'" escaped, in single quotes.
[[nodiscard]] std::string fishQuoted(std::string_view path);

} // namespace LocalShellLaunch

} // namespace corvane
