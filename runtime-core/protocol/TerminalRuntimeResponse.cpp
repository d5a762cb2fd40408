#include "runtime-core/protocol/TerminalRuntimeResponse.h"

#include "common/Base64.h"

namespace corvane {

namespace {

// Deepest nesting a response needs is six levels (an event's item's context in a batch).
constexpr std::size_t maximumResponseDepth = 32;

constexpr std::string_view trailingDataKey = R"(,"data":")";

// A frame whose output bytes close it, as appendTransportFrame writes them: the members before
// them go through the JSON parser and the base64 text straight to the decoder, instead of
// being lexed as a JSON string first. In valid JSON the key's unescaped quotes and comma lie
// outside any string, and with nothing but base64 text up to the final "}" the member belongs
// to the outermost object. Absent for any other shape, or where the short way fails: the
// whole line then goes the ordinary way, which gives the same record or the same error.
std::optional<TerminalRuntimeResponse> decodedWithTrailingData(std::string_view line)
{
    if (!line.ends_with("\"}"))
        return std::nullopt;
    const auto key = line.rfind(trailingDataKey);
    if (key == std::string_view::npos)
        return std::nullopt;
    const std::size_t textStart = key + trailingDataKey.size();
    // The decoder refuses any byte outside the alphabet, a quote or backslash among them.
    auto bytes = base64Decode(line.substr(textStart, line.size() - 2 - textStart));
    if (!bytes)
        return std::nullopt;
    std::string head(line.substr(0, key));
    head.push_back('}');
    try {
        const Json j = parseBounded(head, maximumResponseDepth);
        // "{" alone before the key would make "{,": no member precedes it in a valid frame.
        if (!j.is_object() || j.empty() || j.contains("data"))
            return std::nullopt;
        auto r = TerminalRuntimeResponse::fromJson(j);
        r.data = std::move(*bytes);
        return r;
    } catch (const JsonDecodeError&) {
        return std::nullopt;
    }
}

} // namespace

std::vector<std::string> TerminalRuntimeResponse::allFeatures()
{
    return {TerminalRuntimeLimits::features.begin(), TerminalRuntimeLimits::features.end()};
}

Json TerminalRuntimeResponse::toJson(const JsonCoding& coding) const { return toJson(coding, true); }

Json TerminalRuntimeResponse::toJson(const JsonCoding& coding, bool includeData) const
{
    Json j = Json::object();
    put(j, "protocolVersion", protocolVersion, coding);
    put(j, "version", version, coding);
    put(j, "serviceEpoch", serviceEpoch, coding);
    put(j, "id", id, coding);
    put(j, "action", action, coding);
    put(j, "ok", ok, coding);
    put(j, "error", error, coding);
    put(j, "session", session, coding);
    put(j, "sessions", sessions, coding);
    if (data && includeData)
        put(j, "data", JsonBytes{*data}, coding);
    put(j, "cursor", cursor, coding);
    put(j, "latestOffset", latestOffset, coding);
    put(j, "hasGap", hasGap, coding);
    put(j, "echoEnabled", echoEnabled, coding);
    put(j, "foregroundPID", foregroundPID, coding);
    put(j, "attention", attention, coding);
    put(j, "events", events, coding);
    put(j, "eventHead", eventHead, coding);
    put(j, "disconnects", disconnects, coding);
    put(j, "features", features, coding);
    put(j, "agentGrant", agentGrant, coding);
    put(j, "pendingWaits", pendingWaits, coding);
    return j;
}

TerminalRuntimeResponse TerminalRuntimeResponse::fromJson(const Json& json, const JsonCoding& coding)
{
    const Json& j = codec::requireObject(json);
    const auto protocolVersion = required<std::int64_t>(j, "protocolVersion", coding);
    auto version = required<std::string>(j, "version", coding);
    const auto serviceEpoch = required<Uuid>(j, "serviceEpoch", coding);
    const auto id = required<Uuid>(j, "id", coding);
    TerminalRuntimeResponse r(serviceEpoch, id, required<TerminalRuntimeAction>(j, "action", coding));
    r.protocolVersion = protocolVersion;
    r.version = std::move(version);
    r.ok = required<bool>(j, "ok", coding);
    r.error = optional<std::string>(j, "error", coding);
    r.session = optional<TerminalRuntimeSessionInfo>(j, "session", coding);
    r.sessions = optional<std::vector<TerminalRuntimeSessionInfo>>(j, "sessions", coding);
    if (auto bytes = optional<JsonBytes>(j, "data", coding))
        r.data = std::move(bytes->bytes);
    r.cursor = optional<TerminalRuntimeOutputCursor>(j, "cursor", coding);
    r.latestOffset = optional<std::uint64_t>(j, "latestOffset", coding);
    r.hasGap = optional<bool>(j, "hasGap", coding);
    r.echoEnabled = optional<bool>(j, "echoEnabled", coding);
    r.foregroundPID = optional<std::int32_t>(j, "foregroundPID", coding);
    r.attention = optional<std::vector<TerminalAttentionItem>>(j, "attention", coding);
    r.events = optional<TerminalEventBatch>(j, "events", coding);
    r.eventHead = optional<TerminalEventCursor>(j, "eventHead", coding);
    r.disconnects = optional<std::vector<TerminalRuntimeDisconnectDiagnostic>>(j, "disconnects", coding);
    r.features = optional<std::vector<std::string>>(j, "features", coding);
    r.agentGrant = optional<TerminalAgentGrant>(j, "agentGrant", coding);
    r.pendingWaits = optional<std::int64_t>(j, "pendingWaits", coding);
    return r;
}

std::string TerminalRuntimeResponse::encodedTransportFrame() const
{
    std::string frame;
    appendTransportFrame(frame);
    return frame;
}

void TerminalRuntimeResponse::appendTransportFrame(std::string& out) const
{
    const std::size_t start = out.size();
    // Output bytes are most of a frame; their base64 text needs no escaping, so it is spliced
    // in after the rest is written instead of going through the JSON writer.
    std::string head = dumpCompact(toJson({}, false));
    if (data) {
        head.pop_back(); // the closing brace
        out.reserve(start + head.size() + 12 + (data->size() + 2) / 3 * 4);
        out += head;
        out += R"(,"data":")";
        appendBase64(out, *data);
        out += "\"}";
    } else {
        out += head;
    }
    if (out.size() - start > static_cast<std::size_t>(TerminalRuntimeLimits::maximumResponseBytes)) {
        out.resize(start);
        TerminalRuntimeResponse replacement(serviceEpoch, id, action);
        replacement.ok = false;
        replacement.error = "response_too_large";
        out += dumpCompact(replacement.toJson());
    }
    out.push_back('\n');
}

TerminalRuntimeResponse TerminalRuntimeResponse::decodeLine(std::string_view line)
{
    if (line.size() > static_cast<std::size_t>(TerminalRuntimeLimits::maximumResponseBytes))
        throw JsonDecodeError({}, "response line is longer than a frame");
    if (auto r = decodedWithTrailingData(line))
        return std::move(*r);
    return fromJson(parseBounded(line, maximumResponseDepth));
}

} // namespace corvane
