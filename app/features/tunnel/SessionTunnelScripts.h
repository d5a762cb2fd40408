#pragma once

#include <map>
#include <string>
#include <string_view>

// The texts typed into or sent to the remote shell, compiled in from app/resources/tunnel.
namespace corvane::SessionTunnelScripts {

[[nodiscard]] std::string_view platformProbe();
[[nodiscard]] std::string_view helperLoader();
[[nodiscard]] std::string_view pythonBootstrap();
[[nodiscard]] std::string_view pythonBootstrapProgram();
[[nodiscard]] std::string_view relay();

// The template with every @NAME@ of `values` replaced in one pass (inserted text is never read
// again); other at signs stay as they are.
[[nodiscard]] std::string fill(std::string_view text, const std::map<std::string_view, std::string>& values);
// The script's lines joined by ";", without the final line break.
[[nodiscard]] std::string joinedLines(std::string_view script);

} // namespace corvane::SessionTunnelScripts
