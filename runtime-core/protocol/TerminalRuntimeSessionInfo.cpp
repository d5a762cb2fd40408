/*
 * Converts a session record to a JSON object and back, with the same member names in both
 * directions. Required members are written every time and must be present with a fitting type when
 * read, or decoding throws JsonDecodeError; optional ones are left out when unset. Members are
 * read one at a time and not checked against each other, so a running session with an exit status
 * decodes.
 */
#include "runtime-core/protocol/TerminalRuntimeSessionInfo.h"

namespace corvane {

Json TerminalRuntimeSessionInfo::toJson(const JsonCoding& coding) const
{
    Json j = Json::object();
    put(j, "id", id, coding);
    put(j, "revision", revision, coding);
    put(j, "pid", pid, coding);
    put(j, "generation", generation, coding);
    put(j, "controlEpoch", controlEpoch, coding);
    put(j, "directory", directory, coding);
    put(j, "running", running, coding);
    put(j, "exitStatus", exitStatus, coding);
    put(j, "columns", columns, coding);
    put(j, "rows", rows, coding);
    put(j, "outputOffset", outputOffset, coding);
    put(j, "controlOwner", controlOwner, coding);
    put(j, "nextInputSequence", nextInputSequence, coding);
    put(j, "agent", agent, coding);
    put(j, "controlExpiresAt", controlExpiresAt, coding);
    put(j, "outputRevision", outputRevision, coding);
    // An unset list is omitted while an empty one is written as [], so a reader can tell the two
    // apart.
    put(j, "commands", commands, coding);
    put(j, "reminderPolicy", reminderPolicy, coding);
    return j;
}

TerminalRuntimeSessionInfo TerminalRuntimeSessionInfo::fromJson(const Json& json, const JsonCoding& coding)
{
    const Json& j = codec::requireObject(json);
    // Designated initializers must follow the order in which the struct declares its fields. They
    // are also evaluated in that order, so when several members are bad, the first one listed
    // decides the error.
    return {
        .id = required<Uuid>(j, "id", coding),
        .revision = required<std::uint64_t>(j, "revision", coding),
        .pid = required<std::int32_t>(j, "pid", coding),
        .generation = required<Uuid>(j, "generation", coding),
        .controlEpoch = required<Uuid>(j, "controlEpoch", coding),
        .directory = required<std::string>(j, "directory", coding),
        .running = required<bool>(j, "running", coding),
        .exitStatus = optional<std::int32_t>(j, "exitStatus", coding),
        .columns = required<std::int64_t>(j, "columns", coding),
        .rows = required<std::int64_t>(j, "rows", coding),
        .outputOffset = required<std::uint64_t>(j, "outputOffset", coding),
        .controlOwner = optional<std::string>(j, "controlOwner", coding),
        .nextInputSequence = required<std::uint64_t>(j, "nextInputSequence", coding),
        .agent = optional<TerminalAgentSnapshot>(j, "agent", coding),
        .controlExpiresAt = optional<Date>(j, "controlExpiresAt", coding),
        .outputRevision = optional<std::int64_t>(j, "outputRevision", coding),
        .commands = optional<std::vector<TerminalRuntimeCommandInfo>>(j, "commands", coding),
        .reminderPolicy = optional<TerminalReminderPolicy>(j, "reminderPolicy", coding),
    };
}

} // namespace corvane
