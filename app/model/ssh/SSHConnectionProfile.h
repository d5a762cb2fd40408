#pragma once

#include "common/Date.h"
#include "common/Uuid.h"
#include "runtime-core/codec/EnumTable.h"
#include "runtime-core/codec/JsonCodec.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Where a tab's commands run; `local` stands for local-shell tabs.
enum class TerminalEnvironmentKind { local, development, staging, production };

template <>
struct EnumTable<TerminalEnvironmentKind> {
    static constexpr std::array<std::pair<TerminalEnvironmentKind, std::string_view>, 4> entries{{
        {TerminalEnvironmentKind::local, "local"},
        {TerminalEnvironmentKind::development, "development"},
        {TerminalEnvironmentKind::staging, "staging"},
        {TerminalEnvironmentKind::production, "production"},
    }};
};

// Whether a tab asks before a multi-line paste or a dangerous command; `inherit` stands for
// local-shell tabs.
enum class SSHSafetyConfirmationPolicy { inherit, forceConfirm, disableConfirmations };

template <>
struct EnumTable<SSHSafetyConfirmationPolicy> {
    static constexpr std::array<std::pair<SSHSafetyConfirmationPolicy, std::string_view>, 3> entries{{
        {SSHSafetyConfirmationPolicy::inherit, "inherit"},
        {SSHSafetyConfirmationPolicy::forceConfirm, "forceConfirm"},
        {SSHSafetyConfirmationPolicy::disableConfirmations, "disableConfirmations"},
    }};
};

enum class SSHPortForwardKind { local, remote, dynamic };

template <>
struct EnumTable<SSHPortForwardKind> {
    static constexpr std::array<std::pair<SSHPortForwardKind, std::string_view>, 3> entries{{
        {SSHPortForwardKind::local, "local"},
        {SSHPortForwardKind::remote, "remote"},
        {SSHPortForwardKind::dynamic, "dynamic"},
    }};
};

// One hop between this machine and the target.
struct SSHJumpHost {
    Uuid id = Uuid::random();
    std::string name{};
    std::string host{};
    std::string user{};
    std::int64_t port = 22;
    std::vector<std::string> identityFiles{};

    // Texts trimmed, port clamped into 1...65535, identity files listed once in code-point order.
    [[nodiscard]] SSHJumpHost normalized() const;

    bool operator==(const SSHJumpHost&) const = default;
    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static SSHJumpHost fromJson(const Json& json, const JsonCoding& coding = {});
};

struct SSHPortForward {
    Uuid id = Uuid::random();
    SSHPortForwardKind kind = SSHPortForwardKind::local;
    std::string bindHost{};
    std::int64_t bindPort = 1;
    std::string destinationHost{};
    std::int64_t destinationPort = 1;

    [[nodiscard]] SSHPortForward normalized() const;
    // A dynamic forward, or one with a destination host.
    [[nodiscard]] bool isUsable() const;

    bool operator==(const SSHPortForward&) const = default;
    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static SSHPortForward fromJson(const Json& json, const JsonCoding& coding = {});
};

// One SSH host a tab can connect to. Stored unchanged; readers take `normalized()` first.
struct SSHConnectionProfile {
    Uuid id = Uuid::random();
    std::string name{};
    std::string host{};
    std::string user{};
    std::int64_t port = 22;
    std::vector<std::string> identityFiles{};
    std::vector<SSHJumpHost> jumpHosts{};
    std::vector<SSHPortForward> portForwards{};
    std::vector<std::string> extraOptions{};
    std::vector<std::string> startupCommands{};
    bool keepAliveEnabled = true;
    std::int64_t keepAliveIntervalSeconds = 30;
    std::int64_t keepAliveCountMax = 6;
    bool connectionReuseEnabled = true;
    std::int64_t connectionReusePersistMinutes = 10;
    bool automaticReconnectEnabled = true;
    std::int64_t automaticReconnectAttempts = 3;
    std::int64_t automaticReconnectDelaySeconds = 3;
    bool remoteShellIntegrationEnabled = true;
    bool isFavorite = false;
    std::optional<Date> lastConnectedAt{};
    std::int64_t connectionOpenCount = 0;
    TerminalEnvironmentKind environment = TerminalEnvironmentKind::development;
    SSHSafetyConfirmationPolicy safetyPolicy = SSHSafetyConfirmationPolicy::inherit;
    std::string groupName{};
    std::vector<std::string> tags{};

    // The production default of the safety policy when none is given.
    [[nodiscard]] static SSHSafetyConfirmationPolicy defaultSafetyPolicy(TerminalEnvironmentKind environment);

    // Texts trimmed, numbers clamped into range, empty list entries and jump hosts without a
    // host dropped, unusable forwards dropped, tags de-duplicated ignoring case.
    [[nodiscard]] SSHConnectionProfile normalized() const;
    // "user@host", or the host alone without a user; trimmed, never the port.
    [[nodiscard]] std::string destination() const;
    // The trimmed name, else the destination.
    [[nodiscard]] std::string displayName() const;

    [[nodiscard]] static std::vector<std::string> normalizedList(const std::vector<std::string>& list);
    [[nodiscard]] static std::vector<std::string> normalizedTags(const std::vector<std::string>& tags);

    bool operator==(const SSHConnectionProfile&) const = default;
    // Every member written; a missing member takes its default on reading, a wrong type fails.
    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static SSHConnectionProfile fromJson(const Json& json, const JsonCoding& coding = {});
};

} // namespace corvane
