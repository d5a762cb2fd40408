#pragma once

#include "runtime-core/codec/EnumTable.h"

#include <array>
#include <functional>
#include <string_view>

namespace corvane {

// How the AI command assistant is opened.
enum class AICommandActivation { doubleControl, doubleShift, disabled };

template <>
struct EnumTable<AICommandActivation> {
    static constexpr std::array<std::pair<AICommandActivation, std::string_view>, 3> entries{{
        {AICommandActivation::doubleControl, "doubleControl"},
        {AICommandActivation::doubleShift, "doubleShift"},
        {AICommandActivation::disabled, "disabled"},
    }};
};

// The selectable application icons.
enum class AppIconChoice { defaultTerminal, cat, fox, panda, owl, dog };

template <>
struct EnumTable<AppIconChoice> {
    static constexpr std::array<std::pair<AppIconChoice, std::string_view>, 6> entries{{
        {AppIconChoice::defaultTerminal, "defaultTerminal"},
        {AppIconChoice::cat, "cat"},
        {AppIconChoice::fox, "fox"},
        {AppIconChoice::panda, "panda"},
        {AppIconChoice::owl, "owl"},
        {AppIconChoice::dog, "dog"},
    }};
};

// Sets the running application's icon. The model only names the image; the application
// installs the handler that shows it (none in headless use, where applying does nothing).
class AppIconManager {
public:
    using Handler = std::function<void(AppIconChoice choice, std::string_view assetName)>;

    // "AppIconDefaultPreview" for the default icon, "AppIconCat" ... "AppIconDog" for the others.
    [[nodiscard]] static std::string_view assetName(AppIconChoice choice);
    static void apply(AppIconChoice choice);
    static void setHandler(Handler handler);
};

// The six application actions whose shortcuts the user may rebind, in `allCases` order.
enum class TerminalAppShortcutAction { newTab, closeTab, commandPalette, searchCommands, previousTab, nextTab };

template <>
struct EnumTable<TerminalAppShortcutAction> {
    static constexpr std::array<std::pair<TerminalAppShortcutAction, std::string_view>, 6> entries{{
        {TerminalAppShortcutAction::newTab, "newTab"},
        {TerminalAppShortcutAction::closeTab, "closeTab"},
        {TerminalAppShortcutAction::commandPalette, "commandPalette"},
        {TerminalAppShortcutAction::searchCommands, "searchCommands"},
        {TerminalAppShortcutAction::previousTab, "previousTab"},
        {TerminalAppShortcutAction::nextTab, "nextTab"},
    }};
};

// The built-in shortcut of an application action, in key-binding text form.
[[nodiscard]] constexpr std::string_view defaultShortcut(TerminalAppShortcutAction action)
{
    constexpr std::array<std::string_view, 6> shortcuts{
        "command+char:t", "command+char:w",       "shift+command+char:p",
        "command+char:f", "shift+command+char:[", "shift+command+char:]",
    };
    return shortcuts[static_cast<std::size_t>(action)];
}

// Moving the shell's cursor to the start or end of the command line.
enum class TerminalLineNavigationAction { lineStart, lineEnd };

inline constexpr std::string_view defaultLineStartShortcut = "command+left";
inline constexpr std::string_view defaultLineEndShortcut = "command+right";

} // namespace corvane
