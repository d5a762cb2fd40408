/*
 * Maps a terminal event to the attention kind it raises, and converts it to and from JSON with
 * strict checks on the required keys.
 */
#include "runtime-core/attention/TerminalAttentionTerminalContext.h"

namespace corvane {

TerminalAttentionKind TerminalAttentionTerminalContext::attentionKind() const
{
    switch (kind) {
    case Kind::bell: return TerminalAttentionKind::bell;
    // The failed flag decides here, not the exit code. A process exit has a single kind, whether
    // it failed or not.
    case Kind::commandFinished:
        return failed ? TerminalAttentionKind::commandFailed : TerminalAttentionKind::commandCompleted;
    case Kind::processExited: return TerminalAttentionKind::processExited;
    }
    // Reached only by a value outside the three enumerators.
    return TerminalAttentionKind::bell;
}

Json TerminalAttentionTerminalContext::toJson(const JsonCoding& coding) const
{
    Json j = Json::object();
    put(j, "kind", kind, coding);
    put(j, "eventID", eventID, coding);
    // Without a value, the key is left out of the object rather than written as null.
    put(j, "commandID", commandID, coding);
    put(j, "exitCode", exitCode, coding);
    put(j, "failed", failed, coding);
    put(j, "occurrences", occurrences, coding);
    return j;
}

TerminalAttentionTerminalContext TerminalAttentionTerminalContext::fromJson(const Json& json, const JsonCoding& coding)
{
    const Json& j = codec::requireObject(json);
    auto kind = required<Kind>(j, "kind", coding);
    auto eventID = required<Uuid>(j, "eventID", coding);
    auto commandID = optional<Uuid>(j, "commandID", coding);
    auto exitCode = optional<std::int32_t>(j, "exitCode", coding);
    auto failed = required<bool>(j, "failed", coding);
    TerminalAttentionTerminalContext context(kind, eventID, commandID, exitCode, failed);
    // Set afterwards because the constructor does not take it and leaves it at 1.
    context.occurrences = required<std::int64_t>(j, "occurrences", coding);
    return context;
}

} // namespace corvane
