#pragma once

#include <cstdint>

namespace vorlith {

// How the 256-colour palette is grown from the 16 installed colours. Stands here until the
// buffer module's colour header provides it.
enum class Ansi256PaletteStrategy : uint8_t { xterm, base16Lab, base16LabHarmonious };

} // namespace vorlith
