#pragma once

#include <string>

// The `corvane` bridge script: composed once per process from its fragments, and installed on
// request as ~/.local/bin/corvane.
namespace corvane::CorvaneCLIInstaller {

// ~/.local/bin
[[nodiscard]] const std::string& installDirectory();
// ~/.local/bin/corvane
[[nodiscard]] const std::string& executablePath();
[[nodiscard]] std::string toolsDirectoryPath();
// A file at the executable path that the user may run.
[[nodiscard]] bool isInstalled();
// The composed script; the same text on every call.
[[nodiscard]] const std::string& script();
// Writes the script atomically with mode 0755, creating the folder; throws std::system_error.
void install();

} // namespace corvane::CorvaneCLIInstaller

namespace corvane::TerminalMCPDispatcher {

// The MCP dispatcher and server loop with the version put in.
[[nodiscard]] const std::string& source();

} // namespace corvane::TerminalMCPDispatcher
