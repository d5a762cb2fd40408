/*
 * Drives the issue banner of a real workspace tab by setting the tab's issue fields and reading
 * what the widgets show. A change travels from the tab to the banner's deferred rebuild, so the
 * tests call settle() between setting a value and looking at the result. In the other direction,
 * clicks on the action button are followed to the tab's fields, the controller log or the
 * workspace's list of tabs. The column's geometry is checked too, because the banner must take its
 * height from the terminal and not cover it.
 */
#include "app/model/L10n.h"
#include "app/ui/banner/TerminalRuntimeIssueView.h"
#include "app/ui/tests/WindowWorkspaceTest.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace corvane;
using namespace corvane::testing;
using namespace corvane::ui;
using Issue = TerminalRuntimePresentationIssue;

namespace {

// The terminal is a plain widget in the place of the tab's views. The area owns it through Qt's
// parent relation, so the raw pointers here delete nothing. As the last member with a destructor,
// the area is destroyed before the tab and the workspace.
class RuntimeIssueView : public WindowWorkspaceTest {
protected:
    void SetUp() override
    {
        w = workspace();
        tab = w->openNewTab();
        area.resize(800, 500);
        auto* column = new QVBoxLayout(&area);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        terminal = new QWidget(&area);
        // The stretch of 1 gives the terminal the spare height. With no margins and no spacing,
        // the heights of banner and terminal add up to exactly 500, which the geometry checks rely
        // on.
        column->addWidget(terminal, 1);
        // The banner is not added to the column here: it gets only the widget it stands above and
        // has to find its own place in that widget's layout.
        banner = new TerminalRuntimeIssueView(tab, terminal);
        area.show();
        settle();
    }

    static std::string shown(QWidget* widget) { return widget->isVisible() ? "shown" : "hidden"; }
    std::string message() const { return banner->message()->text().toStdString(); }
    std::string button() const { return banner->actionButton()->text().toStdString(); }

    std::shared_ptr<TerminalWorkspace> w;
    std::shared_ptr<TerminalSession> tab;
    QWidget area;
    QWidget* terminal = nullptr;
    TerminalRuntimeIssueView* banner = nullptr;
};

} // namespace

TEST_F(RuntimeIssueView, eachIssueShowsItsTextAndOneActionAboveTheTerminal)
{
    EXPECT_EQ(shown(banner), "hidden") << "nothing to tell: no banner, not an empty row";

    const std::tuple<Issue, std::string, std::optional<std::string>> table[] = {
        {Issue::connecting, "runtime.issue.connecting", std::nullopt},
        {Issue::disconnected, "runtime.issue.disconnected", "runtime.reconnect"},
        {Issue::sessionEnded, "runtime.issue.sessionEnded", "runtime.new_local_terminal"},
        {Issue::outputGap, "runtime.issue.outputGap", "runtime.dismiss"},
        {Issue::inputRejected, "runtime.issue.inputRejected", "runtime.dismiss"},
        {Issue::inputTooLarge, "runtime.issue.inputTooLarge", "runtime.dismiss"},
    };
    // An entry without a button key is one that shows progress instead, so exactly one of the two
    // widgets is expected each time. The issues follow one another without a reset, so a leftover
    // from the previous one would be noticed.
    for (const auto& [issue, messageKey, buttonKey] : table) {
        SCOPED_TRACE(std::string(toString(issue)));
        tab->runtimeConnectionIssue.set(issue);
        settle();
        ASSERT_EQ(shown(banner), "shown");
        // Every key has a text of its own in the string table.
        EXPECT_NE(L10n::string(messageKey), messageKey);
        EXPECT_EQ(message(), L10n::string(messageKey));
        EXPECT_EQ(shown(banner->progress()), buttonKey ? "hidden" : "shown");
        EXPECT_EQ(shown(banner->actionButton()), buttonKey ? "shown" : "hidden");
        if (buttonKey) {
            EXPECT_NE(L10n::string(*buttonKey), *buttonKey);
            EXPECT_EQ(button(), L10n::string(*buttonKey));
        }
        // Above the terminal, as wide as it: the terminal gives up the banner's height, no row is hidden.
        EXPECT_EQ(banner->geometry().topLeft(), QPoint(0, 0));
        EXPECT_EQ(banner->width(), terminal->width());
        EXPECT_LT(banner->height(), 80);
        // With a banner 30 pixels high, for example, the terminal starts at y = 30 and is 470
        // high.
        EXPECT_EQ(terminal->geometry(), QRect(0, banner->height(), 800, 500 - banner->height()));
    }

    // Nothing more to tell: the terminal has the whole column again.
    tab->runtimeConnectionIssue.set(std::nullopt);
    settle();
    EXPECT_EQ(shown(banner), "hidden");
    EXPECT_EQ(terminal->geometry(), QRect(0, 0, 800, 500));
    // It stays away while the terminal is shown elsewhere.
    tab->runtimeConnectionIssue.set(Issue::disconnected);
    // From the setParent call on, this widget owns the terminal and destroys it at the end of the
    // test, before the banner goes. The view holds the terminal in a QPointer, which becomes null
    // at that moment.
    QWidget elsewhere;
    terminal->setParent(&elsewhere);
    settle();
    EXPECT_EQ(shown(banner), "hidden");
}

TEST_F(RuntimeIssueView, theActionsDismissReconnectAndOpenANewLocalTerminal)
{
    // Dismissing an issue shows the reopened notice that waited behind it; dismissing that
    // leaves nothing.
    tab->runtimeSessionWasReopened.set(true);
    // Both notices are now set, and the connection issue is the one that must be shown first.
    tab->runtimeConnectionIssue.set(Issue::outputGap);
    settle();
    EXPECT_EQ(message(), L10n::string("runtime.issue.outputGap"));
    banner->actionButton()->click();
    settle();
    EXPECT_EQ(tab->runtimeConnectionIssue(), std::nullopt);
    ASSERT_EQ(shown(banner), "shown");
    EXPECT_EQ(message(), L10n::string("runtime.issue.sessionReopened"));
    EXPECT_EQ(button(), L10n::string("runtime.dismiss"));
    banner->actionButton()->click();
    settle();
    EXPECT_FALSE(tab->runtimeSessionWasReopened());
    EXPECT_EQ(shown(banner), "hidden");

    // Reconnect asks the tab's host controller.
    tab->runtimeConnectionIssue.set(Issue::disconnected);
    settle();
    EXPECT_EQ(banner->actionButton()->focusPolicy(), Qt::NoFocus) << "the keys stay with the terminal";
    // The test compares with the count before the click, so reconnects logged earlier do not
    // matter. There is no settle() after the click: the request must reach the controller
    // directly.
    const int before = controllerLog->runtimeReconnects;
    banner->actionButton()->click();
    EXPECT_EQ(controllerLog->runtimeReconnects, before + 1);

    // An ended session opens a new local tab in the ended tab's directory, through the workspace.
    tab->runtimeConnectionIssue.set(Issue::sessionEnded);
    settle();
    // A click on a disabled button does nothing in Qt, so this is checked first to make a missing
    // tab easier to explain.
    ASSERT_TRUE(banner->actionButton()->isEnabled());
    const auto tabs = w->tabs().size();
    banner->actionButton()->click();
    settle();
    ASSERT_EQ(w->tabs().size(), tabs + 1);
    EXPECT_NE(w->selectedSession(), tab);
    EXPECT_EQ(w->tabs().back()->launchConfiguration.startDirectory(), tab->launchConfiguration.startDirectory());

    // Without the workspace's callback the button is there, disabled.
    tab->onNewLocalTerminal = nullptr;
    // Clearing the callback is a plain assignment. Passing through another issue makes the next
    // set a real change even if the tab still holds sessionEnded, so the view reads the session
    // again.
    tab->runtimeConnectionIssue.set(Issue::disconnected);
    tab->runtimeConnectionIssue.set(Issue::sessionEnded);
    settle();
    EXPECT_EQ(shown(banner->actionButton()), "shown");
    EXPECT_FALSE(banner->actionButton()->isEnabled());
    banner->actionButton()->click();
    settle();
    // Still the one tab added by the earlier click.
    EXPECT_EQ(w->tabs().size(), tabs + 1);
}
