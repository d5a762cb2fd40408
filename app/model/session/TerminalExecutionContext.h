#pragma once

#include "common/Date.h"
#include "common/Uuid.h"
#include "runtime-core/codec/JsonCodec.h"
#include "runtime-core/shell/TerminalShellIntegrationEvent.h"

#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

class TerminalLaunchConfiguration;
struct SSHConnectionProfile;

enum class TerminalExecutionTargetKind { local, ssh };
enum class TerminalExecutionContextConfidence { inferred, observed };

template <>
struct EnumTable<TerminalExecutionTargetKind> {
    static constexpr std::array<std::pair<TerminalExecutionTargetKind, std::string_view>, 2> entries{{
        {TerminalExecutionTargetKind::local, "local"},
        {TerminalExecutionTargetKind::ssh, "ssh"},
    }};
};

template <>
struct EnumTable<TerminalExecutionContextConfidence> {
    static constexpr std::array<std::pair<TerminalExecutionContextConfidence, std::string_view>, 2> entries{{
        {TerminalExecutionContextConfidence::inferred, "inferred"},
        {TerminalExecutionContextConfidence::observed, "observed"},
    }};
};

// Where a command runs, as known when it started. The record only: building it from a tab's
// launch and the shell's reports belongs to the host controller.
struct TerminalExecutionContext {
    TerminalExecutionTargetKind targetKind = TerminalExecutionTargetKind::local;
    std::optional<Uuid> targetID{};
    std::string targetName{};
    std::string targetFingerprint{};
    std::optional<std::string> workingDirectory{};
    std::optional<std::string> user{};
    std::optional<std::int64_t> uid{};
    std::optional<std::string> host{};
    std::optional<std::int64_t> port{};
    std::optional<std::string> shell{};
    TerminalExecutionContextConfidence confidence = TerminalExecutionContextConfidence::inferred;
    Date capturedAt{};

    // A tab's context from its launch configuration, its directory and shell name, and the
    // shell's own report when there is one (which wins where it says something).
    [[nodiscard]] static TerminalExecutionContext make(const TerminalLaunchConfiguration& launch,
                                                       const std::optional<std::string>& currentDirectory,
                                                       const std::optional<std::string>& shellName,
                                                       const std::optional<TerminalShellReportedContext>& reported,
                                                       Date capturedAt);
    // The normalized profile's id, user, host and port joined with "|".
    [[nodiscard]] static std::string sshFingerprint(const SSHConnectionProfile& profile);

    // Trimmed; absent when absent or empty.
    [[nodiscard]] std::optional<std::string> normalizedWorkingDirectory() const;
    [[nodiscard]] std::optional<std::string> normalizedUser() const;
    // The trimmed shell's last path component, lower-cased.
    [[nodiscard]] std::optional<std::string> normalizedShellName() const;
    // The target name, else the host, else the localized kind.
    [[nodiscard]] std::string displayTargetName() const;
    // Kind, target, directory and user joined by " · ".
    [[nodiscard]] std::string summaryText() const;
    // Kind, target, directory, user and shell joined by U+001F: the identity of learned commands.
    [[nodiscard]] std::string scopeKey() const;
    // Whether the context belongs to tabs of that launch.
    [[nodiscard]] bool matches(const TerminalLaunchConfiguration& launch) const;
    // Whether a shell report agrees with the context's user and directory.
    [[nodiscard]] bool isSatisfied(const TerminalShellReportedContext& report) const;

    bool operator==(const TerminalExecutionContext&) const = default;
    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalExecutionContext fromJson(const Json& json, const JsonCoding& coding = {});
};

} // namespace corvane
