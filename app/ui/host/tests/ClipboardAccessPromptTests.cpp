// The question asked before a program reads or replaces a clipboard, offscreen: what it says,
// which key answers what, the queue of waiting questions and the tab's standing grants.

#include "app/ui/host/ClipboardAccessPrompt.h"
#include "app/ui/tests/OffscreenApplication.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::testing;

namespace {

using Answer = ClipboardAccessPrompt::Answer;
using Direction = vorlith::KittyClipboardPermissionDirection;
using Location = vorlith::KittyClipboardLocation;

// A question from a program that gave neither a name nor formats, for the tests in which only the
// kind of access matters.
ClipboardAccessPrompt::Question question(Direction direction, Location location = Location::standard)
{
    return {direction, location, {}, {}};
}

// Collects the answers of a real prompt over a shown window. The order of the members matters: the
// application must exist before the widget, and the window before the prompt, whose callback hands
// out its address.
class ClipboardPrompt : public ::testing::Test {
protected:
    QApplication& application_ = offscreenApplication();
    QWidget window_;
    // The prompt gets callbacks for its parent window and the tab's title rather than the values.
    // It is held by pointer so that a test can destroy it early, as closing a tab does.
    std::unique_ptr<ClipboardAccessPrompt> prompt_ = std::make_unique<ClipboardAccessPrompt>(
        [this] { return &window_; }, [] { return QString("build logs"); });
    // In the order in which the callbacks ran, which need not be the order of asking.
    std::vector<Answer> answers_;

    void SetUp() override
    {
        window_.resize(400, 300);
        window_.show();
        drainEvents();
    }

    // After this returns, either a dialog is open, the question waits behind another, or a
    // standing grant has already put its answer in `answers_`.
    void ask(const ClipboardAccessPrompt::Question& q)
    {
        prompt_->ask(q, [this](Answer answer) { answers_.push_back(answer); });
        drainEvents();
    }

    void click(const char* button)
    {
        ASSERT_NE(prompt_->openQuestion(), nullptr);
        // findChild goes by the button's object name, not its label, so the wording can change
        // without touching the tests.
        auto* found = prompt_->openQuestion()->findChild<QPushButton*>(button);
        ASSERT_NE(found, nullptr) << button;
        found->click();
        // Lets the closing of this dialog and the opening of the next waiting one take place
        // before the test looks again.
        drainEvents();
    }
};

} // namespace

TEST_F(ClipboardPrompt, namesTheTabTheKindOfAccessAndWhatTheProgramSaid)
{
    const struct {
        Direction direction;
        Location location;
        const char* text;
    } cases[] = {
        {Direction::read, Location::standard, "A program in the tab “build logs” wants to read the clipboard."},
        {Direction::read, Location::primary,
         "A program in the tab “build logs” wants to read the selection clipboard."},
        {Direction::write, Location::standard, "A program in the tab “build logs” wants to replace the clipboard."},
        {Direction::write, Location::primary,
         "A program in the tab “build logs” wants to replace the selection clipboard."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClipboardAccessPrompt::messageText(question(c.direction, c.location), "build logs"),
                  QString::fromUtf8(c.text));

    ClipboardAccessPrompt::Question named{Direction::write, Location::standard, "nvim", {"text/plain", "image/png"}};
    // A name and formats take one line each; with neither, as in the next check, the text is
    // empty.
    EXPECT_EQ(ClipboardAccessPrompt::detailText(named), "It calls itself “nvim”.\nFormats: text/plain, image/png");
    EXPECT_EQ(ClipboardAccessPrompt::detailText(question(Direction::read)), "");

    ask(named);
    ASSERT_NE(prompt_->openQuestion(), nullptr);
    EXPECT_EQ(prompt_->openQuestion()->windowTitle(), "Clipboard Access");
    EXPECT_EQ(prompt_->openQuestion()->text(),
              QString::fromUtf8("A program in the tab “build logs” wants to replace the clipboard."));
    EXPECT_EQ(prompt_->openQuestion()->parentWidget(), &window_);
    // Answers the question so that none is left open when the fixture is torn down.
    click("deny");
}

TEST_F(ClipboardPrompt, returnAndEscapeDenyAndOnlyAButtonAllows)
{
    for (const int key : {Qt::Key_Return, Qt::Key_Escape}) {
        ask(question(Direction::read));
        ASSERT_NE(prompt_->openQuestion(), nullptr);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        // Sent straight to the dialog, so the result does not depend on which window has the focus
        // offscreen.
        QApplication::sendEvent(prompt_->openQuestion(), &press);
        drainEvents();
        EXPECT_EQ(prompt_->openQuestion(), nullptr);
    }
    EXPECT_EQ(answers_, (std::vector<Answer>{Answer::deny, Answer::deny}));
    // A denial leaves nothing behind: it gives no grant for the tab.
    EXPECT_FALSE(prompt_->allowsForTab(Direction::read, Location::standard));

    // Allowed once, the next read asks again.
    ask(question(Direction::read));
    click("allowOnce");
    ask(question(Direction::read));
    // Allowing once was used up by the question it answered, so a second dialog is open here.
    EXPECT_NE(prompt_->openQuestion(), nullptr);
    click("deny");
    EXPECT_EQ(answers_, (std::vector<Answer>{Answer::deny, Answer::deny, Answer::allowOnce, Answer::deny}));
}

TEST_F(ClipboardPrompt, oneQuestionAtATimeAndAGrantForTheTabAnswersTheWaitingOnesOfItsKind)
{
    ask(question(Direction::read));
    ask(question(Direction::write));
    ask(question(Direction::read));
    ask(question(Direction::read, Location::primary));
    // Four were asked: the first is open and three wait.
    EXPECT_EQ(prompt_->waitingQuestions(), 3u);

    click("allowForTab"); // the first read: the third is answered with it, unasked
    // One answer so far: the third question, though covered by the grant, keeps its place behind
    // the write.
    EXPECT_EQ(answers_, (std::vector<Answer>{Answer::allowForTab}));
    ASSERT_NE(prompt_->openQuestion(), nullptr);
    EXPECT_TRUE(prompt_->openQuestion()->text().contains("replace the clipboard"));
    click("deny");
    // Denying the write brings up the third question, which the grant answers without a dialog,
    // and the fourth then opens.
    EXPECT_EQ(answers_, (std::vector<Answer>{Answer::allowForTab, Answer::deny, Answer::allowForTab}));
    ASSERT_NE(prompt_->openQuestion(), nullptr); // the selection clipboard is a kind of its own
    EXPECT_TRUE(prompt_->openQuestion()->text().contains("selection clipboard"));
    click("deny");

    // Reads of the clipboard are no longer asked about; writes still are.
    answers_.clear();
    // The grant outlives the questions that were waiting when it was given: the answer arrives at
    // once and no dialog opens.
    ask(question(Direction::read));
    EXPECT_EQ(answers_, (std::vector<Answer>{Answer::allowForTab}));
    EXPECT_EQ(prompt_->openQuestion(), nullptr);
    ask(question(Direction::write));
    EXPECT_NE(prompt_->openQuestion(), nullptr);

    // A tab closed with questions open denies them all, once each.
    ask(question(Direction::write, Location::primary));
    // Emptied while one write is open and another waits, so that only the answers given on
    // destruction are counted.
    answers_.clear();
    prompt_.reset();
    drainEvents();
    // One denial for the open question and one for the waiting one, so each callback has run
    // exactly once.
    EXPECT_EQ(answers_, (std::vector<Answer>{Answer::deny, Answer::deny}));
}
