#pragma once

#include "app/model/shortcuts/TerminalShortcut.h"

#include <functional>
#include <string>
#include <vector>

namespace corvane {

class TerminalWorkspace;

// Where the secrets of protected events go: the protected-input vault installs itself here.
// `store` answers whether the bytes were kept; both report their own failures.
struct TerminalShortcutSecrets {
    std::function<bool(const std::string& bytes, const std::string& account)> store{};
    std::function<void(const std::string& account)> remove{};
};

// The user's shortcuts in one JSON file, "shortcuts.json" in the application-support folder's
// "Fenmoor/terminal-shortcuts" (a private 0700 folder; the file 0600, owned by the user; a file
// of another owner or open to others is not read). Older builds kept the list in
// "Corvane/TerminalShortcuts/shortcuts.json", which is only read. Main thread only.
namespace TerminalShortcutStore {

inline constexpr std::size_t maxFileBytes = 32u << 20;

// The process's secret store; none installed means a protected event's bytes cannot be kept.
[[nodiscard]] TerminalShortcutSecrets& secrets();

[[nodiscard]] std::string directory();
[[nodiscard]] std::string fileURL();
[[nodiscard]] std::string legacyFileURL();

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

// Loads the workspace's shortcuts and has every later change saved.
void attach(TerminalWorkspace& workspace);

// The shortcuts as stored: normalized and sorted, protected events holding only their
// reference, their in-memory secrets handed to the secret store.
[[nodiscard]] std::vector<TerminalShortcut> prepared(const std::vector<TerminalShortcut>& shortcuts);

} // namespace TerminalShortcutStore

} // namespace corvane
