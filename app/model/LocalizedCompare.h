#pragma once

#include <string_view>

namespace corvane {

// Compares two UTF-8 texts for display order under the user's locale, ignoring letter case
// (ICU collation at secondary strength): negative, zero or positive.
[[nodiscard]] int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b);

// The order a file browser lists names in: as above, with runs of digits compared by their
// numeric value ("project 2" before "project 10").
[[nodiscard]] int localizedStandardCompare(std::string_view a, std::string_view b);

// Whether `text` contains `part`, ignoring letter case (full case folding); an empty part is
// contained in every text.
[[nodiscard]] bool localizedCaseInsensitiveContains(std::string_view text, std::string_view part);

} // namespace corvane
