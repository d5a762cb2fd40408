/*
 * Converts an attention item to a JSON object and back, using the same fifteen keys in both
 * directions and handing the caller's coding on to each field.
 */
#include "runtime-core/attention/TerminalAttentionItem.h"

namespace corvane {

Json TerminalAttentionItem::toJson(const JsonCoding& coding) const
{
    Json j = Json::object();
    put(j, "id", id, coding);
    put(j, "tabID", tabID, coding);
    put(j, "instanceID", instanceID, coding);
    put(j, "runID", runID, coding);
    put(j, "kind", kind, coding);
    put(j, "createdAt", createdAt, coding);
    put(j, "createdSequence", createdSequence, coding);
    put(j, "source", source, coding);
    put(j, "confidence", confidence, coding);
    put(j, "terminal", terminal, coding);
    put(j, "context", context, coding);
    put(j, "version", version, coding);
    put(j, "readAt", readAt, coding);
    put(j, "resolvedAt", resolvedAt, coding);
    put(j, "isStale", isStale, coding);
    return j;
}

TerminalAttentionItem TerminalAttentionItem::fromJson(const Json& json, const JsonCoding& coding)
{
    // The object check comes before any key lookup, so the reads below can rely on having an
    // object.
    const Json& j = codec::requireObject(json);
    // Designated initialisers must follow the declaration order in the struct, so reordering
    // fields there means reordering them here. version and isStale are read with required although
    // the struct gives them defaults; those defaults play no part in decoding.
    return {
        .id = required<Uuid>(j, "id", coding),
        .tabID = required<Uuid>(j, "tabID", coding),
        .instanceID = optional<Uuid>(j, "instanceID", coding),
        .runID = optional<Uuid>(j, "runID", coding),
        .kind = required<TerminalAttentionKind>(j, "kind", coding),
        .createdAt = required<Date>(j, "createdAt", coding),
        .createdSequence = required<std::uint64_t>(j, "createdSequence", coding),
        .source = optional<TerminalAgentSource>(j, "source", coding),
        .confidence = optional<TerminalAgentConfidence>(j, "confidence", coding),
        .terminal = optional<TerminalAttentionTerminalContext>(j, "terminal", coding),
        .context = optional<TerminalAgentReportedContext>(j, "context", coding),
        .version = required<std::int64_t>(j, "version", coding),
        .readAt = optional<Date>(j, "readAt", coding),
        .resolvedAt = optional<Date>(j, "resolvedAt", coding),
        .isStale = required<bool>(j, "isStale", coding),
    };
}

} // namespace corvane
