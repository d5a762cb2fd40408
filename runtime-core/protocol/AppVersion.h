#pragma once

#include <string_view>

namespace corvane::AppVersion {

// Sent as `version` in every runtime response and written into the tool files.
inline constexpr std::string_view value = "1.262.0-rc2";
// Shown to the user.
inline constexpr std::string_view displayValue = "v1.262.0-rc2";

} // namespace corvane::AppVersion
