#pragma once

#include "Vorlith/terminal/input/KittyKeyEvent.h"

#include <string_view>
#include <unordered_map>

// Key and code values of the W3C UI Events keyboard specification ("ArrowLeft", "Numpad4")
// mapped to kitty functional keys; each table is built once, on first use.

namespace vorlith {

using TerminalKeyNameTable = std::unordered_map<std::string_view, KittyFunctionalKey>;

// Looked up by the key name (73 entries). "Meta" and "Super" are the super keys, "AltGraph" right alt.
[[nodiscard]] const TerminalKeyNameTable& keyNameTable();
// Looked up by the physical key code (26 entries).
[[nodiscard]] const TerminalKeyNameTable& keyCodeTable();
// Looked up by the key name when the code is a keypad code (11 entries).
[[nodiscard]] const TerminalKeyNameTable& numpadKeyNameTable();

} // namespace vorlith
