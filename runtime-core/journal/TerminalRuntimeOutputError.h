/*
 * Names the ways a journal operation can fail and gives each failure two texts: its own name in
 * the table and a coarser code for responses.
 */
#pragma once

#include "runtime-core/codec/EnumTable.h"

#include <string_view>

namespace corvane {

enum class TerminalRuntimeOutputError {
    invalidCapacity,
    invalidLimit,
    generationChanged,
    futureCursor,
    offsetOverflow
};

template <>
struct EnumTable<TerminalRuntimeOutputError> {
    static constexpr std::array<std::pair<TerminalRuntimeOutputError, std::string_view>, 5> entries{{
        {TerminalRuntimeOutputError::invalidCapacity, "invalidCapacity"},
        {TerminalRuntimeOutputError::invalidLimit, "invalidLimit"},
        {TerminalRuntimeOutputError::generationChanged, "generationChanged"},
        {TerminalRuntimeOutputError::futureCursor, "futureCursor"},
        {TerminalRuntimeOutputError::offsetOverflow, "offsetOverflow"},
    }};
};

// The error code a response carries for a journal failure.
[[nodiscard]] constexpr std::string_view wireCode(TerminalRuntimeOutputError error)
{
    switch (error) {
    case TerminalRuntimeOutputError::generationChanged: return "generation_changed";
    case TerminalRuntimeOutputError::futureCursor: return "future_cursor";
    // invalidCapacity, invalidLimit and offsetOverflow share this code, as would a new enumerator
    // without a case of its own.
    default: return "invalid_request";
    }
}

} // namespace corvane
