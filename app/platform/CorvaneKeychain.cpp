#include "app/platform/CorvaneKeychain.h"

#include "common/Utf8.h"
#include "runtime-core/text/UnicodeText.h"

#include <libsecret/secret.h>

namespace corvane {

namespace {

// Our own items carry this schema name; lookups ignore it so items written by other tools
// with the same two attributes are found too.
const SecretSchema& genericPasswordSchema()
{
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

std::int32_t takeStatus(GError* error)
{
    if (error == nullptr)
        return -1;
    const auto status = static_cast<std::int32_t>(error->code);
    g_error_free(error);
    return status == 0 ? -1 : status;
}

} // namespace

std::string CorvaneKeychain::save(std::string_view value, const std::string& service, const std::string& account)
{
    const std::string text(text::trimmed(isValidUtf8(value) ? value : std::string_view()));
    if (text.empty()) {
        deleteItem(service, account);
        return {};
    }
    const std::string label = service + " " + account;
    GError* error = nullptr;
    const gboolean stored = secret_password_store_sync(&genericPasswordSchema(), SECRET_COLLECTION_DEFAULT,
                                                       label.c_str(), text.c_str(), nullptr, &error, "service",
                                                       service.c_str(), "account", account.c_str(), nullptr);
    if (!stored)
        throw CorvaneKeychainError(takeStatus(error));
    if (error != nullptr)
        g_error_free(error);
    const std::string readBack = read(service, account);
    if (readBack != text)
        throw CorvaneKeychainError(-1);
    return readBack;
}

std::string CorvaneKeychain::read(const std::string& service, const std::string& account)
{
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(&genericPasswordSchema(), nullptr, &error, "service", service.c_str(),
                                                "account", account.c_str(), nullptr);
    if (error != nullptr)
        g_error_free(error);
    if (secret == nullptr)
        return {};
    std::string text(secret);
    secret_password_free(secret);
    return isValidUtf8(text) ? text : std::string();
}

void CorvaneKeychain::deleteItem(const std::string& service, const std::string& account)
{
    GError* error = nullptr;
    secret_password_clear_sync(&genericPasswordSchema(), nullptr, &error, "service", service.c_str(), "account",
                               account.c_str(), nullptr);
    if (error != nullptr)
        g_error_free(error);
}

} // namespace corvane
