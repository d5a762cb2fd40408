#include "app/model/session/TerminalSessionServices.h"

#include "app/model/L10n.h"
#include "runtime-core/codec/Failure.h"
#include "runtime-core/text/UnicodeText.h"

#include <algorithm>

namespace corvane {

SessionTunnelConfiguration SessionTunnelConfiguration::normalized() const
{
    SessionTunnelConfiguration out = *this;
    out.name = std::string(text::trimmed(name));
    out.targetHost = std::string(text::trimmed(targetHost));
    return out;
}

SessionTunnelConfiguration SessionTunnelConfiguration::validated() const
{
    SessionTunnelConfiguration out = normalized();
    if (out.targetHost.empty())
        throw Failure<SessionTunnelConfigurationError>(SessionTunnelConfigurationError::missingTargetHost);
    if (targetPort < 1 || targetPort > 65535)
        throw Failure<SessionTunnelConfigurationError>(SessionTunnelConfigurationError::invalidTargetPort);
    if (localPort < 1 || localPort > 65535)
        throw Failure<SessionTunnelConfigurationError>(SessionTunnelConfigurationError::invalidLocalPort);
    return out;
}

std::string SessionTunnelConfiguration::displayName() const
{
    std::string trimmed(text::trimmed(name));
    return trimmed.empty() ? L10n::string("session_tunnel.default_name") : trimmed;
}

std::string SessionTunnelConfiguration::localEndpoint() const { return "127.0.0.1:" + std::to_string(localPort); }

std::string SessionTunnelConfiguration::remoteEndpoint() const
{
    const std::string host(text::trimmed(targetHost));
    if (host.find(':') != std::string::npos && !host.starts_with('['))
        return "[" + host + "]:" + std::to_string(targetPort);
    return host + ":" + std::to_string(targetPort);
}

Json SessionTunnelPreset::toJson(const JsonCoding& c) const
{
    Json j = Json::object();
    put(j, "id", id, c);
    put(j, "name", name, c);
    put(j, "targetHost", targetHost, c);
    put(j, "targetPort", targetPort, c);
    put(j, "localPort", localPort, c);
    put(j, "lastUsedAt", lastUsedAt, c);
    put(j, "useCount", useCount, c);
    return j;
}

SessionTunnelPreset SessionTunnelPreset::fromJson(const Json& json, const JsonCoding& c)
{
    const Json& j = codec::requireObject(json);
    return {.id = required<Uuid>(j, "id", c),
            .name = required<std::string>(j, "name", c),
            .targetHost = required<std::string>(j, "targetHost", c),
            .targetPort = required<std::int64_t>(j, "targetPort", c),
            .localPort = required<std::int64_t>(j, "localPort", c),
            .lastUsedAt = required<Date>(j, "lastUsedAt", c),
            .useCount = required<std::int64_t>(j, "useCount", c)};
}

TerminalFileTransferProgress TerminalFileTransferProgress::make(std::optional<double> percent,
                                                                std::optional<std::string> fileName,
                                                                std::optional<std::string> detail)
{
    if (percent)
        percent = !(*percent >= 0) ? 0.0 : std::min(*percent, 1.0);
    return {.percent = percent, .fileName = std::move(fileName), .detail = std::move(detail)};
}

std::string TerminalFileTransferStatus::displayText() const
{
    if (phase == TerminalFileTransferPhase::failed && reason)
        return *reason;
    static constexpr std::string_view keys[2][4] = {
        {"file_transfer.upload.checking", "file_transfer.upload.running", "file_transfer.upload.completed",
         "file_transfer.upload.failed"},
        {"file_transfer.download.checking", "file_transfer.download.running", "file_transfer.download.completed",
         "file_transfer.download.failed"},
    };
    return L10n::string(keys[static_cast<int>(kind)][static_cast<int>(phase)]);
}

} // namespace corvane
