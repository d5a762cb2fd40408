#pragma once

#include <string>
#include <string_view>

// Where the application and the tool clients exchange files: the tool folder `Tools` in the
// application-support folder (the former product's folder when only that exists), and the
// folder of the volatile state file, which holds screens and histories.
namespace corvane::TerminalToolPaths {

inline constexpr std::string_view stateFileName = "state.json";
inline constexpr std::string_view requestsDirectoryName = "requests";
inline constexpr std::string_view responsesDirectoryName = "responses";

// Looked up afresh on every call; nothing is created.
[[nodiscard]] std::string toolsDirectory();
[[nodiscard]] std::string subdirectory(std::string_view name);
[[nodiscard]] std::string requestsDirectory();
[[nodiscard]] std::string responsesDirectory();

// $XDG_RUNTIME_DIR/corvane when $XDG_RUNTIME_DIR names an existing folder (RAM-backed and
// private to the user), else the tool folder.
[[nodiscard]] std::string volatileDirectory();
[[nodiscard]] std::string stateURL();

// Creates the tool folder (with missing parents), `requests`, `responses` and the volatile
// folder, each 0700. Throws std::system_error for the first step that fails.
void prepareDirectories();

} // namespace corvane::TerminalToolPaths
