#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

// Fills `out` from the operating system's cryptographically secure source.
// Returns false only when that source fails; callers must not fall back to a weaker one.
[[nodiscard]] bool secureRandomBytes(void* out, std::size_t count) noexcept;

// `byteCount` secure random bytes as lower-case hex; empty on failure.
[[nodiscard]] std::string secureRandomHex(std::size_t byteCount);

// Compares secrets in time that depends only on the lengths, never on where they differ.
[[nodiscard]] bool constantTimeEquals(std::string_view a, std::string_view b) noexcept;

using Sha256Digest = std::array<std::uint8_t, 32>;
[[nodiscard]] Sha256Digest sha256(std::string_view data);

[[nodiscard]] std::string toHex(const std::uint8_t* bytes, std::size_t count, bool upper = false);

} // namespace corvane
