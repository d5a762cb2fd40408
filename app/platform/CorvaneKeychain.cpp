/*
 * Stores, reads and deletes passwords through libsecret, or in a map in this process when the test
 * environment variable is present. Saving trims the text, stores it and reads it back through the
 * same path that callers use. All reading goes through lookup, which throws on a service failure;
 * read wraps it and turns that failure into an empty string. The choice between service and map is
 * made anew in each operation.
 */
#include "app/platform/CorvaneKeychain.h"

#include "common/Utf8.h"
#include "runtime-core/text/UnicodeText.h"

#include <libsecret/secret.h>

#include <cstdlib>
#include <map>

namespace corvane {

namespace {

// Our own items carry this schema name; lookups ignore it so items written by other tools
// with the same two attributes are found too.
const SecretSchema& genericPasswordSchema()
{
    // Static because libsecret is handed a pointer to it. The null-named entry ends the attribute
    // list, and the zero and nulls after it fill the struct's reserved fields.
    static const SecretSchema schema = {
        "com.corvane.GenericPassword",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return schema;
}

// Takes ownership of the error and frees it once the message is copied. A null error or code 0
// becomes -1, since status 0 is kept for a read-back mismatch.
CorvaneKeychainError takeError(GError* error)
{
    if (error == nullptr)
        return CorvaneKeychainError(-1);
    const auto status = error->code == 0 ? -1 : static_cast<std::int32_t>(error->code);
    CorvaneKeychainError failure(status, error->message ? error->message : "");
    g_error_free(error);
    return failure;
}

// The in-memory table: service, U+001F, account.
std::map<std::string, std::string>& memoryTable()
{
    static std::map<std::string, std::string> table;
    return table;
}

// The separator keeps pairs apart: "ab" with "c" and "a" with "bc" would otherwise share the key
// "abc".
std::string memoryKey(const std::string& service, const std::string& account) { return service + "\x1f" + account; }

// Text that is not UTF-8 counts as empty, so save treats it like blank input and deletes the item.
std::string trimmedValue(std::string_view value)
{
    return std::string(text::trimmed(isValidUtf8(value) ? value : std::string_view()));
}

} // namespace

CorvaneKeychainError::CorvaneKeychainError(std::int32_t status, std::string message)
    : status(status), description(message.empty() ? "OSStatus " + std::to_string(status) : std::move(message))
{}

// Only the variable's presence counts; an empty value also selects the map.
bool CorvaneKeychain::isInMemory() { return std::getenv("XCTestConfigurationFilePath") != nullptr; }

std::string CorvaneKeychain::save(std::string_view value, const std::string& service, const std::string& account)
{
    const std::string text = trimmedValue(value);
    if (text.empty()) {
        deleteItem(service, account);
        return {};
    }
    if (isInMemory()) {
        memoryTable()[memoryKey(service, account)] = text;
        return text;
    }
    const std::string label = service + " " + account;
    GError* error = nullptr;
    const gboolean stored = secret_password_store_sync(&genericPasswordSchema(), SECRET_COLLECTION_DEFAULT,
                                                       label.c_str(), text.c_str(), nullptr, &error, "service",
                                                       service.c_str(), "account", account.c_str(), nullptr);
    if (!stored)
        throw takeError(error);
    if (error != nullptr)
        g_error_free(error);
    // The stored text is never empty here, so a failed read, which gives "", shows up as a
    // mismatch too.
    const std::string readBack = read(service, account);
    if (readBack != text)
        throw CorvaneKeychainError(0, "the stored text did not read back");
    return readBack;
}

std::optional<std::string> CorvaneKeychain::lookup(const std::string& service, const std::string& account)
{
    if (isInMemory()) {
        const auto& table = memoryTable();
        const auto found = table.find(memoryKey(service, account));
        return found == table.end() ? std::nullopt : std::optional(found->second);
    }
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(&genericPasswordSchema(), nullptr, &error, "service", service.c_str(),
                                                "account", account.c_str(), nullptr);
    // The error is checked first because a null secret without an error means there is no such
    // item.
    if (error != nullptr) {
        if (secret != nullptr)
            secret_password_free(secret);
        throw takeError(error);
    }
    if (secret == nullptr)
        return std::nullopt;
    std::string text(secret);
    secret_password_free(secret);
    // An item that is not UTF-8 still exists, so it gives "" and not nullopt.
    return isValidUtf8(text) ? text : std::string();
}

std::string CorvaneKeychain::read(const std::string& service, const std::string& account)
{
    try {
        return lookup(service, account).value_or("");
    } catch (const CorvaneKeychainError&) {
        return {};
    }
}

void CorvaneKeychain::deleteItem(const std::string& service, const std::string& account)
{
    if (isInMemory()) {
        memoryTable().erase(memoryKey(service, account));
        return;
    }
    GError* error = nullptr;
    secret_password_clear_sync(&genericPasswordSchema(), nullptr, &error, "service", service.c_str(), "account",
                               account.c_str(), nullptr);
    if (error != nullptr)
        g_error_free(error);
}

} // namespace corvane
