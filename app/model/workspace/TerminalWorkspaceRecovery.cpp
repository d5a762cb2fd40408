/*
 * Turns a window's live sessions into stored form and back, along two separate paths. The recovery
 * path writes runtimeRecord() with the runtime fields needed to find a retained session again, and
 * comes back through restoreRuntimeRecord; sessions that no tab claims enter through
 * attachRetainedSessions. The last-workspace path saves plain tabs with saveSnapshot, and
 * restoreSnapshot turns them into new sessions with new IDs. Both paths work on the session
 * registry, the tab list, the project layout and the selection, which must speak of the same
 * terminal IDs. For that reason the restoring methods build sessions and layout in local variables
 * first and publish them afterwards.
 */
#include "app/model/L10n.h"
#include "app/model/session/TerminalWorkingDirectory.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "runtime-core/protocol/AppVersion.h"

#include <algorithm>
#include <set>

namespace corvane {

namespace {

using SnapshotFailure = Failure<TerminalWorkspaceSnapshotError>;
using Tab = TerminalWorkspaceSnapshot::Tab;

} // namespace

// MARK: the recovery lifecycle's view

class TerminalWorkspace::Recoverable final : public TerminalRuntimeRecoverableWorkspace {
public:
    explicit Recoverable(TerminalWorkspace& workspace) : workspace_(workspace) {}

    Uuid runtimeWorkspaceID() const override { return workspace_.runtimeWorkspaceID; }
    void setRuntimeRecoveryIssue(bool issue) override { workspace_.runtimeRecoveryIssue.set(issue); }
    void setRuntimeDiscoveryInProgress(bool inProgress) override
    {
        workspace_.runtimeDiscoveryInProgress.set(inProgress);
    }
    std::vector<Uuid> registeredSessionIDs() const override
    {
        std::vector<Uuid> ids;
        for (const auto& [id, session] : workspace_.sessionRegistry.sessions())
            ids.push_back(id);
        return ids;
    }
    // Reaches just the sessions registered at the time of the call. Sessions adopted later get
    // their root from attachRetainedSessions itself.
    void setRuntimeRecoveryRoot(const std::string& root) override
    {
        for (const auto& [id, session] : workspace_.sessionRegistry.sessions())
            session->runtimeRecoveryRoot = root;
    }
    void setRuntimeHooks(TerminalRuntimeWorkspaceHooks hooks) override
    {
        // The four hooks are replaced together, so one left empty in the argument also clears the
        // hook set before.
        workspace_.onRuntimePersistenceNeeded = std::move(hooks.onRuntimePersistenceNeeded);
        workspace_.onRuntimeCreationPersistence = std::move(hooks.onRuntimeCreationPersistence);
        workspace_.onRuntimeOutputRendered = std::move(hooks.onRuntimeOutputRendered);
        workspace_.onRuntimeRecordRemovalNeeded = std::move(hooks.onRuntimeRecordRemovalNeeded);
    }
    TerminalRuntimeWorkspaceRecord runtimeRecord() override { return workspace_.runtimeRecord(); }
    void adoptRetainedSessions(const std::vector<TerminalRuntimeSessionInfo>& sessions,
                               const std::string& root) override
    {
        workspace_.attachRetainedSessions(sessions, root);
    }
    void openNewTab() override { (void)workspace_.openNewTab(); }
    void prepareForExit() override { workspace_.prepareForExit(); }

private:
    // A plain reference, because the workspace owns this view through recoverable_. A strong
    // pointer back would be a cycle that keeps the two alive forever.
    TerminalWorkspace& workspace_;
};

// Hands out the view with the workspace's own ownership: the view is made once, and the returned
// pointer shares the workspace's reference count while pointing at the view. Whoever holds it
// therefore keeps the workspace alive, and the view's reference stays valid. The workspace must
// already be held by a shared_ptr, so this cannot be called from its constructor.
std::shared_ptr<TerminalRuntimeRecoverableWorkspace> TerminalWorkspace::recoverable()
{
    if (!recoverable_)
        recoverable_ = std::make_shared<Recoverable>(*this);
    return std::shared_ptr<TerminalRuntimeRecoverableWorkspace>(shared_from_this(), recoverable_.get());
}

// MARK: records

std::vector<std::shared_ptr<TerminalSession>> TerminalWorkspace::sessionsInCreationOrder() const
{
    std::vector<std::shared_ptr<TerminalSession>> sessions;
    for (const auto& [id, session] : sessionRegistry.sessions())
        sessions.push_back(session);
    // The registry is walked in the order of its own container, so the creation order has to come
    // from the sequence numbers. Records and snapshots both take their tab order from here.
    std::stable_sort(sessions.begin(), sessions.end(),
                     [](const auto& a, const auto& b) { return a->sequence < b->sequence; });
    return sessions;
}

// Describes one session for the recovery record. Its counterpart is rebuiltSession: a runtime
// field added here needs its place there too, or it is lost at the next restore.
Tab TerminalWorkspace::runtimeRecordTab(const TerminalSession& session) const
{
    Tab tab;
    if (const auto* ssh = session.launchConfiguration.sshProfile()) {
        // A copy, so clearing fields here leaves the running session's configuration alone. Extra
        // options, startup commands, prompt and environment stay out of the record; rebuiltSession
        // gets them back by looking up the stored profile by its ID.
        auto profile = *ssh;
        profile.extraOptions.clear();
        profile.startupCommands.clear();
        tab = Tab::ssh(profile);
    } else {
        auto profile = session.launchConfiguration.localProfile();
        if (profile) {
            profile->customPrompt.clear();
            profile->environment.clear();
            profile->startupCommands.clear();
        }
        // The directory the session is in now goes before the one it was launched with, which
        // serves when the current one is not known.
        auto directory = session.currentDirectory() ? session.currentDirectory()
                                                    : session.launchConfiguration.startDirectory();
        tab = Tab::local(std::move(directory), profile);
    }
    tab.terminalID = session.id;
    // A rebuilt session has no runtimeInfo yet. Falling back to the generation it was restored
    // with keeps a record written in that interval from losing the link to the retained session.
    tab.runtimeGeneration = session.runtimeInfo() ? std::optional<Uuid>(session.runtimeInfo()->generation)
                                                  : session.runtimeGenerationToRestore;
    // A known generation is enough to demand an existing session. With the session's flag false
    // and a generation set, the record still says true.
    tab.runtimeRequiresExisting = session.runtimeRequiresExisting || tab.runtimeGeneration.has_value();
    tab.runtimePendingCreationEpoch = session.runtimePendingCreationEpoch;
    tab.runtimeRenderedCursor = session.runtimeRenderedCursor();
    // Empty lists are left unset instead of being recorded as empty; rebuiltSession turns an unset
    // one back into an empty list.
    if (!session.runtimeHiddenOutput.empty()) {
        tab.runtimeHiddenOutput = session.runtimeHiddenOutput;
        // Should the application end first, the frames its helper writes after are the span's too.
        if (session.runtimeHiddenOutputOpen)
            tab.runtimeHiddenOutput->back().openTail = true;
    }
    if (!session.runtimeOutputGrids.empty())
        tab.runtimeOutputGrids = session.runtimeOutputGrids;
    if (!session.runtimeRestarts.empty())
        tab.runtimeRestarts = session.runtimeRestarts;
    if (session.runtimeAttachOnly)
        tab.runtimeAttachOnly = true;
    return tab;
}

// Builds the record of this window from its registered sessions, detached ones included. The order
// of recordTabs is the creation order, and selectedIndex counts in that same order; it stays 0
// when the selected ID matches no session.
TerminalRuntimeWorkspaceRecord TerminalWorkspace::runtimeRecord()
{
    const auto sessions = sessionsInCreationOrder();
    std::vector<Tab> recordTabs;
    std::int64_t selectedIndex = 0;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        // The division cannot be by zero, since the loop runs only when there is a session. With
        // four sessions each may use a quarter of recoveryCommandBlockBytes, and what one tab
        // leaves unused does not pass to the others.
        recordTabs.push_back(runtimeRecordTab(*sessions[i]));
        // The blocks share a part of the record's size limit between the tabs.
        recordTabs.back().commandBlocks = Tab::recoveryCommandBlocks(sessions[i]->commandBlocks(),
                                                                     recoveryCommandBlockBytes / sessions.size(),
                                                                     TerminalWorkspaceSnapshot::fileCoding());
        if (selectedID() == sessions[i]->id)
            selectedIndex = static_cast<std::int64_t>(i);
    }
    // The layout is passed along here, so make() writes schema version 2 in spite of the 1 given.
    const auto snapshot = TerminalWorkspaceSnapshot::make(1, std::string(AppVersion::value), now(), selectedIndex,
                                                          std::move(recordTabs), projectLayout());
    // Joins the IDs still waiting from the last restored record with the sessions detached now.
    // Without the pending ones, a record written soon after a restore would forget which terminals
    // had their own panels. The set removes an ID found in both.
    std::set<Uuid> detached(pendingRestoredDetachedIDs.begin(), pendingRestoredDetachedIDs.end());
    for (const auto& [id, location] : sessionRegistry.locations())
        if (location == TerminalSessionLocation::detached)
            detached.insert(id);
    std::vector<Uuid> detachedIDs(detached.begin(), detached.end());
    // Sorting by text gives the same set of IDs the same order in each record.
    std::sort(detachedIDs.begin(), detachedIDs.end(),
              [](const Uuid& a, const Uuid& b) { return a.toString() < b.toString(); });

    TerminalRuntimeWorkspaceRecord record{.schemaVersion = 1,
                                          .workspaceID = runtimeWorkspaceID,
                                          .snapshot = snapshot.toJson(),
                                          .detachedIDs = std::move(detachedIDs)};
    // The check is handed workspaceLayoutReconciliation, which reads the layout fields back out of
    // the JSON just made. A layout that does not decode is the caller's exception here, not a
    // surprise at the next start.
    TerminalRuntimeWorkspaceRecord::validate(record, workspaceLayoutReconciliation);
    return record;
}

// MARK: rebuilding from a record

void TerminalWorkspace::restoreRuntimeRecord(const TerminalRuntimeWorkspaceRecord& record)
{
    // Decoding and reconciling fill these locals first, so a record that fails at either leaves
    // tabs, layout, registry and selection as they were.
    TerminalWorkspaceSnapshot snapshot;
    TerminalProjectLayout layout;
    std::vector<Uuid> ids;
    try {
        snapshot = TerminalWorkspaceSnapshot::fromJson(record.snapshot);
        for (const auto& tab : snapshot.tabs)
            if (tab.terminalID)
                ids.push_back(*tab.terminalID);
        layout = TerminalProjectLayout::reconcile(snapshot.layoutSnapshot(), ids, L10n::string("project.default"));
    } catch (const std::exception&) {
        return; // the window starts without tabs; the lifecycle opens or adopts one
    }
    // Without an sshProfiles_ source the list is empty, and each SSH tab is then rebuilt from its
    // recorded copy as one whose profile is missing.
    const auto sessions = rebuiltSessions(snapshot.tabs, ids,
                                          sshProfiles_ ? sshProfiles_() : std::vector<SSHConnectionProfile>{});
    tabs.set(sessions);
    projectLayout.set(layout);
    for (const auto& session : sessions) {
        sessionRegistry.registerSession(session, TerminalSessionLocation::mainWindow);
        observeQuickPaths(session);
    }
    // The rebuilt sessions were registered for the main window above, so the IDs of those that had
    // been detached are kept aside. runtimeRecord() goes on writing them from here.
    pendingRestoredDetachedIDs = record.detachedIDs;
    // The layout's focus decides the selection. Without one the first session is taken, and a
    // window without sessions selects nothing.
    if (auto focused = projectLayout().focusedTerminalID())
        selectedID.set(focused);
    else
        selectedID.set(sessions.empty() ? std::nullopt : std::optional<Uuid>(sessions.front()->id));
}

std::vector<std::shared_ptr<TerminalSession>>
TerminalWorkspace::rebuiltSessions(const std::vector<Tab>& recordTabs, const std::vector<Uuid>& terminalIDs,
                                   const std::vector<SSHConnectionProfile>& sshProfiles)
{
    std::vector<std::shared_ptr<TerminalSession>> sessions;
    for (std::size_t i = 0; i < std::min(recordTabs.size(), terminalIDs.size()); ++i)
        sessions.push_back(rebuiltSession(recordTabs[i], terminalIDs[i], sshProfiles));
    return sessions;
}

// Makes one session under its recorded terminal ID. The profile as stored today wins over the
// recorded copy, which lacks the fields runtimeRecordTab cleared; the copy serves only when the
// profile can no longer be found.
std::shared_ptr<TerminalSession> TerminalWorkspace::rebuiltSession(const Tab& tab, const Uuid& terminalID,
                                                                   const std::vector<SSHConnectionProfile>& sshProfiles)
{
    bool profileMissing = false;
    std::optional<TerminalLaunchConfiguration> launch;
    if (tab.kind == Tab::Kind::ssh && tab.sshProfile) {
        const auto found = std::find_if(sshProfiles.begin(), sshProfiles.end(),
                                        [&](const auto& p) { return p.id == tab.sshProfile->id; });
        profileMissing = found == sshProfiles.end();
        launch = TerminalLaunchConfiguration::ssh((profileMissing ? *tab.sshProfile : *found).normalized());
    } else if (tab.localProfile) {
        std::optional<TerminalProfile> found;
        // The store is held weakly. If it is gone, the profile counts as missing, just as if it
        // had been deleted.
        if (auto store = profileStore.lock())
            found = store->profileWithID(tab.localProfile->id);
        profileMissing = !found;
        launch = TerminalLaunchConfiguration::localShell(tab.localDirectory,
                                                         (found ? *found : *tab.localProfile).normalized());
    } else {
        // A tab without any profile is no missing profile: profileMissing stays false, and the
        // launch simply carries none.
        launch = TerminalLaunchConfiguration::localShell(tab.localDirectory, std::nullopt);
    }
    auto session = makeSession(std::move(*launch), terminalID);
    if (tab.commandBlocks)
        session->commands().restoreCommandBlocks(*tab.commandBlocks);
    session->runtimeGenerationToRestore = tab.runtimeGeneration;
    session->runtimePendingCreationEpoch = tab.runtimePendingCreationEpoch;
    session->runtimeRenderedCursorToRestore = tab.runtimeRenderedCursor;
    session->runtimeHiddenOutput = tab.runtimeHiddenOutput.value_or(std::vector<TerminalHiddenOutputSpan>{});
    session->runtimeOutputGrids = tab.runtimeOutputGrids.value_or(std::vector<TerminalOutputGrid>{});
    session->runtimeRestarts = tab.runtimeRestarts.value_or(std::vector<TerminalRuntimeOutputCursor>{});
    session->runtimeAttachOnly = tab.runtimeAttachOnly.value_or(false);
    if (session->runtimeAttachOnly)
        session->title.set(L10n::string("runtime.recovered_terminal"));
    // A missing profile also demands an existing session, because the recorded copy no longer says
    // how the terminal was started in full. With flag false and no generation, a deleted profile
    // alone makes this true.
    session->runtimeRequiresExisting = tab.runtimeRequiresExisting.value_or(false) || tab.runtimeGeneration
                                       || profileMissing;
    const auto profile = session->launchConfiguration.localProfile();
    // True for a local tab whose profile was found or never existed, that is not attach-only and
    // whose shell is not a custom one. A tab without a profile passes the last test, as there is
    // no shell kind to look at.
    session->runtimeRestoresLocalShell = tab.kind == Tab::Kind::local && !profileMissing && !session->runtimeAttachOnly
                                         && (!profile || profile->shell != ProfileShellKind::custom);
    return session;
}

// Adopts sessions that exist in the runtime but in no tab of this window, and puts them together
// in one new project. Sessions already registered are skipped, so a repeated call with the same
// list adds nothing and returns early.
void TerminalWorkspace::attachRetainedSessions(const std::vector<TerminalRuntimeSessionInfo>& sessions,
                                               const std::string& runtimeRoot)
{
    std::vector<TerminalRuntimeSessionInfo> unclaimed;
    // Only as many as the window can keep: the rest stay with the daemon for another window.
    const std::size_t room = roomForTabs();
    // The first ones in the given order win: with room for two and five unknown sessions, the
    // first two are taken.
    for (const auto& info : sessions)
        if (!sessionRegistry.sessions().contains(info.id) && unclaimed.size() < room)
            unclaimed.push_back(info);
    if (unclaimed.empty())
        return;
    // Read before the tab list grows, since afterwards the answer would be true in either case.
    const bool hadTabs = !tabs().empty();
    auto layout = projectLayout();
    const Uuid projectID = layout.createProject(L10n::string("runtime.recovered_project"), std::nullopt, std::nullopt);
    std::vector<std::shared_ptr<TerminalSession>> made;
    for (const auto& info : unclaimed) {
        auto session = makeSession(TerminalLaunchConfiguration::localShell(), info.id);
        session->runtimeRequiresExisting = true;
        session->runtimeGenerationToRestore = info.generation;
        // No recorded cursor exists for these sessions, so the output offset the runtime reports
        // is taken as the rendered position, tied to its generation.
        session->runtimeRenderedCursorToRestore = TerminalRuntimeOutputCursor{.generation = info.generation,
                                                                              .offset = info.outputOffset};
        // While an attach-only session is registered, saveSnapshot refuses the whole workspace.
        session->runtimeAttachOnly = true;
        session->runtimeRecoveryRoot = runtimeRoot;
        session->title.set(L10n::string("runtime.recovered_terminal"));
        made.push_back(std::move(session));
    }
    for (const auto& session : made)
        layout.createTab(projectID, session->id);
    // The new project must not take the selection from a user who has tabs open. projectLayout()
    // still returns the old layout, as the changed copy is published further down.
    if (hadTabs)
        layout.selectedProjectID = projectLayout().selectedProjectID;

    // Registry, tabs and layout are filled before the selection, the persistence hook and the
    // starts, so whatever these trigger finds the new sessions in place. A record written from the
    // hook includes them.
    for (const auto& session : made)
        sessionRegistry.registerSession(session, TerminalSessionLocation::mainWindow);
    tabs.modify([&](auto& list) { list.insert(list.end(), made.begin(), made.end()); });
    projectLayout.set(std::move(layout));
    // made cannot be empty here, because an empty unclaimed list has already returned.
    if (!hadTabs)
        selectedID.set(made.front()->id);
    if (onRuntimePersistenceNeeded)
        onRuntimePersistenceNeeded();
    // The starts are posted to run after this method. The weak pointers let a session go away in
    // the meantime without being kept alive or started.
    if (automaticallyStartProcesses)
        for (const auto& session : made)
            main_.post([weak = std::weak_ptr<TerminalSession>(session)] {
                if (auto s = weak.lock())
                    s->startProcessIfNeeded();
            });
}

// Detaches the viewers and goes no further: the sessions are not closed and stay in the registry.
void TerminalWorkspace::prepareForExit()
{
    for (const auto& [id, session] : sessionRegistry.sessions())
        session->detachViewer();
}

// MARK: the last-workspace snapshot

void TerminalWorkspace::saveSnapshot()
{
    const auto sessions = sessionsInCreationOrder();
    // One attach-only session is enough to refuse the save. Throwing before anything is written
    // leaves the earlier snapshot in place.
    if (std::any_of(sessions.begin(), sessions.end(), [](const auto& s) { return s->runtimeAttachOnly; }))
        throw SnapshotFailure(TerminalWorkspaceSnapshotError::unsupportedTab);
    std::vector<Tab> snapshotTabs;
    for (const auto& session : sessions) {
        Tab tab;
        // Profiles go in with their startup commands and environment, unlike in runtimeRecordTab.
        // An SSH tab is later rebuilt from this copy alone, without a lookup.
        if (const auto* ssh = session->launchConfiguration.sshProfile())
            tab = Tab::ssh(*ssh);
        else
            tab = Tab::local(session->currentDirectory() ? session->currentDirectory()
                                                         : session->launchConfiguration.startDirectory(),
                             session->launchConfiguration.localProfile());
        tab.terminalID = session->id;
        snapshotTabs.push_back(std::move(tab));
    }
    if (snapshotTabs.empty())
        throw SnapshotFailure(TerminalWorkspaceSnapshotError::emptyWorkspace);
    std::int64_t selectedIndex = 0;
    // The index counts in creation order, the order of snapshotTabs. It stays 0 when nothing is
    // selected or the selected session is not registered.
    if (const auto selected = selectedSession()) {
        const auto it = std::find(sessions.begin(), sessions.end(), selected);
        if (it != sessions.end())
            selectedIndex = it - sessions.begin();
    }
    TerminalWorkspaceSnapshotStore::save(TerminalWorkspaceSnapshot::make(
        1, std::string(AppVersion::value), now(), selectedIndex, std::move(snapshotTabs), projectLayout()));
}

// Gives the profile as it is stored now. Nothing comes back when the store is gone or no longer
// has the ID, and the caller then keeps the copy from the snapshot.
std::optional<TerminalProfile> TerminalWorkspace::storedProfile(const TerminalProfile& profile) const
{
    auto store = profileStore.lock();
    if (!store)
        return std::nullopt;
    auto found = store->profileWithID(profile.id);
    if (!found)
        return std::nullopt;
    return found->normalized();
}

// Each call makes a session with a random ID, so a restored snapshot never claims the terminal of
// the session it was saved from. An SSH tab without its profile throws, which ends the restore
// while the current tabs are still open.
std::shared_ptr<TerminalSession> TerminalWorkspace::sessionFromSnapshotTab(const Tab& tab)
{
    if (tab.kind == Tab::Kind::ssh) {
        if (!tab.sshProfile)
            throw SnapshotFailure(TerminalWorkspaceSnapshotError::unsupportedTab);
        return makeSession(TerminalLaunchConfiguration::ssh(tab.sshProfile->normalized()), Uuid::random());
    }
    std::optional<TerminalProfile> profile;
    if (tab.localProfile) {
        profile = tab.localProfile->normalized();
        if (auto stored = storedProfile(*profile))
            profile = std::move(stored);
    }
    // A profile that only repeats the default shell settings is dropped, so the tab launches as
    // one without a profile.
    if (profile && profile->usesDefaultShellSettings())
        profile.reset();
    return makeSession(TerminalLaunchConfiguration::localShell(TerminalWorkingDirectory::normalized(tab.localDirectory),
                                                               std::move(profile)),
                       Uuid::random());
}

// Replaces the window's tabs with the saved ones. What can fail (loading, making sessions,
// reconciling the layout) comes before the first tab is closed, so an error leaves the current
// tabs open. Keep new steps that may throw above that point.
void TerminalWorkspace::restoreSnapshot()
{
    const auto snapshot = TerminalWorkspaceSnapshotStore::load();
    if (snapshot.tabs.empty())
        throw SnapshotFailure(TerminalWorkspaceSnapshotError::emptyWorkspace);
    std::vector<std::shared_ptr<TerminalSession>> made;
    for (const auto& tab : snapshot.tabs)
        made.push_back(sessionFromSnapshotTab(tab));
    std::vector<Uuid> ids;
    for (const auto& session : made)
        ids.push_back(session->id);
    // The sessions have new IDs, while the snapshot's layout names the old ones. ids holds one
    // entry for each saved tab in the same order, which gives reconcile the positions to match
    // them by.
    auto layout = TerminalProjectLayout::reconcile(snapshot.layoutSnapshot(), ids, L10n::string("project.default"));
    // Sessions of detached panels survive the restore and keep a place in the layout; the
    // rebuilt selection stays.
    const auto focusedBefore = layout.focusedTerminalID();
    bool added = false;
    for (const auto& [id, location] : sessionRegistry.locations()) {
        if (location != TerminalSessionLocation::detached || layout.locateTerminal(id))
            continue;
        // Looked up again on each pass, because createTab and createProject change the layout and
        // an earlier pointer could be stale.
        const auto* project = layout.selectedProject();
        layout.createTab(project ? project->id
                                 : layout.createProject(L10n::string("project.default"), std::nullopt, std::nullopt),
                         id);
        added = true;
    }
    if (added && focusedBefore)
        layout.focusTerminal(*focusedBefore);

    // From here on the restore cannot fail.
    for (const auto& tab : std::vector(tabs()))
        tab->close();
    // Drops the observers and the remembered paths of the closed tabs; observeQuickPaths below
    // sets up those of the new ones.
    quickPathCancellables.clear();
    lastRecordedQuickPathByTab.clear();
    tabs.set(made);
    projectLayout.set(std::move(layout));
    for (const auto& session : made) {
        sessionRegistry.registerSession(session, TerminalSessionLocation::mainWindow);
        session->attentionReporter = attentionReporter_;
        observeQuickPaths(session);
    }
    // A saved index may lie outside the list: with three tabs, 7 becomes 2 and -1 becomes 0. The
    // upper bound is at least 0, since an empty snapshot has already thrown.
    const auto index = static_cast<std::size_t>(
        std::clamp<std::int64_t>(snapshot.selectedIndex, 0, static_cast<std::int64_t>(made.size()) - 1));
    const auto focused = projectLayout().focusedTerminalID();
    // The focus may lie on a detached panel, which is no tab of this window; the saved index
    // decides then.
    selectedID.set(focused && isTab(*focused) ? *focused : made[index]->id);
    sessionRegistry.attention()->markViewed(made[index]->id, now());
    if (automaticallyStartProcesses) {
        // One posted task starts the sessions in tab order, skipping any that went away before it
        // ran.
        std::vector<std::weak_ptr<TerminalSession>> starting(made.begin(), made.end());
        main_.post([starting] {
            for (const auto& weak : starting)
                if (auto s = weak.lock())
                    s->startProcessIfNeeded();
        });
    }
}

} // namespace corvane
