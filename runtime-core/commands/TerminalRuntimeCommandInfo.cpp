#include "runtime-core/commands/TerminalRuntimeCommandInfo.h"

#include "common/Crypto.h"

#include <string>

namespace corvane {

Uuid TerminalRuntimeCommandInfo::identity(const Uuid& generation, std::uint64_t markerOffset)
{
    const std::string text = "corvane-command-v1:" + generation.toString() + ":" + std::to_string(markerOffset);
    const auto digest = sha256(text);
    Uuid::Bytes bytes{};
    std::copy_n(digest.begin(), bytes.size(), bytes.begin());
    return Uuid(bytes);
}

Json TerminalRuntimeCommandInfo::toJson(const JsonCoding& coding) const
{
    Json j = Json::object();
    put(j, "id", id, coding);
    put(j, "generation", generation, coding);
    put(j, "markerOffset", markerOffset, coding);
    put(j, "startedAt", startedAt, coding);
    put(j, "endedAt", endedAt, coding);
    put(j, "exitCode", exitCode, coding);
    put(j, "state", state, coding);
    return j;
}

TerminalRuntimeCommandInfo TerminalRuntimeCommandInfo::fromJson(const Json& json, const JsonCoding& coding)
{
    const Json& j = codec::requireObject(json);
    return {
        .id = required<Uuid>(j, "id", coding),
        .generation = required<Uuid>(j, "generation", coding),
        .markerOffset = required<std::uint64_t>(j, "markerOffset", coding),
        .startedAt = required<Date>(j, "startedAt", coding),
        .endedAt = optional<Date>(j, "endedAt", coding),
        .exitCode = optional<std::int32_t>(j, "exitCode", coding),
        .state = required<TerminalCommandLifecycleState>(j, "state", coding),
    };
}

} // namespace corvane
