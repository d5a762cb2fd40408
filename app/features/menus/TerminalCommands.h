#pragma once

#include "app/features/menus/MainWindowCommands.h"
#include "app/model/preferences/ApplicationChoices.h"

#include <optional>
#include <string>
#include <vector>

namespace corvane {

class TerminalPreferences;

enum class TerminalCommandAction {
    newTab,
    closeTab,
    showCommandPalette,
    showAICommandAssistant,
    toggleCommandInspector,
    toggleTaskPortPanel,
    saveWorkspace,
    restoreWorkspace,
    previousTab,
    nextTab,
    selectTab,
};

// One entry of a menu as built now: a separator, or an item with its localized title, its
// shortcut in key-binding text (none when the binding is empty or does not parse) and
// whether it is enabled.
struct TerminalMenuItem {
    bool isSeparator = false;
    TerminalCommandAction action = TerminalCommandAction::newTab;
    int tabNumber = 0; // 1...9 for selectTab
    std::string title{};
    std::optional<std::string> shortcut{};
    // The user's binding of this action, when the shortcut follows the preferences.
    std::optional<TerminalAppShortcutAction> boundAction{};
    bool enabled = false;
};

struct TerminalMenus {
    // Replaces the File menu's new-item group.
    TerminalMenuItem fileNewTab{};
    std::string tabMenuTitle{};
    std::vector<TerminalMenuItem> tabMenu{};
};

// The menu-bar commands: built afresh on every evaluation from the focused workspace and the
// current key bindings, and performed against the focused workspace. Keeps no state.
class TerminalCommands {
public:
    explicit TerminalCommands(TerminalPreferences& preferences) : preferences_(preferences) {}

    [[nodiscard]] TerminalMenus menus(const TerminalWorkspace* workspace) const;
    // Checks for the workspace again: with none, a workspace command does nothing.
    void perform(const TerminalMenuItem& item, MainWindowCommands& window) const;

    [[nodiscard]] TerminalPreferences& preferences() const { return preferences_; }

    // The restore question's text: what restoring does, and the tabs whose running jobs it ends.
    [[nodiscard]] static std::string restoreConfirmationText(const TerminalWorkspace& workspace);

private:
    void saveWorkspace(TerminalWorkspace& workspace, MainWindowCommands& window) const;
    void restoreWorkspace(TerminalWorkspace& workspace, MainWindowCommands& window) const;

    TerminalPreferences& preferences_;
};

// The text of a failure thrown by a workspace snapshot operation.
[[nodiscard]] std::string describeWorkspaceFailure(std::exception_ptr failure);

} // namespace corvane
