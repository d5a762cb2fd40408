#pragma once

#include <optional>
#include <string>

namespace corvane::ui {

// The bridge command's place: ~/.local/bin/corvane.
[[nodiscard]] std::string cliExecutablePath();
// A file there that the user may run.
[[nodiscard]] bool isCLIInstalled();
// "AI Archives" beside the tool folder.
[[nodiscard]] std::string aiArchiveDirectory();
// Creates the folder (mode 0700) or checks the existing one: a folder of this user that no
// one else may read or enter. The reason it cannot be used, or none.
[[nodiscard]] std::optional<std::string> prepareAIArchiveDirectory(const std::string& path);

} // namespace corvane::ui
