#include "Vorlith/view/tests/ViewTestSupport.h"

#include "Vorlith/view/CaretView.h"
#include "Vorlith/view/HeapTrim.h"
#include "Vorlith/view/TerminalFindBar.h"
#include "Vorlith/view/TerminalScroller.h"
#include "Vorlith/view/TerminalViewFind.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <utility>

using namespace vorlith;
using namespace vorlith::testing;

namespace {

class TerminalViewShowTest : public ViewFixture {
protected:
    void feed(std::string_view text)
    {
        view->feed(text);
        view->frameTick();
    }

    QRect cellRect(int col, int row, int width = 1)
    {
        const QSizeF cell = *view->cellDimension();
        return QRectF(col * cell.width(), row * cell.height(), width * cell.width(), cell.height()).toAlignedRect();
    }
};

// A view shown again draws the terminal's current state before the event loop runs again.
TEST_F(TerminalViewShowTest, aViewShownAgainDrawsItsFrameAtOnce)
{
    struct Case {
        bool suspendWhileHidden;
        bool pumpWhileHidden;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(::testing::Message() << "suspended " << c.suspendWhileHidden);
        makeView(20, 5);
        view->frameDriver()->setVisibilitySuspensionEnabled(c.suspendWhileHidden);
        feed("one");
        ASSERT_EQ(view->caretView()->geometry(), cellRect(3, 0));
        view->hide();
        view->feed("\r\ntwo!");
        if (c.pumpWhileHidden)
            pumpFor(50);
        const int64_t renders = view->diagnosticsSnapshot().renders;
        view->show();
        EXPECT_EQ(view->caretView()->geometry(), cellRect(4, 1));
        EXPECT_TRUE(view->caretView()->isVisibleTo(view.get()));
        EXPECT_GT(view->diagnosticsSnapshot().renders, renders);
        view.reset();
    }
}

// A hidden view (a tab in the background) frees its backing image; shown again, it draws the
// same picture as before it was hidden.
TEST_F(TerminalViewShowTest, aHiddenViewFreesItsBackingImageAndDrawsTheSamePictureWhenShown)
{
    makeView(30, 6);
    feed("\x1b[1;31mred\x1b[0m plain \x1b[44mblue\x1b[0m\r\n\u6f22\u5b57 wide");
    const QImage before = view->grab().toImage();
    ASSERT_GT(view->diagnosticsSnapshot().retainedImageBytes, 0);
    view->hide();
    EXPECT_EQ(view->diagnosticsSnapshot().retainedImageBytes, 0);
    view->show();
    view->frameTick();
    const QImage after = view->grab().toImage();
    EXPECT_GT(view->diagnosticsSnapshot().retainedImageBytes, 0);
    EXPECT_EQ(after, before);
}

// After a paint of a few rows the backing image keeps only those rows; the window, repainted only
// where the text changed over what it showed, shows the same picture as a whole redraw.
TEST_F(TerminalViewShowTest, aPaintOfAFewRowsKeepsOnlyThoseRowsAndTheWindowShowsTheWholePicture)
{
    makeView(30, 12);
    feed("\x1b[1;31mred\x1b[0m plain \x1b[44mblue\x1b[0m\r\n\u6f22\u5b57 wide\r\n\x1b[7m rows \x1b[0m\r\n"
         "\x1b[10;1H\x1b[42m  \x1b[0m last\x1b[6;1H$ ");
    const auto whole = [&] {
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        view->render(&image);
        return image;
    };
    QImage shown = whole();
    const int64_t everyRow = view->diagnosticsSnapshot().retainedImageBytes;
    ASSERT_GT(everyRow, 0);
    for (const char* typed : {"e", "cho", "\x1b[1;32m ok\x1b[0m"}) {
        SCOPED_TRACE(typed);
        feed(typed);
        const QRect row = cellRect(0, 5, 30);
        view->render(&shown, row.topLeft(), QRegion(row));
        EXPECT_LT(view->diagnosticsSnapshot().retainedImageBytes, everyRow / 4);
        EXPECT_EQ(shown, whole());
    }
}

// A scrollback cleared by the program or from the view, or cut short, asks for a trim of the
// heap a moment later; the screen shows the same picture after it.
TEST_F(TerminalViewShowTest, aScrollbackThatLosesManyLinesTrimsTheHeapOnceAndKeepsTheScreen)
{
    // The cells without the caret, whose look follows the window's focus.
    const auto screen = [&] {
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        view->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        return image;
    };
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"erase in display 3", [&] { feed("\x1b[3J"); }},
        {"clear from the view",
         [&] {
             view->clearScrollback();
             view->frameTick();
         }},
        {"cut short",
         [&] {
             view->changeScrollback(0);
             view->frameTick();
         }},
    };
    for (const auto& [name, clear] : cases) {
        SCOPED_TRACE(name);
        makeView(40, 8);
        view->changeScrollback(5 * heapTrimLineDrop);
        std::string lines;
        for (int i = 0; i < 3 * heapTrimLineDrop; ++i)
            lines += "line " + std::to_string(i) + "\r\n";
        feed(lines + "\x1b[1;33mkept\x1b[0m on screen");
        const int64_t before = heapTrimsDone();
        clear();
        const QImage cleared = screen();
        ASSERT_TRUE(pumpUntil([&] { return heapTrimsDone() > before; }));
        EXPECT_EQ(heapTrimsDone(), before + 1);
        EXPECT_FALSE(view->scroller()->isEnabled());
        EXPECT_EQ(screen(), cleared);
        view.reset();
    }
}

// The shown frame's effects reach the host in a later turn, and a size the grid no longer has is
// not announced.
TEST_F(TerminalViewShowTest, effectsOfTheShownFrameFollowLaterAndDropAStaleSize)
{
    for (const bool resizedAgain : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "resized again " << resizedAgain);
        makeView(20, 5);
        view->frameDriver()->setVisibilitySuspensionEnabled(false);
        pumpFor(20);
        view->hide();
        const QSizeF cell = *view->cellDimension();
        view->publishPendingSize(QSizeF(12 * cell.width() + view->reservedScrollerWidth(), 4 * cell.height()));
        delegate->sizes.clear();
        view->show();
        EXPECT_EQ(view->dimensions(), (FrameTerminalSize{12, 4})); // the shown frame took the pending size
        EXPECT_TRUE(delegate->sizes.empty());
        if (resizedAgain)
            view->resize(15, 3);
        pumpFor(50);
        const bool announced = std::find(delegate->sizes.begin(), delegate->sizes.end(), FrameTerminalSize{12, 4})
                               != delegate->sizes.end();
        EXPECT_EQ(announced, !resizedAgain);
        view.reset();
    }
}

TEST_F(TerminalViewShowTest, thePointerIsAnIBeamOverTextAndAnArrowOverControls)
{
    makeView(20, 5);
    view->setScrollerStyle(ScrollerStyle::legacy);
    setGrid(20, 5);
    view->find().showFindBar(false);
    feed("\x1b[2;3H");
    const auto shapeAt = [&](QPoint point) {
        QWidget* target = view->childAt(point);
        return (target ? target : view.get())->cursor().shape();
    };
    const QPoint caret = view->caretView()->geometry().center();
    const QPoint text = cellRect(10, 3).center();
    const QPoint progress(view->width() / 2, view->height() - 1);
    const QPoint scroller = view->scroller()->geometry().center();
    QWidget* bar = view->find().findBar();
    ASSERT_NE(bar, nullptr);
    auto* button = bar->findChild<QToolButton*>();
    ASSERT_NE(button, nullptr);
    const QPoint findButton = button->mapTo(view.get(), button->rect().center());
    struct Case {
        const char* where;
        QPoint point;
        Qt::CursorShape shape;
    };
    for (const Case& c : {Case{"text", text, Qt::IBeamCursor}, Case{"caret", caret, Qt::IBeamCursor},
                          Case{"progress bar", progress, Qt::IBeamCursor}, Case{"scroller", scroller, Qt::ArrowCursor},
                          Case{"find button", findButton, Qt::ArrowCursor}}) {
        SCOPED_TRACE(c.where);
        EXPECT_EQ(shapeAt(c.point), c.shape);
    }
}

// A powerline separator under a block caret is drawn as its shape in the caret's text colour.
TEST_F(TerminalViewShowTest, aPowerlineSeparatorUnderTheBlockCaretTakesTheCaretTextColour)
{
    const QColor caretColor(255, 0, 0);
    const QColor textColor(0, 255, 0);
    struct Point {
        double fx;
        double fy;
        bool shape; // in the shape (text colour) or beside it (caret colour)
    };
    struct Case {
        const char* name;
        const char* rowMode;
        BufferLine::RenderLineMode mode;
        std::vector<Point> points;
    };
    // U+E0B0: base on the left edge, tip at the vertical middle of the right edge.
    const std::vector<Case> cases = {
        {"single", "", BufferLine::RenderLineMode::single, {{0.2, 0.5, true}, {0.9, 0.1, false}, {0.9, 0.9, false}}},
        {"double width",
         "\x1b#6",
         BufferLine::RenderLineMode::doubleWidth,
         {{0.2, 0.5, true}, {0.9, 0.1, false}, {0.9, 0.9, false}}},
        // Double height: the shape spans both rows, its tip at their boundary.
        {"top half",
         "\x1b#3",
         BufferLine::RenderLineMode::doubledTop,
         {{0.05, 0.5, true}, {0.9, 0.1, false}, {0.9, 0.95, true}}},
        {"bottom half",
         "\x1b#4",
         BufferLine::RenderLineMode::doubledDown,
         {{0.05, 0.5, true}, {0.9, 0.05, true}, {0.9, 0.9, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeView(20, 5);
        view->setCaretColor(caretColor);
        view->setCaretTextColor(textColor);
        view->setCursorStyle(CursorStyle::steadyBlock);
        view->caretView()->setTracksFocus(false);
        feed(std::string("\x1b[2;1H") + c.rowMode + "ab\xee\x82\xb0\x1b[D");
        CaretView* caret = view->caretView();
        ASSERT_EQ(caret->powerlineRenderMode(), c.mode);
        ASSERT_EQ(caret->powerlineCodePoint(), std::optional<uint32_t>(0xE0B0));
        const QImage image = view->captureFrame();
        const QRectF box = caret->geometry();
        for (const Point& p : c.points) {
            SCOPED_TRACE(::testing::Message() << p.fx << ", " << p.fy);
            const QColor pixel = image.pixelColor(static_cast<int>(box.left() + p.fx * box.width()),
                                                  static_cast<int>(box.top() + p.fy * box.height()));
            EXPECT_EQ(pixel.rgb(), (p.shape ? textColor : caretColor).rgb());
        }
        view.reset();
    }
}

TEST_F(TerminalViewShowTest, onlySeparatorsWithAShapeAndAVisibleCellBecomeCaretShapes)
{
    makeView(20, 5);
    CaretView* caret = view->caretView();
    struct Case {
        int32_t code;
        const char* character;
        bool blinkHidden;
        std::optional<uint32_t> expected;
    };
    const Case cases[] = {
        {0xE0B0, "\xee\x82\xb0", false, 0xE0B0},
        {0xE0D6, "\xee\x83\x96", false, 0xE0D6},
        {0xE0C4, "\xee\x83\x84", false, std::nullopt}, // no built-in shape: the font draws it
        {'A', "A", false, std::nullopt},
        {0xE0B0, "\xee\x82\xb0", true, std::nullopt}, // a blinking cell in its hidden phase
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        CaretViewRenderData data;
        data.code = c.code;
        data.character = c.character;
        if (c.blinkHidden) {
            data.cellAttribute.style.rawValue = CharacterStyle::blink;
            data.textBlinkVisible = false;
        }
        caret->applyRenderData(data);
        EXPECT_EQ(caret->powerlineCodePoint(), c.expected);
    }
}

} // namespace

// Output written for another grid lands at that grid while it is held; the view's own grid
// comes back on release (the lines reflow), and a view released while hidden takes it when shown.
TEST_F(TerminalViewShowTest, aHeldGridOutlastsViewResizesAndTheViewsGridReturnsOnRelease)
{
    makeView(40, 10);
    const QSizeF cell = *view->cellDimension();
    const auto resizeTo = [&](int cols, int rows) {
        view->QWidget::resize(static_cast<int>(std::ceil(cols * cell.width() + view->reservedScrollerWidth())),
                              static_cast<int>(std::ceil(rows * cell.height())));
    };
    const std::size_t notices = delegate->sizes.size();
    view->holdGrid(60, 10);
    EXPECT_EQ(view->dimensions(), (FrameTerminalSize{60, 10}));
    const std::string line(45, 'x');
    // At 60 columns the line fits one row and the carriage return goes back to its start; at 40
    // it would have wrapped and the Y would land on the second row.
    feed(line + "\rY\r\n");
    resizeTo(50, 12);
    EXPECT_EQ(view->dimensions(), (FrameTerminalSize{60, 10})) << "a held grid stays";
    EXPECT_EQ(delegate->sizes.size(), notices) << "nobody is told of a size the program already has";

    view->hide();
    view->releaseGrid();
    EXPECT_FALSE(view->isGridHeld());
    EXPECT_EQ(view->dimensions(), (FrameTerminalSize{60, 10})) << "a hidden view waits to be shown";
    view->show();
    EXPECT_EQ(view->dimensions(), (FrameTerminalSize{50, 12}));
    ASSERT_FALSE(delegate->sizes.empty());
    EXPECT_EQ(delegate->sizes.back(), (FrameTerminalSize{50, 12}));
    EXPECT_EQ(view->lineTexts(0, 2), (std::vector<std::string>{"Y" + line.substr(1), ""}));
}
