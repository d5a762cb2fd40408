#pragma once

#include <optional>
#include <string>

namespace corvane::TerminalWorkingDirectory {

// A directory text as a usable start directory: trimmed, a "file:" address turned into its
// path, "~" expanded, ".", ".." and repeated slashes resolved; given only when it names an
// existing directory.
[[nodiscard]] std::optional<std::string> normalized(const std::optional<std::string>& text);

} // namespace corvane::TerminalWorkingDirectory
