#pragma once

// Bytes of every value in a fixed order per seed: payloads that a transfer must carry exactly.

#include <cstddef>
#include <random>
#include <string>

namespace corvane::testing {

inline std::string randomBytes(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    std::mt19937 random(seed);
    for (auto& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

} // namespace corvane::testing
