/*
 * Describes a click and the rule it is judged by, as plain values whose only logic is set
 * arithmetic on modifier bits. SemanticPromptClickBehavior holds the rule and the modifiers it
 * asks for, while SemanticPromptPointerSnapshot records the gesture. The terminal checks a click
 * against both before it sends anything.
 */
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>

namespace vorlith {

// Clicks in the shell's input line: what the view knows about a click and whether the
// terminal takes such clicks at all.

// The modifier keys held during a click.
struct SemanticPromptClickModifiers {
    uint8_t rawValue = 0;

    // Only declared here, since a class is incomplete inside its own body and cannot hold
    // constexpr members of its own type; the inline definitions follow it.
    static const SemanticPromptClickModifiers shift;
    static const SemanticPromptClickModifiers control;
    static const SemanticPromptClickModifiers option;
    static const SemanticPromptClickModifiers command;

    // The union of the members listed.
    static constexpr SemanticPromptClickModifiers
    of(std::initializer_list<SemanticPromptClickModifiers> members) noexcept
    {
        SemanticPromptClickModifiers set;
        // The bitwise operators promote to int, so each result is cast back to uint8_t.
        for (const SemanticPromptClickModifiers m : members)
            set.rawValue = static_cast<uint8_t>(set.rawValue | m.rawValue);
        return set;
    }

    [[nodiscard]] constexpr bool isEmpty() const noexcept { return rawValue == 0; }
    // All bits of m must be set: shift with option (5) contains option (4) but not control (2). An
    // empty m is contained in any set.
    [[nodiscard]] constexpr bool contains(SemanticPromptClickModifiers m) const noexcept
    {
        return (rawValue & m.rawValue) == m.rawValue;
    }
    constexpr void insert(SemanticPromptClickModifiers m) noexcept
    {
        rawValue = static_cast<uint8_t>(rawValue | m.rawValue);
    }
    // Removing a modifier that is absent changes nothing.
    constexpr void remove(SemanticPromptClickModifiers m) noexcept
    {
        rawValue = static_cast<uint8_t>(rawValue & ~m.rawValue);
    }
    friend constexpr SemanticPromptClickModifiers operator|(SemanticPromptClickModifiers a,
                                                            SemanticPromptClickModifiers b) noexcept
    {
        return {static_cast<uint8_t>(a.rawValue | b.rawValue)};
    }
    friend constexpr SemanticPromptClickModifiers operator&(SemanticPromptClickModifiers a,
                                                            SemanticPromptClickModifiers b) noexcept
    {
        return {static_cast<uint8_t>(a.rawValue & b.rawValue)};
    }
    friend constexpr bool operator==(SemanticPromptClickModifiers, SemanticPromptClickModifiers) = default;
};

// Each modifier needs a bit of its own, or unions could not be told apart: shift with control is
// 3.
inline constexpr SemanticPromptClickModifiers SemanticPromptClickModifiers::shift{1};
inline constexpr SemanticPromptClickModifiers SemanticPromptClickModifiers::control{2};
inline constexpr SemanticPromptClickModifiers SemanticPromptClickModifiers::option{4};
inline constexpr SemanticPromptClickModifiers SemanticPromptClickModifiers::command{8};

// requireModifier(modifiers), disabled or enabled.
struct SemanticPromptClickBehavior {
    enum class Kind : uint8_t { requireModifier, disabled, enabled };

    Kind kind = Kind::enabled;
    SemanticPromptClickModifiers modifiers; // only for requireModifier

    static constexpr SemanticPromptClickBehavior requireModifier(SemanticPromptClickModifiers m) noexcept
    {
        return {Kind::requireModifier, m};
    }
    // disabled and enabled both hold an empty modifier set, so a matching set does not settle the
    // case and kind must be tested too.
    static constexpr SemanticPromptClickBehavior disabled() noexcept { return {Kind::disabled, {}}; }
    static constexpr SemanticPromptClickBehavior enabled() noexcept { return {Kind::enabled, {}}; }
};

// What the view saw between press and release.
struct SemanticPromptPointerSnapshot {
    bool selectionWasActive = false;
    bool selectionIsActiveAtRelease = false;
    bool didDrag = false;
    // The default of 0 fails the terminal's test for exactly one click, so an unfilled snapshot is
    // refused.
    int64_t clickCount = 0;
    bool pressWasSemanticEligible = false;

    // Without a release state, the selection is taken to be as it was at the press.
    static constexpr SemanticPromptPointerSnapshot make(bool selectionWasActive, bool didDrag, int64_t clickCount,
                                                        bool pressWasSemanticEligible,
                                                        std::optional<bool> selectionIsActiveAtRelease = std::nullopt)
    {
        // The values fill the fields by position, so this list must follow their order of
        // declaration.
        return {selectionWasActive, selectionIsActiveAtRelease.value_or(selectionWasActive), didDrag, clickCount,
                pressWasSemanticEligible};
    }

    friend constexpr bool operator==(const SemanticPromptPointerSnapshot&,
                                     const SemanticPromptPointerSnapshot&) = default;
};

} // namespace vorlith
