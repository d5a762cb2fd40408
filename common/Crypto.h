#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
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

// AES-256-GCM in its combined form: the 12-byte nonce, the ciphertext and the 16-byte tag.
// `associatedData` is authenticated with the ciphertext but not stored: opening fails unless
// the same data is given. `key` holds 32 bytes. Seal draws a fresh nonce; both answer nothing
// on any failure (a bad key length, a short or altered box, a random source that failed).
inline constexpr std::size_t aesGcmNonceBytes = 12;
inline constexpr std::size_t aesGcmTagBytes = 16;
[[nodiscard]] std::optional<std::string> aesGcmSeal(std::string_view key, std::string_view plaintext,
                                                    std::string_view associatedData);
[[nodiscard]] std::optional<std::string> aesGcmOpen(std::string_view key, std::string_view combined,
                                                    std::string_view associatedData);

[[nodiscard]] std::string toHex(const std::uint8_t* bytes, std::size_t count, bool upper = false);

} // namespace corvane
