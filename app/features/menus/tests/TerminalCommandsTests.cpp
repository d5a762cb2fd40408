#include "app/features/menus/TerminalCommands.h"
#include "app/model/L10n.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/workspace/tests/WorkspaceFixture.h"

#include <deque>
#include <set>

using namespace corvane;
using namespace corvane::testing;
using Action = TerminalCommandAction;

namespace {

// The application side of the menus: a focused window (or none), recorded notifications and
// alerts answered from a queue.
class RecordingWindow final : public MainWindowCommands {
public:
    std::shared_ptr<TerminalWorkspace> focusedWorkspace() const override { return workspace; }
    std::optional<double> currentEventTimestamp() const override { return timestamp; }
    void postNotification(std::string_view name) override { posted.emplace_back(name); }
    // Keeps the alert before answering, so a test can count questions and results alike. With no
    // answer queued it presses the first button, and an empty optional in the queue stands for a
    // dismissed alert.
    std::optional<std::size_t> runAlert(const TerminalCommandAlert& alert) override
    {
        alerts.push_back(alert);
        if (answers.empty())
            return 0;
        const auto answer = answers.front();
        answers.pop_front();
        return answer;
    }

    // Null stands for no main window having the focus.
    std::shared_ptr<TerminalWorkspace> workspace;
    std::optional<double> timestamp;
    std::vector<std::string> posted;
    std::vector<TerminalCommandAlert> alerts;
    std::deque<std::optional<std::size_t>> answers;
};

class MenuCommands : public WorkspaceTest {
protected:
    // Returns a reference into m, so the menus must outlive its use. Menus built inside a perform
    // call last until that call has returned.
    const TerminalMenuItem& entry(const TerminalMenus& m, Action action, int tab = 0)
    {
        // Separators must be skipped, since they carry newTab as their default action. Items other
        // than Select Tab have tab number 0.
        for (const auto& e : m.tabMenu)
            if (!e.isSeparator && e.action == action && e.tabNumber == tab)
                return e;
        // A missing item ends the test here with an exception instead of giving some other entry.
        throw std::runtime_error("no such item");
    }

    // Returns a workspace with exactly count tabs and moves uptime on after each, so a command
    // that follows is not taken for a repeat of the last opening.
    std::shared_ptr<TerminalWorkspace> withTabs(std::size_t count)
    {
        auto w = makeWorkspace();
        for (std::size_t i = 0; i < count; ++i) {
            w->openNewTab(dir("t"));
            uptime += 1;
        }
        return w;
    }

    // Must come before commands, which keeps a reference to it.
    TerminalPreferences preferences{defaults};
    TerminalCommands commands{preferences};
    RecordingWindow window;
};

} // namespace

TEST_F(MenuCommands, theTabMenuListsItsItemsWithBindingsAndFixedShortcuts)
{
    auto w = withTabs(3);
    const auto m = commands.menus(w.get());
    EXPECT_EQ(m.tabMenuTitle, L10n::string("menu.tab"));
    // The 20 entries listed below and the nine Select Tab items make 29.
    ASSERT_EQ(m.tabMenu.size(), 29u);
    // Each pair is the shortcut and the enabled state, in menu order. Separators appear as no
    // shortcut and false.
    const std::vector<std::pair<std::optional<std::string>, bool>> expected{
        {"command+char:t", true},
        {"command+char:w", true},
        {std::nullopt, false},
        {"command+char:r", true},
        {"command+char:d", true},
        {"command+down", false}, // one pane per tab yet
        {"command+up", false},
        {std::nullopt, false},
        {std::nullopt, false},
        {"shift+command+char:p", true},
        {std::nullopt, true},
        {"command+char:f", true},
        {std::nullopt, true},
        {std::nullopt, false},
        {"option+command+char:s", true},
        {"option+command+char:o", true},
        {std::nullopt, false},
        {"shift+command+char:[", true},
        {"shift+command+char:]", true},
        {std::nullopt, false},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(m.tabMenu[i].shortcut, expected[i].first) << i;
        // For a separator both sides become true, so the false in its row is not compared; its
        // missing shortcut is checked above.
        EXPECT_EQ(m.tabMenu[i].isSeparator || m.tabMenu[i].enabled, expected[i].second || m.tabMenu[i].isSeparator)
            << i;
    }
    for (int n = 1; n <= 9; ++n) {
        const auto& select = entry(m, Action::selectTab, n);
        EXPECT_EQ(select.shortcut, "command+char:" + std::to_string(n));
        // With three tabs open, 1 to 3 are enabled.
        EXPECT_EQ(select.enabled, n <= 3) << n;
        EXPECT_EQ(select.title, L10n::format("action.select_tab", {std::int64_t{n}}));
    }
    EXPECT_EQ(entry(m, Action::showAICommandAssistant).title, L10n::string("ai_command.title"));
    // New Tab is one item: the File menu's fixed key performs it, unshown.
    std::size_t newTabItems = 0;
    for (const auto& e : m.tabMenu)
        newTabItems += !e.isSeparator && e.action == Action::newTab;
    EXPECT_EQ(newTabItems, 1u);
    EXPECT_EQ(entry(m, Action::newTab).alternateShortcut, "command+char:n");
    // Every shortcut of the menu is its own.
    std::set<std::string> keys;
    // Shown and alternate keys go into one set, so the fixed new-tab key may not collide with a
    // shown shortcut either. A second insert of the same key fails.
    for (const auto& e : m.tabMenu)
        for (const auto& key : {e.shortcut, e.alternateShortcut}) {
            if (key) {
                EXPECT_TRUE(keys.insert(*key).second) << *key;
            }
        }
}

TEST_F(MenuCommands, enabledStatesFollowTheFocusedWorkspaceAndItsTabCount)
{
    const auto none = commands.menus(nullptr);
    // Without a workspace the command palette is the one item left enabled, and separators count
    // as disabled.
    for (const auto& e : none.tabMenu)
        EXPECT_EQ(e.enabled, !e.isSeparator && e.action == Action::showCommandPalette) << e.title;

    auto one = withTabs(1);
    EXPECT_FALSE(entry(commands.menus(one.get()), Action::previousTab).enabled);
    EXPECT_FALSE(entry(commands.menus(one.get()), Action::nextTab).enabled);
    one->openNewTab(dir("t"));
    EXPECT_TRUE(entry(commands.menus(one.get()), Action::nextTab).enabled);

    window.workspace = one;
    const auto first = one->tabs()[0];
    // Sets a known start, so that Next Tab has to land on index 1 and Previous Tab on index 0.
    one->select(first);
    commands.perform(entry(commands.menus(one.get()), Action::nextTab), window);
    EXPECT_EQ(one->selectedID(), one->tabs()[1]->id);
    commands.perform(entry(commands.menus(one.get()), Action::previousTab), window);
    EXPECT_EQ(one->selectedID(), first->id);
    // Number 2 is the second tab, index 1.
    commands.perform(entry(commands.menus(one.get()), Action::selectTab, 2), window);
    EXPECT_EQ(one->selectedID(), one->tabs()[1]->id);
}

TEST_F(MenuCommands, bindingsFollowThePreferencesAtOnce)
{
    auto w = withTabs(1);
    // An empty binding, and below a key that no menu item can show, both leave the item without a
    // shortcut.
    preferences.setAppShortcut("", TerminalAppShortcutAction::closeTab);
    preferences.setAppShortcut("option+command+char:y", TerminalAppShortcutAction::newTab);
    preferences.setAppShortcut("command+escape", TerminalAppShortcutAction::searchCommands);
    const auto m = commands.menus(w.get());
    EXPECT_EQ(entry(m, Action::closeTab).shortcut, std::nullopt);
    EXPECT_EQ(entry(m, Action::toggleCommandInspector).shortcut, std::nullopt);
    EXPECT_EQ(entry(m, Action::newTab).shortcut, "option+command+char:y");
    // The alternate key is fixed and stays when the user's own binding changes.
    EXPECT_EQ(entry(m, Action::newTab).alternateShortcut, "command+char:n");

    // Close Tab still works from the menu without a shortcut.
    window.workspace = w;
    // A second tab is opened so that one is left after the close. The entry comes from menus built
    // before it existed.
    w->openNewTab(dir("t"));
    uptime += 1;
    commands.perform(entry(m, Action::closeTab), window);
    EXPECT_EQ(w->tabs().size(), 1u);
}

TEST_F(MenuCommands, oneKeyPressOpensOneTabAndNotificationsGoToTheWindow)
{
    auto w = withTabs(1);
    window.workspace = w;
    const auto m = commands.menus(w.get());
    window.timestamp = 42.5;
    // Handling the event here opens the second tab. The menu then passes the same timestamp, 42.5,
    // and must not open a third.
    w->handleNewTabShortcut(42.5); // the key monitor saw the same event first
    commands.perform(entry(m, Action::newTab), window);
    EXPECT_EQ(w->tabs().size(), 2u);
    window.timestamp.reset();
    // Without an event, the elapsed time decides. One second has passed, so the first call opens a
    // tab; uptime then stands still and the second call is ignored, which gives 2 + 1 = 3.
    uptime += 1;
    commands.perform(entry(m, Action::newTab), window);
    commands.perform(entry(m, Action::newTab), window); // within 0.2 s, no event
    EXPECT_EQ(w->tabs().size(), 3u);

    commands.perform(entry(m, Action::showAICommandAssistant), window);
    commands.perform(entry(m, Action::toggleCommandInspector), window);
    commands.perform(entry(m, Action::toggleTaskPortPanel), window);
    // From here no workspace has the focus: the palette request still goes out and the panel
    // request does not, so four names are posted in all.
    window.workspace.reset();
    commands.perform(entry(m, Action::showCommandPalette), window);
    commands.perform(entry(m, Action::toggleTaskPortPanel), window); // no focused window: nothing
    EXPECT_EQ(window.posted, (std::vector<std::string>{"CorvaneShowAICommandAssistant", "CorvaneToggleCommandInspector",
                                                       "CorvaneToggleTaskPortPanel", "CorvaneShowCommandPalette"}));
}

TEST_F(MenuCommands, savingAndRestoringReportInAlerts)
{
    auto w = withTabs(2);
    window.workspace = w;
    const auto m = commands.menus(w.get());
    using Style = TerminalCommandAlert::Style;

    // No snapshot yet: confirmed restore fails with the error's text.
    window.answers = {0};
    commands.perform(entry(m, Action::restoreWorkspace), window);
    // The question comes first, then the report of the failure.
    ASSERT_EQ(window.alerts.size(), 2u);
    EXPECT_EQ(window.alerts[0].buttons, (std::vector<std::string>{L10n::string("workspace.restore_confirm.action"),
                                                                  L10n::string("workspace.restore_confirm.cancel")}));
    EXPECT_EQ(window.alerts[1],
              (TerminalCommandAlert{Style::warning,
                                    L10n::string("workspace.restore_failed"),
                                    localizedDescription(TerminalWorkspaceSnapshotError::missingSnapshot),
                                    {L10n::string("action.ok")}}));

    window.alerts.clear();
    commands.perform(entry(m, Action::saveWorkspace), window);
    // A successful save asks nothing and reports once.
    ASSERT_EQ(window.alerts.size(), 1u);
    EXPECT_EQ(window.alerts[0].style, Style::informational);
    EXPECT_EQ(window.alerts[0].informativeText, L10n::string("workspace.saved"));

    // Cancelling (second button or dismissing) leaves the tabs alone.
    const auto before = idsOf(w->tabs());
    // Index 1 is Cancel and the empty optional is a dismissal. Either way the question is the only
    // alert, as nothing was restored that could be reported.
    for (const std::optional<std::size_t> answer : {std::optional<std::size_t>{1}, std::optional<std::size_t>{}}) {
        window.alerts.clear();
        window.answers = {answer};
        commands.perform(entry(m, Action::restoreWorkspace), window);
        EXPECT_EQ(window.alerts.size(), 1u);
        EXPECT_EQ(idsOf(w->tabs()), before);
    }

    window.alerts.clear();
    // One answer is for the question and one for the report that follows it.
    window.answers = {0, 0};
    commands.perform(entry(m, Action::restoreWorkspace), window);
    ASSERT_EQ(window.alerts.size(), 2u);
    EXPECT_EQ(window.alerts[1].informativeText, L10n::string("workspace.restored"));
    EXPECT_EQ(w->tabs().size(), 2u);
    // The count is the same but the identifiers are not: the restored tabs are new sessions in
    // place of the old ones.
    EXPECT_NE(idsOf(w->tabs()), before);
}

TEST_F(MenuCommands, theRestoreQuestionNamesTheTabsWhoseRunningJobsItWouldEnd)
{
    auto w = withTabs(3);
    window.workspace = w;
    const auto m = commands.menus(w.get());
    w->saveSnapshot();
    const auto plain = L10n::string("workspace.restore_confirm.message");
    // Puts a tab's title in the same quotation marks as the restore question does.
    const auto quoted = [&](std::size_t tab) { return "“" + w->tabs()[tab]->displayTitle() + "”"; };

    // No job runs (a tab without controller has none): the question is the plain one.
    controllerLog->foregroundProcess = true;
    // The fixture reports a running process, but no tab has a controller yet, so none is asked.
    EXPECT_EQ(TerminalCommands::restoreConfirmationText(*w), plain);
    (void)w->tabs()[1]->controller();
    // Calling controller() on the tab at index 1 created its controller, so that tab alone is
    // named, with the text for one.
    EXPECT_EQ(TerminalCommands::restoreConfirmationText(*w),
              plain + "\n\n" + L10n::format("workspace.restore_confirm.running_one", {quoted(1)}));
    (void)w->tabs()[2]->controller();
    // Two busy tabs switch to the text for several, with the names in tab order.
    EXPECT_EQ(TerminalCommands::restoreConfirmationText(*w),
              plain + "\n\n" + L10n::format("workspace.restore_confirm.running_many", {quoted(1) + ", " + quoted(2)}));

    // The menu asks with that text; declined, every tab with its job stays.
    const auto before = idsOf(w->tabs());
    window.answers = {1};
    commands.perform(entry(m, Action::restoreWorkspace), window);
    ASSERT_EQ(window.alerts.size(), 1u);
    // The text can be computed again after the alert because declining changed no tab.
    EXPECT_EQ(window.alerts[0].informativeText, TerminalCommands::restoreConfirmationText(*w));
    EXPECT_EQ(idsOf(w->tabs()), before);
    EXPECT_TRUE(w->tabs()[1]->hasForegroundProcess());

    controllerLog->foregroundProcess = false;
    EXPECT_EQ(TerminalCommands::restoreConfirmationText(*w), plain) << "idle at the prompt";
}

TEST_F(MenuCommands, paneItemsSplitStepAndCloseThePanesOfTheSelectedTab)
{
    auto w = withTabs(1);
    window.workspace = w;
    const auto first = w->tabs()[0];
    // Reads the layout anew on each call, since every split and close changes it.
    const auto panesOf = [&] { return w->projectLayout().projects[0].tabs[0].layout.terminalIDs(); };

    commands.perform(entry(commands.menus(w.get()), Action::splitRight), window);
    uptime += 1;
    ASSERT_EQ(panesOf().size(), 2u);
    const auto second = w->selectedSession();
    ASSERT_NE(second, first) << "the new pane is selected";
    // The split starts from the second pane, so the third one follows it in leaf order.
    commands.perform(entry(commands.menus(w.get()), Action::splitDown), window);
    uptime += 1;
    ASSERT_EQ(panesOf().size(), 3u);
    EXPECT_EQ(w->projectLayout().projects[0].tabs.size(), 1u) << "splits stay in one layout tab";
    const auto third = w->selectedSession();

    auto m = commands.menus(w.get());
    EXPECT_TRUE(entry(m, Action::nextPane).enabled);
    EXPECT_TRUE(entry(m, Action::closePane).enabled);
    // Leaf order first, second, third; stepping wraps at both ends.
    commands.perform(entry(m, Action::nextPane), window);
    // The third pane was selected, at position 2: (2 + 1) % 3 = 0, the first.
    EXPECT_EQ(w->selectedID(), first->id);
    commands.perform(entry(m, Action::previousPane), window);
    // Back from position 0: (0 + 2) % 3 = 2, the third. The next step back gives (2 + 2) % 3 = 1,
    // the second.
    EXPECT_EQ(w->selectedID(), third->id);
    commands.perform(entry(m, Action::previousPane), window);
    EXPECT_EQ(w->selectedID(), second->id);

    commands.perform(entry(commands.menus(w.get()), Action::closePane), window);
    uptime += 1;
    EXPECT_EQ(panesOf().size(), 2u);
    // Closing a pane ends its session too; it does not just leave the layout.
    EXPECT_FALSE(w->sessionRegistry.sessions().contains(second->id));
    commands.perform(entry(commands.menus(w.get()), Action::closePane), window);
    uptime += 1;
    ASSERT_EQ(panesOf().size(), 1u);
    m = commands.menus(w.get());
    EXPECT_FALSE(entry(m, Action::closePane).enabled) << "the last pane closes with the tab";
    EXPECT_FALSE(entry(m, Action::nextPane).enabled);
    // The disabled item is performed on purpose: perform counts the panes itself, so the last one
    // and its tab stay open.
    commands.perform(entry(m, Action::closePane), window);
    EXPECT_EQ(w->tabs().size(), 1u);

    // A terminal that only attaches cannot be split.
    w->selectedSession()->runtimeAttachOnly = true;
    m = commands.menus(w.get());
    EXPECT_FALSE(entry(m, Action::splitRight).enabled);
    // Again a disabled item; perform asks canSplit once more and leaves the single pane as it is.
    commands.perform(entry(m, Action::splitRight), window);
    EXPECT_EQ(panesOf().size(), 1u);
}
