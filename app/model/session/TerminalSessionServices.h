#pragma once

// The least of the neighbouring services a tab's session holds or calls: tunnel and transfer
// state, the AI lease, attention reporting and shortcut recording. Each module
// that owns one of these widens it; the session only stores and forwards.

#include "app/model/session/TerminalCommandBlock.h"
#include "app/model/session/TerminalFileTransferStatus.h"
#include "common/Date.h"
#include "common/Uuid.h"
#include "runtime-core/codec/EnumTable.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace corvane {

class TerminalSession;

// Session tunnel.
enum class SessionTunnelPhase { starting, running, stopping, failed };

template <>
struct EnumTable<SessionTunnelPhase> {
    using E = SessionTunnelPhase;
    static constexpr std::array<std::pair<E, std::string_view>, 4> entries{{
        {E::starting, "starting"},
        {E::running, "running"},
        {E::stopping, "stopping"},
        {E::failed, "failed"},
    }};
};

[[nodiscard]] constexpr bool isActive(SessionTunnelPhase phase) { return phase != SessionTunnelPhase::failed; }

enum class SessionTunnelStartError { processUnavailable, tunnelAlreadyActive, fileTransferActive };
enum class SessionTunnelConfigurationError { missingTargetHost, invalidTargetPort, invalidLocalPort };

// The localization keys of the errors' descriptions.
[[nodiscard]] constexpr std::string_view localizationKey(SessionTunnelStartError error)
{
    switch (error) {
    case SessionTunnelStartError::processUnavailable: return "session_tunnel.error.process_unavailable";
    case SessionTunnelStartError::tunnelAlreadyActive: return "session_tunnel.error.already_active";
    case SessionTunnelStartError::fileTransferActive: return "session_tunnel.error.file_transfer_active";
    }
    return "session_tunnel.error.process_unavailable";
}

[[nodiscard]] constexpr std::string_view localizationKey(SessionTunnelConfigurationError error)
{
    switch (error) {
    case SessionTunnelConfigurationError::missingTargetHost: return "session_tunnel.error.missing_target_host";
    case SessionTunnelConfigurationError::invalidTargetPort: return "session_tunnel.error.invalid_target_port";
    case SessionTunnelConfigurationError::invalidLocalPort: return "session_tunnel.error.invalid_local_port";
    }
    return "session_tunnel.error.missing_target_host";
}

struct SessionTunnelConfiguration {
    std::string name{};
    std::string targetHost{};
    std::int64_t targetPort = 0;
    std::int64_t localPort = 0;

    // Name and host trimmed of white space and line breaks; ports as they are.
    [[nodiscard]] SessionTunnelConfiguration normalized() const;
    // Normalized; throws Failure<SessionTunnelConfigurationError> for the first failing check.
    [[nodiscard]] SessionTunnelConfiguration validated() const;
    // The trimmed name, or the localized default name when nothing is left.
    [[nodiscard]] std::string displayName() const;
    // "127.0.0.1:" and the local port.
    [[nodiscard]] std::string localEndpoint() const;
    // The trimmed host and the target port; a bare IPv6 address is bracketed.
    [[nodiscard]] std::string remoteEndpoint() const;
    bool operator==(const SessionTunnelConfiguration&) const = default;
};

// A remembered tunnel target with its last use and use count.
struct SessionTunnelPreset {
    Uuid id{};
    std::string name{};
    std::string targetHost{};
    std::int64_t targetPort = 0;
    std::int64_t localPort = 0;
    Date lastUsedAt{};
    std::int64_t useCount = 0;

    [[nodiscard]] SessionTunnelConfiguration configuration() const
    {
        return {.name = name, .targetHost = targetHost, .targetPort = targetPort, .localPort = localPort};
    }
    bool operator==(const SessionTunnelPreset&) const = default;
    // Dates as ISO-8601 text; every key required.
    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static SessionTunnelPreset fromJson(const Json& json, const JsonCoding& coding = {});
};

// One accepted local connection of a tunnel; channel numbers count from 1 in accept order.
struct SessionTunnelClientSnapshot {
    std::uint32_t id = 0;
    std::string endpoint{};
    Date connectedAt{};
    std::int64_t uploadedBytes = 0;
    std::int64_t downloadedBytes = 0;
    bool operator==(const SessionTunnelClientSnapshot&) const = default;
};

// The tunnel of a tab as it publishes itself; clients oldest first. Byte counters count
// payload, not the base64 text of the frames, and keep growing when clients close.
struct SessionTunnelStatus {
    SessionTunnelPhase phase = SessionTunnelPhase::starting;
    SessionTunnelConfiguration configuration{};
    std::optional<Date> startedAt{};
    std::int64_t uploadedBytes = 0;
    std::int64_t downloadedBytes = 0;
    std::vector<SessionTunnelClientSnapshot> clients{};
    std::optional<std::string> errorMessage{};

    // The status of a tunnel just made: starting, nothing counted, no clients, no error.
    [[nodiscard]] static SessionTunnelStatus initial(SessionTunnelConfiguration configuration)
    {
        return {.phase = SessionTunnelPhase::starting, .configuration = std::move(configuration)};
    }
    [[nodiscard]] bool isActive() const { return corvane::isActive(phase); }
    [[nodiscard]] std::int64_t totalTransferredBytes() const { return uploadedBytes + downloadedBytes; }
    bool operator==(const SessionTunnelStatus&) const = default;
};

// AI control.
struct TerminalAILease {
    std::string owner{};
    Date expiresAt{};
    static constexpr double duration = 120;
    bool operator==(const TerminalAILease&) const = default;
};

// The input archive of one AI takeover; writes fail with std::system_error.
class TerminalAIArchiving {
public:
    virtual ~TerminalAIArchiving() = default;
    // One chunk of AI input as sent, with the terminal's echo mode at that moment.
    virtual void record(std::string_view bytes, bool echoEnabled) = 0;
    virtual void flush() = 0;
    virtual void append(std::string_view event, std::optional<std::string_view> input) = 0;
};

// Where a tab's input archives go and how one is opened (the open throws its error). Without
// `open` nothing is archived.
struct TerminalAIArchiveFactory {
    std::string directory{};
    std::function<std::unique_ptr<TerminalAIArchiving>(const Uuid& tabID, const std::string& directory)> open{};
};

// Attention reporting to the user (notifications, the inbox).
enum class TerminalAttentionEventKind { commandFinished, processExited, bell };

struct TerminalAttentionEvent {
    TerminalAttentionEventKind kind = TerminalAttentionEventKind::bell;
    std::optional<TerminalCommandBlock> block{}; // commandFinished
    std::optional<std::int32_t> exitCode{};      // processExited
};

class TerminalAttentionReporting {
public:
    virtual ~TerminalAttentionReporting() = default;
    virtual void report(TerminalSession& session, const TerminalAttentionEvent& event) = 0;
};

} // namespace corvane
