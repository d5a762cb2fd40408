#pragma once

#include "app/model/layout/TerminalProjectImportScanner.h"
#include "app/model/layout/TerminalProjectLayout.h"
#include "app/model/preferences/Setting.h"
#include "app/model/profiles/TerminalProfileStore.h"
#include "app/model/session/TerminalSession.h"
#include "app/model/session/TerminalSessionRegistry.h"
#include "app/model/session/TerminalTabCloseConfirmer.h"
#include "app/model/shortcuts/TerminalShortcut.h"
#include "app/model/shortcuts/TerminalShortcutPlayback.h"
#include "app/model/workspace/TerminalContextExecutionError.h"
#include "app/model/workspace/TerminalQuickPathRecord.h"
#include "app/model/workspace/TerminalWorkspaceSnapshot.h"
#include "app/runtime/TerminalRuntimeRecoverableWorkspace.h"
#include "common/MainQueue.h"
#include "runtime-core/protocol/TerminalRuntimeLimits.h"
#include "common/Signal.h"

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace corvane {

// A modal question before project operations close sessions with running jobs: the texts
// are localized; true when the first button (the action) was chosen.
struct TerminalProjectCloseAlert {
    std::string message;
    std::string informativeText;
    std::string actionButton;
    std::string cancelButton;
};

// A tab text that names no tab; the message is the localized description.
struct TerminalTabNotFound : std::runtime_error {
    explicit TerminalTabNotFound(std::string tab);
    std::string tab;
};

// A new shortcut past the number the workspace keeps; the message is the localized description.
struct TerminalShortcutLimitReached : std::runtime_error {
    TerminalShortcutLimitReached();
};

[[nodiscard]] std::string
localizedDescription(const std::variant<TerminalShortcutPlaybackError, TerminalContextExecutionError>& error);

// The tabs of one main window: how they are made, opened, selected, closed and detached,
// with the window's session registry and project layout, its recovery record and its
// saved snapshot. Main thread only; always held by shared_ptr, and every closure it hands
// out holds it weakly.
class TerminalWorkspace : public std::enable_shared_from_this<TerminalWorkspace> {
public:
    // Seconds since system start, for the new-tab and close-tab key guards.
    using Uptime = std::function<double()>;
    static constexpr double newTabGuardSeconds = 0.2;
    static constexpr double closeTabGuardSeconds = 0.2;
    // The most tabs one window keeps (its recovery record names each of them), and the most
    // tabs all windows of the process keep together (each holds one of the daemon's sessions).
    static constexpr std::size_t maximumTabs = TerminalRuntimeLimits::maximumSessions;

    struct Dependencies {
        MainQueue& main;
        TerminalHostControllerFactory makeController;
        Uptime uptime{};
        // Asked before a tab closes without force; none closes without asking.
        std::shared_ptr<TerminalTabCloseConfirming> tabCloseConfirmer{};
        // The stored SSH hosts, by which recovered SSH tabs find their current profile.
        std::function<std::vector<SSHConnectionProfile>()> sshProfiles{};
        // Wall-clock time of snapshots and attention marks.
        std::function<Date()> now{};
        // Where and how every tab opens its AI input archives; none archives nothing.
        TerminalAIArchiveFactory aiArchives{};
    };

    // Opens the first local tab unless a valid recovery record rebuilds the tabs or
    // `deferInitialTab` is set; an invalid record sets `runtimeRecoveryIssue`.
    [[nodiscard]] static std::shared_ptr<TerminalWorkspace>
    make(Dependencies dependencies, bool automaticallyStartProcesses, std::weak_ptr<TerminalProfileStore> profileStore,
         std::optional<TerminalRuntimeWorkspaceRecord> record = std::nullopt, bool deferInitialTab = false);
    ~TerminalWorkspace();
    TerminalWorkspace(const TerminalWorkspace&) = delete;
    TerminalWorkspace& operator=(const TerminalWorkspace&) = delete;

    // Names this window's recovery record; fixed.
    const Uuid runtimeWorkspaceID;
    std::vector<Uuid> pendingRestoredDetachedIDs{};

    Signal<> objectWillChange;
    Setting<bool> runtimeRecoveryIssue;
    Setting<bool> runtimeDiscoveryInProgress;
    // Set when a new tab was refused for the tab limit; the window shows why until dismissed.
    Setting<bool> newTabRefused;
    // Every assignment reconciles the project layout with the new list.
    Setting<std::vector<std::shared_ptr<TerminalSession>>> tabs;
    // A change to a tab focuses it in the layout and, unless suppressed, marks its attention read.
    Setting<std::optional<Uuid>> selectedID;
    // A change to a different layout raises the revision and asks for persistence.
    Setting<TerminalProjectLayout> projectLayout;
    std::uint64_t projectLayoutRevision = 0;
    // Remembered tunnel targets, as the tunnel module records them.
    Setting<std::vector<SessionTunnelPreset>> sessionTunnelPresets;
    std::optional<Uuid> projectEventObservation{};
    Setting<std::vector<TerminalQuickPathRecord>> quickPathRecords;
    Setting<std::set<std::string>> blacklistedQuickPaths;
    Setting<std::set<std::string>> blacklistedCommands;
    // The window's recorded input shortcuts; the shortcut store loads them and installs
    // `persistShortcuts`, which writes the list after every change.
    Setting<std::vector<TerminalShortcut>> shortcuts;
    std::function<void(const std::vector<TerminalShortcut>&)> persistShortcuts{};

    TerminalSessionRegistry sessionRegistry;
    std::weak_ptr<TerminalProfileStore> profileStore;
    bool automaticallyStartProcesses;
    std::shared_ptr<TerminalTabCloseConfirming> tabCloseConfirmer;
    bool isClosingTab = false;
    bool suppressAttentionAutoRead = false;
    std::int64_t nextSequence = 1;
    double lastShortcutNewTabUptime = -std::numeric_limits<double>::infinity();
    std::optional<double> lastShortcutNewTabEventTimestamp{};
    double lastShortcutCloseTabUptime = -std::numeric_limits<double>::infinity();
    std::optional<double> lastShortcutCloseTabEventTimestamp{};
    std::map<Uuid, Signal<const std::optional<std::string>&>::Connection> quickPathCancellables;
    std::map<Uuid, std::string> lastRecordedQuickPathByTab;

    // The runtime recovery's hooks.
    std::function<void()> onRuntimePersistenceNeeded{};
    std::function<std::optional<TerminalRuntimeClientError>()> onRuntimeCreationPersistence{};
    std::function<void()> onRuntimeOutputRendered{};
    std::function<void()> onRuntimeRecordRemovalNeeded{};
    // Closing left the window without tabs.
    std::function<void()> onAllTabsClosed{};
    // The detached-panel manager: closes a session's panel (false when it has none) and
    // brings one to the front.
    std::function<bool(const Uuid& tabID)> closeDetachedPanel{};
    std::function<void(const Uuid& tabID)> showDetachedPanel{};
    // Asked before project operations close sessions with running jobs; none refuses.
    std::function<bool(const TerminalProjectCloseAlert&)> confirmProjectClose{};

    // Copied into every tab, now and when tabs are made later.
    [[nodiscard]] std::weak_ptr<TerminalAttentionReporting> attentionReporter() const { return attentionReporter_; }
    // The main queue the workspace and its tabs run on.
    [[nodiscard]] MainQueue& mainQueue() const { return main_; }
    void setAttentionReporter(std::weak_ptr<TerminalAttentionReporting> reporter);

    // Learned commands and the quick-path save belong to their own module; the workspace
    // hands them what it sees. `learnCommand` answers whether a record changed.
    std::function<bool(const TerminalCommandBlock& block, const TerminalExecutionContext& context, Date now)>
        learnCommand{};
    std::function<void()> onLearnedCommandsChanged{};
    std::function<void()> onQuickPathsChanged{};
    std::function<void(const std::string& path)> removeQuickPath{};

    // Why no new tab can be made now (a localized sentence), or none while there is room.
    [[nodiscard]] std::optional<std::string> newTabRefusal() const;
    // How many more tabs this window may take now.
    [[nodiscard]] std::size_t roomForTabs() const;

    // New tabs. Past the tab limit nothing is made: these return null and raise `newTabRefused`.
    std::shared_ptr<TerminalSession> openNewTab(std::optional<std::string> directory = std::nullopt,
                                                std::optional<TerminalProfile> profile = std::nullopt);
    std::shared_ptr<TerminalSession> openSSHTab(const SSHConnectionProfile& profile);
    // The saved SSH hosts the workspace was given; none without a store.
    [[nodiscard]] std::vector<SSHConnectionProfile> savedSSHProfiles() const
    {
        return sshProfiles_ ? sshProfiles_() : std::vector<SSHConnectionProfile>{};
    }
    // A new tab that reaches the context's target (an SSH profile with the same id and
    // fingerprint, or the local machine with the context's profile), started in its directory
    // when local. Throws TerminalContextExecutionError and then opens nothing.
    std::shared_ptr<TerminalSession> openSessionForContext(const TerminalExecutionContext& context,
                                                           const std::vector<SSHConnectionProfile>& sshProfiles);
    // A tab that runs `command` (a program and its arguments) instead of the shell.
    std::shared_ptr<TerminalSession> openCommandTab(std::vector<std::string> command,
                                                    std::optional<std::string> directory = std::nullopt);
    [[nodiscard]] std::shared_ptr<TerminalSession> makeSession(TerminalLaunchConfiguration launch, Uuid id);
    [[nodiscard]] std::optional<std::string>
    resolvedStartDirectory(const std::optional<std::string>& directory,
                           const std::optional<TerminalProfile>& profile) const;
    void observeQuickPaths(const std::shared_ptr<TerminalSession>& session);
    void recordQuickPathVisit(const std::optional<std::string>& directory, const TerminalSession& session);
    void handleNewTabShortcut(std::optional<double> eventTimestamp);
    void openQuickPath(const std::string& path);

    // Selection.
    [[nodiscard]] std::shared_ptr<TerminalSession> selectedSession() const;
    // The tab a tool names: trimmed, absent, empty or "selected" for the selected tab (else the
    // first), a registered session's UUID, a 1-based position, a tab's id or the start of it
    // in any letter case, or a tab's title. Throws TerminalTabNotFound; never creates,
    // selects or starts a tab.
    [[nodiscard]] std::shared_ptr<TerminalSession> resolveTab(const std::optional<std::string>& spec) const;
    void select(const std::shared_ptr<TerminalSession>& session);
    void selectNextTab() { moveSelection(1); }
    void selectPreviousTab() { moveSelection(-1); }
    void selectTab(std::ptrdiff_t index);

    // Input of a tool or of the application's AI for the tab `tab` names, under the tab's AI
    // control lease (`owner` none: input that names no owner). Throws TerminalTabNotFound or
    // the lease's refusal before anything is sent; the input's own outcome reaches
    // `completion` once, on the main thread. A tab in the daemon sends under the lease the
    // owner asks for (without owner, one the application makes and gives back after the
    // input, and the same for a tab nobody controls that was never taken over); a local lease of
    // the owner is extended by the input.
    std::shared_ptr<TerminalSession> sendToolInput(const std::optional<std::string>& tab, std::string bytes,
                                                   const std::optional<std::string>& owner,
                                                   TerminalToolInputCompletion completion = nullptr);
    // The same for a tab already resolved (the AI command assistant's road).
    static void sendToolInput(const std::shared_ptr<TerminalSession>& tab, std::string bytes,
                              const std::optional<std::string>& owner,
                              TerminalToolInputCompletion completion = nullptr);
    // Ends the lease the application took for its own input, unless another owner holds the tab by now.
    // `then` runs once that is settled (at once when nothing is to give back).
    static void releaseAssistantControlAfterFill(const std::weak_ptr<TerminalSession>& session,
                                                 const std::string& owner, std::function<void()> then = nullptr);

    // Attention. Brings the tab of an attention item forward: marks the item read at
    // `version` (without item or version, every open item of the tab), selects the tab or
    // brings its detached panel forward, raises its window and the application. False when
    // no registered session has this id; then nothing is marked.
    bool openAttention(const Uuid& tabID, const std::optional<Uuid>& itemID,
                       const std::optional<std::int64_t>& version);
    // The window hooks openAttention uses: bring a tab's detached panel forward (false when it
    // has none), raise the window that shows a tab's view, bring the application forward.
    std::function<bool(const Uuid& tabID)> focusDetachedPanel{};
    std::function<void(TerminalSession& tab)> raiseWindowOfTab{};
    std::function<void()> activateApplication{};

    // Shortcuts. saveShortcut stores the shortcut normalized in place of the one with its id,
    // or appended, and persists the list; a new one past the maximum throws
    // TerminalShortcutLimitReached and changes nothing, unless `pastMaximum` lets it in.
    void saveShortcut(const TerminalShortcut& shortcut, bool pastMaximum = false);
    using ShortcutPlaybackResult = std::variant<std::shared_ptr<TerminalSession>, TerminalShortcutPlaybackError>;
    // Plays a shortcut for a tool into the tab `tab` names, after the automation playback
    // rules: a refusal or a play without confirmation completes before this returns, a
    // confirmation later; all on the main thread.
    void playShortcutForTool(const TerminalShortcut& shortcut, const std::optional<std::string>& tab, double timeout,
                             std::function<void(ShortcutPlaybackResult)> completion);
    // Plays into the selected tab; nothing while any tab records.
    void playShortcutInSelectedTab(const TerminalShortcut& shortcut);
    // A shortcut without a recorded context plays into the selected tab. One with a context
    // opens a new tab for it (openSessionForContext, whose error is thrown) and plays there once
    // the shell reports the recorded directory and user.
    void playShortcutInContext(const TerminalShortcut& shortcut, const std::vector<SSHConnectionProfile>& sshProfiles);
    using UserShortcutPlaybackError = std::variant<TerminalShortcutPlaybackError, TerminalContextExecutionError>;
    // The user's playback: confirmed first when the shortcut requires it, then
    // playShortcutInContext. The completion gets the refusal, if any; success means the
    // playback was started or queued.
    void playShortcut(const TerminalShortcut& shortcut, std::vector<SSHConnectionProfile> sshProfiles,
                      std::function<void(std::optional<UserShortcutPlaybackError>)> completion);
    // Recording in the selected tab, one tab of the window at a time. Stopping stores the
    // recorded shortcut with upsertShortcut.
    [[nodiscard]] bool isRecordingShortcut() const;
    void startShortcutRecording();
    std::optional<TerminalShortcut> stopShortcutRecording();
    // Replaces every shortcut with the same id by the normalized one at the front of the list;
    // the list keeps its first maxStoredShortcuts.
    void upsertShortcut(const TerminalShortcut& shortcut);
    // Each sets one value of the shortcut with the id, and its updatedAt, in place and persists
    // the list; an id no shortcut has changes nothing.
    void renameShortcut(const Uuid& id, const std::string& title);
    void setShortcutRequiresAuthentication(bool value, const Uuid& id);
    void setShortcutAllowsAutomationPlayback(bool value, const Uuid& id);

    // File transfer in the selected tab, when it runs: the tab's controller checks the request
    // and publishes every outcome as the tab's file-transfer status. Each publishes a change.
    void uploadFilesToSelectedTab(const std::vector<std::string>& files);
    void downloadFromSelectedTab(const std::string& remotePath, const std::string& destination);
    void cancelFileTransferInSelectedTab();

    // Closing and detaching. Each refuses while another close or detach runs.
    bool closeTab(const std::shared_ptr<TerminalSession>& session, bool force);
    bool handleCloseTabShortcut(std::optional<double> eventTimestamp);
    [[nodiscard]] std::shared_ptr<TerminalSession> detachTab(const std::shared_ptr<TerminalSession>& session);
    bool reattachTab(const std::shared_ptr<TerminalSession>& session);

    // Project layout: the live terminals are the tabs and the sessions of detached panels.
    void reconcileLayoutTerminals();
    void focusLayoutTerminal(const Uuid& terminalID) { selectProjectTerminal(terminalID); }
    void selectProjectTerminal(const Uuid& terminalID);
    void selectProject(const Uuid& projectID);
    // These throw Failure<TerminalProjectLayoutError>.
    Uuid createProject(std::string_view name, std::optional<std::string> directory);
    void renameProject(const Uuid& projectID, std::string_view name);
    void moveProjectTerminal(const Uuid& terminalID, const Uuid& projectID);
    // Null past the tab limit.
    std::shared_ptr<TerminalSession> splitProjectTerminal(const Uuid& terminalID, TerminalSplitAxis axis);
    void resizeProjectSplit(const Uuid& splitID, double ratio);
    bool closeProjectTab(const Uuid& tabID, bool force);
    void closeProjectTerminal(const std::shared_ptr<TerminalSession>& session);
    bool deleteProject(const Uuid& projectID, bool force);
    // One project without tabs per candidate folder that no project has yet; the layout is
    // stored only when every one was added. Returns how many were; throws
    // Failure<TerminalProjectLayoutError> and then changes nothing. Opens no tab.
    std::int64_t importProjects(const std::vector<TerminalProjectImportCandidate>& candidates);

    // The last-workspace snapshot. Both throw Failure<TerminalWorkspaceSnapshotError>, the
    // store's errors or (restore) Failure<TerminalProjectLayoutError>; a failed restore
    // changes nothing.
    void saveSnapshot();
    void restoreSnapshot();
    [[nodiscard]] std::shared_ptr<TerminalSession> sessionFromSnapshotTab(const TerminalWorkspaceSnapshot::Tab& tab);
    [[nodiscard]] std::optional<TerminalProfile> storedProfile(const TerminalProfile& profile) const;

    // Runtime recovery. runtimeRecord throws the record validation's error;
    // attachRetainedSessions throws Failure<TerminalProjectLayoutError> and then changes nothing.
    [[nodiscard]] TerminalRuntimeWorkspaceRecord runtimeRecord();
    [[nodiscard]] TerminalWorkspaceSnapshot::Tab runtimeRecordTab(const TerminalSession& session) const;
    [[nodiscard]] std::vector<std::shared_ptr<TerminalSession>>
    rebuiltSessions(const std::vector<TerminalWorkspaceSnapshot::Tab>& tabs, const std::vector<Uuid>& terminalIDs,
                    const std::vector<SSHConnectionProfile>& sshProfiles);
    [[nodiscard]] std::shared_ptr<TerminalSession> rebuiltSession(const TerminalWorkspaceSnapshot::Tab& tab,
                                                                  const Uuid& terminalID,
                                                                  const std::vector<SSHConnectionProfile>& sshProfiles);
    void attachRetainedSessions(const std::vector<TerminalRuntimeSessionInfo>& sessions,
                                const std::string& runtimeRoot);
    void prepareForExit();

    // This workspace as the recovery lifecycle sees it; shares ownership with it.
    [[nodiscard]] std::shared_ptr<TerminalRuntimeRecoverableWorkspace> recoverable();

private:
    // Applies `change` to the shortcut with the id, sets its updatedAt and saves it in place.
    void editShortcut(const Uuid& id, const std::function<void(TerminalShortcut&)>& change);
    class Recoverable;

    TerminalWorkspace(Dependencies dependencies, bool automaticallyStartProcesses,
                      std::weak_ptr<TerminalProfileStore> profileStore, Uuid runtimeWorkspaceID);
    void initialize(std::optional<TerminalRuntimeWorkspaceRecord> record, bool deferInitialTab);
    void restoreRuntimeRecord(const TerminalRuntimeWorkspaceRecord& record);
    void handleRegistryEvent(const TerminalSessionEvent& event);

    void addTab(const std::shared_ptr<TerminalSession>& session);
    // True when a new tab fits; otherwise raises `newTabRefused`.
    bool admitsNewTab();
    void removeTabAt(std::size_t index);
    // Puts `replacement` (a tab) where `old` stands and closes `old`.
    void replaceTab(const std::shared_ptr<TerminalSession>& old, const std::shared_ptr<TerminalSession>& replacement);
    void moveSelection(int step);
    // Of the recovery record's 1 MiB, what the tabs' command blocks may take together.
    static constexpr std::size_t recoveryCommandBlockBytes = 512 * 1024;
    void learnFrom(TerminalSession& session, const TerminalCommandBlock& block);
    void installPaneFocus(const std::shared_ptr<TerminalSession>& session);
    [[nodiscard]] bool isTab(const Uuid& id) const;
    [[nodiscard]] std::vector<std::shared_ptr<TerminalSession>> sessionsInCreationOrder() const;
    [[nodiscard]] std::vector<std::shared_ptr<TerminalSession>>
    registeredSessionsOf(const std::vector<Uuid>& terminals) const;
    bool confirmClosing(const std::vector<std::shared_ptr<TerminalSession>>& sessions,
                        const TerminalProjectCloseAlert& alert) const;
    void closeSessionOfProject(const std::shared_ptr<TerminalSession>& session);
    [[nodiscard]] Date now() const { return now_(); }

    MainQueue& main_;
    TerminalHostControllerFactory makeController_;
    Uptime uptime_;
    std::function<std::vector<SSHConnectionProfile>()> sshProfiles_;
    std::function<Date()> now_;
    TerminalAIArchiveFactory aiArchives_;
    std::weak_ptr<TerminalAttentionReporting> attentionReporter_;
    std::shared_ptr<Recoverable> recoverable_;
};

} // namespace corvane
