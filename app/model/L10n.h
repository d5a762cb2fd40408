#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// User-visible texts by localization key, from the application's string table
// (app/resources/strings). Looked up at each call; a key the table lacks comes back unchanged.
namespace corvane::L10n {

[[nodiscard]] std::string string(std::string_view key);

using Argument = std::variant<std::string, std::int64_t, double>;

// The key's text formatted printf-style: %@ and %s take a text, %d, %i, %ld, %lld and %u an
// integer, %f and %e a floating-point number (with a precision such as "%.1f"; a period as the
// decimal separator whatever the locale), %% is a percent sign; "%2$@" picks an argument by
// position. A missing argument leaves its placeholder as written.
[[nodiscard]] std::string format(std::string_view key, const std::vector<Argument>& arguments);

} // namespace corvane::L10n
