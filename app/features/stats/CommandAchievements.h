#pragma once

#include "app/features/diagnostics/CommandBlockDiagnostics.h"

#include <string>
#include <vector>

namespace corvane {

// The task panel's earned badges, localized, in their fixed order: ten commands, a clean run,
// a service online, a long runner.
[[nodiscard]] std::vector<std::string> commandAchievements(const SessionCommandStats& stats);

} // namespace corvane
