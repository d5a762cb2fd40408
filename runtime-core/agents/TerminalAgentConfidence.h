#pragma once

#include "runtime-core/codec/EnumTable.h"

namespace corvane {

// How far an agent snapshot can be trusted.
enum class TerminalAgentConfidence { high, medium, low };

template <>
struct EnumTable<TerminalAgentConfidence> {
    static constexpr std::array<std::pair<TerminalAgentConfidence, std::string_view>, 3> entries{{
        {TerminalAgentConfidence::high, "high"},
        {TerminalAgentConfidence::medium, "medium"},
        {TerminalAgentConfidence::low, "low"},
    }};
};

} // namespace corvane
