/*
 * Converts tool answers and the shortcut summaries inside them to and from JSON, and starts an
 * answer from the request it belongs to. An answer is usually begun with `answering`, which fills
 * the identifying head, after which the caller sets the results its action produced and the
 * outcome is encoded with `toJson`. Reading is stricter about the head than about the results:
 * head members other than `action` must be present, while results may be missing. Nested records
 * are handled by the shared codec helpers, with the same coding options passed down to them.
 */
#include "app/features/tools/TerminalToolResponse.h"

namespace corvane {

// Writes the ten members under the keys that `fromJson` requires, so leaving one out here makes
// the summary unreadable there.
Json TerminalToolShortcutSummary::toJson(const JsonCoding& c) const
{
    Json j = Json::object();
    put(j, "id", id, c);
    put(j, "title", title, c);
    put(j, "eventCount", eventCount, c);
    put(j, "durationMilliseconds", durationMilliseconds, c);
    put(j, "hasProtectedInput", hasProtectedInput, c);
    put(j, "requiresUserAuthentication", requiresUserAuthentication, c);
    put(j, "allowsAutomationPlayback", allowsAutomationPlayback, c);
    put(j, "canPlay", canPlay, c);
    put(j, "createdAt", createdAt, c);
    put(j, "updatedAt", updatedAt, c);
    return j;
}

TerminalToolShortcutSummary TerminalToolShortcutSummary::fromJson(const Json& json, const JsonCoding& c)
{
    const Json& j = codec::requireObject(json);
    // Braced initializers run from left to right, so with several bad members the first in this
    // order is the one reported. The order must also follow the declaration order of the struct,
    // which designated initializers demand.
    return {.id = required<Uuid>(j, "id", c),
            .title = required<std::string>(j, "title", c),
            .eventCount = required<std::int64_t>(j, "eventCount", c),
            .durationMilliseconds = required<std::int64_t>(j, "durationMilliseconds", c),
            .hasProtectedInput = required<bool>(j, "hasProtectedInput", c),
            .requiresUserAuthentication = required<bool>(j, "requiresUserAuthentication", c),
            .allowsAutomationPlayback = required<bool>(j, "allowsAutomationPlayback", c),
            .canPlay = required<bool>(j, "canPlay", c),
            .createdAt = required<Date>(j, "createdAt", c),
            .updatedAt = required<Date>(j, "updatedAt", c)};
}

// The head values are written even when they still hold their defaults, since a reader requires
// those keys.
Json TerminalToolResponse::toJson(const JsonCoding& c) const
{
    Json j = Json::object();
    put(j, "projectResult", projectResult, c);
    put(j, "waitResult", waitResult, c);
    put(j, "attentionItems", attentionItems, c);
    put(j, "agentGrant", agentGrant, c);
    put(j, "agentReportRoot", agentReportRoot, c);
    put(j, "agent", agent, c);
    put(j, "eventBatch", eventBatch, c);
    put(j, "schemaVersion", schemaVersion, c);
    put(j, "app", app, c);
    put(j, "version", version, c);
    put(j, "id", id, c);
    put(j, "ok", ok, c);
    put(j, "snapshotSequence", snapshotSequence, c);
    put(j, "action", action, c);
    put(j, "tabID", tabID, c);
    put(j, "shortcuts", shortcuts, c);
    put(j, "sessionTunnel", sessionTunnel, c);
    put(j, "sessionTunnels", sessionTunnels, c);
    put(j, "message", message, c);
    put(j, "error", error, c);
    return j;
}

TerminalToolResponse TerminalToolResponse::fromJson(const Json& json, const JsonCoding& c)
{
    const Json& j = codec::requireObject(json);
    TerminalToolResponse r;
    r.projectResult = optional<TerminalToolJsonObject>(j, "projectResult", c);
    r.waitResult = optional<TerminalWaitResult>(j, "waitResult", c);
    r.attentionItems = optional<std::vector<TerminalAttentionItem>>(j, "attentionItems", c);
    r.agentGrant = optional<TerminalAgentGrant>(j, "agentGrant", c);
    r.agentReportRoot = optional<std::string>(j, "agentReportRoot", c);
    r.agent = optional<TerminalAgentSnapshot>(j, "agent", c);
    r.eventBatch = optional<TerminalEventBatch>(j, "eventBatch", c);
    // Required although the struct has defaults: a missing version, app name or schema number is
    // an error and is not filled in from this build. The schema number is taken as it is, so a 2
    // is accepted just like a 1.
    r.schemaVersion = required<std::int64_t>(j, "schemaVersion", c);
    r.app = required<std::string>(j, "app", c);
    r.version = required<std::string>(j, "version", c);
    r.id = required<std::string>(j, "id", c);
    // `ok` is not compared with `error`; an answer with `ok` true and an error text decodes
    // without complaint.
    r.ok = required<bool>(j, "ok", c);
    r.snapshotSequence = required<std::int64_t>(j, "snapshotSequence", c);
    r.action = optional<std::string>(j, "action", c);
    r.tabID = optional<std::string>(j, "tabID", c);
    r.shortcuts = optional<std::vector<TerminalToolShortcutSummary>>(j, "shortcuts", c);
    r.sessionTunnel = optional<TerminalToolSessionTunnelSnapshot>(j, "sessionTunnel", c);
    r.sessionTunnels = optional<std::vector<TerminalToolSessionTunnelSnapshot>>(j, "sessionTunnels", c);
    r.message = optional<std::string>(j, "message", c);
    r.error = optional<std::string>(j, "error", c);
    return r;
}

TerminalToolResponse TerminalToolResponse::answering(const TerminalToolRequest& request, std::int64_t snapshotSequence,
                                                     bool ok)
{
    // Schema number, app name and version come from the member defaults. The result members,
    // `message` and `error` stay unset, so a caller passing `ok` as false adds the error text
    // itself.
    TerminalToolResponse response;
    response.id = request.id;
    response.action = request.action;
    response.ok = ok;
    response.snapshotSequence = snapshotSequence;
    return response;
}

} // namespace corvane
