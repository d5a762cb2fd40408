#include "app/runtime/TerminalRuntimeReconnectPolicy.h"

namespace corvane {

std::optional<double> TerminalRuntimeReconnectPolicy::nextDelay(const TerminalRuntimeClientError& error,
                                                                double connectedSeconds)
{
    using Kind = TerminalRuntimeConnectionError::Kind;
    if (!isConnectionError(error, Kind::unavailable) && !isConnectionError(error, Kind::timedOut))
        return std::nullopt;
    if (connectedSeconds >= stableConnectionInterval)
        attempts = 0;
    if (attempts >= static_cast<int>(delays.size()))
        return std::nullopt;
    return delays[static_cast<std::size_t>(attempts++)];
}

} // namespace corvane
