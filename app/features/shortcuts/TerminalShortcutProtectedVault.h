#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

// The secrets of protected shortcut events (input typed with echo off), encrypted with
// AES-256-GCM in "protected-vault.json" beside the shortcuts file. Each entry is bound to its
// reference (the reference is the cipher's associated data), so an entry moved under another
// reference does not open. The key lives in the Secret Service, never in a file; it is made
// only when the Secret Service says there is none, and read once per process. Nothing here
// deletes an entry it cannot open: a failure is logged and the file stays as it was. Every
// call reads the whole file; store and remove rewrite it. Main thread only.
namespace corvane::TerminalShortcutProtectedVault {

inline constexpr std::string_view fileName = "protected-vault.json";
inline constexpr int currentVersion = 2;
inline constexpr std::string_view keyAccount = "protected-vault-key";
inline constexpr std::size_t maxFileBytes = 16u << 20;
// Where older builds kept each secret, as base64 under its reference; only read and deleted.
inline constexpr std::string_view legacyKeychainService = "com.corvane.credentials";

// The keychain service of the vault key: the bundle identifier and ".shortcut-vault".
[[nodiscard]] std::string keychainService();
[[nodiscard]] std::string fileURL();

struct Payload {
    int version = currentVersion;
    std::map<std::string, std::string> entries{};
};

// What a read found: the secret, no entry under the reference, or an entry (or a vault file,
// or a key) that could not be read.
struct Lookup {
    enum class Status { found, absent, failed };
    Status status = Status::absent;
    std::string bytes{};
};

[[nodiscard]] Lookup lookup(const std::string& reference);
// The secret, none when absent or unreadable (the reason logged).
[[nodiscard]] std::optional<std::string> read(const std::string& reference);
// Seals the bytes under the reference, replacing an earlier entry; empty bytes remove the
// entry, an empty reference does nothing. Failures are logged and change nothing; true when
// the secret was written.
bool store(const std::string& bytes, const std::string& reference);
// Removes the reference's entry; failures are logged.
void remove(const std::string& reference);

// The bytes playback sends for a reference: the vault's secret, else one that older builds
// kept in the keychain, which moves into the vault when the vault has no entry for it (the
// keychain item stays). None when neither has it or the keychain text is not base64; an
// entry that cannot be opened is never replaced or removed here.
[[nodiscard]] std::optional<std::string> resolve(const std::string& reference);

// Forgets the key read earlier in this process (the next call reads the Secret Service again).
void forgetKey();

} // namespace corvane::TerminalShortcutProtectedVault
