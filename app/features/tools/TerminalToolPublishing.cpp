#include "app/features/tools/TerminalToolPublishing.h"

#include "app/features/tools/TerminalToolTabSnapshots.h"
#include "app/model/workspace/TerminalWorkspace.h"

#include <unistd.h>

namespace corvane {

namespace {

Json backendJson(const TerminalToolBackendRuntime& backend, const JsonCoding& c)
{
    Json j = Json::object();
    put(j, "schemaVersion", backend.schemaVersion, c);
    put(j, "root", backend.root, c);
    put(j, "cursor", backend.cursor, c);
    put(j, "features", backend.features, c);
    return j;
}

TerminalToolBackendRuntime backendFromJson(const Json& json, const JsonCoding& c)
{
    const Json& j = codec::requireObject(json);
    return {.schemaVersion = required<std::int64_t>(j, "schemaVersion", c),
            .root = required<std::string>(j, "root", c),
            .cursor = required<TerminalEventCursor>(j, "cursor", c),
            .features = optional<std::vector<std::string>>(j, "features", c)};
}

} // namespace

Json TerminalToolRuntime::toJson(const JsonCoding& c) const
{
    Json j = Json::object();
    put(j, "appEpoch", appEpoch, c);
    put(j, "pid", pid, c);
    put(j, "version", version, c);
    put(j, "cursor", cursor, c);
    if (backend)
        j["backend"] = backendJson(*backend, c);
    return j;
}

TerminalToolRuntime TerminalToolRuntime::fromJson(const Json& json, const JsonCoding& c)
{
    const Json& j = codec::requireObject(json);
    TerminalToolRuntime out{.appEpoch = required<Uuid>(j, "appEpoch", c),
                            .pid = required<std::int32_t>(j, "pid", c),
                            .version = required<std::string>(j, "version", c),
                            .cursor = required<TerminalEventCursor>(j, "cursor", c),
                            .backend = std::nullopt};
    if (const auto it = j.find("backend"); it != j.end() && !it->is_null()) {
        try {
            out.backend = backendFromJson(*it, c);
        } catch (const JsonDecodeError& e) {
            throw e.under("backend");
        }
    }
    return out;
}

namespace TerminalToolPublishing {

TerminalToolState state(TerminalWorkspace& workspace, std::int64_t snapshotSequence)
{
    TerminalToolState out;
    out.snapshotSequence = snapshotSequence;
    out.updatedAt = Date::now();
    if (const auto selected = workspace.selectedSession())
        out.selectedTabID = selected->id;
    out.sessionTunnelPresets = workspace.sessionTunnelPresets();
    out.tabs = TerminalToolTabSnapshots::forWorkspace(workspace);
    auto& registry = workspace.sessionRegistry;
    out.eventCursor = registry.events()->cursor();
    out.sessions = registry.sessionSnapshots();
    out.attentionItems = registry.attention()->activeItems();
    out.projectLayout = workspace.projectLayout();
    out.capabilities = std::vector<std::string>(TerminalToolState::capabilityNames.begin(),
                                                TerminalToolState::capabilityNames.end());
    return out;
}

std::optional<TerminalToolBackendRuntime> backendRuntime(TerminalSessionRegistry& registry)
{
    std::optional<TerminalToolBackendRuntime> first;
    for (const auto& [id, session] : registry.sessions()) {
        if (!session->runtimeInfo())
            continue;
        auto backend = session->controller().toolStatus().runtimeBackend;
        if (!backend)
            continue;
        if (!first) {
            first = std::move(backend);
            continue;
        }
        if (backend->root != first->root || backend->cursor.appEpoch != first->cursor.appEpoch)
            return std::nullopt;
    }
    return first;
}

TerminalToolRuntime runtime(TerminalSessionRegistry& registry)
{
    const auto cursor = registry.events()->cursor();
    return {.appEpoch = cursor.appEpoch,
            .pid = static_cast<std::int32_t>(::getpid()),
            .version = std::string(AppVersion::value),
            .cursor = cursor,
            .backend = backendRuntime(registry)};
}

} // namespace TerminalToolPublishing
} // namespace corvane
