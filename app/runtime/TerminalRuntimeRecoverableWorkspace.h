#pragma once

#include "app/runtime/TerminalRuntimeClientError.h"
#include "app/runtime/TerminalRuntimeWorkspaceRecord.h"
#include "runtime-core/protocol/TerminalRuntimeSessionInfo.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// The four hooks through which a window's workspace reports what its recovery record needs.
struct TerminalRuntimeWorkspaceHooks {
    std::function<void()> onRuntimePersistenceNeeded;
    // Before a tab asks the daemon to create its session, and after a refused creation; a
    // failure stops the creation.
    std::function<std::optional<TerminalRuntimeClientError>()> onRuntimeCreationPersistence;
    std::function<void()> onRuntimeOutputRendered;
    std::function<void()> onRuntimeRecordRemovalNeeded;
};

// What the workspace recovery needs of a main window's workspace. Main thread only.
class TerminalRuntimeRecoverableWorkspace {
public:
    virtual ~TerminalRuntimeRecoverableWorkspace() = default;

    [[nodiscard]] virtual Uuid runtimeWorkspaceID() const = 0;
    virtual void setRuntimeRecoveryIssue(bool issue) = 0;
    virtual void setRuntimeDiscoveryInProgress(bool inProgress) = 0;
    // The ids of the sessions in the workspace's registry.
    [[nodiscard]] virtual std::vector<Uuid> registeredSessionIDs() const = 0;
    // Points every registered session's host controller at `root`.
    virtual void setRuntimeRecoveryRoot(const std::string& root) = 0;
    virtual void setRuntimeHooks(TerminalRuntimeWorkspaceHooks hooks) = 0;
    // Builds and validates the window's record; throws the validation's error.
    [[nodiscard]] virtual TerminalRuntimeWorkspaceRecord runtimeRecord() = 0;
    // Opens attach-only tabs for the given daemon sessions; throws the layout's error.
    virtual void adoptRetainedSessions(const std::vector<TerminalRuntimeSessionInfo>& sessions,
                                       const std::string& root) = 0;
    virtual void openNewTab() = 0;
    // Detaches every tab from its daemon session without closing it. Never fails.
    virtual void prepareForExit() = 0;
};

} // namespace corvane
