#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// A keychain call failed; `status` is the Secret Service error code (GError code), 0 when the
// call succeeded but the text did not read back. The description is the service's own message,
// or "OSStatus " and the status when it gave none.
struct CorvaneKeychainError : std::exception {
    explicit CorvaneKeychainError(std::int32_t status, std::string message = {});
    [[nodiscard]] const char* what() const noexcept override { return description.c_str(); }
    bool operator==(const CorvaneKeychainError& other) const { return status == other.status; }
    std::int32_t status;
    std::string description;
};

// Generic passwords in the Secret Service (libsecret), one item per service and account,
// stored in the default collection. Items are found by their "service" and "account"
// attributes whatever schema wrote them. Calls are synchronous on the caller's thread.
// Secrets are never logged. While the environment holds XCTestConfigurationFilePath (looked
// at on every call) the three operations work on a table in this process's memory instead.
class CorvaneKeychain {
public:
    // Trims white space and line breaks from both ends of `value`. Nothing left: deletes the
    // item and returns "". Otherwise stores the text (replacing any item), reads it back and
    // returns it; throws CorvaneKeychainError when storing fails or the read-back differs.
    static std::string save(std::string_view value, const std::string& service, const std::string& account);
    // The item's text, or "" when there is none, it is not UTF-8 or the service fails.
    [[nodiscard]] static std::string read(const std::string& service, const std::string& account);
    // The item's text, none when there is no item; throws CorvaneKeychainError when the
    // service cannot answer, so a failure is never taken for a missing item.
    [[nodiscard]] static std::optional<std::string> lookup(const std::string& service, const std::string& account);
    // Deletes the item; failures (no item, refused) are ignored.
    static void deleteItem(const std::string& service, const std::string& account);

    // The in-memory table is in use.
    [[nodiscard]] static bool isInMemory();
};

} // namespace corvane
