/*
 * Keeps one window's terminal tabs and the state that has to follow them: the session registry,
 * the selection, the project layout and the quick paths. make() builds the workspace, lists it
 * beside the process's others and then restores a record or opens a tab. Tabs opened here pass the
 * shared limit, get their callbacks in makeSession and enter the list through addTab; closeTab and
 * detachTab take them out through removeTabAt while isClosingTab is set. Changes to tabs,
 * selectedID and projectLayout run handlers bound in the constructor, so one assignment also
 * reaches the layout, the attention marks and the persistence hook.
 */
#include "app/model/workspace/TerminalWorkspace.h"

#include "app/model/L10n.h"
#include "app/model/session/TerminalWorkingDirectory.h"
#include "common/Log.h"
#include "runtime-core/text/UnicodeText.h"

#include <algorithm>

namespace corvane {

namespace {

// Every window's workspace of this process, for the tab limit the daemon sets for all of them.
std::vector<std::weak_ptr<TerminalWorkspace>>& liveWorkspaces()
{
    // The weak entries keep no workspace alive; one whose window is gone locks to null until
    // make() clears it out.
    static std::vector<std::weak_ptr<TerminalWorkspace>> workspaces;
    return workspaces;
}

} // namespace

// Creation takes two steps because weak_from_this yields an empty pointer inside the constructor.
// The object first gets its shared owner, then initialize installs the closures that need it.
std::shared_ptr<TerminalWorkspace> TerminalWorkspace::make(Dependencies dependencies, bool automaticallyStartProcesses,
                                                           std::weak_ptr<TerminalProfileStore> profileStore,
                                                           std::optional<TerminalRuntimeWorkspaceRecord> record,
                                                           bool deferInitialTab)
{
    // A record that fails validation is dropped; the window starts fresh and shows the issue.
    const bool recordGiven = record.has_value();
    if (record) {
        try {
            TerminalRuntimeWorkspaceRecord::validate(*record, workspaceLayoutReconciliation);
        } catch (const std::exception&) {
            record.reset();
        }
    }
    // A restored window goes on under the ID of its record; a fresh or rejected one gets a new ID.
    const Uuid id = record ? record->workspaceID : Uuid::random();
    auto workspace = std::shared_ptr<TerminalWorkspace>(
        new TerminalWorkspace(std::move(dependencies), automaticallyStartProcesses, std::move(profileStore), id));
    // True only when a record was given and rejected; starting without one is no issue.
    workspace->runtimeRecoveryIssue.load(recordGiven && !record);
    auto& live = liveWorkspaces();
    std::erase_if(live, [](const auto& weak) { return weak.expired(); });
    // Listed before initialize, so that roomForTabs counts this window's own sessions from the
    // first tab on.
    live.push_back(workspace);
    workspace->initialize(std::move(record), deferInitialTab);
    return workspace;
}

// A missing clock falls back to the system's, so uptime_ and now_ can be called without a test.
TerminalWorkspace::TerminalWorkspace(Dependencies dependencies, bool automaticallyStartProcesses,
                                     std::weak_ptr<TerminalProfileStore> profileStore, Uuid runtimeWorkspaceID)
    : runtimeWorkspaceID(runtimeWorkspaceID), runtimeRecoveryIssue(objectWillChange, false),
      runtimeDiscoveryInProgress(objectWillChange, false), newTabRefused(objectWillChange, false),
      tabs(objectWillChange, {}), selectedID(objectWillChange, std::nullopt),
      projectLayout(objectWillChange, TerminalProjectLayout::empty()), sessionTunnelPresets(objectWillChange, {}),
      quickPathRecords(objectWillChange, {}), blacklistedQuickPaths(objectWillChange, {}),
      blacklistedCommands(objectWillChange, {}), shortcuts(objectWillChange, {}), profileStore(std::move(profileStore)),
      automaticallyStartProcesses(automaticallyStartProcesses),
      tabCloseConfirmer(std::move(dependencies.tabCloseConfirmer)), main_(dependencies.main),
      makeController_(std::move(dependencies.makeController)),
      uptime_(dependencies.uptime ? std::move(dependencies.uptime) : Uptime([] { return monotonicSeconds(); })),
      sshProfiles_(std::move(dependencies.sshProfiles)),
      now_(dependencies.now ? std::move(dependencies.now) : std::function<Date()>([] { return Date::now(); })),
      aiArchives_(std::move(dependencies.aiArchives))
{
    // Capturing a plain `this` is enough in these three handlers, since the settings are members
    // and end with the workspace.
    tabs.bind([this](const auto&) { reconcileLayoutTerminals(); });
    selectedID.bind([this](const std::optional<Uuid>& previous) {
        const auto& current = selectedID();
        // Clearing the selection or assigning the same ID again leaves the layout's focus and the
        // attention marks alone.
        if (current == previous || !current)
            return;
        selectProjectTerminal(*current);
        if (!suppressAttentionAutoRead)
            sessionRegistry.attention()->markViewed(*current, now());
    });
    projectLayout.bind([this](const TerminalProjectLayout& previous) {
        if (projectLayout() == previous)
            return;
        if (projectLayoutRevision == std::numeric_limits<std::uint64_t>::max())
            std::abort(); // never wraps
        // Raised before the hook runs, so that a hook reading the revision sees the number of the
        // new layout.
        ++projectLayoutRevision;
        if (onRuntimePersistenceNeeded)
            onRuntimePersistenceNeeded();
    });
}

TerminalWorkspace::~TerminalWorkspace()
{
    // Members outlive the destructor body, so the registry can still be reached here.
    if (projectEventObservation)
        sessionRegistry.events()->removeObserver(*projectEventObservation);
}

void TerminalWorkspace::initialize(std::optional<TerminalRuntimeWorkspaceRecord> record, bool deferInitialTab)
{
    // A strong pointer would form a cycle, as the workspace owns the registry whose events hold
    // this closure. Observing starts before tabs are restored or opened, so their events are seen
    // too.
    std::weak_ptr<TerminalWorkspace> weak = weak_from_this();
    projectEventObservation = sessionRegistry.events()->observe([weak](const TerminalSessionEvent& event) {
        if (auto self = weak.lock())
            self->handleRegistryEvent(event);
    });
    if (record)
        restoreRuntimeRecord(*record);
    else if (!deferInitialTab)
        openNewTab();
}

void TerminalWorkspace::handleRegistryEvent(const TerminalSessionEvent& event)
{
    using Kind = TerminalSessionEventKind;
    if (event.kind == Kind::closed || event.kind == Kind::locationChanged)
        reconcileLayoutTerminals();
    // The recovery record goes once the registry is empty, not once the tab list is: sessions in
    // detached panels still need it.
    if (event.kind == Kind::closed && sessionRegistry.sessions().empty() && onRuntimeRecordRemovalNeeded)
        onRuntimeRecordRemovalNeeded();
    // These changes happen inside the registry and pass through no Setting of the workspace, so
    // observers are notified by hand.
    if (event.kind == Kind::agentChanged || event.kind == Kind::attentionCreated || event.kind == Kind::attentionUpdated
        || event.kind == Kind::attentionResolved)
        objectWillChange.notify();
}

void TerminalWorkspace::setAttentionReporter(std::weak_ptr<TerminalAttentionReporting> reporter)
{
    attentionReporter_ = std::move(reporter);
    for (const auto& tab : tabs())
        tab->attentionReporter = attentionReporter_;
}

// Builds and wires a session but neither lists nor registers it; the opening functions do that
// through addTab. The callbacks hold the workspace weakly, because it owns the session and a
// strong pointer back would keep both alive.
std::shared_ptr<TerminalSession> TerminalWorkspace::makeSession(TerminalLaunchConfiguration launch, Uuid id)
{
    const auto sequence = nextSequence;
    auto session = TerminalSession::make(main_, sequence, std::move(launch), id, makeController_);
    std::weak_ptr<TerminalWorkspace> weak = weak_from_this();
    session->onRuntimeIdentityChanged = [weak] {
        if (auto self = weak.lock(); self && self->onRuntimePersistenceNeeded)
            self->onRuntimePersistenceNeeded();
    };
    // Without a hook the answer is none, the same as from a hook that reports no error.
    session->onRuntimeCreationChanged = [weak]() -> std::optional<TerminalRuntimeClientError> {
        if (auto self = weak.lock(); self && self->onRuntimeCreationPersistence)
            return self->onRuntimeCreationPersistence();
        return std::nullopt;
    };
    session->onRuntimeOutputRendered = [weak] {
        if (auto self = weak.lock(); self && self->onRuntimeOutputRendered)
            self->onRuntimeOutputRendered();
    };
    // The session is held weakly as well: a closure stored in the session must not own it, or it
    // would never be freed.
    session->onNewLocalTerminal = [weak, weakSession = std::weak_ptr<TerminalSession>(session)] {
        auto self = weak.lock();
        if (!self)
            return;
        auto ended = weakSession.lock();
        std::optional<std::string> directory;
        // Only a local shell hands its directory on. For another kind of tab it stays empty and
        // resolvedStartDirectory chooses.
        if (ended && ended->launchConfiguration.isLocalShell())
            directory = ended->launchConfiguration.startDirectory();
        // The new tab is opened before the ended one is touched, so a refusal at the tab limit
        // returns null and leaves the ended tab in place.
        auto opened = self->openNewTab(directory, std::nullopt);
        // A tab whose session the daemon no longer has gives its place to the new one.
        if (ended && opened && ended->state().isExited())
            self->replaceTab(ended, opened);
    };
    session->onRuntimeReconnect = [weak, id = session->id] {
        auto self = weak.lock();
        if (!self)
            return;
        // One daemon serves every tab: those that lost it with this one reconnect as well.
        std::vector<std::shared_ptr<TerminalSession>> lost;
        // The session that asked is skipped. The others are gathered before any reconnects, so
        // changes to the session map cannot disturb this loop.
        for (const auto& [other, s] : self->sessionRegistry.sessions())
            if (other != id && s && s->runtimeConnectionIssue() == TerminalRuntimePresentationIssue::disconnected)
                lost.push_back(s);
        for (const auto& s : lost)
            s->controller().reconnectRuntime();
    };
    session->attentionReporter = attentionReporter_;
    session->aiArchives = aiArchives_;
    session->commandCompletionHandler = [weak](TerminalSession& s, const TerminalCommandBlock& block) {
        if (auto self = weak.lock())
            self->learnFrom(s, block);
    };
    // Raised only after the session is built and wired, so a failure on the way uses up no number.
    nextSequence = sequence + 1;
    return session;
}

std::optional<std::string>
TerminalWorkspace::resolvedStartDirectory(const std::optional<std::string>& directory,
                                          const std::optional<TerminalProfile>& profile) const
{
    // A directory given by the caller is final: if it does not normalize, the result is none and
    // nothing else is tried. A profile's unusable directory, by contrast, falls through to the
    // selected tab.
    if (directory)
        return TerminalWorkingDirectory::normalized(directory);
    if (profile && !profile->workingDirectory.empty()) {
        if (auto resolved = TerminalWorkingDirectory::normalized(profile->workingDirectory))
            return resolved;
    }
    // The directory of a tab that is not a local shell may belong to another machine, so it is no
    // start for a local one.
    if (auto selected = selectedSession(); selected && selected->launchConfiguration.isLocalShell()) {
        if (auto current = TerminalWorkingDirectory::normalized(selected->currentDirectory()))
            return current;
        return TerminalWorkingDirectory::normalized(selected->launchConfiguration.startDirectory());
    }
    return std::nullopt;
}

// Counts registered sessions rather than entries of the tab list, so sessions in detached panels
// take up room as well.
std::size_t TerminalWorkspace::roomForTabs() const
{
    // Tabs of every window, this one's among them (make() lists it): each keeps its daemon
    // session until it closes, so the window's own bound is never the tighter one.
    std::size_t held = 0;
    for (const auto& weak : liveWorkspaces())
        if (const auto workspace = weak.lock())
            held += workspace->sessionRegistry.sessions().size();
    // Guards the unsigned subtraction: with a limit of 10 and 12 sessions held, the result is 0
    // and not a huge wrapped number.
    return held < maximumTabs ? maximumTabs - held : 0;
}

std::optional<std::string> TerminalWorkspace::newTabRefusal() const
{
    if (roomForTabs() > 0)
        return std::nullopt;
    const auto limit = static_cast<std::int64_t>(maximumTabs);
    // This window's sessions alone reach the limit here; below, it takes the other windows'
    // sessions to reach it.
    if (sessionRegistry.sessions().size() >= maximumTabs)
        return L10n::format("tabs.limit.window", {limit});
    return L10n::format("tabs.limit.all_windows", {limit});
}

bool TerminalWorkspace::admitsNewTab()
{
    if (roomForTabs() > 0)
        return true;
    newTabRefused.set(true);
    return false;
}

std::shared_ptr<TerminalSession> TerminalWorkspace::openNewTab(std::optional<std::string> directory,
                                                               std::optional<TerminalProfile> profile)
{
    if (!admitsNewTab())
        return nullptr;
    std::optional<TerminalProfile> chosen;
    // The caller's profile wins over the store's default. With neither, no profile is set and the
    // start directory comes from the caller or the selected tab.
    if (profile)
        chosen = profile->normalized();
    else if (auto store = profileStore.lock())
        chosen = store->defaultProfile().normalized();
    // Has to run before the profile may be reset below, because its working directory still
    // counts, and before addTab, which would make the new tab the selected one.
    auto start = resolvedStartDirectory(directory, chosen);
    if (chosen && chosen->usesDefaultShellSettings())
        chosen.reset();
    auto session = makeSession(TerminalLaunchConfiguration::localShell(std::move(start), std::move(chosen)),
                               Uuid::random());
    addTab(session);
    return session;
}

std::shared_ptr<TerminalSession> TerminalWorkspace::openCommandTab(std::vector<std::string> command,
                                                                   std::optional<std::string> directory)
{
    // Nothing to run means a plain shell tab, which also takes up the default profile that command
    // tabs go without.
    if (command.empty())
        return openNewTab(std::move(directory));
    if (!admitsNewTab())
        return nullptr;
    auto start = resolvedStartDirectory(directory, std::nullopt);
    auto session = makeSession(
        TerminalLaunchConfiguration::localShell(std::move(start), std::nullopt, std::move(command)), Uuid::random());
    addTab(session);
    return session;
}

std::shared_ptr<TerminalSession> TerminalWorkspace::openSSHTab(const SSHConnectionProfile& profile)
{
    if (!admitsNewTab())
        return nullptr;
    auto session = makeSession(TerminalLaunchConfiguration::ssh(profile), Uuid::random());
    addTab(session);
    return session;
}

void TerminalWorkspace::addTab(const std::shared_ptr<TerminalSession>& session)
{
    session->attentionReporter = attentionReporter_;
    // Listing comes before selecting: this change reconciles the layout, so the terminal has its
    // place there when the selection handler focuses it.
    tabs.modify([&](auto& list) { list.push_back(session); });
    sessionRegistry.registerSession(session, TerminalSessionLocation::mainWindow);
    observeQuickPaths(session);
    selectedID.set(session->id);
    session->markAttentionViewed();
    if (automaticallyStartProcesses) {
        // The start is queued on the main queue, and the weak pointer lets it lapse when the
        // session is gone by then.
        main_.post([weakSession = std::weak_ptr<TerminalSession>(session)] {
            if (auto s = weakSession.lock())
                s->startProcessIfNeeded();
        });
    }
}

void TerminalWorkspace::observeQuickPaths(const std::shared_ptr<TerminalSession>& session)
{
    if (!session->launchConfiguration.isLocalShell())
        return;
    // Records where the tab is now; the connection below covers later changes. It is keyed by tab
    // ID, so removeTabAt can drop it with the tab.
    recordQuickPathVisit(session->currentDirectory(), *session);
    std::weak_ptr<TerminalWorkspace> weak = weak_from_this();
    std::weak_ptr<TerminalSession> weakSession = session;
    quickPathCancellables[session->id] = session->currentDirectory.changes().connect(
        [weak, weakSession](const std::optional<std::string>& directory) {
            auto self = weak.lock();
            auto s = weakSession.lock();
            if (self && s)
                self->recordQuickPathVisit(directory, *s);
        });
}

void TerminalWorkspace::recordQuickPathVisit(const std::optional<std::string>& directory,
                                             const TerminalSession& session)
{
    const auto path = TerminalWorkingDirectory::normalized(directory);
    // A blacklisted directory returns before the tab's last path is updated: going from /a into a
    // blacklisted one and back to /a counts /a once.
    if (!path || blacklistedQuickPaths().contains(*path))
        return;
    // Repeated reports of one directory are a single visit. From an empty list, /a, /a, /b, /a in
    // one tab leaves /a at 2 and /b at 1.
    if (const auto it = lastRecordedQuickPathByTab.find(session.id);
        it != lastRecordedQuickPathByTab.end() && it->second == *path)
        return;
    lastRecordedQuickPathByTab[session.id] = *path;
    quickPathRecords.set(TerminalQuickPathStore::recordVisit(*path, quickPathRecords(), Date::now()));
    if (onQuickPathsChanged)
        onQuickPathsChanged();
}

void TerminalWorkspace::learnFrom(TerminalSession& session, const TerminalCommandBlock& block)
{
    // The context stored with the block comes first, since the session may have changed directory
    // or user since the command ran.
    const auto context = block.executionContext ? *block.executionContext : session.executionContext();
    std::string key;
    for (std::size_t i = 0; i < block.command.size(); ++i) {
        if (block.command[i] == '\r' && i + 1 < block.command.size() && block.command[i + 1] == '\n')
            continue; // CR LF becomes one LF
        key.push_back(block.command[i]);
    }
    // The key serves the blacklist test alone: "ls\r\n" becomes "ls\n" and then "ls". learnCommand
    // still gets the block unaltered.
    key = std::string(text::trimmed(key));
    if (blacklistedCommands().contains(key))
        return;
    if (learnCommand && learnCommand(block, context, Date::now()) && onLearnedCommandsChanged)
        onLearnedCommandsChanged();
}

void TerminalWorkspace::handleNewTabShortcut(std::optional<double> eventTimestamp)
{
    if (!eventTimestamp) {
        const double now = uptime_();
        // With the guard at 0.2 s, presses at 10.0, 10.15 and 10.25 open two tabs: the second is
        // dropped and does not move the mark. The initial minus infinity lets the first press
        // through.
        if (!(now - lastShortcutNewTabUptime > newTabGuardSeconds))
            return;
        lastShortcutNewTabUptime = now;
    } else {
        // One key event delivered twice carries the same timestamp and opens one tab; events with
        // different timestamps pass, however close together.
        if (lastShortcutNewTabEventTimestamp == eventTimestamp)
            return;
        lastShortcutNewTabEventTimestamp = eventTimestamp;
    }
    openNewTab();
}

void TerminalWorkspace::openQuickPath(const std::string& path)
{
    // A path that no longer normalizes opens nothing and is handed to the removal hook instead.
    if (auto directory = TerminalWorkingDirectory::normalized(path))
        openNewTab(*directory, std::nullopt);
    else if (removeQuickPath)
        removeQuickPath(path);
}

std::shared_ptr<TerminalSession> TerminalWorkspace::selectedSession() const
{
    const auto& id = selectedID();
    if (!id)
        return nullptr;
    const auto& list = tabs();
    for (const auto& tab : list) {
        if (tab->id == *id)
            return tab;
    }
    // A selected ID that matches no tab falls back to the first one, whereas no selection at all
    // gives null above even when tabs exist.
    return list.empty() ? nullptr : list.front();
}

void TerminalWorkspace::select(const std::shared_ptr<TerminalSession>& session)
{
    selectedID.set(session->id);
    // The selectedID handler returns early when this tab was already selected, so the mark is made
    // here as well.
    if (!suppressAttentionAutoRead)
        session->markAttentionViewed();
}

void TerminalWorkspace::moveSelection(int step)
{
    const auto& list = tabs();
    const auto count = static_cast<std::ptrdiff_t>(list.size());
    if (count < 2)
        return;
    std::ptrdiff_t current = 0;
    if (auto selected = selectedSession()) {
        const auto it = std::find(list.begin(), list.end(), selected);
        current = it - list.begin();
    }
    // Adding count keeps the dividend from going negative: with 3 tabs, one step back from 0 gives
    // (0 - 1 + 3) % 3 = 2. This holds for steps down to -count; the callers pass 1 and -1.
    const auto next = list[static_cast<std::size_t>((current + step + count) % count)];
    selectedID.set(next->id);
    next->markAttentionViewed();
}

void TerminalWorkspace::selectTab(std::ptrdiff_t index)
{
    const auto& list = tabs();
    if (index < 0 || index >= static_cast<std::ptrdiff_t>(list.size()))
        return;
    // Copies the pointer, so the session stays alive even if a selection handler changes the list.
    const auto tab = list[static_cast<std::size_t>(index)];
    selectedID.set(tab->id);
    tab->markAttentionViewed();
}

// MARK: closing and detaching

bool TerminalWorkspace::isTab(const Uuid& id) const
{
    const auto& list = tabs();
    return std::any_of(list.begin(), list.end(), [&](const auto& tab) { return tab->id == id; });
}

void TerminalWorkspace::replaceTab(const std::shared_ptr<TerminalSession>& old,
                                   const std::shared_ptr<TerminalSession>& replacement)
{
    const auto& list = tabs();
    const auto find = [&](const Uuid& id) {
        return std::find_if(list.begin(), list.end(), [&](const auto& tab) { return tab->id == id; });
    };
    const auto at = find(old->id);
    const auto from = find(replacement->id);
    if (at == list.end() || from == list.end())
        return;
    const auto index = at - list.begin();
    const auto source = from - list.begin();
    tabs.modify([&](auto& tabList) {
        // The replacement was appended last, so erasing it does not shift the old tab's index: [A,
        // old, B, new] becomes [A, new, old, B].
        auto moved = tabList[static_cast<std::size_t>(source)];
        tabList.erase(tabList.begin() + source);
        tabList.insert(tabList.begin() + index, std::move(moved));
    });
    // In the projects too: the new terminal stands where the old one stood, in its pane.
    auto layout = projectLayout();
    if (layout.locateTerminal(old->id) && layout.locateTerminal(replacement->id)) {
        try {
            // Opening the replacement gave it a place of its own in the layout. That goes first,
            // or the mapping below would leave its ID there twice.
            layout.removeTerminal(replacement->id);
            for (auto& project : layout.projects)
                for (auto& tab : project.tabs) {
                    tab.layout = tab.layout.mappingTerminals(
                        [&](const Uuid& terminal) { return terminal == old->id ? replacement->id : terminal; });
                    if (tab.focusedTerminalID == old->id)
                        tab.focusedTerminalID = replacement->id;
                }
            // All edits are made on a copy and checked before it is set. A throw leaves
            // projectLayout as it was, while the tab move stands and the old tab is still closed.
            layout.validate();
            projectLayout.set(std::move(layout));
        } catch (const std::exception&) {
            systemLog("Corvane could not put the new terminal in the ended one's place");
        }
    }
    (void)closeTab(old, true);
    // Closing the old tab may have moved the focus, so the replacement is focused last.
    selectProjectTerminal(replacement->id);
}

void TerminalWorkspace::removeTabAt(std::size_t index)
{
    // The ID is copied before the erase, after which the index names another tab or none.
    const Uuid id = tabs()[index]->id;
    tabs.modify([&](auto& list) { list.erase(list.begin() + static_cast<std::ptrdiff_t>(index)); });
    quickPathCancellables.erase(id);
    lastRecordedQuickPathByTab.erase(id);
}

bool TerminalWorkspace::closeTab(const std::shared_ptr<TerminalSession>& session, bool force)
{
    if (isClosingTab || !session)
        return false;
    const auto& list = tabs();
    const auto it = std::find_if(list.begin(), list.end(), [&](const auto& tab) { return tab->id == session->id; });
    if (it == list.end())
        return false;
    const auto index = static_cast<std::size_t>(it - list.begin());
    // Raised before the question, since a modal one can let further events in; a second close or
    // detach then returns at once. Both returns below lower it again.
    isClosingTab = true;
    if (!force && tabCloseConfirmer && !tabCloseConfirmer->confirmClose(*session)) {
        isClosingTab = false;
        return false;
    }
    session->close();
    removeTabAt(index);

    const auto& remaining = tabs();
    if (remaining.empty()) {
        // The selection is already clear when the hook runs, but isClosingTab is still set, so a
        // close or detach attempted from inside the hook is refused.
        selectedID.set(std::nullopt);
        if (onAllTabsClosed)
            onAllTabsClosed();
    } else if (selectedID() == session->id) {
        // The layout's focused terminal, but only when it is a tab of this window: a session
        // shown in a detached panel is never the selected tab.
        auto next = projectLayout().focusedTerminalID();
        // Otherwise the tab that moved into the closed one's place is taken, or the new last one:
        // closing index 2 of 3 leaves two tabs, and min(2, 1) picks index 1.
        if (!next || !isTab(*next))
            next = remaining[std::min(index, remaining.size() - 1)]->id;
        selectedID.set(next);
        if (!suppressAttentionAutoRead)
            if (auto selected = selectedSession())
                selected->markAttentionViewed();
    }
    isClosingTab = false;
    return true;
}

bool TerminalWorkspace::handleCloseTabShortcut(std::optional<double> eventTimestamp)
{
    // Tested before the guards, so a press during a running close leaves their marks untouched.
    if (isClosingTab)
        return false;
    if (!eventTimestamp) {
        const double now = uptime_();
        if (!(now - lastShortcutCloseTabUptime > closeTabGuardSeconds))
            return false;
        lastShortcutCloseTabUptime = now;
    } else {
        if (lastShortcutCloseTabEventTimestamp == eventTimestamp)
            return false;
        lastShortcutCloseTabEventTimestamp = eventTimestamp;
        // The clock is noted for timestamped events too, so a call without a timestamp within 0.2
        // s of this one is dropped as well.
        lastShortcutCloseTabUptime = uptime_();
    }
    auto selected = selectedSession();
    if (!selected)
        return false;
    return closeTab(selected, false);
}

std::shared_ptr<TerminalSession> TerminalWorkspace::detachTab(const std::shared_ptr<TerminalSession>& session)
{
    if (isClosingTab || !session)
        return nullptr;
    const auto& list = tabs();
    const auto it = std::find_if(list.begin(), list.end(), [&](const auto& tab) { return tab->id == session->id; });
    if (it == list.end())
        return nullptr;
    const auto index = static_cast<std::size_t>(it - list.begin());
    isClosingTab = true;
    // The location changes while the session is still a tab. Once it leaves the list, only the
    // registry tells the layout that its terminal lives on in a panel.
    sessionRegistry.updateLocation(session->id, TerminalSessionLocation::detached);
    removeTabAt(index);

    const auto& remaining = tabs();
    if (remaining.empty()) {
        // Detaching the last tab opens a fresh one, subject to the tab limit; isClosingTab does
        // not bar opening.
        openNewTab();
    } else if (selectedID() == session->id) {
        const auto next = remaining[std::min(index, remaining.size() - 1)];
        selectedID.set(next->id);
        next->markAttentionViewed();
    }
    isClosingTab = false;
    return session;
}

bool TerminalWorkspace::reattachTab(const std::shared_ptr<TerminalSession>& session)
{
    // A closed session never comes back: it could not be closed or unregistered again.
    if (!session || session->sessionWasClosed || isTab(session->id))
        return false;
    // The reporter may have changed while the session was detached, since setAttentionReporter
    // updates just the tabs in the list.
    session->attentionReporter = attentionReporter_;
    tabs.modify([&](auto& list) { list.push_back(session); });
    // Sets the location back from detached. The session kept counting toward the tab limit in its
    // panel, so no admission is asked for.
    sessionRegistry.registerSession(session, TerminalSessionLocation::mainWindow);
    // removeTabAt dropped the connection and the last path, so observing starts over and the
    // present directory counts as a new visit.
    observeQuickPaths(session);
    selectedID.set(session->id);
    session->markAttentionViewed();
    return true;
}

} // namespace corvane
