/*
 * Translates a project tool result to and from a JSON object. The members that describe the
 * workspace are required when reading, while those that name what an operation touched may be
 * absent. A new member needs a line in both directions.
 */
#include "app/features/projects/TerminalProjectToolResult.h"

namespace corvane {

Json TerminalProjectToolResult::toJson(const JsonCoding& c) const
{
    Json j = Json::object();
    put(j, "schemaVersion", schemaVersion, c);
    put(j, "operation", operation, c);
    put(j, "workspaceID", workspaceID, c);
    put(j, "appEpoch", appEpoch, c);
    put(j, "revision", revision, c);
    put(j, "layout", layout, c);
    put(j, "activities", activities, c);
    put(j, "projectID", projectID, c);
    put(j, "layoutTabID", layoutTabID, c);
    put(j, "terminalID", terminalID, c);
    put(j, "removedTerminalIDs", removedTerminalIDs, c);
    put(j, "processClosure", processClosure, c);
    put(j, "terminalState", terminalState, c);
    return j;
}

TerminalProjectToolResult TerminalProjectToolResult::fromJson(const Json& json, const JsonCoding& c)
{
    const Json& j = codec::requireObject(json);
    // The schema version is read but not compared with a known one, so the caller has to look at
    // it. processClosure and terminalState are likewise taken as any text, not checked against the
    // constants of the type. The initializers follow the declaration order, which the language
    // demands.
    return {.schemaVersion = required<std::int64_t>(j, "schemaVersion", c),
            .operation = required<TerminalProjectOperation>(j, "operation", c),
            .workspaceID = required<Uuid>(j, "workspaceID", c),
            .appEpoch = required<Uuid>(j, "appEpoch", c),
            .revision = required<std::uint64_t>(j, "revision", c),
            .layout = required<TerminalProjectLayout>(j, "layout", c),
            .activities = required<std::map<std::string, TerminalProjectActivity>>(j, "activities", c),
            .projectID = optional<Uuid>(j, "projectID", c),
            .layoutTabID = optional<Uuid>(j, "layoutTabID", c),
            .terminalID = optional<Uuid>(j, "terminalID", c),
            .removedTerminalIDs = optional<std::vector<Uuid>>(j, "removedTerminalIDs", c),
            .processClosure = optional<std::string>(j, "processClosure", c),
            .terminalState = optional<std::string>(j, "terminalState", c)};
}

} // namespace corvane
