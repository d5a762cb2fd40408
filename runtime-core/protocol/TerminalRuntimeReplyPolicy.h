#pragma once

#include <string_view>

namespace corvane::TerminalRuntimeReplyPolicy {

// True when the bytes are 1 to 16 whitelisted automatic answers of the terminal (status and
// position reports, colour answers, image acknowledgements) and nothing else. Pure;
// callable from any thread.
[[nodiscard]] bool allows(std::string_view bytes);

} // namespace corvane::TerminalRuntimeReplyPolicy
