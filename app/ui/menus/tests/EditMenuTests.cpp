// The Edit menu over a terminal view: the find commands with their keys, what they search
// for, and which items the open menu offers.

#include "Vorlith/view/TerminalFindBar.h"
#include "Vorlith/view/TerminalViewFind.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/platform/UserDefaults.h"
#include "app/ui/host/FocusableLocalProcessTerminalView.h"
#include "app/ui/menus/DesktopMenus.h"
#include "app/ui/tests/OffscreenApplication.h"
#include "common/Date.h"
#include "common/tests/TemporaryHome.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>

#include <gtest/gtest.h>

#include <thread>

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::testing;

namespace {

// Puts one terminal view in a shown window and builds the menus over it. The find text is static
// state shared by the whole process, so the constructor clears it to keep one test's text out of
// the next.
class EditMenu : public ::testing::Test {
protected:
    EditMenu()
    {
        // The window takes ownership once this becomes its central widget, so the fixture never
        // deletes it.
        view_ = new FocusableLocalProcessTerminalView();
        window_.setCentralWidget(view_);
        window_.resize(800, 480);
        window_.show();
        // The callback is asked for the view anew, so setting current_ to false later puts the
        // menus in a window without a terminal.
        menus_ = new DesktopMenus(window_, nullptr, preferences_, [this] { return current_ ? view_ : nullptr; });
        vorlith::TerminalViewFind::clearFindPasteboard();
        spin(0.05);
    }

    // Runs the event loop until the deadline has passed. The 2 ms sleep in each round keeps the
    // wait from using a whole processor.
    static void spin(double seconds)
    {
        const double deadline = monotonicSeconds() + seconds;
        while (monotonicSeconds() < deadline) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    void feed(const std::string& text)
    {
        view_->feed(text);
        spin(0.1);
    }
    // Finds an action by its object name and gives nullptr when there is none; enabledItems()
    // dereferences the result, so its names must all exist.
    QAction* item(const char* name) const { return menus_->editMenu()->findChild<QAction*>(name); }
    std::map<std::string, bool> enabledItems() const
    {
        std::map<std::string, bool> states;
        for (const char* name :
             {"copy", "paste", "selectAll", "find", "findNext", "findPrevious", "useSelectionForFind"})
            states[name] = item(name)->isEnabled();
        return states;
    }
    // No selection and an empty one both come back as an empty string; selectionActive() is the
    // call that asks for a selection directly.
    std::string selection() { return view_->getSelection().value_or(""); }
    // The bar pointer may be null, hence the first test. Visibility is asked relative to the view,
    // so the answer does not depend on whether the window itself is on screen.
    bool findBarShown() const { return view_->find().findBar() && view_->find().findBar()->isVisibleTo(view_); }

    // Declared first because the window below is a widget and needs the application to exist. The
    // order matters further down too: the defaults use a file in home_, the preferences use the
    // defaults, and destruction runs in reverse.
    QApplication& application_ = offscreenApplication();
    TemporaryHome home_;
    UserDefaults defaults_{home_.defaultsFile()};
    TerminalPreferences preferences_{defaults_};
    QMainWindow window_;
    FocusableLocalProcessTerminalView* view_ = nullptr;
    DesktopMenus* menus_ = nullptr;
    bool current_ = true;
};

} // namespace

// Takes the menu through four states in turn: text without a selection, everything selected, no
// terminal, and closed. validateEditMenu() is called by hand after each of the first three
// changes, as the menu is never really opened.
TEST_F(EditMenu, findItemsCarryTheirKeysAndTheOpenMenuOffersOnlyWhatCanAct)
{
    const std::pair<const char*, Qt::Key> keys[] = {
        {"find", Qt::Key_G}, {"findNext", Qt::Key_H}, {"findPrevious", Qt::Key_J}, {"useSelectionForFind", Qt::Key_E}};
    for (const auto& [name, key] : keys) {
        ASSERT_NE(item(name), nullptr) << name;
        EXPECT_EQ(item(name)->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | key)) << name;
    }
    EXPECT_NE(item("find")->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)) << "the command search's key";

    using States = std::map<std::string, bool>;
    // Find Next and Find Previous are expected to be enabled although the fixture cleared the find
    // text; only copy and Use Selection for Find wait for a selection.
    const States noSelection{{"copy", false},    {"paste", true},        {"selectAll", true},           {"find", true},
                             {"findNext", true}, {"findPrevious", true}, {"useSelectionForFind", false}};
    feed("alpha needle omega\r\n");
    menus_->validateEditMenu();
    EXPECT_EQ(enabledItems(), noSelection);

    view_->selectAll();
    menus_->validateEditMenu();
    for (const auto& [name, enabled] : enabledItems())
        EXPECT_TRUE(enabled) << name << " with a selection";

    // The view still exists with its selection, but the callback now returns null, and that alone
    // must disable all seven items.
    current_ = false;
    menus_->validateEditMenu();
    for (const auto& [name, enabled] : enabledItems())
        EXPECT_FALSE(enabled) << name << " without a terminal";

    // Closed, the menu leaves every key to the application, so none reaches the program.
    Q_EMIT menus_->editMenu()->aboutToHide();
    for (const auto& [name, enabled] : enabledItems())
        EXPECT_TRUE(enabled) << name << " once the menu closed";
}

TEST_F(EditMenu, findNextAndPreviousSearchTheFindTextWithTheBarClosedAndUseSelectionFillsTheBar)
{
    feed("first needle\r\nsecond line\r\nthird needle\r\n");

    // Nothing to look for: nothing happens, and the key of a disabled item does nothing either.
    item("findNext")->trigger();
    EXPECT_FALSE(view_->selectionActive());
    EXPECT_FALSE(findBarShown());
    vorlith::TerminalViewFind::setFindPasteboardString("kept");
    item("useSelectionForFind")->trigger();
    EXPECT_FALSE(findBarShown()) << "Use Selection for Find without a selection";
    // The text set beforehand must survive, which shows that a missing selection does not
    // overwrite it with an empty string.
    EXPECT_EQ(vorlith::TerminalViewFind::findPasteboardString(), std::optional<std::string>("kept"));
    vorlith::TerminalViewFind::clearFindPasteboard();

    vorlith::TerminalViewFind::setFindPasteboardString("needle");
    item("findNext")->trigger();
    EXPECT_EQ(selection(), "needle");
    EXPECT_FALSE(findBarShown()) << "Find Next searches without opening the bar";
    item("findPrevious")->trigger();
    // The fed text has "needle" on its first and third lines, and the comparison is on the
    // selected text, so a match on either line satisfies it.
    EXPECT_EQ(selection(), "needle");
    EXPECT_FALSE(findBarShown());

    // The selection becomes the find text, and the bar opens with it.
    vorlith::TerminalViewFind::setFindPasteboardString("second");
    item("findNext")->trigger();
    ASSERT_EQ(selection(), "second");
    // Replaced with a different word first, so that finding "second" there afterwards can only
    // come from the selection.
    vorlith::TerminalViewFind::setFindPasteboardString("other");
    item("useSelectionForFind")->trigger();
    EXPECT_EQ(vorlith::TerminalViewFind::findPasteboardString(), std::optional<std::string>("second"));
    ASSERT_TRUE(findBarShown());
    EXPECT_EQ(view_->find().findBar()->searchField()->text(), QStringLiteral("second"));
}

TEST_F(EditMenu, findOpensTheBarFilledFromTheSelectionElseFromTheFindText)
{
    // Nothing is selected after feeding, so the first opening has to fall back on the find text.
    feed("alpha needle omega\r\n");
    vorlith::TerminalViewFind::setFindPasteboardString("omega");
    item("find")->trigger();
    ASSERT_TRUE(findBarShown());
    EXPECT_EQ(view_->find().findBar()->searchField()->text(), QStringLiteral("omega"));
    EXPECT_EQ(selection(), "omega") << "the bar searches for what it shows";

    // The field was last filled with "omega". Find Next then selects "needle" with the bar closed,
    // and reopening the bar must show the new word instead of the old one.
    view_->find().hideFindBar();
    vorlith::TerminalViewFind::setFindPasteboardString("needle");
    item("findNext")->trigger();
    ASSERT_EQ(selection(), "needle");
    item("find")->trigger();
    EXPECT_EQ(view_->find().findBar()->searchField()->text(), QStringLiteral("needle"));
}
