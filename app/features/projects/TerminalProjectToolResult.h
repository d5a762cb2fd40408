#pragma once

#include "app/features/projects/TerminalProjectToolRequest.h"
#include "app/model/layout/TerminalProjectLayout.h"
#include "common/Uuid.h"
#include "runtime-core/codec/JsonCodec.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// The answer to one successful project tool request, under "projectResult" of the response:
// the workspace's whole layout after the operation, with each project's activity and what the
// operation made, addressed or removed.
struct TerminalProjectToolResult {
    static constexpr std::string_view processClosureRequested = "requested";
    static constexpr std::string_view terminalRunning = "running";
    static constexpr std::string_view terminalNotReady = "not_ready";

    std::int64_t schemaVersion = 1;
    TerminalProjectOperation operation = TerminalProjectOperation::list;
    Uuid workspaceID{};
    Uuid appEpoch{};
    std::uint64_t revision = 0;
    TerminalProjectLayout layout{};
    // By project id in upper-case UUID text.
    std::map<std::string, TerminalProjectActivity> activities{};
    std::optional<Uuid> projectID{};
    std::optional<Uuid> layoutTabID{};
    std::optional<Uuid> terminalID{};
    std::optional<std::vector<Uuid>> removedTerminalIDs{};
    // "requested" whenever removedTerminalIDs is present: closing was asked for, not done.
    std::optional<std::string> processClosure{};
    // "running" or "not_ready" for a reported terminal that has a registered session.
    std::optional<std::string> terminalState{};

    bool operator==(const TerminalProjectToolResult&) const = default;
    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    // Throws JsonDecodeError; unknown keys are ignored.
    [[nodiscard]] static TerminalProjectToolResult fromJson(const Json& json, const JsonCoding& coding = {});
};

} // namespace corvane
