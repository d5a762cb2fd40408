#include "app/model/session/TerminalSessionServices.h"

#include "app/model/L10n.h"
#include "runtime-core/codec/Failure.h"
#include "runtime-core/text/UnicodeText.h"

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

} // namespace corvane
