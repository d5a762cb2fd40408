#pragma once

#include "app/features/learned/LearnedCommandRecord.h"
#include "app/features/menus/MainWindowCommands.h"

#include <cstddef>
#include <functional>
#include <optional>

namespace corvane {

// The one question before a learned command runs, from the palette or the sidebar: none for a
// read-only command; a warning naming the command and where it runs otherwise.
[[nodiscard]] std::optional<TerminalCommandAlert> learnedCommandRunAlert(const LearnedCommandRecord& record);

// True when the command may run now: read-only, or the user chose the first button.
[[nodiscard]] bool
confirmLearnedCommandRun(const LearnedCommandRecord& record,
                         const std::function<std::optional<std::size_t>(const TerminalCommandAlert&)>& runAlert);

} // namespace corvane
