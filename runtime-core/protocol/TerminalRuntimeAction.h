/*
 * Defines the action type of protocol requests and the table that pairs each action with its text
 * name. The codec's EnumTable template is specialised for it, so code that handles enums
 * generically can find the names. An action must therefore appear both in the enum and in the
 * table.
 */
#pragma once

#include "runtime-core/codec/EnumTable.h"

namespace corvane {

// The actions of the runtime protocol, in wire order.
enum class TerminalRuntimeAction {
    // The enumerators have no explicit values and number from 0 to 21 by position, so inserting
    // one shifts those after it.
    hello,
    create,
    list,
    read,
    subscribe,
    inspectInput,
    input,
    resize,
    close,
    restartExited,
    acquireControl,
    renewControl,
    releaseControl,
    listAttention,
    acknowledgeAttention,
    readEvents,
    shutdownIfEmpty,
    diagnostics,
    bindAgent,
    reportAgent,
    getAgentState,
    configureReminders
};

// The array size must equal the number of rows. Too many rows do not compile, but too few do: the
// spare entries are value-initialised and become further entries for hello, with an empty name.
template <>
struct EnumTable<TerminalRuntimeAction> {
    static constexpr std::array<std::pair<TerminalRuntimeAction, std::string_view>, 22> entries{{
        {TerminalRuntimeAction::hello, "hello"},
        {TerminalRuntimeAction::create, "create"},
        {TerminalRuntimeAction::list, "list"},
        {TerminalRuntimeAction::read, "read"},
        {TerminalRuntimeAction::subscribe, "subscribe"},
        {TerminalRuntimeAction::inspectInput, "inspectInput"},
        {TerminalRuntimeAction::input, "input"},
        {TerminalRuntimeAction::resize, "resize"},
        {TerminalRuntimeAction::close, "close"},
        {TerminalRuntimeAction::restartExited, "restartExited"},
        {TerminalRuntimeAction::acquireControl, "acquireControl"},
        {TerminalRuntimeAction::renewControl, "renewControl"},
        {TerminalRuntimeAction::releaseControl, "releaseControl"},
        {TerminalRuntimeAction::listAttention, "listAttention"},
        {TerminalRuntimeAction::acknowledgeAttention, "acknowledgeAttention"},
        {TerminalRuntimeAction::readEvents, "readEvents"},
        {TerminalRuntimeAction::shutdownIfEmpty, "shutdownIfEmpty"},
        {TerminalRuntimeAction::diagnostics, "diagnostics"},
        {TerminalRuntimeAction::bindAgent, "bindAgent"},
        {TerminalRuntimeAction::reportAgent, "reportAgent"},
        {TerminalRuntimeAction::getAgentState, "getAgentState"},
        {TerminalRuntimeAction::configureReminders, "configureReminders"},
    }};
};

} // namespace corvane
