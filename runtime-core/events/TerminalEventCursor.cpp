/*
 * Turns a log position into a JSON object and back; both keys are required on reading, so a
 * partial object is not filled in with defaults.
 */
#include "runtime-core/events/TerminalEventCursor.h"

namespace corvane {

Json TerminalEventCursor::toJson(const JsonCoding& coding) const
{
    Json j = Json::object();
    put(j, "appEpoch", appEpoch, coding);
    put(j, "sequence", sequence, coding);
    return j;
}

TerminalEventCursor TerminalEventCursor::fromJson(const Json& json, const JsonCoding& coding)
{
    const Json& j = codec::requireObject(json);
    return {
        .appEpoch = required<Uuid>(j, "appEpoch", coding),
        .sequence = required<std::uint64_t>(j, "sequence", coding),
    };
}

} // namespace corvane
