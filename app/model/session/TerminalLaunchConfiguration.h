#pragma once

#include "app/model/profiles/TerminalProfile.h"
#include "app/model/ssh/SSHConnectionProfile.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace corvane {

// What a tab runs: a local shell (optionally in a start directory, with a launch profile) or
// an SSH connection. Fixed for the life of the tab. Not coded: snapshots store tabs their own way.
class TerminalLaunchConfiguration {
public:
    struct LocalShell {
        std::optional<std::string> startDirectory{};
        std::optional<TerminalProfile> profile{};
        // A program and its arguments run in place of the shell (the command line's -e); empty
        // for the shell itself.
        std::vector<std::string> command{};
        bool operator==(const LocalShell&) const = default;
    };
    struct SSH {
        SSHConnectionProfile profile{};
        bool operator==(const SSH&) const = default;
    };

    [[nodiscard]] static TerminalLaunchConfiguration
    localShell(std::optional<std::string> startDirectory = std::nullopt,
               std::optional<TerminalProfile> profile = std::nullopt, std::vector<std::string> command = {})
    {
        return TerminalLaunchConfiguration(
            LocalShell{std::move(startDirectory), std::move(profile), std::move(command)});
    }
    [[nodiscard]] static TerminalLaunchConfiguration ssh(SSHConnectionProfile profile)
    {
        return TerminalLaunchConfiguration(SSH{std::move(profile)});
    }

    [[nodiscard]] bool isLocalShell() const { return std::holds_alternative<LocalShell>(value_); }
    [[nodiscard]] bool isSSH() const { return std::holds_alternative<SSH>(value_); }
    // The SSH profile as stored; null for a local shell.
    [[nodiscard]] const SSHConnectionProfile* sshProfile() const;

    [[nodiscard]] std::optional<std::string> startDirectory() const;
    [[nodiscard]] std::optional<TerminalProfile> localProfile() const;
    // The program run instead of the shell; empty for the shell and for SSH.
    [[nodiscard]] std::vector<std::string> command() const;
    // The stored profile's display name.
    [[nodiscard]] std::optional<std::string> sshDisplayName() const;
    // The normalized destination, with the number of jump hosts when there are any.
    [[nodiscard]] std::optional<std::string> sshSubtitle() const;
    [[nodiscard]] TerminalEnvironmentKind environmentKind() const;
    [[nodiscard]] SSHSafetyConfirmationPolicy safetyPolicy() const;

    bool operator==(const TerminalLaunchConfiguration&) const = default;

private:
    explicit TerminalLaunchConfiguration(std::variant<LocalShell, SSH> value) : value_(std::move(value)) {}

    std::variant<LocalShell, SSH> value_;
};

} // namespace corvane
