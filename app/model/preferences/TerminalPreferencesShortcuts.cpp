/*
 * Resolves keyboard shortcuts from a map of overrides laid over built-in defaults, and stops two
 * actions from answering to the same shortcut. Both setters take the shortcut away from its other
 * holders as they store it for the new one. An empty string stands for no shortcut: it is stored
 * like any other value, hides the default, and skips the search for other holders.
 */
#include "app/model/preferences/TerminalPreferences.h"

#include "app/model/EnumCases.h"

namespace corvane {

namespace {

std::string effectiveShortcut(const std::map<std::string, std::string>& overrides, TerminalAppShortcutAction action)
{
    if (const auto it = overrides.find(std::string(toString(action))); it != overrides.end())
        return it->second;
    return std::string(defaultShortcut(action));
}

// Every application action (but `except`) whose shortcut is `shortcut` loses it.
void clearTakenAppShortcuts(std::map<std::string, std::string>& overrides, const std::string& shortcut,
                            std::optional<TerminalAppShortcutAction> except)
{
    for (const auto action : allCasesOf<TerminalAppShortcutAction>()) {
        if (action == except)
            continue;
        // Comparing the effective shortcut catches defaults as well as overrides. The entry is set
        // to empty rather than erased, because erasing it would bring the default back.
        if (effectiveShortcut(overrides, action) == shortcut)
            overrides[std::string(toString(action))] = "";
    }
}

} // namespace

std::string TerminalPreferences::appShortcut(TerminalAppShortcutAction action) const
{
    return effectiveShortcut(appShortcutOverrides(), action);
}

void TerminalPreferences::setAppShortcut(const std::string& shortcut, TerminalAppShortcutAction action)
{
    auto overrides = appShortcutOverrides();
    if (!shortcut.empty()) {
        clearTakenAppShortcuts(overrides, shortcut, action);
        if (lineStartShortcut() == shortcut)
            lineStartShortcut.set("");
        if (lineEndShortcut() == shortcut)
            lineEndShortcut.set("");
    }
    overrides[std::string(toString(action))] = shortcut;
    appShortcutOverrides.set(std::move(overrides));
}

void TerminalPreferences::setLineShortcut(const std::string& shortcut, TerminalLineNavigationAction action)
{
    auto overrides = appShortcutOverrides();
    if (!shortcut.empty())
        clearTakenAppShortcuts(overrides, shortcut, std::nullopt);
    auto& own = action == TerminalLineNavigationAction::lineStart ? lineStartShortcut : lineEndShortcut;
    auto& other = action == TerminalLineNavigationAction::lineStart ? lineEndShortcut : lineStartShortcut;
    own.set(shortcut);
    if (!shortcut.empty() && other() == shortcut)
        other.set("");
    // The map is assigned only if an application action lost its shortcut above.
    if (overrides != appShortcutOverrides())
        appShortcutOverrides.set(std::move(overrides));
}

void TerminalPreferences::restoreDefaultShortcuts()
{
    // A line shortcut that equals a built-in default would clash with it once the overrides are
    // gone, so it is cleared; other line shortcuts stay as they are.
    std::set<std::string> builtIn;
    for (const auto action : allCasesOf<TerminalAppShortcutAction>())
        builtIn.emplace(defaultShortcut(action));
    if (builtIn.contains(lineStartShortcut()))
        lineStartShortcut.set("");
    if (builtIn.contains(lineEndShortcut()))
        lineEndShortcut.set("");
    appShortcutOverrides.set({});
    aiCommandActivation.set(AICommandActivation::doubleControl);
}

} // namespace corvane
