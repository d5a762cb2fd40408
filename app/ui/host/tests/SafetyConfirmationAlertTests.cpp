// The safety alerts' preview view and the alert itself, offscreen: what the preview shows and
// lets the user do, and which answers let the input through.

#include "app/features/diagnostics/SafetyInputAnalyzer.h"
#include "app/features/host/TerminalInputGate.h"
#include "app/ui/host/SafetyConfirmationAlert.h"
#include "app/ui/host/SafetyPreviewTextView.h"
#include "app/ui/host/tests/SafetyAlertTestSupport.h"
#include "app/ui/tests/OffscreenApplication.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::testing;

namespace {

// Sends a full key stroke straight to the widget, whatever has the focus. The text matters for
// typing, because Qt's text editors insert the event's text and not its key code.
void press(QWidget& widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
{
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(&widget, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(&widget, &up);
}

// Builds the question through the real analyzer and gate, so the alert is tested with the texts
// they produce. The line must be one that the analyzer flags.
SafetyConfirmation dangerousQuestion(const std::string& line)
{
    const auto rule = SafetyInputAnalyzer::analyze(line, "");
    EXPECT_TRUE(rule.has_value()) << line;
    return TerminalInputGate::dangerousCommandConfirmation(line, *rule, TerminalEnvironmentKind::local);
}

} // namespace

class SafetyPreview : public ::testing::Test {
protected:
    // Binding the reference makes sure the application object exists before a test body creates
    // its first widget, which Qt requires.
    QApplication& application_ = offscreenApplication();
};

TEST_F(SafetyPreview, showsTheWholeTextReadOnlyButSelectableInTheMonospacedFontAtItsFixedSize)
{
    // A terminal skin on the window around it must not colour the preview.
    QWidget window;
    QPalette skin = window.palette();
    skin.setColor(QPalette::Base, QColor(10, 20, 30));
    skin.setColor(QPalette::Text, QColor(200, 190, 10));
    // Children inherit their parent's palette, so the skin is on the window before the preview is
    // created in it. The palette checks below then compare against the application's colours.
    window.setPalette(skin);

    // The first line has 806 characters, 780 of them without a space, so the view has to break
    // inside a word to show it all without a horizontal scroll bar.
    const QString line = "kubectl delete deployment " + QString("web-frontend-").repeated(60) + "\nsecond line";
    auto* view = new SafetyPreviewTextView(line, &window);
    window.show();
    drainEvents();

    EXPECT_EQ(view->toPlainText(), line);
    EXPECT_TRUE(view->isReadOnly());
    EXPECT_EQ(view->size(), QSize(460, 150));
    // Equal minimum and maximum sizes mean that no layout can stretch or shrink the preview.
    EXPECT_EQ(view->minimumSize(), view->maximumSize());
    EXPECT_EQ(view->font().pointSize(), 11);
    EXPECT_EQ(view->font().weight(), QFont::Normal);
    EXPECT_EQ(view->font().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    EXPECT_EQ(view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_GT(view->verticalScrollBar()->maximum(), 0); // the long line wraps past the height
    EXPECT_NE(view->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(view->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));
    EXPECT_EQ(view->palette().color(QPalette::Text), QApplication::palette().color(QPalette::Text));

    // Typing, deleting and cutting change nothing; the keyboard still selects.
    view->setFocus();
    press(*view, Qt::Key_X, Qt::NoModifier, "x");
    press(*view, Qt::Key_Backspace);
    // Everything is selected before the cut, so a cut that worked would leave the view empty.
    press(*view, Qt::Key_A, Qt::ControlModifier);
    press(*view, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(view->toPlainText(), line);
    // Only the lengths are compared, because selectedText() returns line breaks as the Unicode
    // paragraph separator and not as "\n".
    EXPECT_EQ(view->textCursor().selectedText().size(), line.size());
}

TEST_F(SafetyPreview, eachAlertShowsItsTextsAndPreviewAndLetsTheInputThroughOnlyOnTheFirstButton)
{
    // At 730 characters, the command checks that the preview shows a dangerous line whole,
    // including the part after the long argument.
    const std::string longLine = "git reset --hard " + std::string(700, 'a') + " && echo done";
    const std::string paste = "echo one\necho two\necho three";
    struct Case {
        const char* name;
        SafetyConfirmation question;
        std::string preview;
    };
    // The dangerous line is expected unchanged, while the expected paste preview comes from
    // previewText, so this test does not pin down its exact format.
    const std::vector<Case> cases = {
        {"dangerous", dangerousQuestion(longLine), longLine},
        {"paste", TerminalInputGate::multilinePasteConfirmation(paste), SafetyInputAnalyzer::previewText(paste)},
    };
    struct Answer {
        const char* name;
        std::function<void(SafetyConfirmationAlert&)> pick;
        bool sends;
    };
    // Only the explicit click on the first button may send. Return refuses as well, which fits the
    // second button being the default checked below.
    const std::vector<Answer> answers = {
        {"first button", [](SafetyConfirmationAlert& a) { a.firstButton()->click(); }, true},
        {"second button", [](SafetyConfirmationAlert& a) { a.secondButton()->click(); }, false},
        {"Return", [](SafetyConfirmationAlert& a) { press(a, Qt::Key_Return); }, false},
        {"Escape", [](SafetyConfirmationAlert& a) { press(a, Qt::Key_Escape); }, false},
        {"closed", [](SafetyConfirmationAlert& a) { a.close(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // This alert is shown without ask(), so its contents can be read without blocking. The
            // inner scope destroys it before the answers are tried on fresh ones.
            SafetyConfirmationAlert alert(c.question);
            alert.show();
            drainEvents();
            EXPECT_EQ(alert.windowTitle().toStdString(), c.question.messageText);
            // The labels are gathered without regard to order or nesting, so the layout may change
            // as long as both texts appear in some label.
            QStringList labels;
            for (auto* label : alert.findChildren<QLabel*>())
                labels << label->text();
            EXPECT_TRUE(labels.contains(QString::fromStdString(c.question.messageText)));
            EXPECT_TRUE(labels.contains(QString::fromStdString(c.question.informativeText)));
            ASSERT_NE(alert.preview(), nullptr);
            EXPECT_EQ(alert.preview()->toPlainText().toStdString(), c.preview);
            EXPECT_TRUE(alert.preview()->isVisible());
            EXPECT_EQ(alert.firstButton()->text().toStdString(), c.question.firstButton);
            EXPECT_EQ(alert.secondButton()->text().toStdString(), c.question.secondButton);
            EXPECT_TRUE(alert.secondButton()->isDefault());
            EXPECT_FALSE(alert.firstButton()->isDefault());
        }
        for (const auto& a : answers) {
            SCOPED_TRACE(a.name);
            // Must be armed before ask(), which does not return until the alert is answered. The
            // helper's timer fires inside the alert's own event loop and picks the answer there.
            answerNextSafetyAlert(a.pick);
            EXPECT_EQ(SafetyConfirmationAlert::ask(c.question, nullptr), a.sends);
        }
    }
}

TEST_F(SafetyPreview, anAlertWhoseWindowClosesWhileItRunsRefusesTheInput)
{
    // Created on the heap because the callback has it deleted while ask() is still running; a
    // window on the stack would be destroyed a second time at the end of the test.
    auto* window = new QWidget;
    window->show();
    // The callback presses no button, so the refusal has to come from the parent window going
    // away.
    answerNextSafetyAlert([window](SafetyConfirmationAlert&) { window->deleteLater(); });
    EXPECT_FALSE(SafetyConfirmationAlert::ask(dangerousQuestion("terraform destroy"), window));
}
