#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/workspace/tests/WorkspaceFixture.h"
#include "app/ui/ai/AICommandAssistantController.h"
#include "app/ui/ai/AICommandAssistantLayer.h"
#include "app/ui/tests/OffscreenApplication.h"
#include "app/ui/window/TerminalPaneView.h"

#include <QKeyEvent>
#include <QWindow>
#include <QWidget>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::testing;
using namespace corvane::ui;
using Phase = AICommandAssistantPhase;

namespace {

class ControllerTest : public WorkspaceTest {
protected:
    ControllerTest()
    {
        area.resize(900, 600);
        area.show();
        QApplication::setActiveWindow(&area);
        drainEvents();
    }

    // Delivered as the platform does: to the native window first, which hands the same event on
    // to the focused widget.
    void deliver(QKeyEvent& event)
    {
        ASSERT_TRUE(area.windowHandle());
        QApplication::sendEvent(area.windowHandle(), &event);
    }

    // A modifier key going down or up at `seconds`, as the window sees it.
    void modifier(Qt::Key key, bool down, double seconds, Qt::KeyboardModifiers held)
    {
        QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, key, held);
        event.setTimestamp(static_cast<quint64>(seconds * 1000));
        deliver(event);
    }
    void tapControl(double at)
    {
        modifier(Qt::Key_Control, true, at, Qt::ControlModifier);
        modifier(Qt::Key_Control, false, at + 0.05, Qt::NoModifier);
    }

    QApplication& app = offscreenApplication();
    TerminalPreferences preferences{defaults};
    std::shared_ptr<TerminalWorkspace> workspace = makeWorkspace();
    QWidget area;
    AICommandAssistantController controller{*workspace, preferences, area};
};

} // namespace

TEST_F(ControllerTest, aDoubleTapOpensForTheSelectedTabAndEscapeCloses)
{
    ASSERT_TRUE(area.isActiveWindow());
    controller.open();
    EXPECT_FALSE(controller.model().isVisible()) << "no tab, nothing to open for";
    uptime += 1;
    auto tab = workspace->openNewTab("/tmp");

    tapControl(10.0);
    EXPECT_FALSE(controller.model().isVisible());
    modifier(Qt::Key_Control, true, 10.3, Qt::ControlModifier);
    EXPECT_TRUE(controller.model().isVisible());
    EXPECT_EQ(controller.model().context()->tabID, tab->id);
    modifier(Qt::Key_Control, false, 10.35, Qt::NoModifier);
    drainEvents();
    EXPECT_TRUE(controller.layer().composer());
    EXPECT_EQ(controller.layer().geometry(), area.rect());

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    deliver(escape);
    EXPECT_FALSE(controller.model().isVisible());
    EXPECT_EQ(controller.model().notice(), AICommandAssistantNotice::ended());

    // A letter between the taps breaks the double tap.
    tapControl(20.0);
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    deliver(letter);
    modifier(Qt::Key_Control, true, 20.2, Qt::ControlModifier);
    EXPECT_FALSE(controller.model().isVisible());
    modifier(Qt::Key_Control, false, 20.25, Qt::NoModifier);

    // Switching tabs closes it without a notice.
    controller.open();
    ASSERT_TRUE(controller.model().isVisible());
    uptime += 1;
    workspace->openNewTab("/tmp");
    EXPECT_FALSE(controller.model().isVisible());

    preferences.aiCommandActivation.set(AICommandActivation::disabled);
    tapControl(30.0);
    modifier(Qt::Key_Control, true, 30.2, Qt::ControlModifier);
    EXPECT_FALSE(controller.model().isVisible());
}

TEST_F(ControllerTest, theWindowPaneCarriesTheAssistantOverItsCanvas)
{
    uptime += 1;
    workspace->openNewTab("/tmp");
    TerminalPaneView pane(workspace, preferences);
    pane.resize(800, 500);
    pane.show();
    drainEvents();
    auto& layer = static_cast<AICommandAssistantLayer&>(*pane.assistantLayer());
    EXPECT_EQ(layer.parentWidget(), &pane);
    EXPECT_EQ(layer.geometry(), pane.rect());
    pane.assistant().open();
    drainEvents();
    EXPECT_TRUE(pane.assistant().model().isVisible());
    EXPECT_TRUE(layer.composer());
}
