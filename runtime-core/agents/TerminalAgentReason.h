/*
 * Names the event behind a snapshot's last change and gives each one its JSON text.
 */
#pragma once

#include "runtime-core/codec/EnumTable.h"

namespace corvane {

// What caused an agent snapshot's last change.
enum class TerminalAgentReason {
    // Set when a grant is issued, while the activity is still unknown.
    bound,
    reported,
    launched,
    foregroundDetected,
    screenApproval,
    screenQuestion,
    screenWorking,
    // The screen showed no known prompt; also the default of a detection.
    unrecognizedScreen,
    // The evidence was not renewed in time.
    expired,
    processExited,
    commandEnded,
    foregroundLost
};

template <>
struct EnumTable<TerminalAgentReason> {
    // A size larger than the list would add entries that pair bound with an empty text.
    static constexpr std::array<std::pair<TerminalAgentReason, std::string_view>, 12> entries{{
        {TerminalAgentReason::bound, "bound"},
        {TerminalAgentReason::reported, "reported"},
        {TerminalAgentReason::launched, "launched"},
        {TerminalAgentReason::foregroundDetected, "foregroundDetected"},
        {TerminalAgentReason::screenApproval, "screenApproval"},
        {TerminalAgentReason::screenQuestion, "screenQuestion"},
        {TerminalAgentReason::screenWorking, "screenWorking"},
        {TerminalAgentReason::unrecognizedScreen, "unrecognizedScreen"},
        {TerminalAgentReason::expired, "expired"},
        {TerminalAgentReason::processExited, "processExited"},
        {TerminalAgentReason::commandEnded, "commandEnded"},
        {TerminalAgentReason::foregroundLost, "foregroundLost"},
    }};
};

} // namespace corvane
