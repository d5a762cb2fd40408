#include "app/features/shortcuts/TerminalShortcutStore.h"

#include "app/features/shortcuts/TerminalShortcutProtectedVault.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "app/platform/CorvaneKeychain.h"
#include "app/runtime/CorvaneLegacyCompatibility.h"
#include "common/Log.h"
#include "common/PrivateFiles.h"
#include "runtime-core/text/UnicodeText.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <cstring>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::TerminalShortcutStore {

namespace {

const JsonCoding storeCoding{.dates = JsonDateForm::iso8601};

bool exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string describe(PrivateFileError error)
{
    if (error == PrivateFileError::io)
        return std::strerror(errno);
    return toString(error);
}

// Reads and decodes one file; logs and answers nothing on any failure.
std::optional<std::vector<TerminalShortcut>> read(const std::string& path)
{
    const auto failed = [&](const std::string& description) {
        systemLog("Corvane shortcut load failed at " + path + ": " + description);
        return std::nullopt;
    };
    if (const auto check = checkPrivateFile(path); check != PrivateFileError::none)
        return failed(describe(check));
    std::string data;
    if (!readFileBounded(path, maxFileBytes, data))
        return failed(errno ? std::strerror(errno) : "unreadable or too large");
    try {
        return decodeShortcuts(data);
    } catch (const std::exception& e) {
        return failed(e.what());
    }
}

// A folder of this user that others may read (left by an older build) is made private.
void tighten(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077))
        ::chmod(path.c_str(), 0700);
}

} // namespace

PrivateFileError prepareDirectory()
{
    const std::string base = CorvaneLegacyCompatibility::applicationSupportBase();
    struct stat st {};
    if (::stat(base.c_str(), &st) != 0) {
        std::error_code ignored;
        std::filesystem::create_directories(base, ignored);
    }
    tighten(base + "/Fenmoor");
    if (const auto parent = ensurePrivateDirectory(base + "/Fenmoor"); parent != PrivateFileError::none)
        return parent;
    tighten(directory());
    return ensurePrivateDirectory(directory());
}

namespace {

std::string reference(const TerminalShortcut& shortcut, const TerminalShortcutEvent& event)
{
    const auto trimmed = std::string(text::trimmed(event.protectedBytesReference.value_or("")));
    return trimmed.empty() ? TerminalShortcut::defaultProtectedReference(shortcut.id, event.id) : trimmed;
}

void removeSecret(const std::string& account)
{
    if (const auto& remove = secrets().remove)
        remove(account);
    deleteLegacySecret(account);
}

} // namespace

TerminalShortcutSecrets vaultSecrets()
{
    namespace Vault = TerminalShortcutProtectedVault;
    const std::string legacy(Vault::legacyKeychainService);
    return {
        .store = [](const std::string& bytes, const std::string& account) { return Vault::store(bytes, account); },
        .remove = [](const std::string& account) { Vault::remove(account); },
        .read = [](const std::string& account) { return Vault::read(account); },
        .readLegacy = [legacy](const std::string& account) { return CorvaneKeychain::read(legacy, account); },
        .deleteLegacy = [legacy](const std::string& account) { CorvaneKeychain::deleteItem(legacy, account); },
    };
}

TerminalShortcutSecrets& secrets()
{
    static TerminalShortcutSecrets installed = vaultSecrets();
    return installed;
}

std::string readLegacySecret(const std::string& account)
{
    const auto& read = secrets().readLegacy;
    return read ? read(account) : std::string();
}

void deleteLegacySecret(const std::string& account)
{
    if (const auto& remove = secrets().deleteLegacy)
        remove(account);
}

bool setProtectedSecret(const std::string& text, const std::string& account, bool appendReturn)
{
    if (account.empty())
        return false;
    if (text.empty()) {
        clearProtectedSecret(account);
        return true;
    }
    std::string bytes = text;
    if (appendReturn)
        bytes.push_back('\r');
    if (const auto& store = secrets().store)
        (void)store(bytes, account);
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return true;
}

void clearProtectedSecret(const std::string& account)
{
    if (const auto& remove = secrets().remove)
        remove(account);
    deleteLegacySecret(account);
}

bool hasProtectedSecret(const std::string& account)
{
    if (const auto& read = secrets().read) {
        if (const auto secret = read(account); secret && !secret->empty())
            return true;
    }
    return !readLegacySecret(account).empty();
}

std::string directory() { return CorvaneLegacyCompatibility::applicationSupportBase() + "/Fenmoor/terminal-shortcuts"; }

std::string fileURL() { return directory() + "/shortcuts.json"; }

std::string legacyFileURL()
{
    return CorvaneLegacyCompatibility::applicationSupportBase() + "/Corvane/TerminalShortcuts/shortcuts.json";
}

std::vector<TerminalShortcut> load()
{
    const auto file = fileURL();
    if (exists(file)) {
        if (auto list = read(file))
            return *list;
    }
    const auto legacy = legacyFileURL();
    if (!exists(legacy))
        return {};
    auto list = read(legacy);
    if (!list || list->empty())
        return {};
    (void)save(*list);
    return *list;
}

std::vector<TerminalShortcut> prepared(const std::vector<TerminalShortcut>& shortcuts)
{
    auto list = TerminalShortcut::normalizedList(shortcuts);
    for (auto& shortcut : list) {
        for (auto& event : shortcut.events) {
            if (!event.requiresEchoOff)
                continue;
            const auto account = event.protectedBytesReference.value_or(
                TerminalShortcut::defaultProtectedReference(shortcut.id, event.id));
            if (!event.transientProtectedBytes.empty()) {
                const auto& store = secrets().store;
                if (!store || !store(event.transientProtectedBytes, account))
                    systemLog("Corvane protected shortcut input could not be stored for " + account);
            }
            event.protectedBytesReference = account;
            event.transientProtectedBytes.clear();
            event.bytes.clear();
        }
    }
    return list;
}

namespace {

std::string encode(const std::vector<TerminalShortcut>& list)
{
    Json array = Json::array();
    for (const auto& shortcut : list)
        array.push_back(shortcut.toJson(storeCoding));
    return array.dump(2);
}

} // namespace

bool save(const std::vector<TerminalShortcut>& shortcuts)
{
    const auto list = prepared(shortcuts);
    std::string data;
    try {
        data = encode(list);
    } catch (const std::exception& e) {
        systemLog(std::string("Corvane shortcut save failed: ") + e.what());
        return false;
    }
    if (const auto folder = prepareDirectory(); folder != PrivateFileError::none) {
        systemLog("Corvane shortcut save failed: " + directory() + ": " + describe(folder));
        return false;
    }
    if (const auto written = writePrivateFileAtomically(fileURL(), data); written != PrivateFileError::none) {
        systemLog("Corvane shortcut save failed: " + describe(written));
        return false;
    }
    return true;
}

std::string exportJSON(const std::vector<TerminalShortcut>& shortcuts)
{
    try {
        return encode(prepared(shortcuts));
    } catch (const std::exception&) {
        return "[]";
    }
}

std::vector<TerminalShortcut> decodeShortcuts(const std::string& text)
{
    const Json document = parseBounded(text);
    if (!document.is_array())
        throw JsonDecodeError("", std::string("expected an array of shortcuts, found ") + codec::typeName(document));
    return TerminalShortcut::normalizedList(codec::decode<std::vector<TerminalShortcut>>(document, storeCoding));
}

std::vector<TerminalShortcutProtectedInput> protectedInputs(const std::vector<TerminalShortcut>& shortcuts)
{
    return TerminalShortcutProtectedInput::list(shortcuts);
}

std::vector<TerminalShortcutProtectedInput> protectedInputs(const std::string& text)
{
    return TerminalShortcutProtectedInput::list(decodeShortcuts(text));
}

std::vector<std::string> protectedReferences(const std::vector<TerminalShortcut>& shortcuts)
{
    std::vector<std::string> out;
    for (const auto& shortcut : shortcuts)
        for (const auto& event : shortcut.events)
            if (event.requiresEchoOff)
                out.push_back(reference(shortcut, event));
    return out;
}

void deleteProtectedInputs(const std::vector<TerminalShortcut>& removed, const std::vector<TerminalShortcut>& kept)
{
    const auto keptReferences = protectedReferences(kept);
    const std::set<std::string> keep(keptReferences.begin(), keptReferences.end());
    for (const auto& account : protectedReferences(removed))
        if (!keep.contains(account))
            removeSecret(account);
}

void attach(TerminalWorkspace& workspace)
{
    TerminalShortcutSecretLookup::installed() = [](const std::string& reference) {
        return TerminalShortcutProtectedVault::resolve(reference);
    };
    workspace.shortcuts.set(load());
    workspace.persistShortcuts = [](const std::vector<TerminalShortcut>& shortcuts) { (void)save(shortcuts); };
}

std::string shortcutsJSONText(const TerminalWorkspace& workspace) { return exportJSON(workspace.shortcuts()); }

void replaceShortcuts(TerminalWorkspace& workspace, const std::string& text)
{
    auto replacement = decodeShortcuts(text);
    deleteProtectedInputs(workspace.shortcuts(), replacement);
    workspace.shortcuts.set(std::move(replacement));
    if (workspace.persistShortcuts)
        workspace.persistShortcuts(workspace.shortcuts());
}

bool removeShortcut(TerminalWorkspace& workspace, const Uuid& id)
{
    auto list = workspace.shortcuts();
    const auto found = std::find_if(list.begin(), list.end(), [&](const auto& s) { return s.id == id; });
    if (found == list.end())
        return false;
    const auto removed = *found;
    list.erase(found);
    deleteProtectedInputs({removed}, list);
    workspace.shortcuts.set(std::move(list));
    if (workspace.persistShortcuts)
        workspace.persistShortcuts(workspace.shortcuts());
    return true;
}

void deleteProtectedInputs(const TerminalShortcut& shortcut)
{
    for (const auto& account : protectedReferences({shortcut}))
        removeSecret(account);
}

} // namespace corvane::TerminalShortcutStore
