#pragma once

#include "runtime-core/commands/TerminalReminderPolicy.h"

#include <optional>

namespace corvane {

class TerminalPreferences;

// The reminder policy of a tab's daemon session, from the user's notification settings.
[[nodiscard]] TerminalReminderPolicy reminderPolicy(const TerminalPreferences& preferences);

// The same when the daemon would accept it: none when a duration is negative or not finite
// (the session then keeps the policy it has).
[[nodiscard]] std::optional<TerminalReminderPolicy> validReminderPolicy(const TerminalPreferences& preferences);

} // namespace corvane
