/*
 * Pairs each agent activity with the text that stands for it in JSON; a new enumerator also needs
 * an entry and a larger array size here.
 */
#pragma once

#include "runtime-core/codec/EnumTable.h"

namespace corvane {

// What an agent is doing.
enum class TerminalAgentActivity { unknown, working, idle, blocked, exited };

template <>
struct EnumTable<TerminalAgentActivity> {
    static constexpr std::array<std::pair<TerminalAgentActivity, std::string_view>, 5> entries{{
        {TerminalAgentActivity::unknown, "unknown"},
        {TerminalAgentActivity::working, "working"},
        {TerminalAgentActivity::idle, "idle"},
        {TerminalAgentActivity::blocked, "blocked"},
        {TerminalAgentActivity::exited, "exited"},
    }};
};

} // namespace corvane
