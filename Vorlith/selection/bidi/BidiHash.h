#pragma once

#include <cstdint>

namespace vorlith::TerminalBidi {

// Folds v into the running hash h (splitmix64 finaliser); for revisions and cache keys, which
// are compared for equality only.
[[nodiscard]] constexpr uint64_t mix(uint64_t h, uint64_t v) noexcept
{
    uint64_t x = h ^ (v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

} // namespace vorlith::TerminalBidi
