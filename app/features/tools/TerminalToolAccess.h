#pragma once

#include "app/features/tools/TerminalToolLocation.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Pairing of tool clients: a random token per client id in the keychain, the check of a
// request's client id and token, and the access audit `access-audit.jsonl`.
namespace corvane::TerminalToolAccess {

inline constexpr std::string_view cliClientID = "corvane-cli";
inline constexpr std::string_view legacyCLIAccount = "brevik-cli";
inline constexpr std::string_view auditFileName = "access-audit.jsonl";
inline constexpr std::size_t maximumClientIDLength = 80;
inline constexpr std::size_t maximumTokenBytes = 256;
// The audit file is turned over once it reaches this size; `auditGenerations` older files
// (access-audit.jsonl.1 newest) are kept.
inline constexpr std::uintmax_t auditRotationBytes = 1024 * 1024;
inline constexpr int auditGenerations = 3;

[[nodiscard]] std::string keychainService();

// A new 64-digit token stored for the client; throws CorvaneKeychainError.
[[nodiscard]] std::string pair(const std::string& clientID);
void revoke(const std::string& clientID);
[[nodiscard]] bool hasToken(const std::string& clientID);
// The stored token, with the command-line client's former account as fallback; "" when none.
[[nodiscard]] std::string token(const std::string& clientID);

// Trimmed; none when empty, longer than 80 characters or holding anything but letters,
// digits, ".", "_" and "-".
[[nodiscard]] std::optional<std::string> normalizedClientID(const std::optional<std::string>& clientID);

// Whether `token` is the client's stored token, compared in constant time.
[[nodiscard]] bool isAuthorized(const std::optional<std::string>& clientID, const std::optional<std::string>& token);
// The comparison itself: time depends only on the longer length.
[[nodiscard]] bool tokensMatch(std::string_view stored, std::string_view presented);

// Appends one record; failures are logged, never thrown. Never records a token.
void audit(const std::optional<std::string>& clientID, std::string_view action, bool authorized);
void audit(const std::optional<std::string>& clientID, std::string_view action, bool authorized,
           const TerminalToolLocation& location);

[[nodiscard]] std::string auditLogURL();

// The gate of every write (typing, clicks, tabs, tunnels, shortcuts): open only while tool
// writes are turned on and the token is the client's; while they are off the token is not
// even looked up. Each decision leaves one audit record.
[[nodiscard]] bool authorizeWrite(const std::optional<std::string>& clientID, const std::optional<std::string>& token,
                                  std::string_view action, bool writesEnabled);
[[nodiscard]] bool authorizeWrite(const std::optional<std::string>& clientID, const std::optional<std::string>& token,
                                  std::string_view action, bool writesEnabled, const TerminalToolLocation& location);

} // namespace corvane::TerminalToolAccess
