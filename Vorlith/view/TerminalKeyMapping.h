#pragma once

#include "Vorlith/terminal/input/KittyKeyEvent.h"
#include "Vorlith/view/TerminalKeyEventRecord.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Pure mappings from key-event records to the kitty keyboard protocol's terms, and the small
// tests on typed and committed text that the key handling uses. None keeps state.

class QString;

namespace vorlith {

// The UTF-8 bytes of a scalar value, and of Qt text.
[[nodiscard]] std::string utf8Text(uint32_t scalar);
[[nodiscard]] std::string utf8Text(const QString& text);

// Escape, enter, tab or backspace by key code; none for any other key.
[[nodiscard]] std::optional<KittyFunctionalKey> basicFunctionalKey(const TerminalKeyEventRecord& event);
// A keypad, function or navigation key; none for keys that type characters.
[[nodiscard]] std::optional<KittyFunctionalKey> functionalKey(const TerminalKeyEventRecord& event);
// The text a keypad key types (not keypad Enter), none for every other key.
[[nodiscard]] std::optional<std::string> keypadText(KittyFunctionalKey key, const TerminalKeyEventRecord& event);
// Whether a modifier key is down after a modifier change; none for keys that are not tracked.
[[nodiscard]] std::optional<bool> modifierKeyIsDown(KittyFunctionalKey key, const TerminalKeyEventRecord& event);
// The modifier key of a modifier key code (54 to 62).
[[nodiscard]] std::optional<KittyFunctionalKey> modifierKeyForCode(uint16_t keyCode);
// The character a key code types on the US layout without modifiers.
[[nodiscard]] std::optional<uint32_t> baseLayoutCharacter(uint16_t keyCode);
[[nodiscard]] std::optional<uint32_t> baseLayoutKey(const TerminalKeyEventRecord& event);
// The code of a text that is one control character (below 32, or 127).
[[nodiscard]] std::optional<uint32_t> committedControlCode(std::string_view text);
// Not empty, and every scalar is at least 32 and below 127 or at least 160.
[[nodiscard]] bool isPrintableText(std::string_view text);
// The only scalar of a text when it is below 0x20 or 0x7F.
[[nodiscard]] std::optional<uint32_t> singleControlScalar(std::string_view text);
// Control with a one-byte character: its control byte; empty for anything else.
[[nodiscard]] std::string controlBytes(std::string_view characters);

} // namespace vorlith
