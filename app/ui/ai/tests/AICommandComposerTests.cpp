/*
 * Tests the assistant's overlay offscreen, with a real model, workspace and layer but no request
 * that gets an answer. The tests change the model, by its operations, by setting its phase
 * directly or through key events, and then check which piece the layer shows, where it sits and
 * how opaque it is. Rendering may wait for the event loop and pieces move over time, so a check
 * follows drainEvents for content, settle for final places, or a direct render for the first frame
 * of a movement.
 */
#include "app/model/L10n.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/workspace/tests/WorkspaceFixture.h"
#include "app/ui/ai/AICommandAssistantLayer.h"
#include "app/ui/ai/AICommandComposerBar.h"
#include "app/ui/ai/AICommandFadingShadow.h"
#include "app/ui/ai/AICommandFloatingPanel.h"
#include "app/ui/ai/AICommandMenus.h"
#include "app/ui/ai/AICommandNoticeView.h"
#include "app/ui/tests/OffscreenApplication.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::testing;
using namespace corvane::ui;
using Phase = AICommandAssistantPhase;
using A = AIProviderKind;

namespace {

// A layer in a host of 1000 by 700, with OpenAI and a model set in the preferences. The layer is
// not resized along with the host here, so a test that resizes the host must set the layer's
// geometry too.
class OverlayTest : public WorkspaceTest {
protected:
    OverlayTest()
    {
        host.resize(1000, 700);
        layer.setGeometry(host.rect());
        preferences.aiProvider.set(A::openAI);
        preferences.aiModel.set("gpt-4.1");
    }

    // Presents the assistant for a new tab and lets the layer render. Movement may still be under
    // way afterwards, so call settle before checking places.
    void open()
    {
        uptime += 1;
        model.present(workspace->openNewTab("/tmp"), preferences);
        drainEvents();
    }

    // Waits until every piece has moved in or out.
    void settle()
    {
        ASSERT_TRUE(waitFor([this] { return !layer.isAnimating(); }));
    }

    static double opacityOf(const QWidget* piece)
    {
        // A piece without the fading shadow gives -1, which no check can mistake for faded out (0)
        // or fully shown (1).
        auto* fade = dynamic_cast<AICommandFadingShadow*>(piece->graphicsEffect());
        return fade ? fade->opacity() : -1;
    }

    // Finds the pictures of departing pieces by object name, searching all of the host's
    // descendants. The pointers go stale once the movement ends, so call this again after settle.
    [[nodiscard]] QList<QWidget*> leavingPictures() const
    {
        return host.findChildren<QWidget*>(QStringLiteral("aiCommandLeavingPiece"));
    }

    void press(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Return carries the text "\r", as a real key press does; other keys carry none. sendEvent
        // delivers at once, and the drain afterwards runs what the key has queued.
        QKeyEvent event(QEvent::KeyPress, key, modifiers, key == Qt::Key_Return ? QStringLiteral("\r") : QString());
        QApplication::sendEvent(target, &event);
        drainEvents();
    }

    // The order of these members matters: the application must exist before any widget, and the
    // layer, a child of host, must be destroyed before it, or host would try to delete a member.
    QApplication& app = offscreenApplication();
    TerminalPreferences preferences{defaults};
    std::shared_ptr<TerminalWorkspace> workspace = makeWorkspace();
    AICommandAssistantModel model{main};
    QWidget host;
    AICommandAssistantLayer layer{model, *workspace, preferences, &host};
};

} // namespace

TEST_F(OverlayTest, piecesFollowThePhaseAndSitWhereTheySay)
{
    EXPECT_FALSE(layer.composer());
    EXPECT_FALSE(layer.panel());
    open();
    ASSERT_TRUE(layer.composer());
    EXPECT_FALSE(layer.panel());
    settle();
    const QRect bar = layer.composer()->geometry();
    EXPECT_EQ(bar.width(), AICommandAssistantLayer::composerMaximumWidth);
    // QRect::right() is left + width - 1, so 1 is added to get the true edge: 1000 - 18 = 982
    // here. The same goes for bottom() below.
    EXPECT_EQ(bar.right() + 1, host.width() - 18);
    EXPECT_EQ(bar.bottom() + 1, host.height() - 14);
    host.show();
    drainEvents();
    // The picture is for looking at by eye; whether it was saved is not checked.
    host.grab().save(QString::fromLatin1(CORVANE_BINARY_DIR "/ai-command-composer.png"));

    // The phase is set by hand, which shows the panel without sending a request.
    model.phase.set(Phase::generating);
    drainEvents();
    EXPECT_FALSE(layer.composer()) << "composer and panel never show together";
    ASSERT_TRUE(layer.panel());
    settle();
    EXPECT_EQ(layer.panel()->geometry().top(), 24);
    EXPECT_EQ(layer.panel()->geometry().right() + 1, host.width() - 22);
    EXPECT_EQ(layer.panel()->width(), 470);

    model.dismiss(true);
    drainEvents();
    EXPECT_FALSE(layer.panel());
    ASSERT_TRUE(layer.notice());
    EXPECT_TRUE(layer.notice()->testAttribute(Qt::WA_TransparentForMouseEvents));
    settle();
    const QRect notice = layer.notice()->geometry();
    // The centre is a whole number, so rounding may put it one off the middle.
    EXPECT_NEAR(notice.center().x(), host.width() / 2, 1);
    EXPECT_EQ(notice.bottom() + 1, host.height() - 22);
    EXPECT_TRUE(layer.testAttribute(Qt::WA_TransparentForMouseEvents)) << "a bare notice takes no clicks";

    // A narrow terminal area: the bar spans it less 18 points each side.
    host.resize(500, 400);
    layer.setGeometry(host.rect());
    open();
    settle();
    EXPECT_EQ(layer.composer()->geometry().left(), 18);
    EXPECT_EQ(layer.composer()->width(), 500 - 36);
}

TEST_F(OverlayTest, piecesSlideAndFadeInAndOut)
{
    host.show();
    uptime += 1;
    model.present(workspace->openNewTab("/tmp"), preferences);
    // Rendered directly instead of through open, which drains events and could let the movement
    // begin before the starting place is checked.
    layer.render();
    ASSERT_TRUE(layer.composer());
    EXPECT_EQ(layer.composer()->geometry().top(), host.height()) << "the bar starts below the bottom edge";
    EXPECT_EQ(opacityOf(layer.composer()), 0);
    settle();
    // Kept because the bar itself is gone in the next step, while its picture must start from
    // exactly this place.
    const QRect bar = layer.composer()->geometry();
    EXPECT_EQ(bar.bottom() + 1, host.height() - 14);
    EXPECT_EQ(opacityOf(layer.composer()), 1);

    // The bar goes at once; its picture moves out downward while the panel comes in from the right.
    model.phase.set(Phase::generating);
    layer.render();
    EXPECT_FALSE(layer.composer());
    ASSERT_TRUE(layer.panel());
    EXPECT_EQ(layer.panel()->geometry().left(), host.width()) << "the panel starts beyond the right edge";
    EXPECT_EQ(opacityOf(layer.panel()), 0);
    auto pictures = leavingPictures();
    ASSERT_EQ(pictures.size(), 1);
    EXPECT_EQ(pictures[0]->geometry(), bar);
    EXPECT_TRUE(pictures[0]->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(opacityOf(pictures[0]), 1);
    settle();
    EXPECT_TRUE(leavingPictures().isEmpty()) << "the picture is gone once it is out";
    EXPECT_EQ(layer.panel()->geometry().right() + 1, host.width() - 22);
    EXPECT_EQ(layer.panel()->geometry().top(), 24);
    EXPECT_EQ(opacityOf(layer.panel()), 1);

    // Closing: the panel moves out to the right, the notice rises from the bottom.
    model.dismiss(true);
    layer.render();
    ASSERT_TRUE(layer.notice());
    EXPECT_EQ(layer.notice()->geometry().top(), host.height());
    EXPECT_EQ(leavingPictures().size(), 1);
    settle();
    EXPECT_TRUE(leavingPictures().isEmpty());
    EXPECT_EQ(layer.notice()->geometry().bottom() + 1, host.height() - 22);
    EXPECT_EQ(opacityOf(layer.notice()), 1);
    EXPECT_TRUE(layer.testAttribute(Qt::WA_TransparentForMouseEvents)) << "a bare notice takes no clicks";

    // A piece that leaves while it is still coming in leaves from where it got to.
    uptime += 1;
    model.present(workspace->selectedSession(), preferences);
    layer.render();
    // Dismissed without settling, so the bar is caught on its way in.
    model.dismiss(false);
    layer.render();
    EXPECT_FALSE(layer.composer());
    settle();
    EXPECT_TRUE(leavingPictures().isEmpty());
    EXPECT_FALSE(layer.isAnimating());
}

TEST_F(OverlayTest, returnAsksShiftReturnBreaksTheLineAndEscapeCloses)
{
    open();
    auto& bar = *layer.composer();
    auto& field = bar.queryField();
    EXPECT_EQ(field.objectName(), "aiCommandQuery");
    auto* generate = bar.findChild<QToolButton*>(QStringLiteral("aiCommandGenerate"));
    ASSERT_TRUE(generate);
    EXPECT_FALSE(generate->isEnabled()) << "a blank request cannot be sent";

    // Spaces and line breaks alone count as blank, so the button must stay off although the field
    // is not empty.
    field.setPlainText(QStringLiteral("  \n "));
    drainEvents();
    EXPECT_FALSE(generate->isEnabled());
    press(&field, Qt::Key_Return);
    EXPECT_EQ(model.phase(), Phase::composing) << "Return on a blank request is swallowed and does nothing";
    EXPECT_EQ(field.toPlainText(), "  \n ");

    field.setPlainText(QStringLiteral("list files"));
    drainEvents();
    EXPECT_EQ(model.query(), "list files");
    EXPECT_TRUE(generate->isEnabled());
    // setPlainText leaves the cursor at the start, where the line break would come before the
    // text.
    field.moveCursor(QTextCursor::End);
    press(&field, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(model.query(), "list files\n") << "Shift+Return breaks the line";
    press(&field, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(model.phase(), Phase::composing) << "Control-Return reaches the field unchanged";

    // Return asks: the settings' provider has no key, so the request fails at once.
    press(&layer.composer()->queryField(), Qt::Key_Return);
    EXPECT_EQ(model.phase(), Phase::failed);
    // The failure names the provider set in the fixture's preferences, which shows that the
    // request took its choice from there.
    EXPECT_EQ(model.errorMessage(), AIExplainError::missingKey(A(A::openAI).displayName()).errorDescription());

    model.returnToComposer();
    drainEvents();
    // Leaving the composing phase took the earlier bar down, so the composer is fetched again; bar
    // and field must not be used from here on.
    ASSERT_TRUE(layer.composer());
    press(layer.composer(), Qt::Key_Escape);
    EXPECT_EQ(model.phase(), Phase::hidden);
    EXPECT_EQ(model.notice(), AICommandAssistantNotice::ended());
}

TEST_F(OverlayTest, providerAndModelMenusOfferAndPick)
{
    open();
    auto providers = aiProviderMenu(model, preferences);
    const auto actions = providers->actions();
    // One action for each provider kind, so adding a kind means changing this count.
    ASSERT_EQ(actions.size(), 10);
    EXPECT_EQ(actions[0]->text().toStdString(), A(A::openAI).displayName());
    EXPECT_TRUE(actions[0]->isChecked());
    EXPECT_FALSE(actions[1]->isChecked());
    // trigger runs the action's handler without opening the menu, which would block the test in
    // its own event loop. Picking a provider also replaces the model with that provider's default.
    actions[1]->trigger();
    EXPECT_EQ(model.modelChoice(), (AICommandModelChoice{A::anthropic, std::string(A(A::anthropic).defaultModel())}));

    model.discoveredModels.set({" a", "b ", "a"});
    // The trailing space is deliberate. The menu offers the trimmed "c", which is not equal to the
    // stored "c ", so nothing is checked.
    model.selectModel("c ");
    auto models = aiModelMenu(model);
    QStringList names;
    for (auto* action : models->actions()) {
        names << action->text();
        EXPECT_FALSE(action->isChecked()) << "an untrimmed current model marks nothing";
    }
    // Trimming turns " a" and "b " into "a" and "b", and the second "a" is dropped as a duplicate.
    // The provider's default model and the current one follow the discovered names.
    EXPECT_EQ(names, (QStringList{"a", "b", QString::fromStdString(std::string(A(A::anthropic).defaultModel())), "c"}));
    models->actions()[1]->trigger();
    EXPECT_EQ(model.modelChoice(), (AICommandModelChoice{A::anthropic, "b"}));

    // The controls show the values; the model control is dimmed when there is nothing to offer.
    model.selectProvider(A::custom, preferences);
    model.selectModel("");
    drainEvents();
    auto& bar = *layer.composer();
    EXPECT_EQ(bar.modelControl().shownValue().toStdString(), L10n::string("ai_command.model.none"));
    EXPECT_FALSE(bar.modelControl().button().isControlEnabled);
    EXPECT_DOUBLE_EQ(bar.modelControl().opacity(), 0.55);
    EXPECT_EQ(bar.providerControl().shownValue().toStdString(), A(A::custom).displayName());
    EXPECT_TRUE(bar.providerControl().button().isControlEnabled);
    AICommandMenuButtonView& button = bar.providerControl().button();
    // The provider is called directly, so the menu is built but not opened. Global y grows
    // downward, so a smaller y means higher on the screen.
    auto menu = button.menuProvider();
    EXPECT_LT(button.menuPosition(*menu).y(), button.mapToGlobal(QPoint(0, 0)).y()) << "the menu opens upward";
}
