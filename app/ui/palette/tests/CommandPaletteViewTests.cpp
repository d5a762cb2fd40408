/*
 * Drives a palette overlay on a plain 900 by 700 host widget, without a main window. SetUp fills
 * the sources, shows the host and presents the palette, so a test begins with it open on row 0.
 * Tests feed it synthetic key and mouse events or set the search text, then read back the shown
 * items, the selection and the top row. What the palette runs or closes comes back through its
 * callbacks into the fixture's fields. Sources are read on present(), so a test that changes them
 * must present again.
 */
#include "app/ui/palette/CommandPaletteView.h"
#include "app/ui/tests/OffscreenApplication.h"
#include "app/ui/tests/Photograph.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>

namespace corvane::ui {
namespace {

class CommandPaletteViewTest : public ::testing::Test {
protected:
    // The application call comes first because Qt needs an application object before a widget is
    // created. The host is shown before the checks because isVisible() is true only while the
    // ancestors are visible too.
    void SetUp() override
    {
        testing::offscreenApplication();
        // Twelve folders are more than the list can show at once, which the scrolling tests need.
        // The last value falls from 12 for project0 to 1 for project11, so no two records tie on
        // it.
        for (int i = 0; i < 12; ++i)
            sources_.quickPaths.push_back({"/srv/project" + std::to_string(i), Date{}, 12 - i});
        host_ = std::make_unique<QWidget>();
        host_->resize(900, 700);
        palette_ = new CommandPaletteView({.sources = [this] { return sources_; },
                                           .execute =
                                               [this](const CommandPaletteItemAction& action) {
                                                   executed_.push_back(action);
                                                   // This answer decides whether the palette closes
                                                   // only for learned commands; for other items it has
                                                   // closed before this callback runs.
                                                   return learnedRuns_;
                                               },
                                           .dismissed = [this] { ++dismissals_; }},
                                          host_.get());
        host_->show();
        palette_->present();
        testing::drainEvents();
    }

    // Sends the key to the search field as the application would; true when the field's own
    // handling (typing, cursor moves) never saw it.
    bool press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The result compares the field's text and cursor position before and after sending.
        // sendEvent delivers synchronously, so the effect of the key can be checked as soon as
        // this returns.
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        const QString before = palette_->searchField()->text();
        const int cursor = palette_->searchField()->cursorPosition();
        QApplication::sendEvent(palette_->searchField(), &event);
        return palette_->searchField()->text() == before && palette_->searchField()->cursorPosition() == cursor;
    }

    CommandPaletteSources sources_;
    std::unique_ptr<QWidget> host_;
    // Owned by host_ as its Qt parent, so it must not be deleted here.
    CommandPaletteView* palette_ = nullptr;
    std::vector<CommandPaletteItemAction> executed_;
    bool learnedRuns_ = true;
    int dismissals_ = 0;
};

TEST_F(CommandPaletteViewTest, arrowsMoveTheSelectionAndScrollOnlyNearTheEdges)
{
    // The twelve folders plus four items the palette offers besides them.
    ASSERT_EQ(palette_->shownItems().size(), 16u);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_EQ(palette_->selectedIndex(), 4);
    // With top row 0 the rows 0 to 6 are visible and only 5 and 6 lie below row 4, so the list
    // moves by one.
    EXPECT_EQ(palette_->topIndex(), 1); // seven rows shown, three kept below the selection
    // Asks the view itself which row is drawn at the top, so a top index that was merely recorded
    // would not pass.
    EXPECT_EQ(palette_->list()->indexAt(QPoint(10, 10)).row(), 1);
    EXPECT_TRUE(press(Qt::Key_Up));
    EXPECT_EQ(palette_->selectedIndex(), 3);
    // Three rows must also stay above the selection: 3 - 3 = 0.
    EXPECT_EQ(palette_->topIndex(), 0);
}

TEST_F(CommandPaletteViewTest, typingFiltersAndReturnRunsTheSelectedItemOnce)
{
    palette_->searchField()->setText("project1");
    ASSERT_EQ(palette_->shownItems().size(), 3u); // project1, project10, project11
    EXPECT_EQ(palette_->shownItems()[0].title, "project1");
    // Moves from project1 to project10, so the action checked below proves that the selection, not
    // the first match, is run.
    EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_TRUE(press(Qt::Key_Return));
    ASSERT_EQ(executed_.size(), 1u);
    EXPECT_EQ(executed_[0], (CommandPaletteItemAction{CommandPaletteItemAction::QuickPath{"/srv/project10"}}));
    EXPECT_FALSE(palette_->isVisible());
    EXPECT_EQ(dismissals_, 1);
    // The key was consumed: nothing else ran it again.
    EXPECT_EQ(executed_.size(), 1u);
}

TEST_F(CommandPaletteViewTest, thePointerSelectsWithoutScrollingAndAClickRunsItsRow)
{
    for (int i = 0; i < 6; ++i)
        press(Qt::Key_Down);
    // Row 6 needs rows 7 to 9 below it, so the seven visible rows are 3 to 9.
    ASSERT_EQ(palette_->topIndex(), 3);
    // The pointer over the row below the top one selects it; nothing scrolls.
    auto* viewport = palette_->list()->viewport();
    // Row 4 is the second visible row. visualRect() answers in viewport coordinates, so the event
    // has to go to the viewport and not to the list.
    const QPoint second = palette_->list()->visualRect(palette_->list()->model()->index(4, 0)).center();
    QMouseEvent move(QEvent::MouseMove, second, viewport->mapToGlobal(second), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    EXPECT_EQ(palette_->selectedIndex(), 4);
    EXPECT_EQ(palette_->topIndex(), 3);
    // A following Down moves from the hovered row and scrolls as the plan says: row 5 is
    // closer than three rows to the top row 3.
    press(Qt::Key_Down);
    EXPECT_EQ(palette_->selectedIndex(), 5);
    EXPECT_EQ(palette_->topIndex(), 2);

    // A click runs the clicked row, not the selected one.
    const auto clicked = palette_->shownItems()[2].action;
    // Row 2 differs from the selected row 5, so the recorded action tells which of the two was
    // run.
    palette_->activateRow(2);
    ASSERT_EQ(executed_.size(), 1u);
    EXPECT_EQ(executed_[0], clicked);
    EXPECT_FALSE(palette_->isVisible());
}

TEST_F(CommandPaletteViewTest, withoutAMatchTheEmptyStateShowsAndOnlyEscapeActs)
{
    palette_->searchField()->setText("no such thing anywhere");
    EXPECT_TRUE(palette_->showsEmptyState());
    // With no row to move to, Down and Return must still be consumed and must neither run an item
    // nor close the palette.
    EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_TRUE(press(Qt::Key_Return));
    EXPECT_TRUE(executed_.empty());
    EXPECT_TRUE(palette_->isVisible());
    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_FALSE(palette_->isVisible());
}

TEST_F(CommandPaletteViewTest, aLearnedCommandThatDidNotRunLeavesThePaletteOpen)
{
    LearnedCommandRecord record;
    record.command = "make deploy";
    record.id = "learned-1";
    record.observationCount = record.successCount = 5;
    record.category = LearnedCommandCategory::deploy;
    sources_.recommendedLearnedCommands = {record};
    // The palette was presented in SetUp before the record existed; presenting again reads the
    // sources anew.
    palette_->present();
    palette_->searchField()->setText("m");
    testing::drainEvents();
    testing::photograph(*host_, "command-palette");
    palette_->searchField()->setText("make deploy");
    ASSERT_FALSE(palette_->shownItems().empty());
    learnedRuns_ = false; // declined or failed
    press(Qt::Key_Return);
    ASSERT_EQ(executed_.size(), 1u);
    EXPECT_TRUE(palette_->isVisible());
    // The query survives the refused run, so the second Return below tries the same command again
    // without retyping.
    EXPECT_EQ(palette_->searchField()->text(), "make deploy");
    learnedRuns_ = true;
    press(Qt::Key_Return);
    EXPECT_EQ(executed_.size(), 2u);
    EXPECT_FALSE(palette_->isVisible());
}

TEST_F(CommandPaletteViewTest, theOverlayCoversItsParentAndABackdropClickCloses)
{
    EXPECT_EQ(palette_->geometry(), host_->rect());
    EXPECT_EQ(palette_->panel()->width(), CommandPaletteView::paletteWidth);
    EXPECT_EQ(palette_->panel()->x(), (host_->width() - CommandPaletteView::paletteWidth) / 2);
    EXPECT_EQ(palette_->panel()->y(), CommandPaletteView::panelTop);
    // The panel spans x from 140 to 760 in the 900 wide host, so a point at x = 5 near the bottom
    // lies on the backdrop.
    const QPoint outside(5, host_->height() - 5);
    QMouseEvent click(QEvent::MouseButtonPress, outside, palette_->mapToGlobal(outside), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(palette_, &click);
    EXPECT_FALSE(palette_->isVisible());
    EXPECT_TRUE(executed_.empty());
}

TEST_F(CommandPaletteViewTest, closingGivesTheFocusBack)
{
    // SetUp left the palette open. It has to close first, so that the next present() finds the new
    // field focused and remembers that one.
    palette_->dismiss();
    auto* field = new QLineEdit(host_.get());
    field->show();
    host_->activateWindow();
    field->setFocus();
    testing::drainEvents();
    if (QApplication::focusWidget() != field)
        GTEST_SKIP() << "the platform gives no keyboard focus";
    palette_->present();
    testing::drainEvents();
    EXPECT_EQ(QApplication::focusWidget(), palette_->searchField());
    EXPECT_TRUE(press(Qt::Key_Escape));
    testing::drainEvents();
    EXPECT_EQ(QApplication::focusWidget(), field);
}

TEST_F(CommandPaletteViewTest, escapeClosesAndModifiedKeysStayWithTheField)
{
    palette_->searchField()->setText("srv");
    const int before = palette_->selectedIndex();
    // Sent directly instead of through press(), because the field may handle this key itself; only
    // the palette's selection must stay put.
    QKeyEvent shiftDown(QEvent::KeyPress, Qt::Key_Down, Qt::ShiftModifier);
    QApplication::sendEvent(palette_->searchField(), &shiftDown);
    EXPECT_EQ(palette_->selectedIndex(), before);
    // Keypad Enter carries the keypad modifier, which must not make it count as a modified key.
    EXPECT_TRUE(press(Qt::Key_Enter, Qt::KeypadModifier));
    ASSERT_EQ(executed_.size(), 1u);

    palette_->present();
    EXPECT_TRUE(palette_->isVisible());
    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_FALSE(palette_->isVisible());
    EXPECT_EQ(executed_.size(), 1u);
    // One closing came from running the item with Enter, the other from Escape.
    EXPECT_EQ(dismissals_, 2);
}

} // namespace
} // namespace corvane::ui
