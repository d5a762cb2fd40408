/*
 * Drives the command inspector through its own widgets and checks what a user would see: cards,
 * clipboard, notices and panel state. The fixture feeds made-up commands into one tab through the
 * shell-integration calls, and settle() lets the panel catch up before the cards are read. Some
 * tests call the view's actions directly, others click the cards' buttons, and two go through
 * ContentView and MainWindow to cover opening, closing and focus. Expected texts come from the
 * same L10n keys as the panel, so the checks do not depend on the language.
 */
#include "app/model/L10n.h"
#include "app/ui/inspector/CommandBlockCard.h"
#include "app/ui/inspector/CommandInspectorView.h"
#include "app/ui/tests/Photograph.h"
#include "app/ui/tests/WindowWorkspaceTest.h"
#include "app/ui/menus/TerminalMenuBar.h"
#include "app/ui/window/ContentView.h"
#include "app/ui/window/MainWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::testing;

namespace {

QString text(std::string_view key) { return QString::fromStdString(L10n::string(key)); }

class CommandInspectorViewTest : public WindowWorkspaceTest {
protected:
    // The tab is opened before the view is built, so the panel starts on the very session that
    // run() writes to.
    void SetUp() override
    {
        preferences.aiModel.set("");
        w = workspace();
        tab = w->openNewTab();
        view = std::make_unique<CommandInspectorView>(w, preferences, [this] { ++closes; });
        view->resize(CommandInspectorView::panelWidth, 900);
        view->show();
        settle();
    }

    // Plays one command from start to finish. The start is reported with the transcript as it was
    // before the output, and only then is the output appended, so the two calls mark where this
    // command's output begins. The final settle() is needed because the panel schedules its redraw
    // after block changes instead of doing it inside the call.
    void run(const std::string& command, const std::string& output, std::optional<std::int32_t> exitCode)
    {
        auto& commands = tab->commands();
        commands.shellIntegrationCommandStarted(command, transcript, std::nullopt);
        transcript.text += output;
        commands.updateActiveCommandOutput(transcript);
        commands.finishActiveCommand(exitCode, TerminalCommandCompletionSource::shellIntegration, transcript);
        settle();
    }

    // Reads the commands in the order the cards are shown. The labels are found by object name,
    // and findChild returns null for a name that is gone, so renaming the label breaks this
    // helper.
    std::vector<QString> cardCommands() const
    {
        std::vector<QString> out;
        for (auto* card : view->cards())
            out.push_back(card->findChild<QLabel*>(QStringLiteral("command"))->text());
        return out;
    }

    QString clipboard() const { return QGuiApplication::clipboard()->text(); }

    std::shared_ptr<TerminalWorkspace> w;
    std::shared_ptr<TerminalSession> tab;
    // Declared after the workspace and the tab, so it is destroyed before them, and before the
    // inherited preferences it holds by reference.
    std::unique_ptr<CommandInspectorView> view;
    // Shared by the run() calls and only ever appended to, like the scrollback of a real terminal.
    TerminalTranscript transcript;
    int closes = 0;
};

} // namespace

TEST_F(CommandInspectorViewTest, listsNewestFirstAndFollowsTheSearchAndTheFailureSwitch)
{
    EXPECT_EQ(view->emptyStateTitle(), text("command_inspector.empty.title"));
    run("make build", "ok\n", 0);
    // Exit code 2 makes this the one block that the failures-only switch keeps.
    run("make test", "FAILED: 2 tests\n", 2);
    run("git status", "clean\n", 0);
    photograph(*view, "command-inspector");
    EXPECT_EQ(cardCommands(), (std::vector<QString>{"git status", "make test", "make build"}));
    EXPECT_TRUE(view->emptyStateTitle().isEmpty());

    view->failuresOnlyBox()->setChecked(true);
    // There is no settle() between the switch and this check: the switch and the search field have
    // to redraw within the call, unlike changes that come from the tab.
    EXPECT_EQ(cardCommands(), (std::vector<QString>{"make test"}));
    // The failed card shows its exit status.
    EXPECT_EQ(view->cards()[0]->findChild<QLabel*>(QStringLiteral("status"))->text().toStdString(),
              L10n::format("command_inspector.status.exit", {2}));

    view->failuresOnlyBox()->setChecked(false);
    view->searchField()->setText(QStringLiteral("make"));
    EXPECT_EQ(cardCommands(), (std::vector<QString>{"make test", "make build"}));
    view->searchField()->setText(QStringLiteral("nothing-like-this"));
    // Blocks exist but the search hides them, so the title differs from the one shown before the
    // first command ran.
    EXPECT_EQ(view->emptyStateTitle(), text("command_inspector.empty.filtered.title"));

    // Words only the history holds: the history card shows alone.
    transcript.text += "\nscrolled-away-marker\n";
    // The last run() has already finished its command, so this text lands in the history without
    // joining a block.
    tab->commands().updateActiveCommandOutput(transcript);
    view->searchField()->setText(QStringLiteral("scrolled-away-marker"));
    settle();
    // No card matches, yet the empty state stays away, because the history card alone counts as
    // content.
    EXPECT_TRUE(view->emptyStateTitle().isEmpty());
    EXPECT_TRUE(view->cards().empty());
    HistorySearchResultCard* history = nullptr;
    // dynamic_cast looks at the C++ type, so the search works even for a widget class without its
    // own Qt meta-object, which findChildren could not tell apart from its base.
    for (auto* widget : view->listArea()->findChildren<QWidget*>())
        if (auto* card = dynamic_cast<HistorySearchResultCard*>(widget))
            history = card;
    ASSERT_NE(history, nullptr);
    history->findChild<QToolButton*>(QStringLiteral("copy-history"))->click();
    EXPECT_TRUE(clipboard().contains(QStringLiteral("scrolled-away-marker")));
    EXPECT_EQ(view->noticeLabel()->text(), text("command_inspector.copied_history"));
}

TEST_F(CommandInspectorViewTest, cardButtonsCopyAndStageWithTheirNotices)
{
    // The command and its output carry different tokens, so the checks below can tell which text
    // was copied and whether it was redacted.
    run("curl -H 'Authorization: Bearer sk-abcdef0123456789' https://example.com",
        "Authorization: Bearer abcdef.ghijkl.mnopq\n", 0);
    const auto cards = view->cards();
    ASSERT_EQ(cards.size(), 1u);
    // The buttons are addressed by position: 0 copies the command, 1 the output, 2 the AI context,
    // 4 stages the command and 5 asks for an explanation. A new order on the card changes what
    // these tests click.
    auto* curl = cards[0];
    EXPECT_TRUE(curl->findChild<QLabel*>(QStringLiteral("sensitive-warning")));

    // An empty command copies nothing and shows nothing; staging it types nothing but tells.
    TerminalCommandBlock empty;
    // The known clipboard text shows that nothing was written, which an empty clipboard could not
    // tell from a copy of empty text.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    view->copyCommand(empty);
    view->copyOutput(empty);
    EXPECT_EQ(clipboard(), QStringLiteral("kept"));
    EXPECT_TRUE(view->noticeLabel()->isHidden());
    view->stageCommand(empty);
    EXPECT_TRUE(controllerLog->inputs.empty());
    EXPECT_EQ(view->noticeLabel()->text(), text("runbook.command_staged"));

    // The command is copied and staged raw; the output is copied redacted.
    curl->buttons()[0]->click();
    EXPECT_TRUE(clipboard().contains(QStringLiteral("sk-abcdef0123456789")));
    EXPECT_EQ(view->noticeLabel()->text(), text("command_inspector.copied_command"));
    curl->buttons()[1]->click();
    EXPECT_FALSE(clipboard().contains(QStringLiteral("abcdef.ghijkl.mnopq")));
    EXPECT_TRUE(clipboard().contains(QStringLiteral("[REDACTED]")));
    EXPECT_EQ(view->noticeLabel()->text(), text("command_inspector.copied_redacted_output"));

    // The AI context keeps the provider lines in clear.
    preferences.aiBaseURL.set("https://ai.example.com/v1");
    // The base URL was set after the card was built and nothing has settled since, so the copied
    // text has to use the preference's current value.
    curl->buttons()[2]->click();
    EXPECT_TRUE(clipboard().startsWith(QStringLiteral("Provider: ")));
    EXPECT_TRUE(clipboard().contains(QStringLiteral("\nBase URL: https://ai.example.com/v1\n\n")));
    // The token is hidden here even though it sits in the command, which button 0 copies raw.
    EXPECT_FALSE(clipboard().contains(QStringLiteral("sk-abcdef0123456789")));

    controllerLog->inputs.clear();
    curl->buttons()[4]->click();
    ASSERT_EQ(controllerLog->inputs.size(), 1u);
    // Exact equality also rules out a trailing line end, which would make the shell run the
    // command instead of leaving it at the prompt.
    EXPECT_EQ(controllerLog->inputs[0], "curl -H 'Authorization: Bearer sk-abcdef0123456789' https://example.com")
        << "no line end";
    EXPECT_EQ(view->noticeLabel()->text(), text("runbook.command_staged"));

    // The notice goes 3 s after the last one.
    ASSERT_TRUE(waitFor([&] {
        settle();
        return view->noticeLabel()->isHidden();
    }));
}

TEST_F(CommandInspectorViewTest, advancedOptionsHideWithoutForgettingAndResetClearsTheVariables)
{
    run("ls", "", 0);
    // The section starts closed, and isHidden() tells its own hidden flag, whatever the state of
    // its parents.
    EXPECT_TRUE(view->advancedSection()->isHidden());
    view->toggleAdvancedControls();
    EXPECT_FALSE(view->advancedSection()->isHidden());
    view->homePathField()->setText(QStringLiteral("/home/runner"));
    view->workdirField()->setText(QStringLiteral("/srv/checkout"));
    EXPECT_TRUE(view->defaultsLabel()->text().contains(QStringLiteral("/srv/checkout")));
    settle();
    photograph(*view, "command-inspector-advanced");

    view->option(1)->setChecked(false); // no replay script
    // Options 2 and 3 only matter to the replay script, so they go away together with option 1,
    // and so do the path fields.
    EXPECT_TRUE(view->option(2)->isHidden());
    EXPECT_TRUE(view->option(3)->isHidden());
    EXPECT_TRUE(view->variablesBox()->isHidden());
    view->option(1)->setChecked(true);
    EXPECT_FALSE(view->variablesBox()->isHidden());
    EXPECT_EQ(view->homePathField()->text(), QStringLiteral("/home/runner"));
    view->option(2)->setChecked(false); // no path variables
    // The fields need both the replay script and the path variables: option 1 is on again here,
    // and option 2 alone hides them.
    EXPECT_TRUE(view->variablesBox()->isHidden());
    // Hiding the fields leaves the typed value in the state, so it is still there when the option
    // comes back.
    EXPECT_EQ(view->state().runbookWorkingDirectory, "/srv/checkout");
    view->option(2)->setChecked(true);

    view->resetReplayVariables();
    EXPECT_TRUE(view->homePathField()->text().isEmpty());
    EXPECT_TRUE(view->workdirField()->text().isEmpty());
    // After the reset the overrides equal a default-constructed value, so the runbook falls back
    // to its defaults.
    EXPECT_EQ(view->state().overrides(), RunbookReplayVariableOverrides{});
    EXPECT_TRUE(view->defaultsLabel()->text().contains(text("runbook.no_workdir")));
}

TEST_F(CommandInspectorViewTest, runbookCopySaveAndTheSaveFailure)
{
    view->copyRunbook();
    EXPECT_TRUE(view->noticeLabel()->isHidden()) << "nothing listed: nothing copied";
    run("echo one", "one\n", 0);
    run("false", "", 1);
    view->copyRunbook();
    const auto markdown = clipboard();
    EXPECT_TRUE(markdown.startsWith(QStringLiteral("# ") + text("runbook.title")));
    // The runbook numbers the commands in the order they ran, the reverse of the list on screen,
    // so that it can be followed from top to bottom.
    EXPECT_LT(markdown.indexOf(QStringLiteral("## 1. echo one")), markdown.indexOf(QStringLiteral("## 2. false")))
        << "oldest first";
    view->copyReplayScript();
    // This first line makes the shell stop at a failing command, an unset variable or a failure
    // inside a pipe.
    EXPECT_TRUE(clipboard().startsWith(QStringLiteral("set -euo pipefail")));

    std::string suggested;
    const auto folder = std::filesystem::path(dir("runbooks"));
    // Stands in for the save dialog: it records the suggested name and answers with a path in the
    // test's folder.
    view->chooseSaveLocation = [&](const std::string& name) -> std::optional<std::string> {
        suggested = name;
        return (folder / name).string();
    };
    view->saveRunbook();
    // Searching backwards from position 0 can only match at the very start, so a result of 0 means
    // the name has this prefix.
    EXPECT_EQ(suggested.rfind("corvane-", 0), 0u);
    std::ifstream in(folder / suggested);
    std::stringstream saved;
    saved << in.rdbuf();
    EXPECT_NE(saved.str().find("## 2. false"), std::string::npos);
    EXPECT_EQ(view->noticeLabel()->text(), text("runbook.saved"));

    // A folder that is not there: the failure stays until the next notice.
    view->chooseSaveLocation = [&](const std::string& name) -> std::optional<std::string> {
        return (folder / "missing" / "deeper" / name).string();
    };
    view->saveRunbook();
    const QString failure = view->noticeLabel()->text();
    // The text up to the placeholder is compared, because the part put in its place depends on the
    // error.
    EXPECT_TRUE(failure.startsWith(text("runbook.save_failed").section(QStringLiteral("%@"), 0, 0)));
    view->cards()[0]->buttons()[0]->click();
    EXPECT_EQ(view->noticeLabel()->text(), text("command_inspector.copied_command"));

    // Cancelling writes nothing and tells nothing.
    view->chooseSaveLocation = [](const std::string&) { return std::optional<std::string>(); };
    // Puts a known notice up first, so that a notice from the cancelled save would show as a
    // change.
    view->copyRunbook();
    view->saveRunbook();
    EXPECT_EQ(view->noticeLabel()->text(), text("runbook.copied"));
}

TEST_F(CommandInspectorViewTest, anExplanationWithoutAModelFailsAtOnceAndCanBeClosed)
{
    run("ls -la", "total 0\n", 0);
    auto* card = view->cards()[0];
    card->buttons()[5]->click();
    // The error arrives through the event loop, so the condition settles on each poll until the
    // state holds it.
    ASSERT_TRUE(waitFor([&] {
        settle();
        return !view->state().aiExplainError.empty();
    }));
    EXPECT_FALSE(view->explanationArea()->isHidden());
    EXPECT_EQ(view->state().explainedCommand, "ls -la");
    auto* close = view->explanationArea()->findChild<QToolButton*>(QStringLiteral("ai-explanation-close"));
    ASSERT_NE(close, nullptr);
    EXPECT_FALSE(close->isHidden());
    close->click();
    EXPECT_TRUE(view->explanationArea()->isHidden());
}

TEST_F(CommandInspectorViewTest, theWindowTogglesAFreshPanelThatKeepsItsStateAcrossTabs)
{
    // This window builds its own panel on the same workspace; the fixture's view stays beside it
    // and is not the one checked here.
    ContentView content({w, *profiles, profiles, preferences});
    content.resize(1400, 900);
    content.show();
    content.togglePanel(TerminalRightPanel::commandInspector);
    settle();
    auto* panel = dynamic_cast<CommandInspectorView*>(content.rightPanelView());
    ASSERT_NE(panel, nullptr);
    panel->searchField()->setText(QStringLiteral("git"));
    w->openNewTab();
    settle();
    // The same pointer proves that the panel was kept and not rebuilt, which would have lost the
    // search text.
    EXPECT_EQ(content.rightPanelView(), panel) << "a change of tab keeps the panel";
    EXPECT_EQ(panel->state().query, "git");

    // The close button closes it; opening again starts from the initial values.
    panel->findChild<QToolButton*>(QStringLiteral("inspector-close"))->click();
    settle();
    EXPECT_EQ(content.rightPanelView(), nullptr);
    content.togglePanel(TerminalRightPanel::commandInspector);
    settle();
    // The old pointer must not be used once the panel has closed, so the new panel is fetched
    // again.
    panel = dynamic_cast<CommandInspectorView*>(content.rightPanelView());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->state().query, "");
    EXPECT_TRUE(panel->state().redactSensitiveData);
}

TEST_F(CommandInspectorViewTest, theTabMenusSearchCommandsOpensTheInspectorOnItsSearch)
{
    MainWindow window({w, *profiles, profiles, preferences});
    window.show();
    settle();
    QAction* search = nullptr;
    for (auto* action : window.menus()->tabMenu()->actions())
        if (action->text() == text("action.search_commands"))
            search = action;
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+F")));
    search->trigger();
    settle();
    auto* panel = dynamic_cast<CommandInspectorView*>(window.content()->rightPanelView());
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    // focusWidget() tells which child holds the focus inside this window, so the check does not
    // need the window to be the active one.
    EXPECT_EQ(window.focusWidget(), panel->searchField());
    // The action is a toggle: a second trigger closes the panel.
    search->trigger();
    settle();
    EXPECT_EQ(window.content()->rightPanelView(), nullptr);
}

// The card's preview is the end of the output, from a line start: a long output's last lines,
// also when its kept tail begins inside a line.
TEST_F(CommandInspectorViewTest, theOutputPreviewShowsTheEndOfTheOutputFromALineStart)
{
    std::string numbers;
    // The numbers alone make 1,988,895 characters, far more than a preview needs, so the card has
    // to work from the end of the output.
    for (int n = 1; n <= 300000; ++n)
        numbers += std::to_string(n) + "\n";
    run("seq 1 300000; echo END-$((2*21))", numbers + "END-42\n", 0);
    const auto cards = view->cards();
    ASSERT_EQ(cards.size(), 1u);
    const auto shown = cards[0]->findChild<QLabel*>(QStringLiteral("output"))->text();
    const auto lines = shown.split(QLatin1Char('\n'));
    // The ellipsis counts as a line. With a limit of six, the preview is the ellipsis, 299997 to
    // 300000 and END-42.
    ASSERT_EQ(lines.size(), CommandBlockCard::maximumOutputLines) << shown.toStdString();
    EXPECT_EQ(lines.front(), QStringLiteral("…"));
    EXPECT_EQ(lines.back(), QStringLiteral("END-42"));
    EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("300000"));

    struct Case {
        const char* what;
        std::string output;
        bool cutAtFront;
        QString preview;
    };
    // A final line end adds no line. Seven lines exceed six, so the ellipsis and the last five
    // remain, 3 to 7. With a cut front, the broken first piece "95" gives way to the ellipsis, but
    // a lone cut line is kept, since dropping it would leave nothing to show.
    const Case cases[] = {
        {"short", "a\nb\n", false, QStringLiteral("a\nb")},
        {"six lines", "1\n2\n3\n4\n5\n6", false, QStringLiteral("1\n2\n3\n4\n5\n6")},
        {"seven lines", "1\n2\n3\n4\n5\n6\n7\n", false, QStringLiteral("…\n3\n4\n5\n6\n7")},
        {"cut inside its first line", "95\n296\n297\n", true, QStringLiteral("…\n296\n297")},
        {"one cut line", "xxxxxxxx", true, QStringLiteral("…\nxxxxxxxx")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outputPreviewText(c.output, c.cutAtFront, CommandBlockCard::maximumOutputLines).toStdString(),
                  c.preview.toStdString())
            << c.what;
    TerminalCommandBlock block;
    block.outputTail = "8295\n298296\n";
    // The tail is 5 + 7 = 12 characters with its line ends, so a count of 12 means the whole
    // output was kept, while 4000 means its front is gone.
    block.outputCharacterCount = 12;
    EXPECT_FALSE(outputCutAtFront(block));
    block.outputCharacterCount = 4000;
    EXPECT_TRUE(outputCutAtFront(block)) << "a tail shorter than the output";
}
