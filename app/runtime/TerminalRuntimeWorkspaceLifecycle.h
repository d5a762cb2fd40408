#pragma once

#include "app/runtime/TerminalRuntimeRecoverableWorkspace.h"
#include "app/runtime/TerminalRuntimeWorkspaceStore.h"
#include "common/MainQueue.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace corvane {

// What the termination handler shows when the records cannot be written before quitting: a
// notice with the platform's one button. The quit is cancelled, so no tab loses its shell.
struct TerminalRuntimeExitAlert {
    std::string messageKey = "runtime.workspace.save_failed";
    std::string detailKey = "runtime.workspace.exit_cancelled";
};

// Ties main windows to their recovery records: which record a new window restores, debounced
// saves, checkpoints after rendered output, removal when the last tab closes, adoption of
// sessions nobody claims, and writing every record before the application quits.
// Main thread only, except the daemon query of discovery.
class TerminalRuntimeWorkspaceLifecycle final : public std::enable_shared_from_this<TerminalRuntimeWorkspaceLifecycle> {
public:
    using WorkspaceFactory = std::function<std::shared_ptr<TerminalRuntimeRecoverableWorkspace>(
        bool automaticallyStartProcesses, std::optional<TerminalRuntimeWorkspaceRecord> record, bool deferInitialTab)>;
    enum class Termination { terminate, cancel };

    static constexpr double saveDelay = 0.3;

    [[nodiscard]] static std::shared_ptr<TerminalRuntimeWorkspaceLifecycle>
    make(MainQueue& main, std::string root, WorkspaceFactory makeWorkspace, bool enabled = true);

    [[nodiscard]] std::shared_ptr<TerminalRuntimeRecoverableWorkspace>
    restoreWorkspace(bool automaticallyStartProcesses);
    void registerWorkspace(const std::shared_ptr<TerminalRuntimeRecoverableWorkspace>& workspace);
    void discoverRetainedSessions(const std::shared_ptr<TerminalRuntimeRecoverableWorkspace>& workspace);
    [[nodiscard]] static TerminalRuntimeResult<std::vector<TerminalRuntimeSessionInfo>>
    listRetainedSessions(const std::string& root);
    void scheduleSave(const std::shared_ptr<TerminalRuntimeRecoverableWorkspace>& workspace);
    void scheduleRenderedCheckpoint(const std::shared_ptr<TerminalRuntimeRecoverableWorkspace>& workspace);
    // Writes the record now (or removes it when the workspace has no session); throws.
    void flush(TerminalRuntimeRecoverableWorkspace& workspace);
    // Writes every record, then detaches every workspace; throws the first failure.
    void prepareForExit();
    // The termination handler: prepareForExit; when that fails, `tell` shows the alert and
    // the quit is cancelled (the next request tries every write again).
    [[nodiscard]] Termination terminationReply(const std::function<void(const TerminalRuntimeExitAlert&)>& tell);

    [[nodiscard]] bool preparingForExit() const { return preparingForExit_; }
    [[nodiscard]] const TerminalRuntimeWorkspaceStore& store() const { return store_; }

private:
    struct Task {
        bool cancelled = false;
    };

    TerminalRuntimeWorkspaceLifecycle(MainQueue& main, std::string root, WorkspaceFactory makeWorkspace, bool enabled);
    [[nodiscard]] std::vector<std::shared_ptr<TerminalRuntimeRecoverableWorkspace>> liveWorkspaces() const;
    void schedule(std::map<Uuid, std::shared_ptr<Task>>& tasks,
                  const std::shared_ptr<TerminalRuntimeRecoverableWorkspace>& workspace, const char* failureLine);
    void finishDiscovery(const std::shared_ptr<TerminalRuntimeRecoverableWorkspace>& workspace,
                         const TerminalRuntimeResult<std::vector<TerminalRuntimeSessionInfo>>& listed);

    MainQueue& main_;
    std::map<Uuid, std::weak_ptr<TerminalRuntimeRecoverableWorkspace>> entries_;
    std::set<Uuid> claimed_;
    std::map<Uuid, std::shared_ptr<Task>> pending_;
    std::map<Uuid, std::shared_ptr<Task>> renderedPending_;
    TerminalRuntimeWorkspaceStore store_;
    bool enabled_;
    std::string root_;
    WorkspaceFactory makeWorkspace_;
    bool preparingForExit_ = false;
};

} // namespace corvane
