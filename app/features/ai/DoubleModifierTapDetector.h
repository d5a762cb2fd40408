#pragma once

#include "app/model/preferences/ApplicationChoices.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// The localization key of an activation mode's title.
[[nodiscard]] std::string titleKey(AICommandActivation activation);
// The modes in the order the settings list them.
[[nodiscard]] const std::vector<AICommandActivation>& allAICommandActivations();

// Recognises a double tap of a lone modifier in the stream of modifier changes: the second
// press within 0.42 s of the first release fires, once. Flags are the modifier-flag word of the
// key-event record (Shift 0x20000, Control 0x40000, Option 0x80000, Command 0x100000).
struct DoubleModifierTapDetector {
    static constexpr std::uint64_t shift = 0x20000;
    static constexpr std::uint64_t control = 0x40000;
    static constexpr std::uint64_t heldMask = 0x1E0000;
    static constexpr double window = 0.42;

    std::optional<std::uint64_t> activeModifier{};
    std::optional<double> lastReleaseTimestamp{};
    bool triggeredCurrentPress = false;

    // True exactly once per recognised double tap, when the second tap goes down.
    bool handle(std::uint64_t flags, AICommandActivation activation, double timestamp);
    void reset() { *this = DoubleModifierTapDetector{}; }

    bool operator==(const DoubleModifierTapDetector&) const = default;
};

} // namespace corvane
