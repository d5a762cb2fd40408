#pragma once

#include <cstddef>

namespace vorlith {

// Mixes one more hash into `seed` (the boost recipe), for keys of several parts.
inline void hashCombine(std::size_t& seed, std::size_t value) noexcept
{
    seed ^= value + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2);
}

} // namespace vorlith
