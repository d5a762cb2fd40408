#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace corvane::ui {

// The primary family menu: the stored family first when it is set and not installed under
// exactly that name, then every installed family.
[[nodiscard]] std::vector<std::string> primaryFamilyEntries(const std::string& selection,
                                                            const std::vector<std::string>& available);
// The installed families not yet in the list (letter case ignored), in installed order; the
// row's own family stays allowed when `keepRow`.
[[nodiscard]] std::vector<std::string> fallbackCandidateFamilies(const std::vector<std::string>& families,
                                                                 const std::vector<std::string>& available,
                                                                 std::size_t row, bool keepRow);
// A row's menu: its candidates, with the row's own family first when it is not among them.
[[nodiscard]] std::vector<std::string> fallbackRowOptions(const std::vector<std::string>& families,
                                                          const std::vector<std::string>& available, std::size_t row);

} // namespace corvane::ui
