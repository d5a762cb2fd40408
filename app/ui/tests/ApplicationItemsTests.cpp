// What the application gives each main window: detached panels, the recovery banner, the
// settings and update items and the skin's colours in the terminal. Offscreen, over real
// workspaces whose host controllers only record.

#include "Vorlith/view/TerminalView.h"
#include "app/features/shell/LocalShellLaunch.h"
#include "app/model/L10n.h"
#include "app/model/session/TerminalCommandTracker.h"
#include "app/features/ssh/SSHConnectionStore.h"
#include "app/ui/TerminalSkinPalette.h"
#include "app/ui/app/WindowServices.h"
#include "app/ui/sidebar/ElidedLabel.h"
#include "app/ui/banner/RuntimeRecoveryIssueBanner.h"
#include "app/ui/panels/DetachedTerminalPanelManager.h"
#include "app/ui/panels/DetachedTerminalPanelWindow.h"
#include "app/ui/projects/TerminalProjectCanvas.h"
#include "app/ui/settings/SettingsWindowOpener.h"
#include "app/ui/tablist/SidebarSectionList.h"
#include "app/ui/tablist/SidebarView.h"
#include "app/ui/tablist/TabRowView.h"
#include "app/ui/tests/WindowWorkspaceTest.h"
#include "app/ui/update/OstrelUpdateController.h"
#include "app/ui/window/MainWindow.h"
#include "app/ui/window/TerminalPaneView.h"
#include "app/ui/window/TerminalWindowCloseState.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QToolButton>

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::testing;

namespace {

using ApplicationItems = WindowWorkspaceTest;

} // namespace

// Follows three tabs: one stays in the window, one is restored into a panel, and one is detached
// and then closed.
TEST_F(ApplicationItems, theWindowsTabsGoIntoPanelsAndComeBack)
{
    // The flag is static and shared by the tests in this process, so it is set here and put back
    // at the end.
    TerminalWindowCloseState::isTerminating = false;
    DetachedTerminalPanelManager manager;
    installDetachedPanels(manager);
    auto w = workspace();
    auto kept = w->openNewTab();
    auto restored = w->openNewTab();
    auto closing = w->openNewTab();
    // Has to be filled before the window is shown, because the first showing uses the list up and
    // empties it.
    w->pendingRestoredDetachedIDs = {restored->id};
    MainWindow window({w, *profiles, profiles, preferences});
    connectDetachedPanels(window, manager, preferences);
    window.show();
    settle();

    // The tab detached at the end of the last run reopens in its panel on first showing.
    EXPECT_TRUE(manager.isDetached(restored->id));
    EXPECT_TRUE(w->pendingRestoredDetachedIDs.empty());
    EXPECT_EQ(idsOf(w->tabs()), (std::vector<Uuid>{kept->id, closing->id}));

    // The sidebar's detach action opens a panel through the manager.
    window.content()->openDetachedPanel(closing);
    settle();
    ASSERT_TRUE(manager.isDetached(closing->id));
    ASSERT_TRUE(manager.controller(closing->id)->window());
    EXPECT_EQ(idsOf(w->tabs()), (std::vector<Uuid>{kept->id}));

    // The workspace's hooks reach the panels: closing a detached terminal closes its panel.
    ASSERT_TRUE(w->closeDetachedPanel);
    EXPECT_TRUE(w->closeDetachedPanel(closing->id));
    EXPECT_FALSE(manager.isDetached(closing->id));
    EXPECT_TRUE(closing->sessionWasClosed);

    // A panel whose window closes while the application quits keeps its shell.
    TerminalWindowCloseState::isTerminating = true;
    // Closing the window takes the panel from the manager as usual, but with the flag set the
    // session is not closed with it.
    manager.controller(restored->id)->window()->close();
    settle();
    EXPECT_FALSE(manager.isDetached(restored->id));
    EXPECT_FALSE(restored->sessionWasClosed);
    TerminalWindowCloseState::isTerminating = false;
}

TEST_F(ApplicationItems, theRecoveryBannerShowsWhileTheWorkspaceReportsAnIssue)
{
    auto w = workspace();
    w->openNewTab();
    TerminalPaneView pane(w, preferences);
    pane.resize(900, 600);
    pane.show();
    settle();
    auto* slot = pane.canvas()->recoveryBannerSlot();
    auto* banner = slot->findChild<RuntimeRecoveryIssueBanner*>();
    ASSERT_TRUE(banner);
    // The banner widget exists from the start; its slot is what gets shown and hidden, following
    // the workspace's flag.
    EXPECT_FALSE(slot->isVisible());

    // A second round shows that dismissing hides the current issue only and a later one brings the
    // banner back.
    for (int round = 0; round < 2; ++round) {
        w->runtimeRecoveryIssue.set(true);
        settle();
        ASSERT_TRUE(slot->isVisible()) << "round " << round;
        EXPECT_TRUE(banner->isVisible());
        EXPECT_LE(slot->width(), RuntimeRecoveryIssueBanner::maximumWidth + 40) << "only as wide as the card";
        banner->findChild<QPushButton*>(QStringLiteral("dismiss"))->click();
        settle();
        EXPECT_FALSE(w->runtimeRecoveryIssue());
        EXPECT_FALSE(slot->isVisible()) << "dismissed until the next failure";
    }
}

// Uses two update controllers, one with a feed that answers 404 and one with no feed, to show that
// a check the user asked for reports a result in both cases. Then it opens the settings window in
// two ways.
TEST_F(ApplicationItems, settingsAndUpdateItems)
{
    auto w = workspace();
    w->openNewTab();
    MainWindow window({w, *profiles, profiles, preferences});
    OstrelUpdateController off(std::nullopt, "1.0.0");

    // A feed on this computer that refuses every request: the check still reports, as failed.
    QTcpServer feed;
    ASSERT_TRUE(feed.listen(QHostAddress::LocalHost, 0));
    int requests = 0;
    QObject::connect(&feed, &QTcpServer::newConnection, &feed, [&] {
        // One signal can stand for several waiting connections, so the queue is emptied. The
        // answer is sent without reading the request, and the socket closes after the pending
        // bytes are written.
        while (auto* socket = feed.nextPendingConnection()) {
            ++requests;
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
        }
    });
    OstrelUpdateController on("http://127.0.0.1:" + std::to_string(feed.serverPort()) + "/appcast.xml", "1.0.0");
    addApplicationItems(window, preferences, on);
    window.show();
    settle();

    auto* check = checkForUpdatesAction(window);
    ASSERT_TRUE(check);
    EXPECT_EQ(check->text(), QStringLiteral("Check for Updates…"));
    EXPECT_TRUE(check->isEnabled());
    std::optional<UpdateCheckResult> result;
    on.onResult = [&](const UpdateCheckResult& r) { result = r; };
    check->trigger();
    QElapsedTimer clock;
    clock.start();
    // The feed above answers from this thread's event loop, so events have to be handled while
    // waiting. After 20 seconds without a result the loop gives up and the check below it fails.
    while (!result && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(result);
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(result->userInitiated);
    EXPECT_EQ(result->status, UpdateCheckResult::Status::failed);

    MainWindow other({workspace(), *profiles, profiles, preferences});
    addApplicationItems(other, preferences, off);
    ASSERT_TRUE(checkForUpdatesAction(other)->isEnabled()) << "also without a feed";
    result.reset();
    off.onResult = [&](const UpdateCheckResult& r) { result = r; };
    checkForUpdatesAction(other)->trigger();
    // No events are handled after the trigger, so the result must have come within that call.
    ASSERT_TRUE(result) << "a check without a feed reports at once";
    EXPECT_EQ(result->status, UpdateCheckResult::Status::failed);
    EXPECT_EQ(result->error, L10n::string("update.error.no_feed"));

    // Settings: the menu item (Ctrl+Shift+,) and the sidebar's button open one window.
    auto* settings = window.menuBar()->findChild<QAction*>(QStringLiteral("settings"));
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Comma));
    settings->trigger();
    QWidget* opened = SettingsWindowOpener::window();
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->isVisible());
    // Closing must leave the window object alive, because the button below is expected to show the
    // same one again.
    opened->close();
    auto* gear = window.content()->sidebar()->button(QStringLiteral("gearshape"));
    ASSERT_TRUE(gear);
    EXPECT_TRUE(gear->isEnabled());
    gear->click();
    EXPECT_EQ(SettingsWindowOpener::window(), opened) << "the same window comes back";
    EXPECT_TRUE(opened->isVisible());
    opened->close();
}

TEST_F(ApplicationItems, theTerminalTakesTheSkinsAnsiColours)
{
    vorlith::TerminalView view;
    const auto first = preferences.skin();
    auto connection = followSkinPalette(&view, preferences);
    const auto palette = view.terminal().palette.ansiColors;
    ASSERT_GE(palette.size(), 16u);
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ(palette[i], first.terminalPalette()[i]) << "entry " << i;

    // Another skin with other colours: the view follows at once.
    std::optional<TerminalVisualSkin> other;
    // There is no break, so the last skin whose colours differ from the first is taken; at least
    // one must exist.
    for (const auto& skin : TerminalVisualSkin::allCases())
        if (skin.terminalPalette() != first.terminalPalette())
            other = skin;
    ASSERT_TRUE(other);
    preferences.skin.set(*other);
    EXPECT_EQ(view.terminal().palette.ansiColors[1], other->terminalPalette()[1]);
    // The handle keeps the view tied to the preferences. Once it is reset, going back to the first
    // skin leaves the view with the colours of the other one.
    connection.reset();
    preferences.skin.set(first);
    EXPECT_EQ(view.terminal().palette.ansiColors[1], other->terminalPalette()[1])
        << "not followed once the handle is gone";
}

TEST_F(ApplicationItems, theSidebarListsItsSectionsAndOpensSSHTabsFromTheSavedHosts)
{
    // Two saved hosts and one entry that is not a host: the list keeps the two.
    auto deploy = sshProfile("deploy", "web1");
    auto backup = sshProfile("", "db1");
    defaults.set(sshConnectionProfilesKey,
                 nlohmann::json::array({deploy.toJson(), nlohmann::json("not a host"), backup.toJson()}));
    const auto hosts = storedSSHConnectionProfiles(defaults);
    // The text entry is skipped, so db1, third in the stored array, is at index 1.
    ASSERT_EQ(hosts.size(), 2u);
    EXPECT_EQ(hosts[1].host, "db1");

    auto w = workspace();
    w->openNewTab();
    SSHConnectionStore store(defaults);
    ASSERT_EQ(store.profiles().size(), 2u);
    // The window reaches the store through a reference and a pointer, so the store is declared
    // first and outlives it.
    MainWindow window({w, *profiles, profiles, preferences, [&] { return store.profiles(); }, nullptr,
                       SidebarSectionSources{.sshStore = &store}});
    window.show();
    settle();
    auto* sections = window.content()->sidebarSections();
    ASSERT_TRUE(sections);
    EXPECT_EQ(sections->shownKinds(), preferences.visibleSidebarSections());
    EXPECT_TRUE(sections->isVisible());

    QPushButton* open = nullptr;
    for (auto* row : sections->findChildren<QFrame*>(QStringLiteral("sshHostRow")))
        if (row->property("profileId").toString() == QString::fromStdString(hosts[1].id.toString()))
            open = row->findChild<QPushButton*>(QStringLiteral("sshConnect"));
    ASSERT_TRUE(open);
    // This profile was made with an empty first argument, and its row and later its tab show the
    // host.
    EXPECT_EQ(open->findChild<ElidedLabel*>(QStringLiteral("displayName"))->fullText(), QStringLiteral("db1"));
    open->click();
    settle();
    ASSERT_EQ(w->tabs().size(), 2u);
    const auto& ssh = w->tabs().back();
    EXPECT_TRUE(ssh->launchConfiguration.isSSH());
    EXPECT_EQ(ssh->displayTitle(), "db1");
    EXPECT_EQ(w->selectedID(), ssh->id);

    // A hidden section leaves the list; the compact sidebar shows none.
    preferences.setSidebarSection(SidebarSectionKind::sshHosts, false);
    settle();
    // The section's widget is gone from the list, while the compact sidebar below keeps the list
    // object and hides it as a whole.
    EXPECT_FALSE(sections->findChild<QWidget*>(QStringLiteral("sidebar-section-sshHosts")));
    preferences.showsTabList.set(false);
    settle();
    EXPECT_FALSE(sections->isVisible());
    preferences.showsTabList.set(true);
}

// A context menu runs its own event loop inside sendEvent, so the list can be rebuilt and the row
// deleted before the call returns. The test makes that happen, then uses the open menu and checks
// that its action still works.
TEST_F(ApplicationItems, aTabRowsMenuOutlivesTheListBeingRebuiltUnderIt)
{
    auto w = workspace();
    w->openNewTab();
    w->openNewTab();
    MainWindow window({w, *profiles, profiles, preferences});
    int detached = 0;
    window.content()->openDetachedPanel = [&](const std::shared_ptr<TerminalSession>&) { ++detached; };
    window.show();
    settle();
    auto* sidebar = window.content()->sidebar();
    ASSERT_FALSE(sidebar->rows().empty());
    // A QPointer becomes null when its widget is deleted, which is how the end of the test sees
    // that the row was replaced.
    QPointer<TabRowView> row = sidebar->rows().front();

    // While the menu runs its own loop the list is rebuilt (a title changed), then the menu closes.
    bool rebuilt = false;
    // Started before the menu opens, because the code after sendEvent waits until the menu has
    // closed. The second step has its own timer, so it runs in a later turn of the menu's loop,
    // after the rebuild has returned.
    QTimer::singleShot(50, &window, [&] {
        sidebar->rebuildNow();
        rebuilt = true;
        QTimer::singleShot(50, &window, [] {
            // Its Detach item still does its work.
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
                for (auto* action : menu->actions())
                    if (action->text().toStdString() == L10n::string("project.detach_terminal"))
                        action->trigger();
            // Triggering may already have closed the menu, so it is looked up again. A menu left
            // open would keep sendEvent from returning.
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
                menu->close();
        });
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), row->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(row, &event);
    // Nothing else here handles events after the timer starts, so this is true only if the menu's
    // loop ran.
    EXPECT_TRUE(rebuilt);
    EXPECT_FALSE(row) << "the row was replaced while its menu was open";
    EXPECT_EQ(detached, 1);
}
