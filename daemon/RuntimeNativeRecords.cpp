/*
 * Converts between JSON and the typed records of the native-tools files. A request is built field
 * by field from a parsed object, and a response is copied field by field into a new one. The text
 * step that escapes slashes knows nothing of either record and accepts any Json value.
 */
#include "daemon/RuntimeNativeRecords.h"

namespace corvane {

RuntimeNativeRequest RuntimeNativeRequest::fromJson(const Json& json, const JsonCoding& coding)
{
    const Json& object = codec::requireObject(json);
    RuntimeNativeRequest request;
    request.id = required<std::string>(object, "id", coding);
    request.action = required<std::string>(object, "action", coding);
    // From here on a field may be absent. Nothing here checks that the fields present suit the
    // action, so code acting on a request must test each optional it needs.
    request.tab = optional<std::string>(object, "tab", coding);
    request.nativeAgentToken = optional<std::string>(object, "nativeAgentToken", coding);
    request.agentKind = optional<TerminalAgentKind>(object, "agentKind", coding);
    request.agentReport = optional<TerminalAgentReport>(object, "agentReport", coding);
    request.eventCursor = optional<TerminalEventCursor>(object, "eventCursor", coding);
    request.eventLimit = optional<std::int64_t>(object, "eventLimit", coding);
    request.waitSpec = optional<TerminalWaitSpec>(object, "waitSpec", coding);
    request.controlID = optional<std::string>(object, "controlID", coding);
    request.waitID = optional<std::string>(object, "waitID", coding);
    request.noResponse = optional<bool>(object, "noResponse", coding);
    return request;
}

Json RuntimeNativeResponse::toJson(const JsonCoding& coding) const
{
    Json json = Json::object();
    put(json, "id", id, coding);
    put(json, "action", action, coding);
    put(json, "version", version, coding);
    put(json, "schemaVersion", schemaVersion, coding);
    put(json, "appName", appName, coding);
    put(json, "snapshotSequence", snapshotSequence, coding);
    put(json, "ok", ok, coding);
    put(json, "agentGrant", agentGrant, coding);
    put(json, "agent", agent, coding);
    put(json, "error", error, coding);
    put(json, "eventBatch", eventBatch, coding);
    put(json, "waitResult", waitResult, coding);
    put(json, "attention", attention, coding);
    return json;
}

std::string encodeNativeFile(const Json& json)
{
    const std::string compact = dumpCompact(json);
    std::string out;
    // Room for 16 escaped slashes; more only make the string grow again.
    out.reserve(compact.size() + 16);
    for (const char c : compact) {
        // The text a/b becomes a\/b, which JSON parsers read back as a/b. The input must hold bare
        // slashes, since one already escaped would gain a second backslash and change meaning.
        if (c == '/')
            out += '\\';
        out += c;
    }
    return out;
}

} // namespace corvane
