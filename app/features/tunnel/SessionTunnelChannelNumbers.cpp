#include "app/features/tunnel/SessionTunnelChannelNumbers.h"

#include <limits>

namespace corvane {

std::uint32_t SessionTunnelChannelNumbers::take(const std::function<bool(std::uint32_t)>& inUse)
{
    const auto advance = [](std::uint32_t n) { return n == std::numeric_limits<std::uint32_t>::max() ? 1u : n + 1; };
    std::uint32_t channel = next_;
    while (inUse && inUse(channel))
        channel = advance(channel);
    next_ = advance(channel);
    return channel;
}

} // namespace corvane
