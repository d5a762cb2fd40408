#pragma once

#include "runtime-core/codec/EnumTable.h"

namespace corvane {

// Why an agent bind or report was refused; the text is the wire error code.
enum class TerminalAgentReportError { invalidCapability, staleSequence, invalidState, unavailable };

template <>
struct EnumTable<TerminalAgentReportError> {
    static constexpr std::array<std::pair<TerminalAgentReportError, std::string_view>, 4> entries{{
        {TerminalAgentReportError::invalidCapability, "invalidCapability"},
        {TerminalAgentReportError::staleSequence, "staleSequence"},
        {TerminalAgentReportError::invalidState, "invalidState"},
        {TerminalAgentReportError::unavailable, "unavailable"},
    }};
};

} // namespace corvane
