/*
 * Names the causes of a blocked state with the exact text of each; an accepted report carries one
 * exactly when its activity is blocked.
 */
#pragma once

#include "runtime-core/codec/EnumTable.h"

namespace corvane {

// Why a blocked agent waits.
enum class TerminalAgentBlockReason { approval, question, other };

template <>
struct EnumTable<TerminalAgentBlockReason> {
    static constexpr std::array<std::pair<TerminalAgentBlockReason, std::string_view>, 3> entries{{
        {TerminalAgentBlockReason::approval, "approval"},
        {TerminalAgentBlockReason::question, "question"},
        {TerminalAgentBlockReason::other, "other"},
    }};
};

} // namespace corvane
