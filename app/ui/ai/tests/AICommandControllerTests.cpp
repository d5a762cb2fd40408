/*
 * Tests the controller that opens and closes the assistant, from native key events through to the
 * visible layer. Key presses go to the window with made-up timestamps, so the double tap is judged
 * without real waiting. The later tests check that a terminal pane lays its own assistant over
 * itself and that the review panel's height follows its content.
 */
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

// An active window with a controller attached to it. The area is declared before the controller,
// which refers to it and so must be destroyed first.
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
        // Event timestamps are in milliseconds, so 10.3 seconds becomes 10300.
        event.setTimestamp(static_cast<quint64>(seconds * 1000));
        deliver(event);
    }
    // One short tap, held for 0.05 seconds. The release reports no modifier, as Control is no
    // longer down by then.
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
    // The keys below are meant for the active window, so the test stops here if activation did not
    // work.
    ASSERT_TRUE(area.isActiveWindow());
    controller.open();
    EXPECT_FALSE(controller.model().isVisible()) << "no tab, nothing to open for";
    uptime += 1;
    auto tab = workspace->openNewTab("/tmp");

    tapControl(10.0);
    EXPECT_FALSE(controller.model().isVisible());
    // The second press comes 0.25 seconds after the first tap's release at 10.05. It opens the
    // assistant by itself, before the key is let go.
    modifier(Qt::Key_Control, true, 10.3, Qt::ControlModifier);
    EXPECT_TRUE(controller.model().isVisible());
    EXPECT_EQ(controller.model().context()->tabID, tab->id);
    modifier(Qt::Key_Control, false, 10.35, Qt::NoModifier);
    // The model is visible at once, but the composer appears only after the layer has rendered.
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
    // Only 0.15 seconds after the last release, closer than the pair that opened it above, so it
    // is the letter and not the timing that prevents opening.
    modifier(Qt::Key_Control, true, 20.2, Qt::ControlModifier);
    EXPECT_FALSE(controller.model().isVisible());
    modifier(Qt::Key_Control, false, 20.25, Qt::NoModifier);

    // Switching tabs closes it without a notice.
    controller.open();
    ASSERT_TRUE(controller.model().isVisible());
    uptime += 1;
    // The new tab becomes the selected one, and the assistant closes without waiting for the event
    // loop.
    workspace->openNewTab("/tmp");
    EXPECT_FALSE(controller.model().isVisible());

    preferences.aiCommandActivation.set(AICommandActivation::disabled);
    // The same timing as before with no letter in between, so only the disabled setting can keep
    // it closed.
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
    // The pane hands out its layer as a more general type; the cast relies on it being the
    // assistant's layer.
    auto& layer = static_cast<AICommandAssistantLayer&>(*pane.assistantLayer());
    EXPECT_EQ(layer.parentWidget(), &pane);
    EXPECT_EQ(layer.geometry(), pane.rect());
    pane.assistant().open();
    drainEvents();
    EXPECT_TRUE(pane.assistant().model().isVisible());
    EXPECT_TRUE(layer.composer());
}

// The overlay gives the review panel the height of what it shows: the phases change in turns of
// their own, and the panel placed while it still showed "Asking the AI model…" grows with the
// suggestions, so no row, badge or button is squeezed or cut off.
TEST_F(ControllerTest, theReviewPanelTakesTheHeightOfItsSuggestionsAndButtons)
{
    uptime += 1;
    auto tab = workspace->openNewTab("/tmp");
    auto& model = controller.model();
    controller.open();
    ASSERT_TRUE(model.isVisible());
    model.phase.set(Phase::generating);
    drainEvents();
    auto* panel = controller.layer().panel();
    ASSERT_TRUE(panel);
    // The height is measured at rest, so that movement cannot affect the later comparisons.
    ASSERT_TRUE(waitFor([&] { return !controller.layer().isAnimating(); }));
    const int asking = panel->height();

    std::vector<AICommandSuggestion> suggestions;
    // The commands are only shown as text; the test never presses Fill.
    for (const auto* command : {"ls -la", "find . -name '*.o' -delete"})
        suggestions.push_back(
            AICommandSuggestion::make(command, "An explanation that takes a line or two of the panel.", std::nullopt,
                                      TerminalCommandRiskProfile{TerminalCommandRiskLevel::dangerous, {}}));
    // The suggestions and the selection are in place before the phase changes, so the panel has
    // rows to show whenever it renders the review.
    model.candidates.set(suggestions);
    model.selectedCandidateID.set(model.candidates().front().id);
    model.phase.set(Phase::review);
    drainEvents();
    // The panel must be the same widget as before: the point is that it grows in place rather than
    // being replaced by a taller one.
    ASSERT_EQ(controller.layer().panel(), panel);
    EXPECT_GT(panel->height(), asking);
    EXPECT_GE(panel->height(), panel->contentHeight());

    auto* list = panel->findChild<QWidget*>(QStringLiteral("aiCommandSuggestionList"));
    ASSERT_TRUE(list);
    // Adds up the rows' minimum heights without any spacing between them, which is the least the
    // list can need.
    int rowsHeight = 0;
    for (auto* row : list->findChildren<QWidget*>(QStringLiteral("aiCommandSuggestionRow"))) {
        EXPECT_GE(row->height(), row->minimumHeight());
        rowsHeight += row->minimumHeight();
    }
    EXPECT_GE(list->height(), rowsHeight) << "the suggestion list is squeezed";
    auto* fill = panel->findChild<QWidget*>(QStringLiteral("aiCommandFill"));
    ASSERT_TRUE(fill);
    // The button may sit inside nested widgets, so its rectangle is mapped into the panel's
    // coordinates before the check that all of it lies inside.
    const QRect button(fill->mapTo(panel, QPoint(0, 0)), fill->size());
    EXPECT_TRUE(panel->rect().contains(button)) << "the Fill button is cut off";
    EXPECT_GE(fill->height(), fill->sizeHint().height());

    // Back to one line of progress: the panel shrinks with it.
    model.phase.set(Phase::filling);
    drainEvents();
    // Compared with the height while asking, not with the review height, so the panel must end up
    // smaller than it was at the start.
    EXPECT_LT(panel->height(), asking);
    (void)tab;
}
