#pragma once

#include <cstdint>
#include <functional>

namespace corvane {

// The channel numbers of one tunnel: 1 for the first connection, then each next one, 1 again
// after 4294967295; 0 is never used. A number still in use when the count comes round to it
// again is skipped.
class SessionTunnelChannelNumbers {
public:
    explicit SessionTunnelChannelNumbers(std::uint32_t next = 1) : next_(next == 0 ? 1 : next) {}

    [[nodiscard]] std::uint32_t next() const { return next_; }
    // The next number not in use; `inUse` must leave at least one number free.
    [[nodiscard]] std::uint32_t take(const std::function<bool(std::uint32_t)>& inUse);

private:
    std::uint32_t next_;
};

} // namespace corvane
