#pragma once

#include "app/features/menus/MainWindowCommands.h"
#include "app/model/preferences/ApplicationChoices.h"

#include <memory>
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
    splitRight,
    splitDown,
    nextPane,
    previousPane,
    closePane,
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
    // A second key that performs the item, not shown in the menu.
    std::optional<std::string> alternateShortcut{};
    // The user's binding of this action, when the shortcut follows the preferences.
    std::optional<TerminalAppShortcutAction> boundAction{};
    bool enabled = false;
};

// New Tab is one item, in the Tab menu: it shows the user's binding and also answers the
// fixed new-tab key of the File menu's new-item group, which holds no item of its own.
struct TerminalMenus {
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

    // The panes of the selected tab's layout tab, in leaf order, with the selected one's position;
    // none without a workspace, a selection or a layout tab that places it.
    struct Panes {
        std::shared_ptr<TerminalSession> selected;
        std::vector<std::shared_ptr<TerminalSession>> sessions;
        std::size_t position = 0;
    };
    [[nodiscard]] static std::optional<Panes> panes(const TerminalWorkspace& workspace);
    [[nodiscard]] static bool canSplit(const TerminalWorkspace& workspace);

private:
    void saveWorkspace(TerminalWorkspace& workspace, MainWindowCommands& window) const;
    void restoreWorkspace(TerminalWorkspace& workspace, MainWindowCommands& window) const;

    TerminalPreferences& preferences_;
};

// The text of a failure thrown by a workspace snapshot operation.
[[nodiscard]] std::string describeWorkspaceFailure(std::exception_ptr failure);

} // namespace corvane
