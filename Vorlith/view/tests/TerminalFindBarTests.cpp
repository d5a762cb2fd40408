/*
 * Drives the find bar with synthetic keys and clicks, first alone with recording callbacks, then
 * inside a terminal view with known text. In the view tests a search term comes from the bar's
 * field or the find pasteboard, and the outcome is read back as the start of the selected match.
 * The pasteboard is static state shared by all views, so the fixture clears it before and after
 * each test. The steps within a test build on each other, because each search continues from the
 * match selected before it.
 */
#include "Vorlith/view/TerminalFindBar.h"
#include "Vorlith/view/TerminalViewFind.h"
#include "Vorlith/view/tests/ViewTestSupport.h"
#include "common/Log.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QKeyEvent>
#include <QToolButton>

#include <cmath>

using namespace vorlith;
using namespace vorlith::testing;

namespace {

// A key press and release as the platform delivers them.
void keyClick(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
{
    // sendEvent delivers synchronously, so the events can live on the stack and their effects are
    // visible when the function returns.
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}

void keyClicks(QWidget* target, const QString& text)
{
    // Qt's key codes for letters are the upper-case code points, hence toUpper for the key, while
    // the text keeps the case to insert: 'a' is sent as Key_A with the text "a".
    for (const QChar c : text)
        keyClick(target, c.toUpper().unicode(), Qt::NoModifier, QString(c));
}

// The strings and options are kept in order of arrival, so a test can check each intermediate
// report and not just the last one.
struct BarCalls {
    std::vector<std::string> searches;
    std::vector<SearchOptions> options;
    int next = 0;
    int previous = 0;
    int closes = 0;
};

// The callbacks hold a reference to calls, so it must stay alive while the bar's controls are
// being driven.
void wire(TerminalFindBarView& bar, BarCalls& calls)
{
    bar.onSearchChanged = [&calls](const std::string& text) { calls.searches.push_back(text); };
    bar.onFindNext = [&calls] { ++calls.next; };
    bar.onFindPrevious = [&calls] { ++calls.previous; };
    bar.onClose = [&calls] { ++calls.closes; };
    bar.onOptionsChanged = [&calls](const SearchOptions& options) { calls.options.push_back(options); };
}

class TerminalFindTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        application();
        TerminalViewFind::clearFindPasteboard();
        QFont font("DejaVu Sans Mono");
        font.setPointSizeF(12);
        view = std::make_unique<TerminalView>(nullptr, font);
        view->show();
        const QSizeF cell = *view->cellDimension();
        // Rounding up keeps a fractional cell size from costing the last column or row of the 60
        // by 10 grid.
        view->QWidget::resize(static_cast<int>(std::ceil(60 * cell.width())),
                              static_cast<int>(std::ceil(10 * cell.height())));
        // The matches of "foo" without regard to case start at column and row (0, 0), (4, 1), (0,
        // 2) and (5, 3); the second is the capitalised one. The expected positions in the tests
        // below depend on this text.
        view->feed("foo one\r\ntwo Foo\r\nfoo three\r\nfour foo\r\n");
        view->frameTick();
    }

    void TearDown() override { TerminalViewFind::clearFindPasteboard(); }

    // The start of the selected match, none without a selection.
    std::optional<Position> selectedMatch()
    {
        auto search = view->find().search();
        // The selection is read under the terminal's lock and copied out, so the start can be used
        // after the lock is released.
        const auto selection = view->terminal().terminalLock.withLock([&] { return search.currentSelection(); });
        if (!selection)
            return std::nullopt;
        return selection->start;
    }

    static QAction* menuItem(int tag)
    {
        // The static list owns the actions until the process ends, so the returned pointers stay
        // valid for the whole test. Growing the vector moves the unique_ptrs, not the actions they
        // point to.
        static std::vector<std::unique_ptr<QAction>> items;
        items.push_back(std::make_unique<QAction>());
        items.back()->setData(tag);
        return items.back().get();
    }

    std::unique_ptr<TerminalView> view;
};

} // namespace

TEST(TerminalFindBarViewTest, keysButtonsAndTogglesReachTheCallbacks)
{
    application();
    TerminalFindBarView bar;
    BarCalls calls;
    wire(bar, calls);
    QLineEdit* field = bar.searchField();
    EXPECT_EQ(field->placeholderText(), "Find");

    keyClicks(field, "ab");
    keyClick(field, Qt::Key_Left);
    keyClicks(field, "X");
    EXPECT_EQ(field->text(), "aXb");
    // The cursor stands just after the X: Backspace removes it, Delete then removes the b to the
    // right, and the last Backspace removes the a. Moving with the Left key changes no text and
    // reports no search.
    keyClick(field, Qt::Key_Backspace);
    keyClick(field, Qt::Key_Delete);
    keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(calls.searches, (std::vector<std::string>{"a", "ab", "aXb", "ab", "a", ""}));

    keyClick(field, Qt::Key_Return);
    keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    keyClick(field, Qt::Key_Enter);
    // Return and the keypad's Enter both count as next; only Return with Shift went to previous.
    EXPECT_EQ(calls.next, 2);
    EXPECT_EQ(calls.previous, 1);
    keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(calls.closes, 1);

    bar.caseSensitiveButton()->click();
    bar.wholeWordButton()->click();
    // Each click reports the complete set of options, not just the one that changed, so the second
    // report still has case sensitivity on.
    EXPECT_EQ(calls.options, (std::vector<SearchOptions>{{true, false, false}, {true, false, true}}));
    bar.previousButton()->click();
    bar.nextButton()->click();
    bar.closeButton()->click();
    EXPECT_EQ(calls.previous, 2);
    EXPECT_EQ(calls.next, 3);
    EXPECT_EQ(calls.closes, 2);

    // Without a previous callback Shift-Return does nothing at all.
    bar.onFindPrevious = nullptr;
    // Shift-Return must not fall back to the next callback, which is still set; the count staying
    // at 3 shows that.
    keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(calls.next, 3);
}

TEST_F(TerminalFindTest, findBarNextAndPreviousWalkTheMatchesOfTheFedText)
{
    TerminalViewFind& find = view->find();
    // Set before the bar is shown, because showing it fills the field from the pasteboard.
    TerminalViewFind::setFindPasteboardString("foo");
    find.showFindBar(false);
    TerminalFindBarView* bar = find.findBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->searchField()->text(), "foo");
    EXPECT_EQ(find.findBarTerm(), "foo");
    // Placed over the top trailing corner.
    EXPECT_EQ(bar->y(), 8);
    // QRect::right() is left + width - 1, so one is added to get the true edge, 8 pixels from the
    // view's side.
    EXPECT_EQ(bar->geometry().right() + 1, view->width() - 8);
    EXPECT_LE(bar->width(), 520);

    // Case-insensitive by default: four matches, in reading order, wrapping around.
    std::vector<Position> walked{*selectedMatch()};
    for (int i = 0; i < 4; ++i) {
        keyClick(bar->searchField(), Qt::Key_Return);
        walked.push_back(*selectedMatch());
    }
    EXPECT_EQ(walked, (std::vector<Position>{{0, 0}, {4, 1}, {0, 2}, {5, 3}, {0, 0}}));
    // Going back from the first match wraps to the last, (5, 3).
    keyClick(bar->searchField(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(selectedMatch(), (Position{5, 3}));
    keyClick(bar->searchField(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(selectedMatch(), (Position{0, 2}));

    // "Aa" applies at once: the capitalised match is skipped.
    bar->caseSensitiveButton()->click();
    EXPECT_TRUE(find.findBarOptions().caseSensitive);
    // The toggle itself moved the selection on from (0, 2) to the next match. The two Returns
    // below wrap to (0, 0) and then go straight to (0, 2), passing over "Foo" at (4, 1).
    EXPECT_EQ(selectedMatch(), (Position{5, 3}));
    keyClick(bar->searchField(), Qt::Key_Return);
    EXPECT_EQ(selectedMatch(), (Position{0, 0}));
    keyClick(bar->searchField(), Qt::Key_Return);
    EXPECT_EQ(selectedMatch(), (Position{0, 2}));

    // Deleting the term clears the search; options alone then search nothing.
    bar->searchField()->selectAll();
    keyClick(bar->searchField(), Qt::Key_Backspace);
    EXPECT_EQ(find.findBarTerm(), "");
    EXPECT_FALSE(selectedMatch());
    bar->regexButton()->click();
    EXPECT_FALSE(selectedMatch());

    keyClick(bar->searchField(), Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(TerminalFindTest, theBarKeepsTheApplicationsColoursOverAnyTerminalBackground)
{
    const QPalette app = QApplication::palette();
    // Picks a dark background when the application's text is black and a light one otherwise, so
    // that the terminal's colours differ from the application's under either scheme.
    const QColor terminal = app.color(QPalette::WindowText) == Qt::black ? QColor(20, 20, 30) : QColor(240, 240, 230);
    view->setNativeBackgroundColor(terminal);
    TerminalViewFind& find = view->find();
    find.showFindBar(false);
    TerminalFindBarView* bar = find.findBar();
    ASSERT_NE(bar, nullptr);
    // Set again after the bar exists: the bar still does not take it.
    view->setNativeBackgroundColor(terminal.darker(110));
    // Guards the loop below: if the view's palette equalled the application's, a bar that wrongly
    // took the view's colours would pass unnoticed.
    ASSERT_NE(view->palette().color(QPalette::Window), app.color(QPalette::Window));
    for (QWidget* part :
         std::initializer_list<QWidget*>{bar, bar->caseSensitiveButton(), bar->regexButton(), bar->wholeWordButton()}) {
        EXPECT_EQ(part->palette().color(QPalette::Window), app.color(QPalette::Window));
        EXPECT_EQ(part->palette().color(QPalette::WindowText), app.color(QPalette::WindowText));
    }

    // The application's colours change (a new colour scheme): the bar follows.
    QPalette changed = app;
    changed.setColor(QPalette::Window, QColor(30, 32, 40));
    changed.setColor(QPalette::WindowText, QColor(230, 232, 240));
    QApplication::setPalette(changed);
    QApplication::processEvents();
    EXPECT_EQ(bar->palette().color(QPalette::Window), QColor(30, 32, 40));
    EXPECT_EQ(bar->caseSensitiveButton()->palette().color(QPalette::WindowText), QColor(230, 232, 240));
    // The palette belongs to the whole application and would otherwise carry over into later tests
    // of this process.
    QApplication::setPalette(app);
}

TEST_F(TerminalFindTest, findCommandsUseTheFindPasteboardAndTheSelection)
{
    TerminalViewFind& find = view->find();
    // Find Next without a bar or a string does nothing.
    find.performFindPanelAction(menuItem(FindCommandTag::nextMatch));
    EXPECT_FALSE(selectedMatch());
    EXPECT_EQ(find.findBar(), nullptr);

    // With the bar hidden the pasteboard's string (from elsewhere) is searched.
    TerminalViewFind::setFindPasteboardString("three");
    find.performFindPanelAction(menuItem(FindCommandTag::nextMatch));
    EXPECT_EQ(selectedMatch(), (Position{4, 2}));
    // Only menu items send commands.
    QObject notAnItem;
    // Neither call has a check of its own; both must simply return for an object that is not an
    // action and for null.
    find.performFindPanelAction(&notAnItem);
    find.performFindPanelAction(nullptr);

    // Use Selection for Find: the selected match goes to the pasteboard and fills the bar.
    TerminalViewFind::setFindPasteboardString("Foo");
    find.performTextFinderAction(menuItem(FindCommandTag::nextMatch));
    EXPECT_EQ(selectedMatch(), (Position{5, 3})); // continues after the last match
    TerminalViewFind::setFindPasteboardString("other");
    // The pasteboard is set to "other" first to prove that it gets replaced. What arrives is the
    // text on the screen at (5, 3), "foo", not the term "Foo" that found it.
    find.performTextFinderAction(menuItem(FindCommandTag::setSearchString));
    EXPECT_EQ(TerminalViewFind::findPasteboardString(), "foo");
    ASSERT_NE(find.findBar(), nullptr);
    EXPECT_TRUE(find.findBar()->isVisible());
    EXPECT_EQ(find.findBar()->searchField()->text(), "foo");

    // The field has the keyboard while the bar shows; hiding it (text finder only) gives the
    // keyboard back to the terminal.
    view->activateWindow();
    // A widget gets keyboard focus only in an active window, and activation is up to the window
    // system, hence the wait before hasFocus is checked.
    ASSERT_TRUE(pumpUntil([&] { return view->isActiveWindow(); }, 5000));
    find.showFindBar(false);
    EXPECT_TRUE(find.findBar()->searchField()->hasFocus());
    find.performFindPanelAction(menuItem(FindCommandTag::hideFindInterface));
    // The find panel action ignores the hide tag; the same tag sent as a text finder action below
    // does hide the bar.
    EXPECT_TRUE(find.findBar()->isVisible());
    find.performTextFinderAction(menuItem(FindCommandTag::hideFindInterface));
    EXPECT_FALSE(find.findBar()->isVisible());
    EXPECT_TRUE(view->hasFocus());
    find.performTextFinderAction(menuItem(FindCommandTag::previousMatch));
    EXPECT_TRUE(selectedMatch().has_value());
}

TEST_F(TerminalFindTest, menuValidationFollowsTheSelection)
{
    TerminalViewFind& find = view->find();
    using C = TerminalViewCommand;
    struct Case {
        std::optional<C> action;
        int tag;
        bool withoutSelection;
        bool withSelection;
    };
    // The same tag can be valid for one action and not for the other: 11 is refused as a find
    // panel action and accepted as a text finder action. Tag 7 and copy are the entries that
    // depend on a selection.
    const Case cases[] = {
        {C::performFindPanelAction, 1, true, true},
        {C::performFindPanelAction, 2, true, true},
        {C::performFindPanelAction, 3, true, true},
        {C::performFindPanelAction, 7, false, true},
        {C::performFindPanelAction, 11, false, false},
        {C::performFindPanelAction, 4, false, false},
        {C::performTextFinderAction, 11, true, true},
        {C::performTextFinderAction, 12, true, true},
        {C::performTextFinderAction, 13, true, true},
        {C::performTextFinderAction, 7, false, true},
        {C::performTextFinderAction, 14, false, false},
        {C::paste, 0, true, true},
        {C::selectAll, 0, true, true},
        {C::copy, 0, false, true},
    };
    // This pass has to come first, as the search after it leaves a match selected for the second
    // pass.
    for (const Case& c : cases)
        EXPECT_EQ(find.validateUserInterfaceItem(c.action, c.tag, "QAction"), c.withoutSelection) << c.tag;
    TerminalViewFind::setFindPasteboardString("two");
    find.findNextFromFindPanel(true);
    ASSERT_TRUE(selectedMatch());
    for (const Case& c : cases)
        EXPECT_EQ(find.validateUserInterfaceItem(c.action, c.tag, "QAction"), c.withSelection) << c.tag;

    std::vector<std::string> logged;
    const auto previous = corvane::setSystemLogSink([&](std::string_view line) { logged.emplace_back(line); });
    EXPECT_FALSE(find.validateUserInterfaceItem(std::nullopt, 0, "QMenu"));
    // The sink captures logged by reference, so the previous sink must be back before logged goes
    // out of scope.
    corvane::setSystemLogSink(previous);
    EXPECT_EQ(logged, std::vector<std::string>{"Validating User Interface Item: QMenu"});
}
