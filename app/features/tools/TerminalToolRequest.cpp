/*
 * Converts the request record to and from its JSON object, one key per member and with the same
 * key names in both directions. Reading first insists on an object, then takes the two required
 * strings, then the optional members; a member that does not decode ends the whole read with an
 * exception, so no half-filled request reaches the caller. The `bytes` member takes its own path
 * both ways, because its elements need a range check on reading and travel as an array of plain
 * numbers. A new member has to be added to both conversions, or it is lost on one side.
 */
#include "app/features/tools/TerminalToolRequest.h"

namespace corvane {

namespace {

// Reads the array as 64-bit integers and narrows it by hand, so a value outside a byte is still
// visible when it is checked. A missing `bytes` gives nullopt, while an empty array gives an empty
// vector; callers can tell the two apart.
std::optional<std::vector<std::uint8_t>> decodeBytes(const Json& object, const JsonCoding& c)
{
    const auto values = optional<std::vector<std::int64_t>>(object, "bytes", c);
    if (!values)
        return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(values->size());
    for (std::size_t i = 0; i < values->size(); ++i) {
        const auto value = (*values)[i];
        // The check has to come before the cast: 256 would otherwise narrow to 0 and -1 to 255.
        // For [0, 255, 256] the first two are stored and the third throws with the key "bytes[2]",
        // so the client learns which element was wrong.
        if (value < 0 || value > 255)
            throw JsonDecodeError("bytes[" + std::to_string(i) + "]", "a byte must lie between 0 and 255");
        out.push_back(static_cast<std::uint8_t>(value));
    }
    return out;
}

} // namespace

// Checks just that the value is an object; its keys are not looked at here and are left to whoever
// handles the nested request.
TerminalToolJsonObject TerminalToolJsonObject::fromJson(const Json& json, const JsonCoding&)
{
    return {.value = codec::requireObject(json)};
}

// Each member goes through `put` under the key that `fromJson` looks up. The tokens are written in
// plain text like the other strings, so the result should not go into a log.
Json TerminalToolRequest::toJson(const JsonCoding& c) const
{
    Json j = Json::object();
    put(j, "previewRequest", previewRequest, c);
    put(j, "projectRequest", projectRequest, c);
    put(j, "nativeAgentToken", nativeAgentToken, c);
    put(j, "noResponse", noResponse, c);
    put(j, "waitSpec", waitSpec, c);
    put(j, "waitID", waitID, c);
    put(j, "attentionID", attentionID, c);
    put(j, "attentionVersion", attentionVersion, c);
    put(j, "agentKind", agentKind, c);
    put(j, "agentReport", agentReport, c);
    put(j, "eventCursor", eventCursor, c);
    put(j, "eventLimit", eventLimit, c);
    put(j, "controlID", controlID, c);
    put(j, "id", id, c);
    put(j, "action", action, c);
    put(j, "tab", tab, c);
    put(j, "text", text, c);
    put(j, "key", key, c);
    // Written by hand to give an array of numbers, the form `decodeBytes` expects: the bytes 27
    // and 91 become [27, 91]. A present but empty vector still writes an empty array, which keeps
    // it distinct from an absent one.
    if (bytes) {
        Json array = Json::array();
        for (const auto byte : *bytes)
            array.push_back(static_cast<int>(byte));
        j["bytes"] = std::move(array);
    }
    put(j, "directory", directory, c);
    put(j, "profile", profile, c);
    put(j, "shortcut", shortcut, c);
    put(j, "steps", steps, c);
    put(j, "replace", replace, c);
    put(j, "requiresUserAuthentication", requiresUserAuthentication, c);
    put(j, "allowsAutomationPlayback", allowsAutomationPlayback, c);
    put(j, "tunnelName", tunnelName, c);
    put(j, "targetHost", targetHost, c);
    put(j, "targetPort", targetPort, c);
    put(j, "localPort", localPort, c);
    put(j, "column", column, c);
    put(j, "row", row, c);
    put(j, "button", button, c);
    put(j, "clientID", clientID, c);
    put(j, "authToken", authToken, c);
    put(j, "deadline", deadline, c);
    put(j, "appEpoch", appEpoch, c);
    return j;
}

TerminalToolRequest TerminalToolRequest::fromJson(const Json& json, const JsonCoding& c)
{
    const Json& j = codec::requireObject(json);
    TerminalToolRequest r;
    // The required members are read first, so a request lacking `id` is reported for that even
    // when later members are wrong too.
    r.id = required<std::string>(j, "id", c);
    r.action = required<std::string>(j, "action", c);
    r.previewRequest = optional<TerminalToolJsonObject>(j, "previewRequest", c);
    r.projectRequest = optional<TerminalToolJsonObject>(j, "projectRequest", c);
    r.nativeAgentToken = optional<std::string>(j, "nativeAgentToken", c);
    r.noResponse = optional<bool>(j, "noResponse", c);
    r.waitSpec = optional<TerminalWaitSpec>(j, "waitSpec", c);
    r.waitID = optional<std::string>(j, "waitID", c);
    r.attentionID = optional<Uuid>(j, "attentionID", c);
    r.attentionVersion = optional<std::int64_t>(j, "attentionVersion", c);
    r.agentKind = optional<TerminalAgentKind>(j, "agentKind", c);
    r.agentReport = optional<TerminalAgentReport>(j, "agentReport", c);
    r.eventCursor = optional<TerminalEventCursor>(j, "eventCursor", c);
    r.eventLimit = optional<std::int64_t>(j, "eventLimit", c);
    r.controlID = optional<std::string>(j, "controlID", c);
    r.tab = optional<std::string>(j, "tab", c);
    r.text = optional<std::string>(j, "text", c);
    r.key = optional<std::string>(j, "key", c);
    r.bytes = decodeBytes(j, c);
    r.directory = optional<std::string>(j, "directory", c);
    r.profile = optional<std::string>(j, "profile", c);
    r.shortcut = optional<std::string>(j, "shortcut", c);
    r.steps = optional<std::vector<TerminalShortcutStep>>(j, "steps", c);
    r.replace = optional<std::string>(j, "replace", c);
    r.requiresUserAuthentication = optional<bool>(j, "requiresUserAuthentication", c);
    r.allowsAutomationPlayback = optional<bool>(j, "allowsAutomationPlayback", c);
    r.tunnelName = optional<std::string>(j, "tunnelName", c);
    r.targetHost = optional<std::string>(j, "targetHost", c);
    r.targetPort = optional<std::int64_t>(j, "targetPort", c);
    r.localPort = optional<std::int64_t>(j, "localPort", c);
    r.column = optional<std::int64_t>(j, "column", c);
    r.row = optional<std::int64_t>(j, "row", c);
    r.button = optional<std::string>(j, "button", c);
    r.clientID = optional<std::string>(j, "clientID", c);
    r.authToken = optional<std::string>(j, "authToken", c);
    r.deadline = optional<Date>(j, "deadline", c);
    r.appEpoch = optional<Uuid>(j, "appEpoch", c);
    return r;
}

} // namespace corvane
