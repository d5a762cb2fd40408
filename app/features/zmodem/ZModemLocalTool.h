#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Finds the local lrzsz tools ("sz", "rz").
namespace corvane::ZModemLocalTool {

// The folders of this process's PATH (empty entries dropped), then /opt/homebrew/bin,
// /usr/local/bin, /usr/bin and /bin; a folder equal to an earlier one once standardized
// (trailing slashes, "." and ".." resolved) is left out.
[[nodiscard]] std::vector<std::string> searchDirectories();
// The first executable regular file of that name in those folders.
[[nodiscard]] std::optional<std::string> find(std::string_view name);

} // namespace corvane::ZModemLocalTool
