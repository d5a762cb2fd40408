#pragma once

#include "runtime-core/codec/EnumTable.h"

namespace corvane {

// Why a read of an event log failed. No text of its own; see wireCode.
enum class TerminalEventReadError { appRestarted, cursorExpired, futureCursor };

[[nodiscard]] constexpr std::string_view wireCode(TerminalEventReadError error)
{
    switch (error) {
    case TerminalEventReadError::appRestarted: return "app_restarted";
    case TerminalEventReadError::cursorExpired: return "cursor_expired";
    case TerminalEventReadError::futureCursor: return "future_cursor";
    }
    return "cursor_expired";
}

} // namespace corvane
