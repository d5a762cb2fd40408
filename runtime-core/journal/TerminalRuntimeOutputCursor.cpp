/*
 * Converts a journal position to and from a JSON object with the keys generation and offset; both
 * are required when decoding, and the offset is read as an unsigned 64-bit number.
 */
#include "runtime-core/journal/TerminalRuntimeOutputCursor.h"

namespace corvane {

Json TerminalRuntimeOutputCursor::toJson(const JsonCoding& coding) const
{
    Json j = Json::object();
    put(j, "generation", generation, coding);
    put(j, "offset", offset, coding);
    return j;
}

TerminalRuntimeOutputCursor TerminalRuntimeOutputCursor::fromJson(const Json& json, const JsonCoding& coding)
{
    const Json& j = codec::requireObject(json);
    return {
        .generation = required<Uuid>(j, "generation", coding),
        .offset = required<std::uint64_t>(j, "offset", coding),
    };
}

} // namespace corvane
