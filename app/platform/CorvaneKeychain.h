#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace corvane {

// A keychain call failed; `status` is the Secret Service error code (GError code).
struct CorvaneKeychainError : std::exception {
    explicit CorvaneKeychainError(std::int32_t status) : status(status) {}
    [[nodiscard]] const char* what() const noexcept override { return "keychain operation failed"; }
    std::int32_t status;
};

// Generic passwords in the Secret Service (libsecret), one item per service and account,
// stored in the default collection. Items are found by their "service" and "account"
// attributes whatever schema wrote them. Calls are synchronous on the caller's thread.
// Secrets are never logged.
class CorvaneKeychain {
public:
    // Trims white space and line breaks from both ends of `value`. Nothing left: deletes the
    // item and returns "". Otherwise stores the text (replacing any item), reads it back and
    // returns it; throws CorvaneKeychainError when storing fails or the read-back differs.
    static std::string save(std::string_view value, const std::string& service, const std::string& account);
    // The item's text, or "" when there is none, it is not UTF-8 or the service fails.
    [[nodiscard]] static std::string read(const std::string& service, const std::string& account);
    // Deletes the item; failures (no item, refused) are ignored.
    static void deleteItem(const std::string& service, const std::string& account);
};

} // namespace corvane
