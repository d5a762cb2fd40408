#pragma once

#include "runtime-core/codec/EnumTable.h"

namespace corvane {

// Where the current evidence about an agent comes from.
enum class TerminalAgentSource { integration, foregroundProcess, shellCommand };

template <>
struct EnumTable<TerminalAgentSource> {
    static constexpr std::array<std::pair<TerminalAgentSource, std::string_view>, 3> entries{{
        {TerminalAgentSource::integration, "integration"},
        {TerminalAgentSource::foregroundProcess, "foregroundProcess"},
        {TerminalAgentSource::shellCommand, "shellCommand"},
    }};
};

} // namespace corvane
