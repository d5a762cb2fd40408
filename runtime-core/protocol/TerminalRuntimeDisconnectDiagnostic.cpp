/*
 * Converts disconnect records to and from JSON and keeps a bounded history of them. Recording
 * filters out ordinary closings first, then corrects the idle time, then appends and trims.
 */
#include "runtime-core/protocol/TerminalRuntimeDisconnectDiagnostic.h"

namespace corvane {

Json TerminalRuntimeDisconnectDiagnostic::toJson(const JsonCoding& coding) const
{
    Json j = Json::object();
    put(j, "reason", reason, coding);
    put(j, "lastAction", lastAction, coding);
    put(j, "subscribed", subscribed, coding);
    put(j, "queuedBytes", queuedBytes, coding);
    put(j, "idleSeconds", idleSeconds, coding);
    return j;
}

TerminalRuntimeDisconnectDiagnostic TerminalRuntimeDisconnectDiagnostic::fromJson(const Json& json,
                                                                                  const JsonCoding& coding)
{
    const Json& j = codec::requireObject(json);
    // Only lastAction may be absent; a connection can close before it has sent any action.
    return {
        .reason = required<std::string>(j, "reason", coding),
        .lastAction = optional<TerminalRuntimeAction>(j, "lastAction", coding),
        .subscribed = required<bool>(j, "subscribed", coding),
        .queuedBytes = required<std::int64_t>(j, "queuedBytes", coding),
        .idleSeconds = required<double>(j, "idleSeconds", coding),
    };
}

void TerminalRuntimeDisconnectHistory::record(TerminalRuntimeDisconnectDiagnostic diagnostic)
{
    if (diagnostic.reason == TerminalRuntimeDisconnectReason::peerClosed
        || diagnostic.reason == TerminalRuntimeDisconnectReason::idleDeadline)
        return;
    // The negated comparison also catches NaN, for which every ordering comparison is false; a
    // plain "< 0" would let it through.
    if (!(diagnostic.idleSeconds >= 0))
        diagnostic.idleSeconds = 0;
    records_.push_back(std::move(diagnostic));
    // With 32 records held, a new one makes 33 and the oldest is dropped from the front.
    while (records_.size() > maximumRecords)
        records_.pop_front();
}

} // namespace corvane
