#pragma once

#include "runtime-core/codec/EnumTable.h"

namespace corvane {

// Failures of the AI control lease; the runtime input queue fails items with `inputRejected`.
enum class TerminalAIControlError { owned, retake, busy, inputRejected };

template <>
struct EnumTable<TerminalAIControlError> {
    static constexpr std::array<std::pair<TerminalAIControlError, std::string_view>, 4> entries{{
        {TerminalAIControlError::owned, "owned"},
        {TerminalAIControlError::retake, "retake"},
        {TerminalAIControlError::busy, "busy"},
        {TerminalAIControlError::inputRejected, "inputRejected"},
    }};
};

// The localization key of the error's description.
[[nodiscard]] constexpr std::string_view localizationKey(TerminalAIControlError error)
{
    switch (error) {
    case TerminalAIControlError::owned: return "ai_control.error.owned";
    case TerminalAIControlError::retake: return "ai_control.error.retake";
    case TerminalAIControlError::busy: return "ai_control.error.busy";
    case TerminalAIControlError::inputRejected: return "ai_control.error.input_rejected";
    }
    return "ai_control.error.input_rejected";
}

} // namespace corvane
