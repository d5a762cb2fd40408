#pragma once

#include <string_view>

namespace corvane {

// Compares two UTF-8 texts for display order under the user's locale, ignoring letter case
// (ICU collation at secondary strength): negative, zero or positive.
[[nodiscard]] int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b);

} // namespace corvane
