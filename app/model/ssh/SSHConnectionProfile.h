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

// Whether the text holds a control character (U+0000...U+001F, U+007F, U+0080...U+009F). A tab
// passes when `allowTab` is set (a separator inside an option line). Such texts never reach a
// configuration file or a command line: a line break there would add a line of its own.
[[nodiscard]] bool sshTextHasControlCharacter(std::string_view text, bool allowTab = false);
// A whole decimal integer with an optional leading "+" (as OpenSSH and the editors write ports); none otherwise.
[[nodiscard]] std::optional<std::int64_t> sshInteger(std::string_view text);

// The folder of the generated OpenSSH configurations: <application support>/Corvane/SSH.
[[nodiscard]] std::string sshConfigDirectoryPath();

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

// Localized names: "environment.<raw>.name" and "environment.<raw>.short".
[[nodiscard]] std::string displayName(TerminalEnvironmentKind kind);
[[nodiscard]] std::string shortName(TerminalEnvironmentKind kind);

template <>
struct EnumTable<SSHSafetyConfirmationPolicy> {
    static constexpr std::array<std::pair<SSHSafetyConfirmationPolicy, std::string_view>, 3> entries{{
        {SSHSafetyConfirmationPolicy::inherit, "inherit"},
        {SSHSafetyConfirmationPolicy::forceConfirm, "forceConfirm"},
        {SSHSafetyConfirmationPolicy::disableConfirmations, "disableConfirmations"},
    }};
};

// `inherit` takes the user's setting, the others override it.
[[nodiscard]] bool effectiveConfirmation(SSHSafetyConfirmationPolicy policy, bool inherited);
// Localized: "ssh.safety_policy.<raw>.name" and ".summary".
[[nodiscard]] std::string displayName(SSHSafetyConfirmationPolicy policy);
[[nodiscard]] std::string summary(SSHSafetyConfirmationPolicy policy);

enum class SSHPortForwardKind { local, remote, dynamic };

template <>
struct EnumTable<SSHPortForwardKind> {
    static constexpr std::array<std::pair<SSHPortForwardKind, std::string_view>, 3> entries{{
        {SSHPortForwardKind::local, "local"},
        {SSHPortForwardKind::remote, "remote"},
        {SSHPortForwardKind::dynamic, "dynamic"},
    }};
};

// Localized: "ssh.port_forward.kind.<raw>".
[[nodiscard]] std::string displayName(SSHPortForwardKind kind);

// One hop between this machine and the target.
struct SSHJumpHost {
    Uuid id = Uuid::random();
    std::string name{};
    std::string host{};
    std::string user{};
    std::int64_t port = 22;
    std::vector<std::string> identityFiles{};

    // Texts trimmed, port clamped into 1...65535, identity files listed once in code-point order.
    // A text holding a control character becomes empty (an identity file is dropped).
    [[nodiscard]] SSHJumpHost normalized() const;
    // Of the normalized hop: the name, else user@host, else the host.
    [[nodiscard]] std::string displayName() const;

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

    // Hosts trimmed (emptied when they hold a control character), ports clamped into 1...65535.
    [[nodiscard]] SSHPortForward normalized() const;
    // A dynamic forward, or one with a destination host; never one whose hosts hold a
    // control character.
    [[nodiscard]] bool isUsable() const;

    // One line of the editor's forward text: "local|bind|destination", "remote|bind|destination"
    // or "dynamic|bind", each endpoint host:port, [v6]:port or a bare port. A fresh id each read.
    [[nodiscard]] static std::optional<SSHPortForward> fromEditorLine(std::string_view line);
    struct Endpoint {
        std::string host{};
        std::int64_t port = 0;
        bool operator==(const Endpoint&) const = default;
    };
    // Host and port of one endpoint; an unreadable port is 0.
    [[nodiscard]] static Endpoint parseEndpoint(std::string_view text);

    bool operator==(const SSHPortForward&) const = default;
    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static SSHPortForward fromJson(const Json& json, const JsonCoding& coding = {});
};

// The ranges `SSHConnectionProfile::normalized` clamps the numbers into.
struct SSHProfileNumberRange {
    std::int64_t low;
    std::int64_t high;
};
namespace SSHProfileNumberRanges {
inline constexpr SSHProfileNumberRange keepAliveIntervalSeconds{5, 3600};
inline constexpr SSHProfileNumberRange keepAliveCountMax{1, 20};
inline constexpr SSHProfileNumberRange connectionReusePersistMinutes{1, 1440};
inline constexpr SSHProfileNumberRange automaticReconnectAttempts{0, 20};
inline constexpr SSHProfileNumberRange automaticReconnectDelaySeconds{1, 120};
} // namespace SSHProfileNumberRanges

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
    // host dropped, unusable forwards dropped, tags de-duplicated ignoring case. A text holding
    // a control character is emptied, a list entry holding one dropped (tabs pass in option
    // lines and start-up commands), so it never reaches a configuration file.
    [[nodiscard]] SSHConnectionProfile normalized() const;
    // "user@host", or the host alone without a user; trimmed, never the port.
    [[nodiscard]] std::string destination() const;
    // The trimmed name, else the destination.
    [[nodiscard]] std::string displayName() const;
    // The local machine, each hop and the destination joined with " -> ".
    [[nodiscard]] std::string routeSummary() const;
    // The generated configuration file: <SSH folder>/<ID in upper case>.conf.
    [[nodiscard]] std::string configURL() const;

    [[nodiscard]] static std::vector<std::string> normalizedList(const std::vector<std::string>& list);
    [[nodiscard]] static std::vector<std::string> normalizedTags(const std::vector<std::string>& tags);

    bool operator==(const SSHConnectionProfile&) const = default;
    // Every member written; a missing member takes its default on reading, a wrong type fails,
    // and so does a text holding a control character.
    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static SSHConnectionProfile fromJson(const Json& json, const JsonCoding& coding = {});
};

} // namespace corvane
