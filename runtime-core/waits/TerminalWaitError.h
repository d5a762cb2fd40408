#pragma once

#include "runtime-core/codec/EnumTable.h"

namespace corvane {

// Why a wait request was refused; the text is the error code clients see.
enum class TerminalWaitError { invalidSpec, duplicateID, capacityExceeded, unknownWait };

template <>
struct EnumTable<TerminalWaitError> {
    static constexpr std::array<std::pair<TerminalWaitError, std::string_view>, 4> entries{{
        {TerminalWaitError::invalidSpec, "invalidSpec"},
        {TerminalWaitError::duplicateID, "duplicateID"},
        {TerminalWaitError::capacityExceeded, "capacityExceeded"},
        {TerminalWaitError::unknownWait, "unknownWait"},
    }};
};

} // namespace corvane
