#pragma once

#include <string_view>

// The fixed texts of the shell-integration start-up files (app/resources/shell-integration),
// compiled in.
namespace corvane::ShellIntegrationScripts {

[[nodiscard]] std::string_view bash();
[[nodiscard]] std::string_view fish();
// What .zshrc runs after its wrapper.
[[nodiscard]] std::string_view zshrcBody();

} // namespace corvane::ShellIntegrationScripts
