#pragma once

#include "app/model/shortcuts/TerminalShortcut.h"

#include "common/PrivateFiles.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class TerminalWorkspace;

// Where the secrets of protected events go: by default the protected-input vault, and the
// keychain service of older builds for what they kept there. `store` answers whether the bytes
// were kept; every operation reports its own failures.
struct TerminalShortcutSecrets {
    std::function<bool(const std::string& bytes, const std::string& account)> store{};
    std::function<void(const std::string& account)> remove{};
    std::function<std::optional<std::string>(const std::string& account)> read{};
    // Base64 text under the account in the older service; "" when none.
    std::function<std::string(const std::string& account)> readLegacy{};
    std::function<void(const std::string& account)> deleteLegacy{};
};

// The user's shortcuts in one JSON file, "shortcuts.json" in the application-support folder's
// "Fenmoor/terminal-shortcuts" (a private 0700 folder; the file 0600, owned by the user; a file
// of another owner or open to others is not read). Older builds kept the list in
// "Corvane/TerminalShortcuts/shortcuts.json", which is only read. Main thread only.
namespace TerminalShortcutStore {

inline constexpr std::size_t maxFileBytes = 32u << 20;

// The process's secret store (the vault unless replaced); a missing operation keeps nothing.
[[nodiscard]] TerminalShortcutSecrets& secrets();
// The vault and the older keychain service, as `secrets` holds them at first.
[[nodiscard]] TerminalShortcutSecrets vaultSecrets();

[[nodiscard]] std::string directory();
[[nodiscard]] std::string fileURL();
[[nodiscard]] std::string legacyFileURL();
// The Fenmoor folder and the shortcut folder in it, both private (0700, this user's); the
// application-support folder is made as needed.
[[nodiscard]] PrivateFileError prepareDirectory();

// Never fails: problems are logged and give an empty list. Nothing is dropped but shortcuts
// without events; a file holding more than the usual maximum is kept whole.
[[nodiscard]] std::vector<TerminalShortcut> load();
// Writes the prepared list atomically; false (and logged) when the folder or file cannot be
// written, the previous file then unchanged. Every shortcut given is written.
bool save(const std::vector<TerminalShortcut>& shortcuts);
// The text a save would write; "[]" when encoding fails. Moves secrets like a save.
[[nodiscard]] std::string exportJSON(const std::vector<TerminalShortcut>& shortcuts);

// Throws JsonDecodeError (or the parser's error) for text that is not a list of shortcuts.
[[nodiscard]] std::vector<TerminalShortcut> decodeShortcuts(const std::string& text);
[[nodiscard]] std::vector<TerminalShortcutProtectedInput>
protectedInputs(const std::vector<TerminalShortcut>& shortcuts);
[[nodiscard]] std::vector<TerminalShortcutProtectedInput> protectedInputs(const std::string& text);

// The references of all protected events, in list and event order.
[[nodiscard]] std::vector<std::string> protectedReferences(const std::vector<TerminalShortcut>& shortcuts);
// Removes the secrets of `removed` that `kept` does not use.
void deleteProtectedInputs(const std::vector<TerminalShortcut>& removed, const std::vector<TerminalShortcut>& kept);
void deleteProtectedInputs(const TerminalShortcut& shortcut);

// Secrets typed into the JSON editor. Set: an empty account refuses (false); an empty text
// clears; otherwise the text's bytes as typed, with a carriage return when asked, go to the
// vault. Clear removes the account from the vault and from the older keychain service.
bool setProtectedSecret(const std::string& text, const std::string& account, bool appendReturn);
void clearProtectedSecret(const std::string& account);
// The vault or the older keychain service holds a non-empty secret for the account.
[[nodiscard]] bool hasProtectedSecret(const std::string& account);
[[nodiscard]] std::string readLegacySecret(const std::string& account);
void deleteLegacySecret(const std::string& account);

// Loads the workspace's shortcuts, has every later change saved, and lets playback find the
// secrets of protected events.
void attach(TerminalWorkspace& workspace);
// The JSON editor's text of the workspace's shortcuts (exportJSON).
[[nodiscard]] std::string shortcutsJSONText(const TerminalWorkspace& workspace);
// Decodes the text (throwing its error, and then changing nothing), deletes the secrets of the
// old list that the new one does not use, publishes and saves the new list.
void replaceShortcuts(TerminalWorkspace& workspace, const std::string& text);
// Removes one shortcut with its secrets; false when no shortcut has the id.
bool removeShortcut(TerminalWorkspace& workspace, const Uuid& id);

// The shortcuts as stored: normalized and sorted, protected events holding only their
// reference, their in-memory secrets handed to the secret store.
[[nodiscard]] std::vector<TerminalShortcut> prepared(const std::vector<TerminalShortcut>& shortcuts);

} // namespace TerminalShortcutStore

} // namespace corvane
