#pragma once

#include "app/model/preferences/TerminalKeyBinding.h"

#include <QKeySequence>
#include <QString>

class QKeyEvent;

namespace corvane::ui {

// The bindings' view of a Qt key press: the named key or the key's character, and the raw
// Ctrl, Shift, Alt and Super flags (caps lock and the keypad flag never count).
[[nodiscard]] TerminalKeyEvent terminalKeyEvent(const QKeyEvent& event);

// The Qt shortcut of a binding: Command is Ctrl+Shift, Control Ctrl, Option Alt.
[[nodiscard]] QKeySequence keySequence(const TerminalKeyBinding& binding);
// The key sequence of a storage form; empty when the text does not parse.
[[nodiscard]] QKeySequence keySequence(const std::string& storageText);
// What the user reads for a binding on this platform ("Ctrl+Shift+P").
[[nodiscard]] QString shortcutText(const TerminalKeyBinding& binding);

} // namespace corvane::ui
