/*
 * Tests the Tab menu against a real workspace and preferences, with a small fake in place of the
 * main window's commands. One test follows titles, shortcuts and enabled states as tabs are added,
 * then triggers actions and looks at what reached the workspace and the window. The other rebinds
 * shortcuts through the preferences. Menu updates are scheduled for a later event loop turn, so
 * the tests drain events or call rebuild() before looking.
 */
#include "app/model/L10n.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/workspace/tests/WorkspaceFixture.h"
#include "app/ui/menus/TerminalMenuBar.h"
#include "app/ui/tests/OffscreenApplication.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

using namespace corvane;
using namespace corvane::testing;
using Action = TerminalCommandAction;

namespace {

// Fake window: the test assigns the focused workspace directly, posted names are collected for
// comparison, and every alert is answered with its first button so that no modal box can block the
// run.
class Window final : public MainWindowCommands {
public:
    std::shared_ptr<TerminalWorkspace> focusedWorkspace() const override { return workspace; }
    std::optional<double> currentEventTimestamp() const override { return std::nullopt; }
    void postNotification(std::string_view name) override { posted.emplace_back(name); }
    std::optional<std::size_t> runAlert(const TerminalCommandAlert&) override { return 0; }

    std::shared_ptr<TerminalWorkspace> workspace;
    std::vector<std::string> posted;
};

class MenuBar : public WorkspaceTest {
protected:
    void SetUp() override { offscreenApplication(); }

    QKeySequence ctrlShift(Qt::Key key) { return QKeySequence(Qt::CTRL | Qt::SHIFT | key); }

    // Member initializers run before SetUp(), and the QMainWindow below cannot be constructed
    // without an application, so this member creates it first.
    bool application = (offscreenApplication(), true);
    TerminalPreferences preferences{defaults};
    Window window;
    QMainWindow mainWindow;
};

} // namespace

TEST_F(MenuBar, actionsCarryCtrlShiftShortcutsAndEnabledStates)
{
    ui::TerminalMenuBar bar(preferences, window, mainWindow.menuBar());
    EXPECT_EQ(bar.tabMenu()->title(), QString::fromStdString(L10n::string("menu.tab")));
    // With no focused workspace a new tab has nowhere to go, while the command palette stays
    // available.
    EXPECT_FALSE(bar.action(Action::newTab)->isEnabled());
    EXPECT_TRUE(bar.action(Action::showCommandPalette)->isEnabled());
    EXPECT_TRUE(bar.fileMenu()->actions().isEmpty()) << "New Tab is the Tab menu's one item";

    window.workspace = makeWorkspace();
    window.workspace->openNewTab(dir("a"));
    uptime += 1;
    window.workspace->openNewTab(dir("b"));
    // Assigning the fake's workspace sends no signal, so the rebuild is asked for by hand; it also
    // makes the bar follow this workspace, which the third tab below relies on.
    bar.rebuild();
    EXPECT_TRUE(bar.action(Action::newTab)->isEnabled());
    EXPECT_EQ(bar.action(Action::newTab)->shortcut(), ctrlShift(Qt::Key_T));
    EXPECT_EQ(bar.action(Action::closeTab)->shortcut(), ctrlShift(Qt::Key_W));
    EXPECT_EQ(bar.action(Action::showCommandPalette)->shortcut(), ctrlShift(Qt::Key_P));
    EXPECT_EQ(bar.action(Action::nextTab)->shortcut(), ctrlShift(Qt::Key_BracketRight));
    EXPECT_EQ(bar.action(Action::saveWorkspace)->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_S));
    EXPECT_EQ(bar.action(Action::selectTab, 3)->shortcut(), ctrlShift(Qt::Key_3));
    // The primary key comes first and the alternate second, and both open a new tab.
    EXPECT_EQ(bar.action(Action::newTab)->shortcuts(),
              (QList<QKeySequence>{ctrlShift(Qt::Key_T), ctrlShift(Qt::Key_N)}));
    EXPECT_EQ(bar.action(Action::splitRight)->shortcut(), ctrlShift(Qt::Key_R));
    EXPECT_EQ(bar.action(Action::splitDown)->shortcut(), ctrlShift(Qt::Key_D));
    EXPECT_EQ(bar.action(Action::nextPane)->shortcut(), ctrlShift(Qt::Key_Down));
    // No tab has been split, so there is no other pane to go to; with two tabs open, item 2 is
    // enabled and item 3 is not.
    EXPECT_FALSE(bar.action(Action::nextPane)->isEnabled());
    EXPECT_TRUE(bar.action(Action::selectTab, 2)->isEnabled());
    EXPECT_FALSE(bar.action(Action::selectTab, 3)->isEnabled());
    EXPECT_TRUE(bar.action(Action::nextTab)->isEnabled());

    // A new tab in the focused workspace re-enables the next item on the following turn.
    uptime += 1;
    window.workspace->openNewTab(dir("c"));
    // Runs the zero-delay timer that the workspace's change signal started; no rebuild() is called
    // here.
    drainEvents();
    EXPECT_TRUE(bar.action(Action::selectTab, 3)->isEnabled());

    // Triggering goes to the workspace and to the window.
    bar.action(Action::selectTab, 1)->trigger();
    EXPECT_EQ(window.workspace->selectedID(), window.workspace->tabs()[0]->id);
    bar.action(Action::toggleTaskPortPanel)->trigger();
    EXPECT_EQ(window.posted, std::vector<std::string>{"CorvaneToggleTaskPortPanel"});
}

TEST_F(MenuBar, rebindingInThePreferencesChangesTheShortcutAtOnce)
{
    ui::TerminalMenuBar bar(preferences, window, mainWindow.menuBar());
    // The stored modifiers option and command come out as Ctrl+Shift+Alt in the menu.
    preferences.setAppShortcut("option+command+char:y", TerminalAppShortcutAction::newTab);
    // An empty binding takes the shortcut away instead of restoring a default.
    preferences.setAppShortcut("", TerminalAppShortcutAction::closeTab);
    drainEvents();
    EXPECT_EQ(bar.action(Action::newTab)->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_Y));
    EXPECT_TRUE(bar.action(Action::closeTab)->shortcut().isEmpty());
    // Rebinding replaces the primary key alone; the alternate stays second. value(1) gives an
    // empty sequence if there is no second entry, so a loss shows up as a failed comparison.
    EXPECT_EQ(bar.action(Action::newTab)->shortcuts().value(1), ctrlShift(Qt::Key_N));
}
