/*
 * Translates the state and its tabs to JSON objects and back, one key per member. Each direction
 * spells the keys out as literals, so a renamed, added or removed member has to change in both
 * functions of its type or a round trip loses it. The coding is handed down to every nested value,
 * which makes one choice of coding hold for the whole document. Nested types bring their own
 * conversions; the code here settles only the key names and which keys may be absent.
 */
#include "app/features/tools/TerminalToolState.h"

namespace corvane {

Json TerminalToolTabSnapshot::toJson(const JsonCoding& c) const
{
    Json j = Json::object();
    put(j, "agent", agent, c);
    put(j, "runtime", runtime, c);
    put(j, "aiControlled", aiControlled, c);
    put(j, "aiLeaseExpiresAt", aiLeaseExpiresAt, c);
    put(j, "aiRequiresTakeover", aiRequiresTakeover, c);
    put(j, "id", id, c);
    put(j, "index", index, c);
    put(j, "title", title, c);
    put(j, "subtitle", subtitle, c);
    put(j, "currentDirectory", currentDirectory, c);
    put(j, "shellName", shellName, c);
    put(j, "sessionTunnelStatus", sessionTunnelStatus, c);
    put(j, "isSelected", isSelected, c);
    put(j, "state", state, c);
    put(j, "columns", columns, c);
    put(j, "rows", rows, c);
    put(j, "screen", screen, c);
    put(j, "history", history, c);
    put(j, "commandDiagnostics", commandDiagnostics, c);
    put(j, "commandBlocks", commandBlocks, c);
    put(j, "updatedAt", updatedAt, c);
    return j;
}

// Reads the members in the order the header declares them. Designated initialisers require that
// order, so a member moved in the struct has to move here as well. The optional calls match the
// std::optional members of the struct, and the required calls match the plain ones.
TerminalToolTabSnapshot TerminalToolTabSnapshot::fromJson(const Json& json, const JsonCoding& c)
{
    // Comes before any lookup, so the reads below can take for granted that they work on an
    // object.
    const Json& j = codec::requireObject(json);
    return {
        .agent = optional<TerminalAgentSnapshot>(j, "agent", c),
        .runtime = optional<TerminalToolRuntimeSnapshot>(j, "runtime", c),
        .aiControlled = optional<bool>(j, "aiControlled", c),
        .aiLeaseExpiresAt = optional<Date>(j, "aiLeaseExpiresAt", c),
        .aiRequiresTakeover = optional<bool>(j, "aiRequiresTakeover", c),
        .id = required<Uuid>(j, "id", c),
        .index = required<std::int64_t>(j, "index", c),
        .title = required<std::string>(j, "title", c),
        .subtitle = optional<std::string>(j, "subtitle", c),
        .currentDirectory = optional<std::string>(j, "currentDirectory", c),
        .shellName = optional<std::string>(j, "shellName", c),
        .sessionTunnelStatus = optional<TerminalToolSessionTunnelSnapshot>(j, "sessionTunnelStatus", c),
        .isSelected = required<bool>(j, "isSelected", c),
        .state = required<std::string>(j, "state", c),
        .columns = required<std::int64_t>(j, "columns", c),
        .rows = required<std::int64_t>(j, "rows", c),
        .screen = required<std::string>(j, "screen", c),
        .history = required<std::string>(j, "history", c),
        .commandDiagnostics = required<TerminalToolCommandDiagnosticsSnapshot>(j, "commandDiagnostics", c),
        .commandBlocks = required<std::vector<TerminalToolCommandBlockSnapshot>>(j, "commandBlocks", c),
        .updatedAt = required<Date>(j, "updatedAt", c),
    };
}

Json TerminalToolState::toJson(const JsonCoding& c) const
{
    Json j = Json::object();
    put(j, "projectLayout", projectLayout, c);
    put(j, "attentionItems", attentionItems, c);
    put(j, "capabilities", capabilities, c);
    put(j, "eventCursor", eventCursor, c);
    put(j, "sessions", sessions, c);
    put(j, "schemaVersion", schemaVersion, c);
    put(j, "app", app, c);
    put(j, "version", version, c);
    put(j, "snapshotSequence", snapshotSequence, c);
    put(j, "updatedAt", updatedAt, c);
    put(j, "selectedTabID", selectedTabID, c);
    put(j, "sessionTunnelPresets", sessionTunnelPresets, c);
    put(j, "tabs", tabs, c);
    return j;
}

// Fills a default state by assignment, so unlike the tab reader it does not depend on the
// declaration order.
TerminalToolState TerminalToolState::fromJson(const Json& json, const JsonCoding& c)
{
    const Json& j = codec::requireObject(json);
    // The header's defaults for schemaVersion, app and version do not survive: the required reads
    // replace them, so the result tells who wrote the document, not who reads it.
    TerminalToolState s;
    s.projectLayout = optional<TerminalProjectLayout>(j, "projectLayout", c);
    s.attentionItems = optional<std::vector<TerminalAttentionItem>>(j, "attentionItems", c);
    s.capabilities = optional<std::vector<std::string>>(j, "capabilities", c);
    s.eventCursor = optional<TerminalEventCursor>(j, "eventCursor", c);
    s.sessions = optional<std::vector<TerminalRegisteredSessionSnapshot>>(j, "sessions", c);
    s.schemaVersion = required<std::int64_t>(j, "schemaVersion", c);
    s.app = required<std::string>(j, "app", c);
    s.version = required<std::string>(j, "version", c);
    s.snapshotSequence = required<std::int64_t>(j, "snapshotSequence", c);
    s.updatedAt = required<Date>(j, "updatedAt", c);
    // Optional because a workspace can have no selected session, even though the tabs list itself
    // is required.
    s.selectedTabID = optional<Uuid>(j, "selectedTabID", c);
    s.sessionTunnelPresets = required<std::vector<SessionTunnelPreset>>(j, "sessionTunnelPresets", c);
    s.tabs = required<std::vector<TerminalToolTabSnapshot>>(j, "tabs", c);
    return s;
}

} // namespace corvane
