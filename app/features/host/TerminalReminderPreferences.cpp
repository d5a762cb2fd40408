/*
 * Builds the reminder policy from the preferences, either as stored or only when it passes its own
 * validity check.
 */
#include "app/features/host/TerminalReminderPreferences.h"

#include "app/model/preferences/TerminalPreferences.h"

namespace corvane {

TerminalReminderPolicy reminderPolicy(const TerminalPreferences& preferences)
{
    return {.bells = preferences.notifyTerminalBell(),
            .commandFailures = preferences.notifyCommandFailures(),
            .longCommandCompletion = preferences.notifyLongCommandCompletion(),
            .processExits = preferences.notifyProcessExits(),
            .longCommandSeconds = preferences.longCommandNotificationThresholdSeconds(),
            .failureMinimumSeconds = preferences.failureNotificationMinimumDurationSeconds()};
}

std::optional<TerminalReminderPolicy> validReminderPolicy(const TerminalPreferences& preferences)
{
    auto policy = reminderPolicy(preferences);
    // The policy is rejected as a whole: one that fails isValid yields none, with no value clamped
    // or defaulted, so callers must handle the empty result.
    if (!policy.isValid())
        return std::nullopt;
    return policy;
}

} // namespace corvane
