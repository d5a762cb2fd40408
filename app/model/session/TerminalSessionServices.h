#pragma once

// The least of the neighbouring services a tab's session holds or calls: tunnel and transfer
// state, the AI lease, attention reporting, the gallery and shortcut recording. Each module
// that owns one of these widens it; the session only stores and forwards.

#include "app/model/session/TerminalCommandBlock.h"
#include "common/Date.h"
#include "common/Uuid.h"
#include "runtime-core/codec/EnumTable.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class TerminalSession;

// Session tunnel.
enum class SessionTunnelPhase { starting, running, stopping, failed };

[[nodiscard]] constexpr bool isActive(SessionTunnelPhase phase) { return phase != SessionTunnelPhase::failed; }

struct SessionTunnelStatus {
    SessionTunnelPhase phase = SessionTunnelPhase::starting;
    bool operator==(const SessionTunnelStatus&) const = default;
};

enum class SessionTunnelStartError { processUnavailable, tunnelAlreadyActive, fileTransferActive };
enum class SessionTunnelConfigurationError { missingTargetHost, invalidTargetPort, invalidLocalPort };

struct SessionTunnelConfiguration {
    std::string name{};
    std::string targetHost{};
    std::int64_t targetPort = 0;
    std::int64_t localPort = 0;

    // Name and host trimmed; throws Failure<SessionTunnelConfigurationError>.
    [[nodiscard]] SessionTunnelConfiguration validated() const;
    bool operator==(const SessionTunnelConfiguration&) const = default;
};

// File transfer.
enum class TerminalFileTransferPhase { checkingRemote, transferring, finished, failed };

struct TerminalFileTransferStatus {
    TerminalFileTransferPhase phase = TerminalFileTransferPhase::checkingRemote;
    [[nodiscard]] bool isActive() const
    {
        return phase == TerminalFileTransferPhase::checkingRemote || phase == TerminalFileTransferPhase::transferring;
    }
    bool operator==(const TerminalFileTransferStatus&) const = default;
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
    virtual void flush() = 0;
    virtual void append(std::string_view event, std::optional<std::string_view> input) = 0;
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

// The tab's image gallery: not joined, no items, a fresh connection epoch.
struct TerminalGalleryState {
    bool joined = false;
    std::vector<std::string> items{};
    Uuid connectionEpoch = Uuid::random();
};

// A shortcut recording in progress, started at a given time.
class TerminalShortcutRecorder {
public:
    explicit TerminalShortcutRecorder(Date startedAt) : startedAt_(startedAt) {}
    [[nodiscard]] Date startedAt() const { return startedAt_; }

private:
    Date startedAt_;
};

} // namespace corvane
