#pragma once

#include <optional>
#include <string>

namespace vorlith {
class Terminal;
}

namespace corvane {

// The command line as the screen shows it: the cells the shell marked as its input (OSC 133 B)
// in the current prompt, from the prompt's first row to the cursor's (and the rows wrapped on
// from it), trimmed. None when the shell marks no input, in the alternate screen, and once
// output follows the input. The caller holds the terminal lock.
[[nodiscard]] std::optional<std::string> typedInputOnScreen(vorlith::Terminal& terminal);

} // namespace corvane
