/*
 * Recognises a double tap with a small state machine, and supplies the title keys and the list of
 * the activation modes. A lone press sets activeModifier, its release stamps lastReleaseTimestamp,
 * and the next lone press is measured against that stamp. Calls must therefore arrive in event
 * order, with timestamps in seconds from one clock.
 */
#include "app/features/ai/DoubleModifierTapDetector.h"

#include <cmath>

namespace corvane {

std::string titleKey(AICommandActivation activation)
{
    switch (activation) {
    case AICommandActivation::doubleControl: return "settings.ai_command.activation.double_control";
    case AICommandActivation::doubleShift: return "settings.ai_command.activation.double_shift";
    case AICommandActivation::disabled: return "settings.ai_command.activation.disabled";
    }
    return {};
}

const std::vector<AICommandActivation>& allAICommandActivations()
{
    static const std::vector<AICommandActivation> all = [] {
        std::vector<AICommandActivation> out;
        for (const auto& [value, text] : EnumTable<AICommandActivation>::entries)
            out.push_back(value);
        return out;
    }();
    return all;
}

bool DoubleModifierTapDetector::handle(std::uint64_t flags, AICommandActivation activation, double timestamp)
{
    if (activation == AICommandActivation::disabled) {
        reset();
        return false;
    }
    const std::uint64_t target = activation == AICommandActivation::doubleControl ? control : shift;
    const std::uint64_t held = flags & heldMask;
    if (held == target && !activeModifier) {
        activeModifier = target;
        if (lastReleaseTimestamp) {
            // A release at 10.0 and a press at 10.3 give 0.3 and fire; a press at 10.5 gives 0.5
            // and only starts a new first tap.
            const double elapsed = timestamp - *lastReleaseTimestamp;
            // A difference that is not a number never qualifies.
            if (!std::isnan(elapsed) && elapsed <= window) {
                lastReleaseTimestamp.reset();
                triggeredCurrentPress = true;
                return true;
            }
        }
        return false;
    }
    if ((flags & target) == 0 && activeModifier == target) {
        activeModifier.reset();
        if (triggeredCurrentPress) {
            triggeredCurrentPress = false;
            // The tap that fired leaves no stamp, so a third quick press cannot pair with it.
            lastReleaseTimestamp.reset();
        } else {
            lastReleaseTimestamp = timestamp;
        }
        return false;
    }
    // A repeated report of the same state keeps the stamp; another modifier joining in discards
    // it.
    if (held == target || held == 0)
        return false;
    reset();
    return false;
}

} // namespace corvane
