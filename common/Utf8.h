#pragma once

#include <string_view>

namespace corvane {

// Strict UTF-8: no overlong forms, surrogates or values above U+10FFFF.
[[nodiscard]] bool isValidUtf8(std::string_view bytes);

} // namespace corvane
