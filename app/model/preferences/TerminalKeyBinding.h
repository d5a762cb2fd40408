#pragma once

#include "app/model/preferences/ApplicationChoices.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// A key press as the bindings see it, built by the view layer from the platform's event.
// The raw Linux modifiers are kept: the Command of a binding is Ctrl+Shift here, so the
// binding's modifiers are read from them (see TerminalKeyBinding::fromEvent).
struct TerminalKeyEvent {
    // One of the named keys ("left", "home", "pagedown", ...), when the key is one.
    std::optional<std::string> namedKey{};
    // The key's character without Ctrl and Alt; shift may have changed it ("!" for Shift+1).
    std::string characters{};
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool meta = false;
};

// A user-changeable shortcut: modifiers and a key, stored as text such as "shift+command+char:p".
struct TerminalKeyBinding {
    enum Modifier : std::uint8_t { control = 1, option = 2, shift = 4, command = 8 };

    std::uint8_t modifiers = 0;
    // "left", "right", "up", "down", "home", "end", "pageup", "pagedown", "plus", or "char:"
    // followed by one character, lower case.
    std::string key;

    bool operator==(const TerminalKeyBinding&) const = default;

    [[nodiscard]] bool has(Modifier m) const { return (modifiers & m) != 0; }

    // Pieces split at "+" (empty ones dropped), lower-cased; the last is the key, the others
    // modifier names. Keys other than home and end need control, option or command.
    [[nodiscard]] static std::optional<TerminalKeyBinding> parse(std::string_view text);
    // Modifier names in the order control, option, shift, command, then the key, joined by "+".
    [[nodiscard]] static std::string storageText(const TerminalKeyBinding& binding);
    // Modifier symbols ⌃⌥⇧⌘ then the key's display ("←", "Page Up", "P").
    [[nodiscard]] static std::string displayText(const TerminalKeyBinding& binding);
    // The key a menu item carries: the named key, "+" for plus, or the character.
    [[nodiscard]] static std::optional<std::string> keyEquivalent(const TerminalKeyBinding& binding);
    [[nodiscard]] static bool isReserved(const TerminalKeyBinding& binding);

    // The key combination on Linux: Command is Ctrl+Shift, Control is Ctrl, Option is Alt.
    // Where Shift is held the key is the unshifted symbol of a US keyboard ("1" for "!").
    struct Chord {
        bool ctrl = false;
        bool shift = false;
        bool alt = false;
        std::string key; // a named key, or "char:" and the character
        bool operator==(const Chord&) const = default;
    };
    [[nodiscard]] static Chord chord(const TerminalKeyBinding& binding);
    [[nodiscard]] static std::optional<Chord> chord(const TerminalKeyEvent& event);

    [[nodiscard]] static std::optional<std::string> keyName(const TerminalKeyEvent& event);
    // Ctrl+Shift reads as command, Ctrl alone as control, Alt as option, Shift alone as shift.
    [[nodiscard]] static std::optional<TerminalKeyBinding> fromEvent(const TerminalKeyEvent& event);
    [[nodiscard]] static bool matches(const TerminalKeyBinding& binding, const TerminalKeyEvent& event);

    [[nodiscard]] static const TerminalKeyBinding& defaultLineStart();
    [[nodiscard]] static const TerminalKeyBinding& defaultLineEnd();
};

[[nodiscard]] std::string_view titleKey(TerminalAppShortcutAction action);
[[nodiscard]] inline std::string_view defaultBindingText(TerminalAppShortcutAction action)
{
    return defaultShortcut(action);
}

// The first action, in case order, whose current text parses and matches the event.
[[nodiscard]] std::optional<TerminalAppShortcutAction>
matchingAppShortcut(const TerminalKeyEvent& event,
                    const std::function<std::string(TerminalAppShortcutAction)>& currentText);

// Control-A for the line start, Control-E for the line end.
[[nodiscard]] std::string_view lineNavigationBytes(TerminalLineNavigationAction action);
[[nodiscard]] std::optional<TerminalLineNavigationAction>
matchingLineNavigation(const TerminalKeyEvent& event, std::string_view lineStartText, std::string_view lineEndText);

} // namespace corvane
