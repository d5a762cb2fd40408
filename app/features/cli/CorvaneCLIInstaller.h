#pragma once

#include <string>
#include <string_view>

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
// Whether a first argument names one of the script's commands (the application's program,
// also called corvane, hands those to the installed script).
[[nodiscard]] bool isScriptCommand(std::string_view argument);

} // namespace corvane::CorvaneCLIInstaller

namespace corvane::TerminalMCPDispatcher {

// The MCP dispatcher and server loop with the version put in.
[[nodiscard]] const std::string& source();

} // namespace corvane::TerminalMCPDispatcher
