/*
 * Plain value types that carry a tab's daemon binding and its tunnel status into the tool files as
 * JSON and back. The tab snapshot fills the runtime type field by field, while the two tunnel
 * types are built from the session model by their own make functions. Their members are values, so
 * a finished snapshot no longer follows the live session.
 */
#pragma once

#include "app/model/session/TerminalSessionServices.h"
#include "common/Date.h"
#include "common/Uuid.h"
#include "runtime-core/codec/JsonCodec.h"
#include "runtime-core/commands/TerminalRuntimeCommandInfo.h"
#include "runtime-core/events/TerminalEventCursor.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// A tab's binding to its daemon session, as the tool files describe it.
struct TerminalToolRuntimeSnapshot {
    std::int32_t pid = 0;
    Uuid generation{};
    // False also covers an unknown connection state: the tab snapshot fills it with
    // value_or(false).
    bool connected = false;
    std::optional<std::string> errorCode{};
    std::optional<std::string> errorStage{};
    // Only ever true when present.
    std::optional<bool> attachOnly{};
    // Comes from the controller's status, whereas outputRevision and commands come from the
    // session's runtime info.
    std::optional<TerminalEventCursor> eventCursor{};
    std::optional<std::int64_t> outputRevision{};
    std::optional<std::vector<TerminalRuntimeCommandInfo>> commands{};

    // Compares member by member, so an absent optional differs from one that holds zero or an
    // empty text.
    bool operator==(const TerminalToolRuntimeSnapshot&) const = default;
    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalToolRuntimeSnapshot fromJson(const Json& json, const JsonCoding& coding = {});
};

// One local connection of a tunnel.
struct TerminalToolSessionTunnelClientSnapshot {
    std::uint32_t id = 0;
    std::string endpoint{};
    Date connectedAt{};
    std::int64_t uploadedBytes = 0;
    std::int64_t downloadedBytes = 0;

    [[nodiscard]] static TerminalToolSessionTunnelClientSnapshot make(const SessionTunnelClientSnapshot& client);

    bool operator==(const TerminalToolSessionTunnelClientSnapshot&) const = default;
    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalToolSessionTunnelClientSnapshot fromJson(const Json& json,
                                                                          const JsonCoding& coding = {});
};

// A flat, text-friendly copy of a tab's tunnel status.
struct TerminalToolSessionTunnelSnapshot {
    // Kept as text so that a reader needs no knowledge of the model's own phase type.
    std::string phase{};
    std::string name{};
    std::string localEndpoint{};
    std::string remoteEndpoint{};
    std::string targetHost{};
    std::int64_t targetPort = 0;
    std::int64_t localPort = 0;
    std::optional<Date> startedAt{};
    std::int64_t uploadedBytes = 0;
    std::int64_t downloadedBytes = 0;
    // Stored, not worked out on reading; nothing in this type ties it to the two counters above.
    std::int64_t totalTransferredBytes = 0;
    // Held apart from the list below, so code that fills clients by hand has to set it too.
    std::int64_t clientCount = 0;
    std::vector<TerminalToolSessionTunnelClientSnapshot> clients{};
    std::optional<std::string> errorMessage{};
    bool occupiesTerminal = false;

    [[nodiscard]] static TerminalToolSessionTunnelSnapshot make(const SessionTunnelStatus& status);

    bool operator==(const TerminalToolSessionTunnelSnapshot&) const = default;
    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalToolSessionTunnelSnapshot fromJson(const Json& json, const JsonCoding& coding = {});
};

} // namespace corvane
