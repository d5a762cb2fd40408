/*
 * Translates a project tool request to and from a JSON object whose keys are spelled like the
 * members. Only the operation must be present when reading. Both directions list the fields by
 * hand, so a new member has to be added to each of them or it is lost on the way.
 */
#include "app/features/projects/TerminalProjectToolRequest.h"

namespace corvane {

Json TerminalProjectToolRequest::toJson(const JsonCoding& c) const
{
    // A default Json is null, so the object is made explicitly.
    Json j = Json::object();
    put(j, "operation", operation, c);
    put(j, "projectID", projectID, c);
    put(j, "layoutTabID", layoutTabID, c);
    put(j, "terminalID", terminalID, c);
    put(j, "splitID", splitID, c);
    put(j, "name", name, c);
    put(j, "directory", directory, c);
    put(j, "axis", axis, c);
    put(j, "ratio", ratio, c);
    put(j, "order", order, c);
    put(j, "focus", focus, c);
    put(j, "terminateRunning", terminateRunning, c);
    put(j, "workspaceID", workspaceID, c);
    put(j, "expectedEpoch", expectedEpoch, c);
    put(j, "expectedRevision", expectedRevision, c);
    put(j, "uiEpoch", uiEpoch, c);
    put(j, "deadlineMonotonic", deadlineMonotonic, c);
    return j;
}

TerminalProjectToolRequest TerminalProjectToolRequest::fromJson(const Json& json, const JsonCoding& c)
{
    // Checked before any key is looked up, so an array or a plain value is rejected as a whole.
    const Json& j = codec::requireObject(json);
    // Designated initializers must keep the order of the struct's declaration. They are also
    // evaluated in that order, so a bad operation is reported before any other bad field. Numbers
    // such as ratio are only converted; no range is checked here.
    return {.operation = required<TerminalProjectOperation>(j, "operation", c),
            .projectID = optional<Uuid>(j, "projectID", c),
            .layoutTabID = optional<Uuid>(j, "layoutTabID", c),
            .terminalID = optional<Uuid>(j, "terminalID", c),
            .splitID = optional<Uuid>(j, "splitID", c),
            .name = optional<std::string>(j, "name", c),
            .directory = optional<std::string>(j, "directory", c),
            .axis = optional<TerminalSplitAxis>(j, "axis", c),
            .ratio = optional<double>(j, "ratio", c),
            .order = optional<std::vector<Uuid>>(j, "order", c),
            .focus = optional<bool>(j, "focus", c),
            .terminateRunning = optional<bool>(j, "terminateRunning", c),
            .workspaceID = optional<Uuid>(j, "workspaceID", c),
            .expectedEpoch = optional<Uuid>(j, "expectedEpoch", c),
            .expectedRevision = optional<std::uint64_t>(j, "expectedRevision", c),
            .uiEpoch = optional<Uuid>(j, "uiEpoch", c),
            .deadlineMonotonic = optional<double>(j, "deadlineMonotonic", c)};
}

} // namespace corvane
