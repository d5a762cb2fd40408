#pragma once

#include "runtime-core/codec/EnumTable.h"

namespace corvane {

// The outcome of an agent's last finished turn or run.
enum class TerminalAgentResult { completed, failed, interrupted, unknown };

template <>
struct EnumTable<TerminalAgentResult> {
    static constexpr std::array<std::pair<TerminalAgentResult, std::string_view>, 4> entries{{
        {TerminalAgentResult::completed, "completed"},
        {TerminalAgentResult::failed, "failed"},
        {TerminalAgentResult::interrupted, "interrupted"},
        {TerminalAgentResult::unknown, "unknown"},
    }};
};

} // namespace corvane
