/*
 * Builds the Tab menu from a workspace and the current preferences, and carries out the item that
 * was chosen. An item is plain data that may be older than the workspace state it was built from,
 * so perform asks the window for the focused workspace again and rechecks panes and room before it
 * splits, steps or closes a pane. The same helpers, panes and canSplit, decide what is enabled and
 * what is carried out. Saving and restoring end in an alert, with any exception turned into text
 * by describeWorkspaceFailure.
 */
#include "app/features/menus/TerminalCommands.h"

#include "app/model/L10n.h"
#include "app/model/preferences/TerminalKeyBinding.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/session/TerminalSession.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "app/runtime/TerminalProjectLayoutError.h"
#include "common/Log.h"
#include "runtime-core/codec/Failure.h"

#include <algorithm>
#include <system_error>

namespace corvane {

namespace {

using Action = TerminalCommandAction;

// The other fields keep their defaults, so a separator carries the action newTab. Code that looks
// at action must test isSeparator first.
TerminalMenuItem separator() { return {.isSeparator = true}; }

TerminalMenuItem item(Action action, std::string_view titleKey, std::optional<std::string> shortcut, bool enabled)
{
    return {.action = action, .title = L10n::string(titleKey), .shortcut = std::move(shortcut), .enabled = enabled};
}

// Requires canSplit to be true for the workspace, because the selected session is used without a
// check. A failed split is logged and shows no alert.
void splitSelected(TerminalWorkspace& workspace, TerminalSplitAxis axis)
{
    const auto selected = workspace.selectedSession();
    try {
        (void)workspace.splitProjectTerminal(selected->id, axis);
    } catch (const std::exception& error) {
        systemLogf("Corvane could not split the terminal: %s", error.what());
    }
}

} // namespace

// A null workspace still gives the full list of items, with all but the command palette disabled.
TerminalMenus TerminalCommands::menus(const TerminalWorkspace* workspace) const
{
    const bool focused = workspace != nullptr;
    const std::size_t tabCount = focused ? workspace->tabs().size() : 0;
    // Builds an item whose key comes from the preferences, read anew on each call, so a changed
    // binding shows in the next menu built.
    const auto bound = [&](Action action, TerminalAppShortcutAction shortcut, bool enabled) {
        const auto text = preferences_.appShortcut(shortcut);
        auto entry = item(action, titleKey(shortcut), std::nullopt, enabled);
        // A binding has to parse and also have a form that a menu can show. Otherwise the item
        // stays in the menu without a shortcut and can still be chosen.
        if (const auto binding = TerminalKeyBinding::parse(text);
            binding && TerminalKeyBinding::keyEquivalent(*binding))
            entry.shortcut = TerminalKeyBinding::storageText(*binding);
        // Set even when no shortcut is shown, so the item still tells which preference it follows.
        entry.boundAction = shortcut;
        return entry;
    };

    // The null test comes first in both lines because panes and canSplit take a reference.
    const auto paneList = focused ? panes(*workspace) : std::nullopt;
    const bool split = focused && canSplit(*workspace);
    const bool severalPanes = paneList && paneList->sessions.size() >= 2;

    TerminalMenus m;
    m.tabMenuTitle = L10n::string("menu.tab");
    auto& t = m.tabMenu;
    t.push_back(bound(Action::newTab, TerminalAppShortcutAction::newTab, focused));
    // Still chosen while there is no room: the window then says why.
    if (focused && workspace->newTabRefusal())
        t.back().title = L10n::format("action.new_tab_limit",
                                      {static_cast<std::int64_t>(TerminalWorkspace::maximumTabs)});
    // This and the title change above act on the last item pushed, so both must stay before the
    // next push_back.
    t.back().alternateShortcut = "command+char:n";
    t.push_back(bound(Action::closeTab, TerminalAppShortcutAction::closeTab, focused));
    t.push_back(separator());
    t.push_back(item(Action::splitRight, "action.split_right", "command+char:r", split));
    t.push_back(item(Action::splitDown, "action.split_down", "command+char:d", split));
    t.push_back(item(Action::nextPane, "action.next_pane", "command+down", severalPanes));
    t.push_back(item(Action::previousPane, "action.previous_pane", "command+up", severalPanes));
    t.push_back(item(Action::closePane, "action.close_pane", std::nullopt, severalPanes));
    t.push_back(separator());
    // Enabled without a workspace, which matches perform: it posts this request before it looks
    // for one.
    t.push_back(bound(Action::showCommandPalette, TerminalAppShortcutAction::commandPalette, true));
    t.push_back(item(Action::showAICommandAssistant, "ai_command.title", std::nullopt, focused));
    t.push_back(bound(Action::toggleCommandInspector, TerminalAppShortcutAction::searchCommands, focused));
    t.push_back(item(Action::toggleTaskPortPanel, "action.show_tasks_ports", std::nullopt, focused));
    t.push_back(separator());
    t.push_back(item(Action::saveWorkspace, "action.save_workspace", "option+command+char:s", focused));
    t.push_back(item(Action::restoreWorkspace, "action.restore_workspace", "option+command+char:o", focused));
    t.push_back(separator());
    t.push_back(bound(Action::previousTab, TerminalAppShortcutAction::previousTab, tabCount >= 2));
    t.push_back(bound(Action::nextTab, TerminalAppShortcutAction::nextTab, tabCount >= 2));
    t.push_back(separator());
    // All nine items are listed whatever the tab count. With three tabs, 1 to 3 are enabled and 4
    // to 9 are not.
    for (int n = 1; n <= 9; ++n) {
        TerminalMenuItem select{.action = Action::selectTab,
                                .tabNumber = n,
                                .title = L10n::format("action.select_tab", {std::int64_t{n}}),
                                .shortcut = "command+char:" + std::to_string(n),
                                .enabled = tabCount >= static_cast<std::size_t>(n)};
        t.push_back(std::move(select));
    }
    return m;
}

// Does not look at item.enabled, so each case has to cope with an item that no longer applies.
void TerminalCommands::perform(const TerminalMenuItem& item, MainWindowCommands& window) const
{
    // Without this return a separator would open a tab, since its action is newTab by default.
    if (item.isSeparator)
        return;
    if (item.action == Action::showCommandPalette) {
        window.postNotification(TerminalWindowNotification::showCommandPalette);
        return;
    }
    // Holding the shared pointer keeps the workspace alive to the end of the command, also while a
    // modal alert runs.
    const auto workspace = window.focusedWorkspace();
    if (!workspace)
        return;
    switch (item.action) {
    // The timestamp lets the workspace recognise a key press it has already handled by another
    // route, so one press does not open two tabs.
    case Action::newTab: workspace->handleNewTabShortcut(window.currentEventTimestamp()); break;
    case Action::closeTab: workspace->handleCloseTabShortcut(window.currentEventTimestamp()); break;
    // Handled before the switch; with this case the switch names every action.
    case Action::showCommandPalette: break;
    case Action::showAICommandAssistant:
        window.postNotification(TerminalWindowNotification::showAICommandAssistant);
        break;
    case Action::toggleCommandInspector:
        window.postNotification(TerminalWindowNotification::toggleCommandInspector);
        break;
    case Action::toggleTaskPortPanel: window.postNotification(TerminalWindowNotification::toggleTaskPortPanel); break;
    case Action::saveWorkspace: saveWorkspace(*workspace, window); break;
    case Action::restoreWorkspace: restoreWorkspace(*workspace, window); break;
    case Action::previousTab: workspace->selectPreviousTab(); break;
    case Action::nextTab: workspace->selectNextTab(); break;
    // Item numbers start at 1 and tab indexes at 0, so item 2 selects tabs()[1].
    case Action::selectTab: workspace->selectTab(item.tabNumber - 1); break;
    case Action::splitRight:
    case Action::splitDown:
        // Checked again because the item may be stale and splitSelected relies on a selected
        // session.
        if (canSplit(*workspace))
            splitSelected(*workspace, item.action == Action::splitRight ? TerminalSplitAxis::horizontal
                                                                        : TerminalSplitAxis::vertical);
        break;
    case Action::nextPane:
    case Action::previousPane:
        if (const auto list = panes(*workspace); list && list->sessions.size() >= 2) {
            const std::size_t count = list->sessions.size();
            // Stepping back is written as count - 1 steps forward, which keeps the unsigned
            // arithmetic from going below zero. With three panes, previous from position 0 gives
            // (0 + 2) % 3 = 2, and next from 2 gives (2 + 1) % 3 = 0.
            const std::size_t step = item.action == Action::nextPane ? 1 : count - 1;
            workspace->select(list->sessions[(list->position + step) % count]);
        }
        break;
    case Action::closePane:
        // A single pane is left alone here; closing it is the business of Close Tab.
        if (const auto list = panes(*workspace); list && list->sessions.size() >= 2)
            (void)workspace->closeTab(list->selected, false);
        break;
    }
}

std::optional<TerminalCommands::Panes> TerminalCommands::panes(const TerminalWorkspace& workspace)
{
    auto selected = workspace.selectedSession();
    if (!selected)
        return std::nullopt;
    const auto& layout = workspace.projectLayout();
    // The result is a pair of indexes: the project, then the tab within that project.
    const auto at = layout.locateTerminal(selected->id);
    if (!at)
        return std::nullopt;
    Panes out{.selected = selected, .sessions = {}, .position = 0};
    // Panes of the window only: a terminal of a detached panel is focused there.
    const auto& tabs = workspace.tabs();
    // The layout decides the order of the panes, not the order of the open tabs. An identifier
    // without an open tab in this window is skipped.
    for (const auto& id : layout.projects[at->first].tabs[at->second].layout.terminalIDs()) {
        const auto it = std::find_if(tabs.begin(), tabs.end(), [&](const auto& tab) { return tab->id == id; });
        if (it == tabs.end())
            continue;
        // Taken before the push, when the size equals the index the selected session is about to
        // get.
        if (*it == selected)
            out.position = out.sessions.size();
        out.sessions.push_back(*it);
    }
    return out;
}

// Counts every terminal the layout tab holds, including those that panes leaves out because they
// are not among the window's tabs.
bool TerminalCommands::canSplit(const TerminalWorkspace& workspace)
{
    const auto selected = workspace.selectedSession();
    if (!selected || selected->runtimeAttachOnly)
        return false;
    const auto& layout = workspace.projectLayout();
    const auto at = layout.locateTerminal(selected->id);
    // The location is tested before it is used as an index. The comparison is strict, so the last
    // split allowed brings the tab to exactly the maximum.
    return at
           && layout.projects[at->first].tabs[at->second].layout.terminalIDs().size()
                  < TerminalProject::maximumTerminalsPerTab;
}

void TerminalCommands::saveWorkspace(TerminalWorkspace& workspace, MainWindowCommands& window) const
{
    using Style = TerminalCommandAlert::Style;
    // The try block covers the save alone; the success alert stands after it, so an exception from
    // that alert is not reported as a failed save.
    try {
        workspace.saveSnapshot();
    } catch (...) {
        (void)window.runAlert({Style::warning,
                               L10n::string("workspace.save_failed"),
                               describeWorkspaceFailure(std::current_exception()),
                               {L10n::string("action.ok")}});
        return;
    }
    (void)window.runAlert({Style::informational,
                           L10n::string("workspace.alert.title"),
                           L10n::string("workspace.saved"),
                           {L10n::string("action.ok")}});
}

std::string TerminalCommands::restoreConfirmationText(const TerminalWorkspace& workspace)
{
    // Restoring closes every tab of the window: the jobs running in them end, and the question
    // says so, naming their tabs, as closing one busy tab does.
    std::vector<std::string> busy;
    // A tab whose controller was not created is passed over before it is asked about a process.
    // Names are gathered in tab order.
    for (const auto& tab : workspace.tabs())
        if (tab->didCreateController() && tab->hasForegroundProcess())
            busy.push_back("“" + tab->displayTitle() + "”");
    std::string text = L10n::string("workspace.restore_confirm.message");
    if (busy.empty())
        return text;
    // Two busy tabs A and B give “A”, “B”; the first name gets no comma in front.
    std::string names;
    for (std::size_t i = 0; i < busy.size(); ++i)
        names += (i == 0 ? "" : ", ") + busy[i];
    // The wording follows the number of busy tabs, while both texts take the joined names as their
    // one argument.
    return text + "\n\n"
           + (busy.size() == 1 ? L10n::format("workspace.restore_confirm.running_one", {names})
                               : L10n::format("workspace.restore_confirm.running_many", {names}));
}

void TerminalCommands::restoreWorkspace(TerminalWorkspace& workspace, MainWindowCommands& window) const
{
    using Style = TerminalCommandAlert::Style;
    const auto answer = window.runAlert(
        {Style::warning,
         L10n::string("workspace.restore_confirm.title"),
         restoreConfirmationText(workspace),
         {L10n::string("workspace.restore_confirm.action"), L10n::string("workspace.restore_confirm.cancel")},
         true});
    // The answer is optional: a dismissed alert holds no value and compares unequal to 0, just as
    // Cancel with index 1 does. Nothing but the first button goes on to restore.
    if (answer != std::size_t{0})
        return;
    try {
        workspace.restoreSnapshot();
    } catch (...) {
        (void)window.runAlert({Style::warning,
                               L10n::string("workspace.restore_failed"),
                               describeWorkspaceFailure(std::current_exception()),
                               {L10n::string("action.ok")}});
        return;
    }
    (void)window.runAlert({Style::informational,
                           L10n::string("workspace.alert.title"),
                           L10n::string("workspace.restored"),
                           {L10n::string("action.ok")}});
}

// Rethrows the stored exception so that the handlers can sort it by type. The pointer must not be
// null, as std::rethrow_exception requires. The first matching handler wins, so the general
// std::exception one has to stay behind the specific ones.
std::string describeWorkspaceFailure(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const Failure<TerminalWorkspaceSnapshotError>& e) {
        return localizedDescription(e.error);
    } catch (const Failure<TerminalProjectLayoutError>&) {
        return L10n::string("workspace.error.layout");
    } catch (const std::system_error& e) {
        // Uses the text of the error code alone, without the context that what() may add to it.
        return L10n::format("workspace.error.file", {e.code().message()});
    } catch (const JsonDecodeError& e) {
        return L10n::format("workspace.error.unreadable", {std::string(e.what())});
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        // Nothing can be read from an exception of unknown type, so the log records that one
        // occurred and the user gets a general text.
        systemLog("Corvane could not save or restore the workspace: unknown failure");
        return L10n::string("workspace.error.unknown");
    }
}

} // namespace corvane
