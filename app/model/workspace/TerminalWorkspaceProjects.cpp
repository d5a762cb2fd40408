/*
 * Keeps the project layout in step with the terminal sessions and carries out the commands on
 * projects, tabs and splits. Edits are made on a copy of projectLayout and become visible when set
 * publishes it, so a copy taken before sessions open or close is out of date afterwards. The
 * window's selected tab is separate state in selectedID, which several commands update after the
 * layout. Closing a tab or project gathers its sessions, asks if a job is running, and then ends
 * each one through its panel, its tab or directly.
 */
#include "app/model/L10n.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "common/Log.h"

#include <algorithm>
#include <set>

namespace corvane {

namespace {

using LayoutFailure = Failure<TerminalProjectLayoutError>;

// The one failure for the guards of splitProjectTerminal: a terminal that is no tab or has no
// place in the layout, an attach-only session, and a full tab.
[[noreturn]] void missingTarget() { throw LayoutFailure(TerminalProjectLayoutError::missingTarget); }

} // namespace

void TerminalWorkspace::installPaneFocus(const std::shared_ptr<TerminalSession>& session)
{
    // The session stores this callback, so a strong pointer to itself would keep it alive forever.
    // Both pointers are weak and are locked on each call.
    session->onPaneFocus = [weak = weak_from_this(), weakSession = std::weak_ptr<TerminalSession>(session)] {
        auto self = weak.lock();
        auto s = weakSession.lock();
        // A pane that is already selected needs no second select, and a session that has left this
        // window's tabs must not become its selection.
        if (!self || !s || self->selectedID() == s->id || !self->isTab(s->id))
            return;
        self->select(s);
    };
}

void TerminalWorkspace::reconcileLayoutTerminals()
{
    std::set<Uuid> live;
    for (const auto& tab : tabs())
        live.insert(tab->id);
    // Detached terminals are not taken from tabs() but keep their place in the layout; without
    // this they would be removed below.
    for (const auto& [id, location] : sessionRegistry.locations())
        if (location == TerminalSessionLocation::detached)
            live.insert(id);
    auto layout = projectLayout();
    for (const auto& terminal : layout.terminalIDs()) {
        if (live.contains(terminal))
            continue;
        try {
            // A failure concerns this terminal only: it is logged and the loop goes on with the
            // next.
            layout.removeTerminal(terminal);
        } catch (const std::exception&) {
            systemLog("Corvane could not reconcile removed layout terminal");
        }
    }
    for (const auto& tab : tabs()) {
        // Tabs that already have a place are skipped whole, so the focus callback is installed
        // here only for tabs the layout did not know.
        if (layout.locateTerminal(tab->id))
            continue;
        // A new tab goes to the selected project, else to the first one, and with no projects at
        // all a default project is created around it.
        try {
            if (const auto* project = layout.selectedProject())
                layout.createTab(project->id, tab->id);
            else if (!layout.projects.empty())
                layout.createTab(layout.projects.front().id, tab->id);
            else
                layout.createProject(L10n::string("project.default"), std::nullopt, tab->id);
        } catch (const std::exception&) {
            systemLog("Corvane could not reconcile new layout terminal");
        }
        installPaneFocus(tab);
    }
    // Publishing only a changed layout spares observers an update when nothing had to be
    // reconciled.
    if (!(layout == projectLayout()))
        projectLayout.set(std::move(layout));
}

void TerminalWorkspace::selectProjectTerminal(const Uuid& terminalID)
{
    auto layout = projectLayout();
    if (!layout.locateTerminal(terminalID))
        return;
    try {
        layout.focusTerminal(terminalID);
    } catch (const std::exception&) {
        systemLog("Corvane could not select project terminal");
    }
    projectLayout.set(std::move(layout));
}

void TerminalWorkspace::selectProject(const Uuid& projectID)
{
    auto layout = projectLayout();
    if (std::none_of(layout.projects.begin(), layout.projects.end(), [&](const auto& p) { return p.id == projectID; }))
        return;
    layout.selectedProjectID = projectID;
    projectLayout.set(std::move(layout));
    // Read back from the published layout, which now has the new project selected. A project with
    // no focused terminal clears the window's selection.
    const auto focused = projectLayout().focusedTerminalID();
    if (!focused) {
        selectedID.set(std::nullopt);
        return;
    }
    if (isTab(*focused)) {
        selectedID.set(*focused);
        return;
    }
    // A terminal of a detached panel: its panel comes forward, and the window's selected tab
    // stays one of its tabs.
    const auto location = sessionRegistry.locations().find(*focused);
    if (location != sessionRegistry.locations().end() && location->second == TerminalSessionLocation::detached
        && showDetachedPanel)
        showDetachedPanel(*focused);
}

Uuid TerminalWorkspace::createProject(std::string_view name, std::optional<std::string> directory)
{
    auto layout = projectLayout();
    const Uuid id = layout.createProject(name, directory, std::nullopt);
    projectLayout.set(std::move(layout));
    // The project is published and the old selection cleared before the tab opens. The id is
    // returned without looking at the result of openNewTab.
    selectedID.set(std::nullopt);
    openNewTab(directory, std::nullopt);
    return id;
}

void TerminalWorkspace::renameProject(const Uuid& projectID, std::string_view name)
{
    auto layout = projectLayout();
    // An exception from here reaches the caller before set, so the published layout stays as it
    // was.
    layout.renameProject(projectID, name);
    projectLayout.set(std::move(layout));
}

void TerminalWorkspace::moveProjectTerminal(const Uuid& terminalID, const Uuid& projectID)
{
    auto layout = projectLayout();
    layout.moveTerminalToNewTab(terminalID, projectID);
    projectLayout.set(std::move(layout));
    // A detached terminal is moved too, but since it is no tab of this window the selection stays.
    if (isTab(terminalID))
        selectedID.set(terminalID);
}

std::shared_ptr<TerminalSession> TerminalWorkspace::splitProjectTerminal(const Uuid& terminalID, TerminalSplitAxis axis)
{
    const auto& list = tabs();
    const auto it = std::find_if(list.begin(), list.end(), [&](const auto& tab) { return tab->id == terminalID; });
    if (it == list.end())
        missingTarget();
    const auto session = *it;
    const auto at = projectLayout().locateTerminal(terminalID);
    if (!at || session->runtimeAttachOnly)
        missingTarget();
    // The split adds one terminal, so a tab already at the maximum is refused. Were the limit 4, a
    // tab with 3 could still be split and one with 4 could not.
    if (projectLayout().projects[at->first].tabs[at->second].layout.terminalIDs().size()
        >= TerminalProject::maximumTerminalsPerTab)
        missingTarget();

    // Checked before select, so a refused split leaves the selection alone. This case returns
    // null, unlike the guards above, which throw.
    if (!admitsNewTab())
        return nullptr;
    select(session);
    std::shared_ptr<TerminalSession> created;
    // The new terminal is launched like its source: with the same SSH profile, or locally with the
    // same profile in the source's current directory.
    if (const auto* ssh = session->launchConfiguration.sshProfile())
        created = openSSHTab(*ssh);
    else
        created = openNewTab(session->currentDirectory(), session->launchConfiguration.localProfile());
    if (!created)
        return nullptr;

    // The copy is taken after opening, so it includes what opening changed. The new terminal is
    // first taken out of the place it received and then attached beside its source, so that it
    // does not appear twice.
    auto layout = projectLayout();
    layout.removeTerminal(created->id);
    projectLayout.set(layout);
    layout.splitTerminal(terminalID, created->id, axis);
    projectLayout.set(std::move(layout));
    selectedID.set(created->id);
    return created;
}

void TerminalWorkspace::resizeProjectSplit(const Uuid& splitID, double ratio)
{
    auto layout = projectLayout();
    try {
        // A refused ratio is logged here, whereas renaming and moving let their exceptions
        // through.
        layout.resizeSplit(splitID, ratio);
    } catch (const std::exception&) {
        systemLog("Corvane could not resize terminal split");
    }
    projectLayout.set(std::move(layout));
}

// Looks up the sessions in the order of the ids and drops ids with no registered session, so the
// counts in the close alerts can be lower than the number of terminals in the layout. The shared
// pointers keep the sessions alive while closing changes the registry.
std::vector<std::shared_ptr<TerminalSession>>
TerminalWorkspace::registeredSessionsOf(const std::vector<Uuid>& terminals) const
{
    std::vector<std::shared_ptr<TerminalSession>> out;
    for (const auto& id : terminals)
        if (const auto it = sessionRegistry.sessions().find(id); it != sessionRegistry.sessions().end())
            out.push_back(it->second);
    return out;
}

bool TerminalWorkspace::confirmClosing(const std::vector<std::shared_ptr<TerminalSession>>& sessions,
                                       const TerminalProjectCloseAlert& alert) const
{
    // An empty list counts as not busy, so closing goes ahead without a question.
    const bool busy = std::any_of(sessions.begin(), sessions.end(),
                                  [](const auto& s) { return s->hasForegroundProcess(); });
    if (!busy)
        return true;
    // Nobody to ask: running jobs are not ended unasked.
    return confirmProjectClose && confirmProjectClose(alert);
}

void TerminalWorkspace::closeSessionOfProject(const std::shared_ptr<TerminalSession>& session)
{
    const auto location = sessionRegistry.locations().find(session->id);
    if (location != sessionRegistry.locations().end() && location->second == TerminalSessionLocation::detached) {
        // The panel gets the first chance to close its session; with no handler, or one that
        // returns false, the session is closed directly.
        if (!(closeDetachedPanel && closeDetachedPanel(session->id)))
            session->close();
        return;
    }
    if (!closeTab(session, true))
        session->close(); // not a tab of this window (any more): still ends
}

bool TerminalWorkspace::closeProjectTab(const Uuid& tabID, bool force)
{
    // The ids are copied out, so closing sessions can change the layout without disturbing the
    // loop further down.
    std::vector<Uuid> terminals;
    bool found = false;
    for (const auto& project : projectLayout().projects)
        for (const auto& tab : project.tabs)
            if (!found && tab.id == tabID) {
                terminals = tab.layout.terminalIDs();
                found = true;
            }
    if (!found)
        return false;
    const auto sessions = registeredSessionsOf(terminals);
    if (!force
        && !confirmClosing(sessions, {.message = L10n::string("project.close_tab.title"),
                                      .informativeText = L10n::format("project.close_tab.message",
                                                                      {static_cast<std::int64_t>(sessions.size())}),
                                      .actionButton = L10n::string("project.close.action"),
                                      .cancelButton = L10n::string("action.cancel")}))
        return false;
    for (const auto& session : sessions)
        closeSessionOfProject(session);
    return true;
}

// Closes without asking, even if a job is running, and ignores a null session.
void TerminalWorkspace::closeProjectTerminal(const std::shared_ptr<TerminalSession>& session)
{
    if (session)
        closeSessionOfProject(session);
}

bool TerminalWorkspace::deleteProject(const Uuid& projectID, bool force)
{
    // A reference into the published layout, so the name and sessions are taken from it before any
    // session closes.
    const auto& projects = projectLayout().projects;
    const auto project = std::find_if(projects.begin(), projects.end(),
                                      [&](const auto& p) { return p.id == projectID; });
    if (project == projects.end())
        return false;
    const std::string name = project->name;
    const auto sessions = registeredSessionsOf(project->terminalIDs());
    if (!force
        && !confirmClosing(sessions, {.message = L10n::string("project.delete.title"),
                                      .informativeText = L10n::format(
                                          "project.delete.message", {name, static_cast<std::int64_t>(sessions.size())}),
                                      .actionButton = L10n::string("project.delete.confirm_action"),
                                      .cancelButton = L10n::string("action.cancel")}))
        return false;
    for (const auto& session : sessions)
        closeSessionOfProject(session);
    // Copied only now, so that changes made to the layout by the closings are kept.
    auto layout = projectLayout();
    try {
        (void)layout.removeProject(projectID);
    } catch (const std::exception&) {
        projectLayout.set(std::move(layout));
        systemLog("Corvane could not remove closed project");
        return false;
    }
    projectLayout.set(std::move(layout));
    const auto focused = projectLayout().focusedTerminalID();
    // The selection follows the focus of the remaining layout, but is cleared if that terminal is
    // not a tab of this window.
    selectedID.set(focused && isTab(*focused) ? focused : std::nullopt);
    return true;
}

std::int64_t TerminalWorkspace::importProjects(const std::vector<TerminalProjectImportCandidate>& candidates)
{
    auto layout = projectLayout();
    const auto selected = layout.selectedProjectID;
    // Normalized folders in use, from existing projects and from candidates accepted so far.
    std::set<std::string> taken;
    for (const auto& project : layout.projects)
        if (project.directory)
            if (auto folder = TerminalProjectImportScanner::normalizedDirectory(*project.directory))
                taken.insert(std::move(*folder));
    std::int64_t added = 0;
    for (const auto& candidate : candidates) {
        auto folder = TerminalProjectImportScanner::normalizedDirectory(candidate.directory);
        // insert reports false for a folder already in the set. With /a taken, the candidates /a,
        // /b, /b add one project: the first and third are skipped. A candidate whose folder cannot
        // be normalized is skipped too.
        if (!folder || !taken.insert(*folder).second)
            continue;
        (void)layout.createProject(candidate.name, *folder, std::nullopt);
        ++added;
    }
    // Puts back the earlier selection, so importing does not switch the project on view.
    if (selected)
        layout.selectedProjectID = selected;
    // Runs before set, so if it throws, none of the imported projects are published.
    layout.validate();
    projectLayout.set(std::move(layout));
    return added;
}

} // namespace corvane
