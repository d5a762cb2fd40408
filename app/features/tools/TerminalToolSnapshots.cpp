/*
 * Turns runtime and session tunnel state into records for tools and moves those records to and
 * from JSON. The two `make` functions copy live tunnel status into plain values, the outer one
 * calling the inner one for each client, so a finished record no longer depends on the status it
 * came from. The JSON functions then work on the records alone. Reading checks the presence and
 * type of members but does not recompute the derived figures, so a decoded record is as consistent
 * as its sender made it.
 */
#include "app/features/tools/TerminalToolSnapshots.h"

#include "runtime-core/codec/EnumTable.h"

namespace corvane {

Json TerminalToolRuntimeSnapshot::toJson(const JsonCoding& c) const
{
    Json j = Json::object();
    put(j, "pid", pid, c);
    put(j, "generation", generation, c);
    put(j, "connected", connected, c);
    put(j, "errorCode", errorCode, c);
    put(j, "errorStage", errorStage, c);
    // Written just when it is true. An explicit false and an unset value therefore produce the
    // same JSON, and a false does not survive a round trip as a false.
    if (attachOnly.value_or(false))
        put(j, "attachOnly", true, c);
    put(j, "eventCursor", eventCursor, c);
    put(j, "outputRevision", outputRevision, c);
    put(j, "commands", commands, c);
    return j;
}

TerminalToolRuntimeSnapshot TerminalToolRuntimeSnapshot::fromJson(const Json& json, const JsonCoding& c)
{
    const Json& j = codec::requireObject(json);
    // Process id, generation and connection state must be present; the rest may be missing without
    // failing the read. Members are read in the order listed, so the first bad one decides the
    // error.
    return {
        .pid = required<std::int32_t>(j, "pid", c),
        .generation = required<Uuid>(j, "generation", c),
        .connected = required<bool>(j, "connected", c),
        .errorCode = optional<std::string>(j, "errorCode", c),
        .errorStage = optional<std::string>(j, "errorStage", c),
        .attachOnly = optional<bool>(j, "attachOnly", c),
        .eventCursor = optional<TerminalEventCursor>(j, "eventCursor", c),
        .outputRevision = optional<std::int64_t>(j, "outputRevision", c),
        .commands = optional<std::vector<TerminalRuntimeCommandInfo>>(j, "commands", c),
    };
}

TerminalToolSessionTunnelClientSnapshot
TerminalToolSessionTunnelClientSnapshot::make(const SessionTunnelClientSnapshot& client)
{
    // A plain copy of one client, with the byte counts as they stood when the status was taken.
    return {.id = client.id,
            .endpoint = client.endpoint,
            .connectedAt = client.connectedAt,
            .uploadedBytes = client.uploadedBytes,
            .downloadedBytes = client.downloadedBytes};
}

Json TerminalToolSessionTunnelClientSnapshot::toJson(const JsonCoding& c) const
{
    Json j = Json::object();
    put(j, "id", id, c);
    put(j, "endpoint", endpoint, c);
    put(j, "connectedAt", connectedAt, c);
    put(j, "uploadedBytes", uploadedBytes, c);
    put(j, "downloadedBytes", downloadedBytes, c);
    return j;
}

TerminalToolSessionTunnelClientSnapshot TerminalToolSessionTunnelClientSnapshot::fromJson(const Json& json,
                                                                                          const JsonCoding& c)
{
    const Json& j = codec::requireObject(json);
    // Read into 64 bits first, because the record keeps the id in 32 unsigned bits. The accepted
    // range is 0 to 4294967295; without the check 4294967296 would turn into 0 and could be
    // mistaken for another client.
    const auto id = required<std::int64_t>(j, "id", c);
    if (id < 0 || id > 0xFFFFFFFFLL)
        throw JsonDecodeError("id", "value out of range");
    return {.id = static_cast<std::uint32_t>(id),
            .endpoint = required<std::string>(j, "endpoint", c),
            .connectedAt = required<Date>(j, "connectedAt", c),
            .uploadedBytes = required<std::int64_t>(j, "uploadedBytes", c),
            .downloadedBytes = required<std::int64_t>(j, "downloadedBytes", c)};
}

TerminalToolSessionTunnelSnapshot TerminalToolSessionTunnelSnapshot::make(const SessionTunnelStatus& status)
{
    const auto& configuration = status.configuration;
    // Text forms of the phase and the endpoints are fixed at this point, so later changes to the
    // status do not show in the record. The total is asked of the status rather than added up
    // here.
    TerminalToolSessionTunnelSnapshot out{
        .phase = std::string(toString(status.phase)),
        .name = configuration.displayName(),
        .localEndpoint = configuration.localEndpoint(),
        .remoteEndpoint = configuration.remoteEndpoint(),
        .targetHost = configuration.targetHost,
        .targetPort = configuration.targetPort,
        .localPort = configuration.localPort,
        .startedAt = status.startedAt,
        .uploadedBytes = status.uploadedBytes,
        .downloadedBytes = status.downloadedBytes,
        .totalTransferredBytes = status.totalTransferredBytes(),
        .clientCount = static_cast<std::int64_t>(status.clients.size()),
        .clients = {},
        .errorMessage = status.errorMessage,
        .occupiesTerminal = status.isActive(),
    };
    // Filled after the other members because each client has to be converted; the order of the
    // status is kept.
    out.clients.reserve(status.clients.size());
    for (const auto& client : status.clients)
        out.clients.push_back(TerminalToolSessionTunnelClientSnapshot::make(client));
    return out;
}

// The derived values, such as the total, the count and `occupiesTerminal`, are written out too,
// which spares a tool from working them out from the rest.
Json TerminalToolSessionTunnelSnapshot::toJson(const JsonCoding& c) const
{
    Json j = Json::object();
    put(j, "phase", phase, c);
    put(j, "name", name, c);
    put(j, "localEndpoint", localEndpoint, c);
    put(j, "remoteEndpoint", remoteEndpoint, c);
    put(j, "targetHost", targetHost, c);
    put(j, "targetPort", targetPort, c);
    put(j, "localPort", localPort, c);
    put(j, "startedAt", startedAt, c);
    put(j, "uploadedBytes", uploadedBytes, c);
    put(j, "downloadedBytes", downloadedBytes, c);
    put(j, "totalTransferredBytes", totalTransferredBytes, c);
    put(j, "clientCount", clientCount, c);
    put(j, "clients", clients, c);
    put(j, "errorMessage", errorMessage, c);
    put(j, "occupiesTerminal", occupiesTerminal, c);
    return j;
}

TerminalToolSessionTunnelSnapshot TerminalToolSessionTunnelSnapshot::fromJson(const Json& json, const JsonCoding& c)
{
    const Json& j = codec::requireObject(json);
    // The phase is accepted as any string and is not matched against the known phases. Likewise
    // `clientCount` is not compared with the length of `clients`, nor the total with the two byte
    // counts. An empty client list is fine, but the key itself must be there; `startedAt` and
    // `errorMessage` may be absent.
    return {
        .phase = required<std::string>(j, "phase", c),
        .name = required<std::string>(j, "name", c),
        .localEndpoint = required<std::string>(j, "localEndpoint", c),
        .remoteEndpoint = required<std::string>(j, "remoteEndpoint", c),
        .targetHost = required<std::string>(j, "targetHost", c),
        .targetPort = required<std::int64_t>(j, "targetPort", c),
        .localPort = required<std::int64_t>(j, "localPort", c),
        .startedAt = optional<Date>(j, "startedAt", c),
        .uploadedBytes = required<std::int64_t>(j, "uploadedBytes", c),
        .downloadedBytes = required<std::int64_t>(j, "downloadedBytes", c),
        .totalTransferredBytes = required<std::int64_t>(j, "totalTransferredBytes", c),
        .clientCount = required<std::int64_t>(j, "clientCount", c),
        .clients = required<std::vector<TerminalToolSessionTunnelClientSnapshot>>(j, "clients", c),
        .errorMessage = optional<std::string>(j, "errorMessage", c),
        .occupiesTerminal = required<bool>(j, "occupiesTerminal", c),
    };
}

} // namespace corvane
