#pragma once

#include "app/features/projects/TerminalProjectToolRequest.h"
#include "app/features/projects/TerminalProjectToolResult.h"
#include "app/features/tools/TerminalToolBridge.h"
#include "app/features/tools/TerminalToolRequest.h"
#include "app/features/tools/TerminalToolResponse.h"
#include "app/model/workspace/TerminalWorkspace.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace corvane {

// Answers the tool bridge's "project_layout" requests on the main window's workspace: checks
// the request's deadline, epochs, revision and access, carries out one operation on the
// layout and its sessions, and answers with the whole layout or one error code. Holds no
// state between requests; main thread only.
struct TerminalProjectToolService {
    static constexpr std::string_view action = "project_layout";
    static constexpr double deadlineWindow = 60;
    // Creating stops once the layout holds more than this many projects or terminals.
    static constexpr std::size_t capacityThreshold = 63;

    // Seconds on CLOCK_MONOTONIC, the clock of `deadlineMonotonic`; any thread.
    [[nodiscard]] static double monotonicNow();

    // The one entry: never throws, every error becomes a failure response. `writeAccess` is
    // asked once for every operation but `list` (and audits its decision).
    [[nodiscard]] static TerminalToolResponse handle(const TerminalToolRequest& request, TerminalWorkspace& workspace,
                                                     std::int64_t snapshotSequence,
                                                     const std::function<bool()>& writeAccess);

    // Answers the bridge's "project_layout" requests on the workspace it serves.
    static void install(TerminalToolBridge& bridge);

    // The steps of handle; each throws Failure<TerminalProjectToolError> or passes on the error
    // of a workspace or layout operation.
    static void validate(const TerminalProjectToolRequest& request, TerminalWorkspace& workspace);
    [[nodiscard]] static TerminalProjectToolResult perform(const TerminalProjectToolRequest& request,
                                                           TerminalWorkspace& workspace);
    [[nodiscard]] static TerminalProjectToolResult makeResult(const TerminalProjectToolRequest& request,
                                                              TerminalWorkspace& workspace);

private:
    // The selection saved before a changing operation and put back after it.
    struct Selection {
        std::optional<Uuid> projectID{};
        std::optional<Uuid> terminalID{};
    };

    static void restoreSelection(const Selection& selection, TerminalWorkspace& workspace);
    static void moveTab(const TerminalProjectToolRequest& request, TerminalWorkspace& workspace);
    static void focus(const TerminalProjectToolRequest& request, TerminalWorkspace& workspace);
    [[nodiscard]] static std::vector<Uuid> closeTerminals(const TerminalProjectToolRequest& request,
                                                          TerminalWorkspace& workspace);
};

} // namespace corvane
