#pragma once

#include "app/model/layout/TerminalProjectLayout.h"
#include "app/model/preferences/Setting.h"
#include "app/model/profiles/TerminalProfileStore.h"
#include "app/model/session/TerminalSession.h"
#include "app/model/session/TerminalSessionRegistry.h"
#include "app/model/workspace/TerminalQuickPathRecord.h"
#include "common/MainQueue.h"
#include "common/Signal.h"

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvane {

// The tabs of one main window: how they are made, opened and selected, with the window's
// session registry and project layout. Main thread only; always held by shared_ptr, and
// every closure it hands out holds it weakly.
class TerminalWorkspace : public std::enable_shared_from_this<TerminalWorkspace> {
public:
    // Seconds since system start, for the new-tab key guard.
    using Uptime = std::function<double()>;
    static constexpr double newTabGuardSeconds = 0.2;

    struct Dependencies {
        MainQueue& main;
        TerminalHostControllerFactory makeController;
        Uptime uptime{};
    };

    [[nodiscard]] static std::shared_ptr<TerminalWorkspace> make(Dependencies dependencies, bool automaticallyStartProcesses,
                                                                 std::weak_ptr<TerminalProfileStore> profileStore);
    TerminalWorkspace(const TerminalWorkspace&) = delete;
    TerminalWorkspace& operator=(const TerminalWorkspace&) = delete;

    Signal<> objectWillChange;
    Setting<std::vector<std::shared_ptr<TerminalSession>>> tabs;
    Setting<std::optional<Uuid>> selectedID;
    Setting<TerminalProjectLayout> projectLayout;
    Setting<std::vector<TerminalQuickPathRecord>> quickPathRecords;
    Setting<std::set<std::string>> blacklistedQuickPaths;
    Setting<std::set<std::string>> blacklistedCommands;

    TerminalSessionRegistry sessionRegistry;
    std::weak_ptr<TerminalProfileStore> profileStore;
    std::weak_ptr<TerminalAttentionReporting> attentionReporter;
    bool automaticallyStartProcesses;
    bool suppressAttentionAutoRead = false;
    std::int64_t nextSequence = 1;
    double lastShortcutNewTabUptime = -std::numeric_limits<double>::infinity();
    std::optional<double> lastShortcutNewTabEventTimestamp{};
    std::map<Uuid, Signal<const std::optional<std::string>&>::Connection> quickPathCancellables;
    std::map<Uuid, std::string> lastRecordedQuickPathByTab;

    // The runtime recovery's hooks.
    std::function<void()> onRuntimePersistenceNeeded{};
    std::function<std::optional<TerminalRuntimeClientError>()> onRuntimeCreationPersistence{};
    std::function<void()> onRuntimeOutputRendered{};

    // Learned commands and the quick-path save belong to their own module; the workspace
    // hands them what it sees. `learnCommand` answers whether a record changed.
    std::function<bool(const TerminalCommandBlock& block, const TerminalExecutionContext& context, Date now)> learnCommand{};
    std::function<void()> onLearnedCommandsChanged{};
    std::function<void()> onQuickPathsChanged{};
    std::function<void(const std::string& path)> removeQuickPath{};

    // New tabs.
    std::shared_ptr<TerminalSession> openNewTab(std::optional<std::string> directory = std::nullopt,
                                                std::optional<TerminalProfile> profile = std::nullopt);
    std::shared_ptr<TerminalSession> openSSHTab(const SSHConnectionProfile& profile);
    [[nodiscard]] std::shared_ptr<TerminalSession> makeSession(TerminalLaunchConfiguration launch, Uuid id);
    [[nodiscard]] std::optional<std::string> resolvedStartDirectory(const std::optional<std::string>& directory,
                                                                    const std::optional<TerminalProfile>& profile) const;
    void observeQuickPaths(const std::shared_ptr<TerminalSession>& session);
    void recordQuickPathVisit(const std::optional<std::string>& directory, const TerminalSession& session);
    void handleNewTabShortcut(std::optional<double> eventTimestamp);
    void openQuickPath(const std::string& path);

    // Selection.
    [[nodiscard]] std::shared_ptr<TerminalSession> selectedSession() const;
    void select(const std::shared_ptr<TerminalSession>& session);
    void selectNextTab() { moveSelection(1); }
    void selectPreviousTab() { moveSelection(-1); }
    void selectTab(std::ptrdiff_t index);

    // Brings the project layout's terminals in line with the live tabs.
    void reconcileLayoutTerminals();

private:
    TerminalWorkspace(Dependencies dependencies, bool automaticallyStartProcesses, std::weak_ptr<TerminalProfileStore> profileStore);

    void addTab(const std::shared_ptr<TerminalSession>& session);
    void moveSelection(int step);
    void learnFrom(TerminalSession& session, const TerminalCommandBlock& block);

    MainQueue& main_;
    TerminalHostControllerFactory makeController_;
    Uptime uptime_;
};

} // namespace corvane
