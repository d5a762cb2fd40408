#pragma once

#include "runtime-core/agents/TerminalAgentKind.h"
#include "runtime-core/agents/TerminalAgentScreenDetection.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane {

// Fixed rules that recognise a coding agent without its help: its executable name, a command
// line that starts it, and an approval prompt at the bottom of its screen. Pure functions.
namespace TerminalAgentScreenRules {

inline constexpr std::int64_t version = 2;
inline constexpr std::size_t maximumCharacters = 8192; // characters examined at the end of the screen
inline constexpr std::size_t maximumLines = 12;        // non-empty lines examined there

// The agent an executable (a path or a bare name) is, by its last path component.
[[nodiscard]] std::optional<TerminalAgentKind> kind(std::string_view executable);
// The agent a shell command line starts when run as typed: no help or version options, no
// pipelines, lists, substitutions or variables; the first word names the agent.
[[nodiscard]] std::optional<TerminalAgentKind> launchedKind(std::string_view command);
// Blocked on approval when the last lines show the approval question and menu.
[[nodiscard]] TerminalAgentScreenDetection detect(TerminalAgentKind kind, std::string_view screen);

} // namespace TerminalAgentScreenRules

} // namespace corvane
