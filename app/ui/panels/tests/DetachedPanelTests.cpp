/*
 * Checks how terminal tabs move out of a workspace into floating panel windows and back, on an
 * offscreen Qt application. The fixture opens two tabs and gives the manager a content factory and
 * a close question of its own, which count panes and record questions in place of a real pane or
 * dialog. The tests then drive the manager, its controllers and the buttons of the panel window.
 * They read the outcome from the workspace's tab list, the sessions, the stored defaults and the
 * controller log.
 */
#include "app/model/L10n.h"
#include "app/model/workspace/tests/WorkspaceFixture.h"
#include "app/ui/panels/DetachedTerminalPanelManager.h"
#include "app/ui/panels/DetachedTerminalPanelWindow.h"
#include "app/ui/tests/OffscreenApplication.h"

#include <QLabel>
#include <QToolButton>

using namespace corvane;
using namespace corvane::testing;
using namespace corvane::ui;

namespace {

class DetachedPanels : public WorkspaceTest {
protected:
    void SetUp() override
    {
        // Qt widgets need a running application object, and the factory below makes QLabels.
        offscreenApplication();
        // A plain label takes the place of the terminal pane. Its object name lets a test find it
        // inside the window, and the counter shows whether a panel was built a second time.
        manager.contentFactory = [this](const std::shared_ptr<TerminalSession>& session, TerminalPreferences&) {
            auto* pane = new QLabel(QString::fromStdString(session->displayTitle()));
            pane->setObjectName(QStringLiteral("terminalPane"));
            ++panesMade;
            return pane;
        };
        // Answers at once, inside the call, with the values confirm and suppress have at that
        // moment. A test therefore sets them before it closes a panel.
        manager.closeConfirmation = [this](QWidget*, const DetachedPanelCloseQuestion& q,
                                           std::function<void(bool, bool)> answer) {
            questions.push_back(q);
            answer(confirm, suppress);
        };
        workspace = makeWorkspace();
        first = workspace->openNewTab(dir("a"));
        uptime += 1;
        second = workspace->openNewTab(dir("b"));
    }

    void TearDown() override { drainEvents(); }

    // Looks only in the panel of the second tab, which must be open, as its controller is used
    // unchecked. Gives null when no button carries the name.
    QToolButton* button(const QString& name)
    {
        auto* window = manager.controller(second->id)->window();
        return window->findChild<QToolButton*>(QStringLiteral("detached-panel-") + name);
    }

    TerminalPreferences preferences{defaults};
    DetachedTerminalPanelManager manager;
    std::shared_ptr<TerminalWorkspace> workspace;
    std::shared_ptr<TerminalSession> first;
    std::shared_ptr<TerminalSession> second;
    int panesMade = 0;
    bool confirm = true;
    bool suppress = false;
    // Holds one entry for each question asked, so its size tells whether a close asked at all.
    std::vector<DetachedPanelCloseQuestion> questions;
};

} // namespace

TEST_F(DetachedPanels, openingMovesTheTabIntoAPinnedPanelOnce)
{
    manager.openPanel(second, workspace, preferences);
    ASSERT_TRUE(manager.isDetached(second->id));
    // The tab leaves the workspace when it gets its panel, so it is never in both places.
    EXPECT_EQ(idsOf(workspace->tabs()), std::vector<Uuid>{first->id});
    auto* controller = manager.controller(second->id);
    auto* window = controller->window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window->size(), QSize(560, 380));
    EXPECT_EQ(window->minimumSize(), QSize(260, 160));
    // Half of 255 steps is 127.5, so the value reads back as 127/255 or 128/255, about 0.498 or
    // 0.502, both within the tolerance.
    EXPECT_NEAR(window->windowOpacity(), 0.5, 0.01); // stored in 8 bits
    EXPECT_NE(window->findChild<QLabel*>(QStringLiteral("terminalPane")), nullptr);
    EXPECT_NE(button(QStringLiteral("pin.fill")), nullptr);
    EXPECT_NE(button(QStringLiteral("arrow.down.right.and.arrow.up.left.rectangle")), nullptr);
    EXPECT_EQ(button(QStringLiteral("xmark"))->toolTip().toStdString(), L10n::string("detached_panel.close"));

    // Opening the same session again must reuse the panel, or two panes would show one terminal.
    manager.openPanel(second, workspace, preferences);
    EXPECT_EQ(panesMade, 1) << "the existing panel comes forward";
    EXPECT_EQ(manager.count(), 1u);
    EXPECT_TRUE(manager.focusPanel(second->id));
    EXPECT_FALSE(manager.focusPanel(first->id));
}

TEST_F(DetachedPanels, pinOpacityAndHover)
{
    manager.openPanel(second, workspace, preferences);
    auto* controller = manager.controller(second->id);
    button(QStringLiteral("pin.fill"))->click();
    EXPECT_FALSE(controller->chrome().pinned);
    EXPECT_FALSE(controller->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Qt hides a window when setWindowFlags changes its flags, so being visible has to be checked
    // apart from the flag.
    EXPECT_TRUE(controller->window()->isVisible());
    // The button's object name follows the pin state, so it is looked up again under the new
    // symbol.
    ASSERT_NE(button(QStringLiteral("pin.slash")), nullptr);
    EXPECT_EQ(button(QStringLiteral("pin.slash"))->toolTip().toStdString(), L10n::string("detached_panel.pin.off"));

    // The preferences change while the panel is open and must reach it without reopening.
    preferences.detachedPanelOpacity.set(0.9);
    EXPECT_NEAR(controller->window()->windowOpacity(), 0.9, 0.01);
    preferences.glassOpacity.set(0.3);
    EXPECT_DOUBLE_EQ(controller->contentView()->glassOpacity(), 0.3);

    EXPECT_DOUBLE_EQ(controller->contentView()->controlsOpacity(), 0.75);
    controller->setHovering(true);
    EXPECT_DOUBLE_EQ(controller->contentView()->controlsOpacity(), 1.0);
    controller->setHovering(false);
    EXPECT_DOUBLE_EQ(controller->contentView()->controlsOpacity(), 0.75);
}

TEST_F(DetachedPanels, reattachPutsTheTabBackAtTheEndAndSelectsIt)
{
    manager.openPanel(first, workspace, preferences);
    EXPECT_EQ(idsOf(workspace->tabs()), std::vector<Uuid>{second->id});
    // The pointer turns null when the window is deleted, so the check below accepts a window that
    // is gone as well as one that is merely hidden.
    QPointer<QWidget> window(manager.controller(first->id)->window());
    manager.controller(first->id)->onReattach();
    EXPECT_FALSE(manager.isDetached(first->id));
    // The first tab was in front of the second before it left; it comes back behind it.
    EXPECT_EQ(idsOf(workspace->tabs()), (std::vector<Uuid>{second->id, first->id}));
    EXPECT_EQ(workspace->selectedID(), first->id);
    drainEvents();
    EXPECT_TRUE(!window || !window->isVisible());
    EXPECT_TRUE(controllerLog->terminations.empty()) << "the tab is not closed";
    manager.reattach(first); // no panel: nothing
}

TEST_F(DetachedPanels, closingAsksOnlyWhileAJobRunsAndTheSuppressionIsShared)
{
    (void)second->controller();
    manager.openPanel(second, workspace, preferences);
    // Without a foreground job the close goes through unasked and ends the session.
    controllerLog->foregroundProcess = false;
    button(QStringLiteral("xmark"))->click();
    EXPECT_TRUE(questions.empty());
    EXPECT_FALSE(manager.isDetached(second->id));
    EXPECT_TRUE(second->sessionWasClosed);

    auto third = workspace->openNewTab(dir("c"));
    (void)third->controller(); // the host that reports the foreground job
    manager.openPanel(third, workspace, preferences);
    controllerLog->foregroundProcess = true;
    // The question is refused and suppressed in one answer: the panel must stay, yet the
    // suppression must still be stored.
    confirm = false;
    suppress = true;
    manager.controller(third->id)->onClose();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].title, L10n::string("detached_panel.close_confirm.title"));
    EXPECT_EQ(questions[0].message, L10n::format("detached_panel.close_confirm.message", {third->displayTitle()}));
    EXPECT_TRUE(manager.isDetached(third->id)) << "cancel keeps the panel";
    EXPECT_EQ(defaults.boolValue("terminal.skipRunningTabCloseConfirmation"), true);

    // The prepared answer is still a refusal, so the panel can only close here because nobody is
    // asked.
    manager.controller(third->id)->onClose();
    EXPECT_EQ(questions.size(), 1u) << "suppressed";
    EXPECT_FALSE(manager.isDetached(third->id));
}

TEST_F(DetachedPanels, aWindowClosedByTheSystemClosesTheTabUnlessTheApplicationQuits)
{
    manager.openPanel(second, workspace, preferences);
    manager.controller(second->id)->window()->close();
    EXPECT_FALSE(manager.isDetached(second->id));
    EXPECT_TRUE(second->sessionWasClosed);

    auto third = workspace->openNewTab(dir("c"));
    manager.openPanel(third, workspace, preferences);
    // From here on the manager is told that the application is quitting, so the same window close
    // must drop the panel and leave the session open.
    manager.isTerminating = [] { return true; };
    manager.controller(third->id)->window()->close();
    EXPECT_FALSE(manager.isDetached(third->id));
    EXPECT_FALSE(third->sessionWasClosed) << "detached for exit: the shell stays with the daemon";
    drainEvents();
}
