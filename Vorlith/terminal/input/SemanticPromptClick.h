#pragma once

#include <cstdint>

namespace vorlith {

// Clicks in the shell's input line: what the view knows about a click and whether the
// terminal takes such clicks at all.

// The modifier keys held during a click.
struct SemanticPromptClickModifiers {
    uint8_t rawValue = 0;

    friend constexpr bool operator==(SemanticPromptClickModifiers, SemanticPromptClickModifiers) = default;
};

// requireModifier(modifiers), disabled or enabled.
struct SemanticPromptClickBehavior {
    enum class Kind : uint8_t { requireModifier, disabled, enabled };

    Kind kind = Kind::enabled;
    SemanticPromptClickModifiers modifiers; // only for requireModifier

    static constexpr SemanticPromptClickBehavior requireModifier(SemanticPromptClickModifiers m) noexcept
    {
        return {Kind::requireModifier, m};
    }
    static constexpr SemanticPromptClickBehavior disabled() noexcept { return {Kind::disabled, {}}; }
    static constexpr SemanticPromptClickBehavior enabled() noexcept { return {Kind::enabled, {}}; }
};

// What the view saw between press and release.
struct SemanticPromptPointerSnapshot {
    bool selectionWasActive = false;
    bool selectionIsActiveAtRelease = false;
    bool didDrag = false;
    int64_t clickCount = 0;
    bool pressWasSemanticEligible = false;
};

} // namespace vorlith
