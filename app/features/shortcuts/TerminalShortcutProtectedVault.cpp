#include "app/features/shortcuts/TerminalShortcutProtectedVault.h"

#include "app/features/shortcuts/TerminalShortcutStore.h"
#include "app/platform/AppIdentity.h"
#include "app/platform/CorvaneKeychain.h"
#include "common/Base64.h"
#include "common/Crypto.h"
#include "common/Log.h"
#include "common/PrivateFiles.h"
#include "runtime-core/codec/JsonCodec.h"

#include <openssl/crypto.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>

namespace corvane::TerminalShortcutProtectedVault {

namespace {

// One failed step, with the reason the log line gives.
struct VaultFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string& cachedKey()
{
    static std::string key;
    return key;
}

std::string fileProblem(PrivateFileError error)
{
    return error == PrivateFileError::io ? std::strerror(errno) : toString(error);
}

Payload loadPayload()
{
    const auto path = fileURL();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return {};
        throw VaultFailure(path + ": " + std::strerror(errno));
    }
    if (const auto check = checkPrivateFile(path); check != PrivateFileError::none)
        throw VaultFailure(path + ": " + fileProblem(check));
    std::string data;
    if (!readFileBounded(path, maxFileBytes, data))
        throw VaultFailure(path + ": " + (errno ? std::strerror(errno) : "unreadable or too large"));
    Payload payload;
    try {
        const Json document = parseBounded(data);
        const Json& object = codec::requireObject(document);
        payload.version = required<int>(object, "version");
        payload.entries = required<std::map<std::string, std::string>>(object, "entries");
    } catch (const std::exception& e) {
        throw VaultFailure(path + ": " + e.what());
    }
    // A vault of another format is left alone: writing over it would lose what it holds.
    if (payload.version != currentVersion)
        throw VaultFailure(path + ": unsupported vault version " + std::to_string(payload.version));
    return payload;
}

void savePayload(const Payload& payload)
{
    if (const auto folder = TerminalShortcutStore::prepareDirectory(); folder != PrivateFileError::none)
        throw VaultFailure(TerminalShortcutStore::directory() + ": " + fileProblem(folder));
    Json document = Json::object();
    put(document, "entries", payload.entries);
    put(document, "version", payload.version);
    if (const auto written = writePrivateFileAtomically(fileURL(), document.dump(2)); written != PrivateFileError::none)
        throw VaultFailure(fileURL() + ": " + fileProblem(written));
}

// The vault key; made (and kept in the Secret Service) only when `create` is set and the
// Secret Service answers that it holds none.
std::string loadKey(bool create)
{
    auto& key = cachedKey();
    if (key.size() == 32)
        return key;
    std::optional<std::string> stored;
    try {
        stored = CorvaneKeychain::lookup(keychainService(), std::string(keyAccount));
    } catch (const CorvaneKeychainError& error) {
        throw VaultFailure(std::string("the vault key could not be read from the Secret Service: ") + error.what());
    }
    if (stored) {
        auto decoded = base64Decode(*stored);
        if (!decoded || decoded->size() != 32)
            throw VaultFailure("the vault key in the Secret Service is damaged");
        key = std::move(*decoded);
        return key;
    }
    if (!create)
        throw VaultFailure("the Secret Service holds no vault key");
    std::string fresh(32, '\0');
    if (!secureRandomBytes(fresh.data(), fresh.size()))
        throw VaultFailure("no random bytes for a vault key");
    try {
        (void)CorvaneKeychain::save(base64Encode(fresh), keychainService(), std::string(keyAccount));
    } catch (const CorvaneKeychainError& error) {
        OPENSSL_cleanse(fresh.data(), fresh.size());
        throw VaultFailure(std::string("the vault key could not be kept in the Secret Service: ") + error.what());
    }
    key = std::move(fresh);
    return key;
}

} // namespace

std::string keychainService() { return std::string(AppIdentity::bundleIdentifier) + ".shortcut-vault"; }

std::string fileURL() { return TerminalShortcutStore::directory() + "/" + std::string(fileName); }

void forgetKey()
{
    auto& key = cachedKey();
    OPENSSL_cleanse(key.data(), key.size());
    key.clear();
}

Lookup lookup(const std::string& reference)
{
    if (reference.empty())
        return {};
    try {
        const auto payload = loadPayload();
        const auto entry = payload.entries.find(reference);
        if (entry == payload.entries.end())
            return {};
        const auto box = base64Decode(entry->second);
        if (!box)
            return {.status = Lookup::Status::failed};
        if (box->size() < aesGcmNonceBytes + aesGcmTagBytes)
            throw VaultFailure("the entry of " + reference + " is too short");
        auto opened = aesGcmOpen(loadKey(false), *box, reference);
        if (!opened)
            throw VaultFailure("the entry of " + reference + " does not open with the vault key");
        return {.status = Lookup::Status::found, .bytes = std::move(*opened)};
    } catch (const VaultFailure& failure) {
        systemLog(std::string("Corvane protected shortcut load failed: ") + failure.what());
        return {.status = Lookup::Status::failed};
    }
}

std::optional<std::string> read(const std::string& reference)
{
    auto found = lookup(reference);
    if (found.status != Lookup::Status::found)
        return std::nullopt;
    return std::move(found.bytes);
}

bool store(const std::string& bytes, const std::string& reference)
{
    if (bytes.empty() || reference.empty()) {
        remove(reference);
        return false;
    }
    try {
        auto payload = loadPayload();
        const auto sealed = aesGcmSeal(loadKey(true), bytes, reference);
        if (!sealed)
            throw VaultFailure("the secret could not be sealed");
        payload.entries[reference] = base64Encode(*sealed);
        savePayload(payload);
        return true;
    } catch (const VaultFailure& failure) {
        systemLog(std::string("Corvane protected shortcut save failed: ") + failure.what());
        return false;
    }
}

void remove(const std::string& reference)
{
    if (reference.empty())
        return;
    try {
        auto payload = loadPayload();
        payload.entries.erase(reference);
        savePayload(payload);
    } catch (const VaultFailure& failure) {
        systemLog(std::string("Corvane protected shortcut delete failed: ") + failure.what());
    }
}

std::optional<std::string> resolve(const std::string& reference)
{
    auto found = lookup(reference);
    if (found.status == Lookup::Status::found)
        return std::move(found.bytes);
    auto legacy = base64Decode(CorvaneKeychain::read(std::string(legacyKeychainService), reference));
    if (!legacy)
        return std::nullopt;
    // An entry that would not open stays: the older secret plays, but replaces nothing.
    if (found.status == Lookup::Status::absent && !legacy->empty())
        (void)store(*legacy, reference);
    return legacy;
}

} // namespace corvane::TerminalShortcutProtectedVault
