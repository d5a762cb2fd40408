/*
 * Turns a wait's answer into a JSON object and back. Both directions use the same nine keys, so a
 * key changed in one must be changed in the other.
 */
#include "runtime-core/waits/TerminalWaitResult.h"

namespace corvane {

Json TerminalWaitResult::toJson(const JsonCoding& coding) const
{
    Json j = Json::object();
    put(j, "waitID", waitID, coding);
    put(j, "outcome", outcome, coding);
    put(j, "cursor", cursor, coding);
    // From here on the fields are optional; an empty one leaves no key, so a plain timeout is
    // written with three keys.
    put(j, "event", event, coding);
    put(j, "agent", agent, coding);
    put(j, "commandID", commandID, coding);
    put(j, "commandState", commandState, coding);
    put(j, "attention", attention, coding);
    put(j, "revision", revision, coding);
    return j;
}

TerminalWaitResult TerminalWaitResult::fromJson(const Json& json, const JsonCoding& coding)
{
    const Json& j = codec::requireObject(json);
    auto waitID = required<std::string>(j, "waitID", coding);
    const auto outcome = required<TerminalWaitOutcome>(j, "outcome", coding);
    // There is no default constructor, so the three required values must be read before a result
    // exists; the optional ones are filled in afterwards.
    TerminalWaitResult result(std::move(waitID), outcome, required<TerminalEventCursor>(j, "cursor", coding));
    result.event = optional<TerminalSessionEvent>(j, "event", coding);
    result.agent = optional<TerminalAgentSnapshot>(j, "agent", coding);
    result.commandID = optional<Uuid>(j, "commandID", coding);
    result.commandState = optional<TerminalCommandLifecycleState>(j, "commandState", coding);
    result.attention = optional<TerminalAttentionItem>(j, "attention", coding);
    result.revision = optional<std::int64_t>(j, "revision", coding);
    return result;
}

} // namespace corvane
