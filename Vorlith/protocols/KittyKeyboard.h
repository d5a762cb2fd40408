#pragma once

#include "Vorlith/terminal/input/KittyKeyEvent.h"

#include <cstdint>
#include <optional>
#include <vector>

// The kitty keyboard protocol's encoding of key events under the progressive enhancement
// flags, with the legacy xterm-style bytes when no flag is set.

namespace vorlith {

// The bytes for the program, or none when the event is not reported under these flags.
// Never an empty result. Pure: reads no terminal state.
[[nodiscard]] std::optional<std::vector<uint8_t>>
encodeKittyKeyEvent(const KittyKeyEvent& event, KittyKeyboardFlags flags, KittyKeyEncodingModes modes);

} // namespace vorlith
