/*
 * Drives the assistant's panel without a provider: the tests write candidates, phase and error
 * straight into the model, let queued events run, and look the resulting widgets up by object
 * name. Input goes the other way, as row clicks, a button click and an Escape key are checked by
 * what they change in the model. The notice view is tested apart from the panel, from a table of
 * notices. Two panel images and one notice image are saved to the build folder without being
 * compared.
 */
#include "app/model/L10n.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/workspace/tests/WorkspaceFixture.h"
#include "app/ui/ai/AICommandFloatingPanel.h"
#include "app/ui/ai/AICommandNoticeView.h"
#include "app/ui/ai/AICommandRiskBadge.h"
#include "app/ui/tests/OffscreenApplication.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::testing;
using corvane::ui::AICommandFloatingPanel;
using corvane::ui::AICommandNoticeView;
using corvane::ui::AICommandRiskBadge;
using Phase = AICommandAssistantPhase;

namespace {

TerminalCommandRiskProfile risk(TerminalCommandRiskLevel level) { return {level, {}}; }

class PanelTest : public WorkspaceTest {
protected:
    // Presents the assistant for a new tab, then puts it in review as if an answer had arrived.
    // The list must not be empty, since its first entry becomes the selection.
    void review(std::vector<AICommandSuggestion> suggestions)
    {
        uptime += 1;
        auto tab = workspace->openNewTab("/tmp");
        model.present(tab, preferences);
        model.candidates.set(std::move(suggestions));
        // The id is read back from the model because suggestions has been moved from.
        model.selectedCandidateID.set(model.candidates().front().id);
        model.phase.set(Phase::review);
        drainEvents();
    }

    // Searches the whole widget tree anew at each call, hidden children included. Tests call it
    // again after a change, since rows found earlier may no longer be in the panel.
    template <class T>
    QList<T*> all(const char* name)
    {
        return panel.findChildren<T*>(QString::fromLatin1(name));
    }

    // Saved for a look by eye; the build folder keeps the last one.
    void screenshot(const char* name)
    {
        // grab() paints the widget at its current size, so it is first fitted to its content. The
        // result of save() is ignored: a failed write fails no test.
        panel.adjustSize();
        panel.grab().save(QString::fromLatin1(CORVANE_BINARY_DIR "/") + QString::fromLatin1(name));
    }

    QApplication& app = offscreenApplication();
    TerminalPreferences preferences{defaults};
    std::shared_ptr<TerminalWorkspace> workspace = makeWorkspace();
    AICommandAssistantModel model{main};
    // Declared last, so it is destroyed before the model, workspace and preferences it was given.
    AICommandFloatingPanel panel{model, *workspace, preferences};
};

} // namespace

TEST_F(PanelTest, reviewShowsTheSuggestionsWithBadgesAndTheChosenExplanation)
{
    review({AICommandSuggestion::make("ls -la", "Lists all files, hidden ones too.", std::nullopt,
                                      risk(TerminalCommandRiskLevel::readOnly)),
            AICommandSuggestion::make("rm -rf ./build", "Deletes the build folder.", std::nullopt,
                                      risk(TerminalCommandRiskLevel::dangerous))});
    panel.show();
    drainEvents();
    screenshot("ai-command-panel-review.png");

    const auto rows = all<QPushButton>("aiCommandSuggestionRow");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(all<QFrame>("aiCommandDivider").size(), 2 + 1) << "header, footer and one between the rows";
    EXPECT_TRUE(rows[0]->property("selected").toBool());
    // The badge has no meta-object of its own: found by name, then cast.
    std::vector<AICommandRiskBadge*> badges;
    for (auto* label : all<QLabel>("aiCommandRiskBadge"))
        badges.push_back(dynamic_cast<AICommandRiskBadge*>(label));
    ASSERT_EQ(badges.size(), 2u);
    ASSERT_TRUE(badges[1]);
    EXPECT_EQ(badges[1]->text().toStdString(), L10n::string("ai_command.risk.dangerous"));
    EXPECT_EQ(badges[1]->color(), QColor(255, 59, 48)) << "dangerous is red";
    EXPECT_EQ(all<QLabel>("aiCommandExplanation").at(0)->text().toStdString(), "Lists all files, hidden ones too.");
    EXPECT_EQ(all<QLabel>("aiCommandContextSummary").at(0)->text().toStdString(), model.context()->summary());

    // The click changes the selection in the model; once events have run, the panel marks the
    // second row and shows its explanation.
    rows[1]->click();
    drainEvents();
    EXPECT_EQ(model.selectedCandidateID(), model.candidates()[1].id);
    EXPECT_TRUE(all<QPushButton>("aiCommandSuggestionRow")[1]->property("selected").toBool());
    EXPECT_EQ(all<QLabel>("aiCommandExplanation").at(0)->text().toStdString(), "Deletes the build folder.");

    // A selection that matches nothing marks the first suggestion.
    model.selectedCandidateID.set(Uuid::random());
    drainEvents();
    EXPECT_TRUE(all<QPushButton>("aiCommandSuggestionRow")[0]->property("selected").toBool());

    all<QPushButton>("aiCommandAskAgain").at(0)->click();
    EXPECT_EQ(model.phase(), Phase::composing);
}

TEST_F(PanelTest, oneSuggestionHasNoDividerAndEachPhaseItsContent)
{
    review({AICommandSuggestion::make("pwd", "Prints the folder.")});
    EXPECT_EQ(all<QPushButton>("aiCommandSuggestionRow").size(), 1);
    // One row needs no line between rows, which leaves header and footer: 2 + 0, against 2 + 1 for
    // two rows.
    EXPECT_EQ(all<QFrame>("aiCommandDivider").size(), 2);

    model.phase.set(Phase::generating);
    drainEvents();
    EXPECT_EQ(all<QWidget>("aiCommandGenerating").size(), 1);
    model.phase.set(Phase::filling);
    drainEvents();
    EXPECT_EQ(all<QWidget>("aiCommandFilling").size(), 1);

    model.errorMessage.set("The AI provider refused the request (HTTP 401).");
    model.phase.set(Phase::failed);
    drainEvents();
    panel.show();
    screenshot("ai-command-panel-failed.png");
    const auto error = all<QLabel>("aiCommandErrorMessage");
    ASSERT_EQ(error.size(), 1);
    EXPECT_EQ(error[0]->text().toStdString(), "The AI provider refused the request (HTTP 401).");
    EXPECT_TRUE(error[0]->textInteractionFlags() & Qt::TextSelectableByMouse) << "the error can be copied";
    EXPECT_EQ(all<QPushButton>("aiCommandRetry").size(), 1);
    // Hidden children would be found too, so zero means the review content has left the panel's
    // widget tree.
    EXPECT_EQ(all<QWidget>("aiCommandReview").size(), 0);

    // sendEvent() delivers the key to the panel at once, with no need for focus or a running event
    // loop.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&panel, &escape);
    EXPECT_EQ(model.phase(), Phase::hidden);
    EXPECT_EQ(model.notice(), AICommandAssistantNotice::ended());
}

TEST(AICommandNoticeView, textAndSymbolByNoticeAndClicksPassThrough)
{
    // A QApplication must exist before the first widget is built, and this test has no fixture to
    // hold one.
    offscreenApplication();
    const struct {
        AICommandAssistantNotice notice;
        const char* key;
        const char* symbol;
    } rows[] = {
        {AICommandAssistantNotice::filled(false), "ai_command.notice.filled", "checkmark.circle.fill"},
        {AICommandAssistantNotice::filled(true), "ai_command.notice.filled_production",
         "exclamationmark.triangle.fill"},
        {AICommandAssistantNotice::ended(), "ai_command.notice.ended", "checkmark.circle.fill"},
    };
    for (const auto& row : rows) {
        AICommandNoticeView view(row.notice, TerminalVisualSkin{});
        EXPECT_TRUE(view.text().endsWith(QString::fromStdString(L10n::string(row.key)))) << row.key;
        EXPECT_EQ(view.property("symbolName").toString().toStdString(), row.symbol);
        EXPECT_TRUE(view.testAttribute(Qt::WA_TransparentForMouseEvents));
    }
    AICommandNoticeView production(AICommandAssistantNotice::filled(true), TerminalVisualSkin{});
    production.adjustSize();
    production.grab().save(QString::fromLatin1(CORVANE_BINARY_DIR "/ai-command-notice.png"));
}
