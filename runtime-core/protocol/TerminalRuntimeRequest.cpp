/*
 * Converts runtime requests between their struct, JSON and the newline-terminated lines sent on
 * the wire. Sending goes through toJson and encodedFrame; receiving goes through decodeLine, which
 * limits size and nesting before fromJson reads any field. A new field has to be added to both
 * toJson and fromJson, or it is lost in one direction.
 */
#include "runtime-core/protocol/TerminalRuntimeRequest.h"

namespace corvane {

namespace {

// Deepest nesting a request needs is four levels; anything far beyond is hostile.
constexpr std::size_t maximumRequestDepth = 16;

// Wraps the text so that it is encoded as bytes, not as a JSON string, since input data need not
// be valid text. Absent data stays distinct from empty data.
std::optional<JsonBytes> asBytes(const std::optional<std::string>& data)
{
    if (!data)
        return std::nullopt;
    return JsonBytes{*data};
}

} // namespace

Json TerminalRuntimeRequest::toJson(const JsonCoding& coding) const
{
    Json j = Json::object();
    put(j, "protocolVersion", protocolVersion, coding);
    put(j, "id", id, coding);
    put(j, "action", action, coding);
    put(j, "capability", capability, coding);
    put(j, "sessionID", sessionID, coding);
    put(j, "generation", generation, coding);
    put(j, "controlEpoch", controlEpoch, coding);
    put(j, "launch", launch, coding);
    put(j, "after", after, coding);
    put(j, "data", asBytes(data), coding);
    put(j, "columns", columns, coding);
    put(j, "rows", rows, coding);
    put(j, "owner", owner, coding);
    put(j, "source", source, coding);
    put(j, "inputSequence", inputSequence, coding);
    put(j, "expectedEchoEnabled", expectedEchoEnabled, coding);
    put(j, "expectedForegroundPID", expectedForegroundPID, coding);
    put(j, "attentionID", attentionID, coding);
    put(j, "attentionVersion", attentionVersion, coding);
    put(j, "reminderPolicy", reminderPolicy, coding);
    put(j, "eventAfter", eventAfter, coding);
    put(j, "eventLimit", eventLimit, coding);
    put(j, "agentKind", agentKind, coding);
    put(j, "agentReport", agentReport, coding);
    put(j, "commandID", commandID, coding);
    return j;
}

// Three fields are required: protocolVersion, id and action. The rest may be absent, and which of
// them an action needs is not decided here.
TerminalRuntimeRequest TerminalRuntimeRequest::fromJson(const Json& json, const JsonCoding& coding)
{
    const Json& j = codec::requireObject(json);
    // The version and id are read ahead of the action, so a request that lacks several of them
    // fails on the version first.
    const auto protocolVersion = required<std::int64_t>(j, "protocolVersion", coding);
    const auto id = required<Uuid>(j, "id", coding);
    TerminalRuntimeRequest r(required<TerminalRuntimeAction>(j, "action", coding), id);
    // Replaces the constructor's value with the one the sender gave, so that the receiver can
    // compare it with its own version.
    r.protocolVersion = protocolVersion;
    r.capability = optional<std::string>(j, "capability", coding);
    r.sessionID = optional<Uuid>(j, "sessionID", coding);
    r.generation = optional<Uuid>(j, "generation", coding);
    r.controlEpoch = optional<Uuid>(j, "controlEpoch", coding);
    r.launch = optional<TerminalRuntimeLaunch>(j, "launch", coding);
    r.after = optional<TerminalRuntimeOutputCursor>(j, "after", coding);
    // Reverses asBytes: the field is decoded as bytes and then moved into the plain string member.
    if (auto bytes = optional<JsonBytes>(j, "data", coding))
        r.data = std::move(bytes->bytes);
    r.columns = optional<std::int64_t>(j, "columns", coding);
    r.rows = optional<std::int64_t>(j, "rows", coding);
    r.owner = optional<std::string>(j, "owner", coding);
    r.source = optional<TerminalRuntimeInputSource>(j, "source", coding);
    r.inputSequence = optional<std::uint64_t>(j, "inputSequence", coding);
    r.expectedEchoEnabled = optional<bool>(j, "expectedEchoEnabled", coding);
    r.expectedForegroundPID = optional<std::int32_t>(j, "expectedForegroundPID", coding);
    r.attentionID = optional<Uuid>(j, "attentionID", coding);
    r.attentionVersion = optional<std::int64_t>(j, "attentionVersion", coding);
    r.reminderPolicy = optional<TerminalReminderPolicy>(j, "reminderPolicy", coding);
    r.eventAfter = optional<TerminalEventCursor>(j, "eventAfter", coding);
    r.eventLimit = optional<std::int64_t>(j, "eventLimit", coding);
    r.agentKind = optional<TerminalAgentKind>(j, "agentKind", coding);
    r.agentReport = optional<TerminalAgentReport>(j, "agentReport", coding);
    r.commandID = optional<Uuid>(j, "commandID", coding);
    return r;
}

std::string TerminalRuntimeRequest::encodedFrame() const
{
    std::string frame = dumpCompact(toJson());
    // The newline marks the end of the frame for the reader, and it counts towards the frame
    // limit.
    frame.push_back('\n');
    return frame;
}

// Expects the line without its newline, which the + 1 accounts for: 131071 bytes pass and 131072
// are refused.
TerminalRuntimeRequest TerminalRuntimeRequest::decodeLine(std::string_view line)
{
    if (line.size() + 1 > static_cast<std::size_t>(TerminalRuntimeLimits::maximumFrameBytes))
        throw JsonDecodeError({}, "request line is longer than a frame");
    // The depth limit applies while parsing, so deeply nested input is refused before any field is
    // looked at.
    return fromJson(parseBounded(line, maximumRequestDepth));
}

} // namespace corvane
