#include "app/model/session/TerminalSessionServices.h"

#include "runtime-core/codec/Failure.h"
#include "runtime-core/text/UnicodeText.h"

namespace corvane {

SessionTunnelConfiguration SessionTunnelConfiguration::validated() const
{
    SessionTunnelConfiguration out = *this;
    out.name = std::string(text::trimmed(name));
    out.targetHost = std::string(text::trimmed(targetHost));
    if (out.targetHost.empty())
        throw Failure<SessionTunnelConfigurationError>(SessionTunnelConfigurationError::missingTargetHost);
    if (targetPort < 1 || targetPort > 65535)
        throw Failure<SessionTunnelConfigurationError>(SessionTunnelConfigurationError::invalidTargetPort);
    if (localPort < 1 || localPort > 65535)
        throw Failure<SessionTunnelConfigurationError>(SessionTunnelConfigurationError::invalidLocalPort);
    return out;
}

} // namespace corvane
