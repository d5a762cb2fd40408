/*
 * Translates session events, event batches and registered-tab snapshots between C++ values and
 * JSON. Each encoder fills a fresh object through put, and each decoder first insists on an object
 * and then pulls its members out by the same keys. Failures inside a batch carry a path such as
 * events[1].tabID. The key strings are written once per direction, so both sides must change
 * together.
 */
#include "runtime-core/events/TerminalSessionEvent.h"

namespace corvane {

Json TerminalSessionEvent::toJson(const JsonCoding& coding) const
{
    Json j = Json::object();
    put(j, "cursor", cursor, coding);
    put(j, "tabID", tabID, coding);
    put(j, "kind", kind, coding);
    put(j, "occurredAt", occurredAt, coding);
    // An empty optional adds no key: a null revision decodes to no value and is absent when
    // encoded again.
    put(j, "commandID", commandID, coding);
    put(j, "commandState", commandState, coding);
    put(j, "revision", revision, coding);
    put(j, "agent", agent, coding);
    put(j, "location", location, coding);
    put(j, "attention", attention, coding);
    return j;
}

TerminalSessionEvent TerminalSessionEvent::fromJson(const Json& json, const JsonCoding& coding)
{
    // The member lookups below need an object. Unknown keys in it are ignored.
    const Json& j = codec::requireObject(json);
    return {
        .cursor = required<TerminalEventCursor>(j, "cursor", coding),
        .tabID = required<Uuid>(j, "tabID", coding),
        .kind = required<TerminalSessionEventKind>(j, "kind", coding),
        .occurredAt = required<Date>(j, "occurredAt", coding),
        .commandID = optional<Uuid>(j, "commandID", coding),
        .commandState = optional<TerminalCommandLifecycleState>(j, "commandState", coding),
        .revision = optional<std::int64_t>(j, "revision", coding),
        .agent = optional<TerminalAgentSnapshot>(j, "agent", coding),
        .location = optional<TerminalSessionLocation>(j, "location", coding),
        .attention = optional<TerminalAttentionItem>(j, "attention", coding),
    };
}

Json TerminalEventBatch::toJson(const JsonCoding& coding) const
{
    Json j = Json::object();
    put(j, "events", events, coding);
    put(j, "nextCursor", nextCursor, coding);
    put(j, "hasMore", hasMore, coding);
    return j;
}

TerminalEventBatch TerminalEventBatch::fromJson(const Json& json, const JsonCoding& coding)
{
    const Json& j = codec::requireObject(json);
    return {
        .events = required<std::vector<TerminalSessionEvent>>(j, "events", coding),
        .nextCursor = required<TerminalEventCursor>(j, "nextCursor", coding),
        .hasMore = required<bool>(j, "hasMore", coding),
    };
}

Json TerminalRegisteredSessionSnapshot::toJson(const JsonCoding& coding) const
{
    Json j = Json::object();
    put(j, "id", id, coding);
    put(j, "location", location, coding);
    put(j, "agent", agent, coding);
    return j;
}

TerminalRegisteredSessionSnapshot TerminalRegisteredSessionSnapshot::fromJson(const Json& json,
                                                                              const JsonCoding& coding)
{
    // Unlike in an event, location is mandatory here, so a snapshot without it fails to decode
    // although the struct has a default.
    const Json& j = codec::requireObject(json);
    return {
        .id = required<Uuid>(j, "id", coding),
        .location = required<TerminalSessionLocation>(j, "location", coding),
        .agent = optional<TerminalAgentSnapshot>(j, "agent", coding),
    };
}

} // namespace corvane
