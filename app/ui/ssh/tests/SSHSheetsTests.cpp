// The configuration preview and route-diagnostic plan sheets on the offscreen platform with the
// real clipboard, and the editor's live panels: what each shows and what each button leaves on
// the clipboard and in the feedback line.

#include "app/features/ssh/SSHConfigMaterializer.h"
#include "app/model/L10n.h"
#include "app/ui/ssh/SSHConfigPreviewSheet.h"
#include "app/ui/ssh/SSHProfileEditorSheet.h"
#include "app/ui/ssh/SSHRouteDiagnosticPlanSheet.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/ui/ssh/tests/SSHViewTestSupport.h"
#include "app/ui/tests/WindowWorkspaceTest.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::testing;

namespace {

// Checks the sheets by what passes through the clipboard, which is shared by the whole process: a
// test puts command output there for a sheet to read, or reads back what a button copied. `click`
// refuses a missing or disabled button and settles afterwards, because sheets rebuild their rows
// late. Widgets are therefore fetched again after a click, while `message` reads the feedback line
// as it stands. The fixture's `profile_` is the host most tests start from.
QString clipboard() { return QGuiApplication::clipboard()->text(); }
void setClipboard(const QString& text) { QGuiApplication::clipboard()->setText(text); }

// The event is delivered straight to the sheet and handled before this returns, so no keyboard
// focus is needed and the close callback can be checked on the next line.
void pressEscape(QWidget& sheet)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&sheet, &press);
}

std::string message(QWidget& sheet)
{
    return sheet.findChild<QLabel*>(QStringLiteral("message"))->text().toStdString();
}

// Works for a sheet that was never shown, since visibility is judged relative to it. The pointers
// hold until the sheet rebuilds, so callers fetch the list again after each click.
std::vector<QFrame*> visible(QWidget& sheet, const char* name)
{
    std::vector<QFrame*> out;
    for (auto* f : sheet.findChildren<QFrame*>(QString::fromUtf8(name)))
        if (f->isVisibleTo(&sheet))
            out.push_back(f);
    return out;
}

class SSHSheetsTest : public WindowWorkspaceTest {
protected:
    SSHSheetsTest()
    {
        // Overwrites the session's value before any sheet is built, so files placed by this
        // variable land in the test's home.
        std::filesystem::create_directories(home.root() / "run");
        ::setenv("XDG_RUNTIME_DIR", (home.root() / "run").c_str(), 1);
        profile_.name = "web";
        profile_.host = "web1.example.com";
        profile_.user = "deploy";
    }

    // Sheets rebuild after their button's signal returns; the event loop lets them.
    void click(QAbstractButton* button)
    {
        // A fatal assertion leaves this helper alone; the calling test carries on with its next
        // line.
        ASSERT_TRUE(button);
        // A disabled button ignores `click` silently, so without this check a test would fail
        // later and less clearly.
        ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        button->click();
        settle();
    }

    SSHConnectionProfile profile_;
};

// The steps build on each other: nothing parsed, text copied, file written, output read, result
// replaced, results cleared. The check that no file exists has to come before the first command is
// copied.
TEST_F(SSHSheetsTest, thePreviewCopiesItsConfigurationAndCommandsAndReadsPastedOutput)
{
    int closed = 0;
    SSHConfigPreviewSheet sheet(profile_, preferences.skin(), [&] { ++closed; });
    sheet.show();
    settle();
    EXPECT_EQ(sheet.size(), QSize(760, 640));
    const auto& preview = sheet.model().preview();
    // This host, with no jump host, gives four commands. The row count and the summary below rely
    // on that number.
    ASSERT_EQ(preview.commands.size(), 4u);
    EXPECT_EQ(sheet.findChild<QLabel*>(QStringLiteral("ssh.config_preview.target_alias"))->property("value").toString(),
              QString::fromStdString(preview.targetAlias));
    EXPECT_FALSE(sheet.findChild<QPushButton*>(QStringLiteral("copyResults"))->isEnabled());
    EXPECT_TRUE(visible(sheet, "resultSummary").empty());
    EXPECT_TRUE(visible(sheet, "recommendation").empty());
    EXPECT_EQ(visible(sheet, "commandRow").size(), 4u);

    click(sheet.findChild<QPushButton*>(QStringLiteral("copyConfig")));
    EXPECT_EQ(clipboard().toStdString(), preview.config);
    EXPECT_EQ(message(sheet), L10n::string("ssh.config_preview.copied"));
    EXPECT_FALSE(std::filesystem::exists(profile_.normalized().configURL())) << "copying the text writes nothing";

    // One row's command: the configuration is written first, then exactly that line.
    click(visible(sheet, "commandRow")[1]->findChild<QToolButton*>(QStringLiteral("copyStep")));
    // The command is of use only with the configuration on disk, so copying it has to write the
    // file as well.
    EXPECT_TRUE(std::filesystem::exists(profile_.normalized().configURL()));
    // Row 1 belongs to command 1: the rows follow the order of the preview's commands.
    EXPECT_EQ(clipboard().toStdString(), preview.commands[1].command);
    EXPECT_EQ(message(sheet), L10n::string("ssh.config_preview.command_copied"));
    click(sheet.findChild<QPushButton*>(QStringLiteral("copyCommands")));
    // Commands are joined by single newlines with none after the last, so the pasted text does not
    // run its final line by itself.
    std::string all;
    for (const auto& c : preview.commands)
        all += (all.empty() ? "" : "\n") + c.command;
    EXPECT_EQ(clipboard().toStdString(), all);
    EXPECT_EQ(message(sheet), L10n::string("ssh.config_preview.commands_copied"));

    // Blank output reads nothing; real output becomes the step's result and the advice.
    setClipboard(QStringLiteral(" \n\t\n"));
    // Spaces, tabs and newlines count as empty, and no result may be stored for them.
    click(visible(sheet, "commandRow")[0]->findChild<QToolButton*>(QStringLiteral("parseClipboard")));
    EXPECT_EQ(message(sheet), L10n::string("ssh.config_preview.parse_clipboard.empty"));
    EXPECT_TRUE(sheet.model().parsedResults().empty());
    // The blank lines around the answer must not hide it. A failed lookup is chosen because it
    // leads to advice, so the recommendation card can be checked too.
    setClipboard(QStringLiteral("\nhost web1.example.com not found: 3(NXDOMAIN)\n\n"));
    click(visible(sheet, "commandRow")[0]->findChild<QToolButton*>(QStringLiteral("parseClipboard")));
    EXPECT_EQ(message(sheet), L10n::string("ssh.config_preview.parse_clipboard.parsed"));
    ASSERT_EQ(sheet.model().parsedResults().size(), 1u);
    ASSERT_EQ(visible(sheet, "resultSummary").size(), 1u);
    ASSERT_EQ(visible(sheet, "recommendation").size(), 1u);
    auto* card = visible(sheet, "recommendation")[0];
    EXPECT_TRUE(card->findChild<QToolButton*>(QStringLiteral("parseClipboard"))) << "it names step 1";
    // A copy, as the model's own result is replaced when the step is read again.
    const auto result = *sheet.model().result(0);
    auto* box = visible(sheet, "commandRow")[0]->findChild<QFrame*>(QStringLiteral("result"));
    ASSERT_TRUE(box);
    // The box repeats the model's status as a property, which ties what is drawn to what was
    // parsed.
    EXPECT_EQ(box->property("status").toString().toStdString(), toString(result.status));
    photograph(sheet, "ssh-config-preview");

    // Reading the step again replaces its result; the summary counts it once.
    setClipboard(QStringLiteral("web1.example.com has address 192.0.2.10"));
    // The successful answer goes to the same row 0, so the number of results stays at 1 instead of
    // growing to 2.
    click(visible(sheet, "commandRow")[0]->findChild<QToolButton*>(QStringLiteral("parseClipboard")));
    EXPECT_EQ(sheet.model().parsedResults().size(), 1u);
    // The argument is the number of steps, the four commands above; one of them has been read.
    EXPECT_EQ(sheet.model().summary(4).parsedSteps, 1);

    click(sheet.findChild<QPushButton*>(QStringLiteral("copyResults")));
    EXPECT_EQ(message(sheet), L10n::string("ssh.config_preview.results_copied"));
    EXPECT_NE(clipboard().indexOf(QStringLiteral("web")), -1);
    // Clearing must take the summary away and disable the copy button again, which is the state
    // the sheet began in.
    click(sheet.findChild<QToolButton*>(QStringLiteral("clearResults")));
    EXPECT_EQ(message(sheet), L10n::string("ssh.config_preview.results_cleared"));
    EXPECT_TRUE(visible(sheet, "resultSummary").empty());
    EXPECT_FALSE(sheet.findChild<QPushButton*>(QStringLiteral("copyResults"))->isEnabled());

    pressEscape(sheet);
    EXPECT_EQ(closed, 1);
}

TEST_F(SSHSheetsTest, thePreviewReportsAConfigurationItCannotWriteAndCopiesNothing)
{
    // The folder's path is about to be taken by a plain file. Creating the folder then fails
    // whatever the user's permissions, which a read-only folder would not ensure for an
    // administrator.
    const std::filesystem::path folder = sshConfigDirectoryPath();
    std::filesystem::create_directories(folder.parent_path());
    // The temporary stream is closed at the end of this statement, so the file is in place before
    // the sheet tries to write.
    std::ofstream(folder) << "a file where the folder should be";
    SSHConfigPreviewSheet sheet(profile_, preferences.skin(), [] {});
    // A known text on the clipboard shows afterwards that the failed copy did not touch it.
    setClipboard(QStringLiteral("before"));
    click(sheet.findChild<QPushButton*>(QStringLiteral("copyCommands")));
    EXPECT_EQ(clipboard(), QStringLiteral("before"));
    const auto failed = L10n::format("ssh.config_preview.write_failed", {std::string()});
    // Searching backwards from position 0 can match at the start alone, so this tests for a
    // prefix; the reason for the failure may follow it.
    EXPECT_EQ(message(sheet).rfind(failed, 0), 0u) << message(sheet);
    // Copying the text needs no file, so it must still work after the failed write.
    click(sheet.findChild<QPushButton*>(QStringLiteral("copyConfig")));
    EXPECT_EQ(clipboard().toStdString(), sheet.model().preview().config);
}

TEST_F(SSHSheetsTest, thePlanStagesIntoTheSelectedLocalTabOnlyAndCopiesItsSteps)
{
    auto tabs = workspace();
    // Staging needs a selected local tab to type into.
    tabs->openNewTab();
    settle();
    int closed = 0;
    SSHRouteDiagnosticPlanSheet sheet(profile_, tabs, preferences.skin(), [&] { ++closed; });
    sheet.show();
    settle();
    EXPECT_EQ(sheet.size(), QSize(680, 560));
    // Copied, so the steps stay at hand for comparison while the sheet rebuilds.
    const auto plan = sheet.model().plan();
    ASSERT_TRUE(plan);
    // These rows are used before the first click and not after it; later lines fetch them again.
    const auto rows = visible(sheet, "stepRow");
    ASSERT_EQ(rows.size(), plan->steps.size());
    EXPECT_EQ(rows[0]->findChild<QLabel*>(QStringLiteral("indexBadge"))->text(), "1");
    EXPECT_EQ(rows[1]->findChild<QLabel*>(QStringLiteral("port"))->text(), ":22");
    EXPECT_FALSE(sheet.findChild<QPushButton*>(QStringLiteral("copyResults"))->isEnabled());

    click(sheet.findChild<QPushButton*>(QStringLiteral("copyAll")));
    std::string all;
    for (const auto& s : plan->steps)
        all += (all.empty() ? "" : "\n") + s.command;
    EXPECT_EQ(clipboard().toStdString(), all);
    EXPECT_EQ(message(sheet), L10n::string("ssh.diagnostic_plan.copied_all"));

    // The local tab gets the command typed, nothing after it.
    const auto inputs = controllerLog->inputs.size();
    click(visible(sheet, "stepRow")[1]->findChild<QToolButton*>(QStringLiteral("stageStep")));
    ASSERT_EQ(controllerLog->inputs.size(), inputs + 1);
    // Equality leaves no room for a trailing newline: the command waits at the prompt and the user
    // decides to run it.
    EXPECT_EQ(controllerLog->inputs.back(), plan->steps[1].command);
    EXPECT_EQ(message(sheet), L10n::string("ssh.diagnostic_plan.staged"));

    // Step 1 is the check of port 22, and this output reports that port as reachable, so the step
    // is expected to pass.
    setClipboard(QStringLiteral("Connection to web1.example.com 22 port [tcp/ssh] succeeded!"));
    click(visible(sheet, "stepRow")[1]->findChild<QToolButton*>(QStringLiteral("parseClipboard")));
    ASSERT_TRUE(sheet.model().result(1));
    EXPECT_EQ(sheet.model().result(1)->status, SSHRouteDiagnosticResultStatus::passed);
    EXPECT_EQ(visible(sheet, "resultSummary").size(), 1u);
    EXPECT_TRUE(visible(sheet, "stepRow")[1]->findChild<QFrame*>(QStringLiteral("result")));
    photograph(sheet, "ssh-route-plan");
    click(sheet.findChild<QPushButton*>(QStringLiteral("copyResults")));
    EXPECT_EQ(message(sheet), L10n::string("ssh.diagnostic_plan.results_copied"));

    // With an SSH tab selected the stage buttons wait for a local one.
    tabs->openSSHTab(profile_);
    settle();
    // With the SSH tab selected, the stage button is then fetched anew from the rebuilt row.
    click(sheet.findChild<QPushButton*>(QStringLiteral("clearResults")));
    auto* stage = visible(sheet, "stepRow")[0]->findChild<QToolButton*>(QStringLiteral("stageStep"));
    EXPECT_FALSE(stage->isEnabled());
    EXPECT_EQ(stage->toolTip().toStdString(), L10n::string("ssh.diagnostic_plan.stage.requires_local"));
    // Goes past the disabled button to the model, which has to refuse by itself: the log must not
    // grow, and the user is told why.
    sheet.model().stageStep(plan->steps[0]);
    EXPECT_EQ(controllerLog->inputs.size(), inputs + 1) << "nothing is typed into the SSH tab";
    EXPECT_EQ(message(sheet), L10n::string("ssh.diagnostic_plan.stage.requires_local"));

    pressEscape(sheet);
    EXPECT_EQ(closed, 1);
}

// The rows fit the sheet whatever the host's name: the alias is cut, the buttons stay in view.
TEST_F(SSHSheetsTest, thePlanRowsFitTheSheetForALongHostName)
{
    auto profile = profile_;
    profile.host = "build-server-17.eu-west-1.internal.example.com";
    SSHRouteDiagnosticPlanSheet sheet(profile, workspace(), preferences.skin(), [] {});
    sheet.show();
    settle();
    auto* steps = sheet.findChild<QScrollArea*>(QStringLiteral("steps"));
    ASSERT_TRUE(steps);
    EXPECT_FALSE(steps->horizontalScrollBar()->isVisible());
    for (auto* row : visible(sheet, "stepRow")) {
        const auto* stage = row->findChild<QToolButton*>(QStringLiteral("stageStep"));
        // The button's right edge in the viewport's coordinates must not pass the viewport's
        // width; a hidden scroll bar alone would not show that a button was cut off.
        EXPECT_LE(stage->mapTo(steps->viewport(), QPoint(stage->width(), 0)).x(), steps->viewport()->width());
    }
    photograph(sheet, "ssh-route-plan-long-host");
}

// A default profile has no host, so there are no steps to list. The copy button is not built at
// all, rather than built and disabled.
TEST_F(SSHSheetsTest, aHostWithoutAnAddressHasNoPlan)
{
    SSHConnectionProfile blank;
    SSHRouteDiagnosticPlanSheet sheet(blank, workspace(), preferences.skin(), [] {});
    EXPECT_TRUE(sheet.findChild<QLabel*>(QStringLiteral("emptyPlan")));
    EXPECT_FALSE(sheet.findChild<QPushButton*>(QStringLiteral("copyAll")));
}

TEST_F(SSHSheetsTest, theEditorsPanelsFollowTheForwardsAndOptionsAsTyped)
{
    // Nothing is saved or cancelled here, so both callbacks are empty; the panels are expected to
    // follow the typing alone.
    SSHProfileEditorSheet sheet(
        profile_, [] {}, [](const SSHConnectionProfile&) {});
    sheet.show();
    auto* forwards = qobject_cast<QPlainTextEdit*>(sheet.control("ssh.port_forwards"));
    auto* options = qobject_cast<QPlainTextEdit*>(sheet.control("ssh.options"));
    auto* identities = qobject_cast<QPlainTextEdit*>(sheet.control("ssh.identities"));
    ASSERT_TRUE(forwards && options && identities);
    auto* panel = sheet.portForwardPreview();
    // Each kind label names its colour in a property. Reading these in order tells which lines
    // were understood and as what.
    const auto kinds = [&] {
        std::vector<std::string> out;
        for (auto* l : panel->findChildren<QLabel*>(QStringLiteral("kind")))
            out.push_back(l->property("colourName").toString().toStdString());
        return out;
    };
    // Blank text hides the panel. Text without one usable line shows the warning: `tunnel` is no
    // known kind, and port 0 is refused. In the mixed case the bad line is dropped, the local one
    // gives teal, and the warning stays away.
    const struct {
        const char* text;
        bool shown;
        bool warning;
        std::vector<std::string> colours;
    } cases[] = {
        {"", false, false, {}},
        {"\n  \n", false, false, {}},
        {"tunnel|1|2", true, true, {}},
        {"local|0|db:5432", true, true, {}},
        {"tunnel|1|2\nlocal|8080|db:5432", true, false, {"teal"}},
        {"local|8080|db:5432\nremote|9000|localhost:3000\ndynamic|1080", true, false, {"teal", "purple", "blue"}},
    };
    // There is no settling between the cases, so the panel must be rebuilt within `setPlainText`.
    // Labels left over for later deletion would still be found and counted.
    for (const auto& c : cases) {
        forwards->setPlainText(QString::fromUtf8(c.text));
        EXPECT_EQ(panel->isVisibleTo(&sheet), c.shown) << c.text;
        EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("emptyWarning")) != nullptr, c.warning) << c.text;
        EXPECT_EQ(kinds(), c.colours) << c.text;
    }
    // The panel still holds the last case, so indexes 0, 1 and 2 are the local, remote and dynamic
    // forwards.
    const auto access = panel->findChildren<QLabel*>(QStringLiteral("access"));
    ASSERT_EQ(access.size(), 3);
    EXPECT_EQ(access[0]->text(), "http://localhost:8080");
    EXPECT_TRUE(access[0]->property("primary").toBool());
    // A remote forward listens on the other machine, so there is no address to open here, and its
    // text is not marked as primary.
    EXPECT_EQ(access[1]->text().toStdString(), L10n::string("ssh.port_forward.preview.no_local_entry"));
    EXPECT_FALSE(access[1]->property("primary").toBool());
    // A dynamic forward has no fixed destination, so a SOCKS text takes the place of the target.
    EXPECT_EQ(panel->findChildren<QLabel*>(QStringLiteral("target"))[2]->text().toStdString(),
              L10n::string("ssh.port_forward.preview.socks"));

    // A port past the range shows clamped; two listeners on one port raise a preflight issue.
    forwards->setPlainText(QStringLiteral("local|70000|db:5432\nlocal|70000|cache:6379"));
    // 70000 becomes 65535, the highest port. This differs from port 0 above, which drops the line.
    EXPECT_TRUE(panel->findChildren<QLabel*>(QStringLiteral("listen"))[0]->text().endsWith(":65535"));
    EXPECT_TRUE(sheet.preflightIssueList()->isVisibleTo(&sheet));
    // With the forwards gone the list must hide again, so the missing key below is the sole cause
    // of the next issue.
    forwards->clear();
    EXPECT_FALSE(sheet.preflightIssueList()->isVisibleTo(&sheet));
    identities->setPlainText(QString::fromStdString((home.root() / "missing-key").string()));
    EXPECT_TRUE(sheet.preflightIssueList()->isVisibleTo(&sheet));
    EXPECT_TRUE(sheet.saveButton()->isEnabled()) << "findings never block saving";

    EXPECT_FALSE(sheet.securityWarningList()->isVisibleTo(&sheet));
    options->setPlainText(QStringLiteral("ForwardAgent yes\nStrictHostKeyChecking no"));
    // Each of the two options gives one finding, and they appear without settling.
    EXPECT_EQ(sheet.securityWarningList()->findChildren<QWidget*>(QStringLiteral("finding")).size(), 2);
    photograph(sheet, "ssh-editor-panels");
    options->clear();
    EXPECT_FALSE(sheet.securityWarningList()->isVisibleTo(&sheet));
}

} // namespace
