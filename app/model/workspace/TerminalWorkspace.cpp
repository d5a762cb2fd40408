#include "app/model/workspace/TerminalWorkspace.h"

#include "app/model/L10n.h"
#include "app/model/session/TerminalWorkingDirectory.h"
#include "common/Log.h"
#include "runtime-core/text/UnicodeText.h"

#include <algorithm>

namespace corvane {

std::shared_ptr<TerminalWorkspace> TerminalWorkspace::make(Dependencies dependencies, bool automaticallyStartProcesses,
                                                           std::weak_ptr<TerminalProfileStore> profileStore)
{
    return std::shared_ptr<TerminalWorkspace>(
        new TerminalWorkspace(std::move(dependencies), automaticallyStartProcesses, std::move(profileStore)));
}

TerminalWorkspace::TerminalWorkspace(Dependencies dependencies, bool automaticallyStartProcesses,
                                     std::weak_ptr<TerminalProfileStore> profileStore)
    : tabs(objectWillChange, {}),
      selectedID(objectWillChange, std::nullopt),
      projectLayout(objectWillChange, TerminalProjectLayout::empty()),
      quickPathRecords(objectWillChange, {}),
      blacklistedQuickPaths(objectWillChange, {}),
      blacklistedCommands(objectWillChange, {}),
      profileStore(std::move(profileStore)),
      automaticallyStartProcesses(automaticallyStartProcesses),
      main_(dependencies.main),
      makeController_(std::move(dependencies.makeController)),
      uptime_(dependencies.uptime ? std::move(dependencies.uptime) : Uptime([] { return monotonicSeconds(); }))
{
}

std::shared_ptr<TerminalSession> TerminalWorkspace::makeSession(TerminalLaunchConfiguration launch, Uuid id)
{
    const auto sequence = nextSequence;
    auto session = TerminalSession::make(main_, sequence, std::move(launch), id, makeController_);
    std::weak_ptr<TerminalWorkspace> weak = weak_from_this();
    session->onRuntimeIdentityChanged = [weak] {
        if (auto self = weak.lock(); self && self->onRuntimePersistenceNeeded)
            self->onRuntimePersistenceNeeded();
    };
    session->onRuntimeCreationChanged = [weak]() -> std::optional<TerminalRuntimeClientError> {
        if (auto self = weak.lock(); self && self->onRuntimeCreationPersistence)
            return self->onRuntimeCreationPersistence();
        return std::nullopt;
    };
    session->onRuntimeOutputRendered = [weak] {
        if (auto self = weak.lock(); self && self->onRuntimeOutputRendered)
            self->onRuntimeOutputRendered();
    };
    session->onNewLocalTerminal = [weak, weakSession = std::weak_ptr<TerminalSession>(session)] {
        auto self = weak.lock();
        if (!self)
            return;
        std::optional<std::string> directory;
        if (auto s = weakSession.lock(); s && s->launchConfiguration.isLocalShell())
            directory = s->launchConfiguration.startDirectory();
        self->openNewTab(directory, std::nullopt);
    };
    session->attentionReporter = attentionReporter;
    session->commandCompletionHandler = [weak](TerminalSession& s, const TerminalCommandBlock& block) {
        if (auto self = weak.lock())
            self->learnFrom(s, block);
    };
    nextSequence = sequence + 1;
    return session;
}

std::optional<std::string> TerminalWorkspace::resolvedStartDirectory(const std::optional<std::string>& directory,
                                                                     const std::optional<TerminalProfile>& profile) const
{
    if (directory)
        return TerminalWorkingDirectory::normalized(directory);
    if (profile && !profile->workingDirectory.empty()) {
        if (auto resolved = TerminalWorkingDirectory::normalized(profile->workingDirectory))
            return resolved;
    }
    if (auto selected = selectedSession(); selected && selected->launchConfiguration.isLocalShell()) {
        if (auto current = TerminalWorkingDirectory::normalized(selected->currentDirectory()))
            return current;
        return TerminalWorkingDirectory::normalized(selected->launchConfiguration.startDirectory());
    }
    return std::nullopt;
}

std::shared_ptr<TerminalSession> TerminalWorkspace::openNewTab(std::optional<std::string> directory,
                                                               std::optional<TerminalProfile> profile)
{
    std::optional<TerminalProfile> chosen;
    if (profile)
        chosen = profile->normalized();
    else if (auto store = profileStore.lock())
        chosen = store->defaultProfile().normalized();
    auto start = resolvedStartDirectory(directory, chosen);
    if (chosen && chosen->usesDefaultShellSettings())
        chosen.reset();
    auto session = makeSession(TerminalLaunchConfiguration::localShell(std::move(start), std::move(chosen)), Uuid::random());
    addTab(session);
    return session;
}

std::shared_ptr<TerminalSession> TerminalWorkspace::openSSHTab(const SSHConnectionProfile& profile)
{
    auto session = makeSession(TerminalLaunchConfiguration::ssh(profile), Uuid::random());
    addTab(session);
    return session;
}

void TerminalWorkspace::addTab(const std::shared_ptr<TerminalSession>& session)
{
    session->attentionReporter = attentionReporter;
    tabs.modify([&](auto& list) { list.push_back(session); });
    reconcileLayoutTerminals();
    sessionRegistry.registerSession(session, TerminalSessionLocation::mainWindow);
    observeQuickPaths(session);
    selectedID.set(session->id);
    session->markAttentionViewed();
    if (automaticallyStartProcesses) {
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

void TerminalWorkspace::recordQuickPathVisit(const std::optional<std::string>& directory, const TerminalSession& session)
{
    const auto path = TerminalWorkingDirectory::normalized(directory);
    if (!path || blacklistedQuickPaths().contains(*path))
        return;
    if (const auto it = lastRecordedQuickPathByTab.find(session.id); it != lastRecordedQuickPathByTab.end() && it->second == *path)
        return;
    lastRecordedQuickPathByTab[session.id] = *path;
    quickPathRecords.set(TerminalQuickPathStore::recordVisit(*path, quickPathRecords(), Date::now()));
    if (onQuickPathsChanged)
        onQuickPathsChanged();
}

void TerminalWorkspace::learnFrom(TerminalSession& session, const TerminalCommandBlock& block)
{
    const auto context = block.executionContext ? *block.executionContext : session.executionContext();
    std::string key;
    for (std::size_t i = 0; i < block.command.size(); ++i) {
        if (block.command[i] == '\r' && i + 1 < block.command.size() && block.command[i + 1] == '\n')
            continue; // CR LF becomes one LF
        key.push_back(block.command[i]);
    }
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
        if (!(now - lastShortcutNewTabUptime > newTabGuardSeconds))
            return;
        lastShortcutNewTabUptime = now;
    } else {
        if (lastShortcutNewTabEventTimestamp == eventTimestamp)
            return;
        lastShortcutNewTabEventTimestamp = eventTimestamp;
    }
    openNewTab();
}

void TerminalWorkspace::openQuickPath(const std::string& path)
{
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
    return list.empty() ? nullptr : list.front();
}

void TerminalWorkspace::select(const std::shared_ptr<TerminalSession>& session)
{
    selectedID.set(session->id);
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
    const auto next = list[static_cast<std::size_t>((current + step + count) % count)];
    selectedID.set(next->id);
    next->markAttentionViewed();
}

void TerminalWorkspace::selectTab(std::ptrdiff_t index)
{
    const auto& list = tabs();
    if (index < 0 || index >= static_cast<std::ptrdiff_t>(list.size()))
        return;
    const auto tab = list[static_cast<std::size_t>(index)];
    selectedID.set(tab->id);
    tab->markAttentionViewed();
}

void TerminalWorkspace::reconcileLayoutTerminals()
{
    std::vector<Uuid> live;
    for (const auto& tab : tabs())
        live.push_back(tab->id);
    for (const auto& [id, location] : sessionRegistry.locations()) {
        if (location == TerminalSessionLocation::detached && std::find(live.begin(), live.end(), id) == live.end())
            live.push_back(id);
    }
    auto layout = projectLayout();
    for (const auto& terminal : layout.terminalIDs()) {
        if (std::find(live.begin(), live.end(), terminal) != live.end())
            continue;
        try {
            layout.removeTerminal(terminal);
        } catch (const std::exception&) {
            systemLog("Corvane could not reconcile removed layout terminal");
        }
    }
    std::weak_ptr<TerminalWorkspace> weak = weak_from_this();
    for (const auto& tab : tabs()) {
        if (layout.locateTerminal(tab->id))
            continue;
        try {
            if (const auto* project = layout.selectedProject())
                layout.createTab(project->id, tab->id);
            else if (!layout.projects.empty())
                layout.createTab(layout.projects.front().id, tab->id);
            else
                layout.createProject(L10n::string("project.default"), std::nullopt, tab->id);
            tab->onPaneFocus = [weak, weakTab = std::weak_ptr<TerminalSession>(tab)] {
                auto self = weak.lock();
                auto t = weakTab.lock();
                if (self && t)
                    self->select(t);
            };
        } catch (const std::exception&) {
            systemLog("Corvane could not reconcile new layout terminal");
        }
    }
    if (!(layout == projectLayout()))
        projectLayout.set(std::move(layout));
}

} // namespace corvane
