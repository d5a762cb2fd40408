#pragma once

#include <string_view>

namespace corvane::TerminalMouseReportPolicy {

// True when the bytes are exactly one mouse report (classic, SGR or decimal form) after a
// control-sequence introducer. Pure; callable from any thread.
[[nodiscard]] bool isMouseReport(std::string_view bytes);

} // namespace corvane::TerminalMouseReportPolicy
