/*
 * Writes a wait request as a JSON object and reads it back under the same nine keys. Reading
 * demands a condition and a cursor and lets the rest be absent, whatever the condition needs.
 */
#include "runtime-core/waits/TerminalWaitSpec.h"

namespace corvane {

Json TerminalWaitSpec::toJson(const JsonCoding& coding) const
{
    Json j = Json::object();
    put(j, "condition", condition, coding);
    put(j, "after", after, coding);
    put(j, "tabID", tabID, coding);
    put(j, "commandID", commandID, coding);
    put(j, "instanceID", instanceID, coding);
    put(j, "runID", runID, coding);
    put(j, "activity", activity, coding);
    put(j, "revision", revision, coding);
    put(j, "timeoutSeconds", timeoutSeconds, coding);
    return j;
}

TerminalWaitSpec TerminalWaitSpec::fromJson(const Json& json, const JsonCoding& coding)
{
    const Json& j = codec::requireObject(json);
    const auto condition = required<TerminalWaitCondition>(j, "condition", coding);
    // Condition and cursor go through the constructor, as a spec cannot exist without them.
    TerminalWaitSpec spec(condition, required<TerminalEventCursor>(j, "after", coding));
    spec.tabID = optional<Uuid>(j, "tabID", coding);
    spec.commandID = optional<Uuid>(j, "commandID", coding);
    spec.instanceID = optional<Uuid>(j, "instanceID", coding);
    spec.runID = optional<Uuid>(j, "runID", coding);
    spec.activity = optional<TerminalAgentActivity>(j, "activity", coding);
    spec.revision = optional<std::int64_t>(j, "revision", coding);
    // An explicit 0 is kept, since the default replaces an absent value alone. The range is not
    // checked here: 61 decodes, and the coordinator's begin refuses it.
    spec.timeoutSeconds = optional<double>(j, "timeoutSeconds", coding).value_or(defaultTimeoutSeconds);
    return spec;
}

} // namespace corvane
