#pragma once

#include "Vorlith/terminal/snapshot/TerminalContentSnapshot.h"

#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

// The bottom of a tab's terminal as the agent screen rules read it: the last written rows of
// the screen and the scrollback just above it (blank rows under the last written one left
// out), without NUL characters, at most 12 rows and 8192 characters. No state.
namespace TerminalAgentScreenReader {

// Scrollback rows to take above the screen.
inline constexpr std::int64_t scrollbackRows = 11;

// An absent snapshot (a view without a render session) gives the empty text.
[[nodiscard]] std::string recentText(const std::optional<vorlith::TerminalContentSnapshot>& snapshot);

} // namespace TerminalAgentScreenReader

} // namespace corvane
