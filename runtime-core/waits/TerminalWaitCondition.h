/*
 * Lists the conditions a wait can have and pairs each with its text name.
 */
#pragma once

#include "runtime-core/codec/EnumTable.h"

namespace corvane {

// What a wait waits for.
enum class TerminalWaitCondition { commandFinished, agentState, attention, outputChanged, events };

template <>
struct EnumTable<TerminalWaitCondition> {
    // A new enumerator needs a row and a larger array size here; the compiler won't report a
    // missing row.
    static constexpr std::array<std::pair<TerminalWaitCondition, std::string_view>, 5> entries{{
        {TerminalWaitCondition::commandFinished, "commandFinished"},
        {TerminalWaitCondition::agentState, "agentState"},
        {TerminalWaitCondition::attention, "attention"},
        {TerminalWaitCondition::outputChanged, "outputChanged"},
        {TerminalWaitCondition::events, "events"},
    }};
};

} // namespace corvane
