/*
 * Converts a report to and from JSON under the same keys. Reading checks only presence and types,
 * so a blocked report without a reason decodes here and is refused later by the monitor.
 */
#include "runtime-core/agents/TerminalAgentReport.h"

namespace corvane {

Json TerminalAgentReport::toJson(const JsonCoding& coding) const
{
    Json j = Json::object();
    put(j, "instanceID", instanceID, coding);
    put(j, "runID", runID, coding);
    put(j, "token", token, coding);
    put(j, "sequence", sequence, coding);
    put(j, "activity", activity, coding);
    // This and the next two are optional; when empty, their keys are left out, not written as
    // null.
    put(j, "blockReason", blockReason, coding);
    put(j, "result", result, coding);
    put(j, "context", context, coding);
    return j;
}

TerminalAgentReport TerminalAgentReport::fromJson(const Json& json, const JsonCoding& coding)
{
    const Json& j = codec::requireObject(json);
    // A missing or null optional key reads as empty, while a missing required key throws
    // JsonDecodeError.
    return {
        .instanceID = required<Uuid>(j, "instanceID", coding),
        .runID = required<Uuid>(j, "runID", coding),
        .token = required<std::string>(j, "token", coding),
        .sequence = required<std::uint64_t>(j, "sequence", coding),
        .activity = required<TerminalAgentActivity>(j, "activity", coding),
        .blockReason = optional<TerminalAgentBlockReason>(j, "blockReason", coding),
        .result = optional<TerminalAgentResult>(j, "result", coding),
        .context = optional<TerminalAgentReportedContext>(j, "context", coding),
    };
}

} // namespace corvane
