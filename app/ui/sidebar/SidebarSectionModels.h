#pragma once

#include "app/model/session/TerminalSessionServices.h"
#include "app/model/workspace/TerminalQuickPathRecord.h"
#include "common/Signal.h"
#include "common/Uuid.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvane::ui {

// What the quick-path section reads and does: the window's quick paths and their operations.
struct QuickPathSectionModel {
    std::function<std::vector<TerminalQuickPathRecord>()> recent{};
    std::function<std::vector<TerminalQuickPathRecord>(int limit, const std::set<std::string>& excluded)> frequent{};
    // None when the path is not an existing directory.
    std::function<std::optional<TerminalQuickPathRecord>(const std::string& path)> add{};
    std::function<void(const std::string& path)> remove{};
    std::function<void(const std::string& path)> blacklist{};
    // A new tab in the folder, or the record's removal when the folder is gone.
    std::function<void(const TerminalQuickPathRecord& record)> open{};
    // The folder name shown for a record.
    std::function<std::string(const TerminalQuickPathRecord& record)> displayName{};
    // Fired whenever the lists may have changed.
    Signal<>* changed = nullptr;
};

// One recorded shortcut as its section shows it.
struct ShortcutSectionItem {
    Uuid id{};
    std::string title{};
    std::int64_t durationMilliseconds = 0;
    std::int64_t eventCount = 0;
    bool hasProtectedInput = false;
    bool requiresUserAuthentication = false;
    bool allowsAutomationPlayback = true;
};

// What the shortcut section reads and does. Without operations the section lists nothing and
// its controls do nothing.
struct ShortcutSectionModel {
    std::function<std::vector<ShortcutSectionItem>()> shortcuts{};
    std::function<bool()> isRecording{};
    // Both may throw with the text to show (a full list, for one).
    std::function<void()> startRecording{};
    std::function<void()> stopRecording{};
    // The completion receives the error's text, none on success.
    std::function<void(const Uuid& id, std::function<void(std::optional<std::string> error)> done)> play{};
    std::function<void(const Uuid& id, const std::string& title)> rename{};
    std::function<void(const Uuid& id, bool value)> setRequiresUserAuthentication{};
    std::function<void(const Uuid& id, bool value)> setAllowsAutomationPlayback{};
    std::function<void(const Uuid& id)> remove{};
    std::function<std::string()> jsonText{};
    // Throws with a description when the text cannot be used.
    std::function<void(const std::string& json)> replaceFromJSON{};
    // Writes the list to its file and opens it in the desktop's editor; false when nothing opened it.
    std::function<bool()> openExternally{};
    // The user's own editors by name, and the same for one of them.
    std::function<std::vector<std::string>()> externalEditors{};
    std::function<bool(const std::string& editor)> openInEditor{};
    Signal<>* changed = nullptr;
};

// The seconds a shortcut's help text names: whole seconds, but 1 below one second.
[[nodiscard]] constexpr std::int64_t shortcutHelpSeconds(std::int64_t milliseconds)
{
    return milliseconds < 1000 ? 1 : milliseconds / 1000;
}

// A failed status's reason, else its kind and phase; the progress caption (none when it has none).
[[nodiscard]] std::optional<std::string> fileTransferProgressCaption(const TerminalFileTransferStatus& status);

} // namespace corvane::ui
