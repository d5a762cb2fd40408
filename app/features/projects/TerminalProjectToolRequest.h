#pragma once

#include "app/model/layout/TerminalProjectLayout.h"
#include "common/Uuid.h"
#include "runtime-core/codec/EnumTable.h"
#include "runtime-core/codec/JsonCodec.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// What a project tool request asks for; the wire text is the case name.
enum class TerminalProjectOperation {
    list,
    createProject,
    renameProject,
    createTab,
    split,
    moveTerminal,
    moveTab,
    reorderProjects,
    reorderTabs,
    resizeSplit,
    focus,
    closeTerminal,
    closeTab,
    closeProject,
};

template <>
struct EnumTable<TerminalProjectOperation> {
    using E = TerminalProjectOperation;
    static constexpr std::array<std::pair<E, std::string_view>, 14> entries{{
        {E::list, "list"},
        {E::createProject, "createProject"},
        {E::renameProject, "renameProject"},
        {E::createTab, "createTab"},
        {E::split, "split"},
        {E::moveTerminal, "moveTerminal"},
        {E::moveTab, "moveTab"},
        {E::reorderProjects, "reorderProjects"},
        {E::reorderTabs, "reorderTabs"},
        {E::resizeSplit, "resizeSplit"},
        {E::focus, "focus"},
        {E::closeTerminal, "closeTerminal"},
        {E::closeTab, "closeTab"},
        {E::closeProject, "closeProject"},
    }};
};

// The project tool's refusals, thrown as Failure<TerminalProjectToolError>; the text is the
// code a failed answer carries.
enum class TerminalProjectToolError {
    invalidRequest,
    unavailable,
    accessDenied,
    staleLayout,
    runningConfirmationRequired,
    capacityExceeded,
    expired,
};

template <>
struct EnumTable<TerminalProjectToolError> {
    using E = TerminalProjectToolError;
    static constexpr std::array<std::pair<E, std::string_view>, 7> entries{{
        {E::invalidRequest, "invalid_project_request"},
        {E::unavailable, "project_target_unavailable"},
        {E::accessDenied, "project_access_denied"},
        {E::staleLayout, "project_layout_changed"},
        {E::runningConfirmationRequired, "terminate_running_required"},
        {E::capacityExceeded, "project_capacity_exceeded"},
        {E::expired, "project_request_expired"},
    }};
};

// One request of the project tool, under "projectRequest" of a tool request. Every member but
// the operation is optional; the service decides which an operation needs.
struct TerminalProjectToolRequest {
    TerminalProjectOperation operation = TerminalProjectOperation::list;
    std::optional<Uuid> projectID{};
    std::optional<Uuid> layoutTabID{};
    std::optional<Uuid> terminalID{};
    std::optional<Uuid> splitID{};
    std::optional<std::string> name{};
    std::optional<std::string> directory{};
    std::optional<TerminalSplitAxis> axis{};
    std::optional<double> ratio{};
    std::optional<std::vector<Uuid>> order{};
    // True: the selection stays where the operation put it; otherwise the user's comes back.
    std::optional<bool> focus{};
    std::optional<bool> terminateRunning{};
    std::optional<Uuid> workspaceID{};
    std::optional<Uuid> expectedEpoch{};
    std::optional<std::uint64_t> expectedRevision{};
    // The application epoch the requester read from runtime.json.
    std::optional<Uuid> uiEpoch{};
    // Seconds on the monotonic clock after which the request must not be carried out.
    std::optional<double> deadlineMonotonic{};

    bool operator==(const TerminalProjectToolRequest&) const = default;
    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    // Throws JsonDecodeError; unknown keys are ignored.
    [[nodiscard]] static TerminalProjectToolRequest fromJson(const Json& json, const JsonCoding& coding = {});
};

} // namespace corvane
