#pragma once

#include <cstdint>

namespace corvane {

// Whether a key that commits an input-method composition should also submit the line: Return
// or keypad Enter with none of Shift, Control, Option and Command, while text is being composed.
struct TerminalIMECommitPolicy {
    static constexpr std::uint16_t returnKeyCode = 36;
    static constexpr std::uint16_t keypadEnterKeyCode = 76;
    static constexpr std::uint32_t blockingModifiers = 0x1E0000; // Shift, Control, Option, Command

    [[nodiscard]] static constexpr bool shouldSubmitAfterCommit(std::uint16_t keyCode, std::uint32_t modifierFlags,
                                                                bool hasMarkedText)
    {
        return hasMarkedText && (keyCode == returnKeyCode || keyCode == keypadEnterKeyCode)
               && (modifierFlags & blockingModifiers) == 0;
    }
};

} // namespace corvane
