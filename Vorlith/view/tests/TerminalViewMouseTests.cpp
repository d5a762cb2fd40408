/*
 * Drives a terminal view with synthetic Qt mouse and wheel events and checks what comes out: bytes
 * sent to the program, the text selection, the clipboard and the scroll position. Most tests first
 * feed escape sequences that put the terminal in some mode, then send a gesture, then read the
 * bytes collected by the fixture's delegate. Collecting empties the delegate's buffer, so the
 * order of feeding, gesturing and reading matters. A fake clock in the fixture decides which
 * presses count as one multi-click. Two small helpers, the wheel budget and the wheel distance
 * accumulator, are tested directly with made-up times and distances, and the last test runs a real
 * shell on a pseudo-terminal.
 */
#include "Vorlith/view/tests/ViewTestSupport.h"

#include "Vorlith/view/LocalProcessTerminalView.h"
#include "Vorlith/view/TerminalViewMouse.h"
#include "Vorlith/view/TerminalViewPasteboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>

using namespace vorlith;
using namespace vorlith::testing;

namespace {

class TerminalViewMouseTest : public ViewFixture {
protected:
    // Expected values below depend on this 40 by 10 grid: a click far outside reports 40;10, and
    // 45 characters wrap into a second row.
    void SetUp() override { makeView(40, 10); }

    // Replies to the setup text are thrown away at the end, so a later received() holds just what
    // the gesture caused. A test that wants the reply to the text itself has to call view->feed
    // directly.
    void feed(std::string_view text)
    {
        view->feed(text);
        view->frameTick();
        pumpFor(20);
        delegate->sent.clear();
    }

    // Gives the centre of a zero-based cell in view coordinates. Fractions are allowed: column 1.1
    // is a tenth of a cell right of the centre of column 1, still inside that column. The cell
    // size must already be known, since the optional is dereferenced unchecked.
    [[nodiscard]] QPointF cellPoint(double col, double row) const
    {
        const QSizeF cell = *view->cellDimension();
        return {(col + 0.5) * cell.width(), (row + 0.5) * cell.height()};
    }

    void mouse(QEvent::Type type, QPointF point, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent event(type, point, view->mapToGlobal(point), button, buttons, modifiers);
        // The event carries the fixture's own clock instead of real time, so a slow machine cannot
        // turn a double click into two single ones.
        event.setTimestamp(timestamp);
        // sendEvent runs the view's handler before it returns, so selection and scroll state can
        // be checked at once; bytes for the program may still be queued, which is why received()
        // pumps the event loop.
        QApplication::sendEvent(view.get(), &event);
    }

    // Passes the button both as the one that changed and as the one held, because Qt's held set
    // describes the state after the event. For the same reason release() passes an empty held set.
    void press(QPointF point, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = {})
    {
        timestamp += 10;
        mouse(QEvent::MouseButtonPress, point, button, button, modifiers);
    }
    void release(QPointF point, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = {})
    {
        timestamp += 10;
        mouse(QEvent::MouseButtonRelease, point, button, Qt::NoButton, modifiers);
    }
    // A Qt move event has no changed button; the held set alone tells a drag from the bare motion
    // that hover() sends.
    void drag(QPointF point, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = {})
    {
        timestamp += 10;
        mouse(QEvent::MouseMove, point, Qt::NoButton, button, modifiers);
    }
    void hover(QPointF point, Qt::KeyboardModifiers modifiers = {})
    {
        timestamp += 10;
        mouse(QEvent::MouseMove, point, Qt::NoButton, Qt::NoButton, modifiers);
    }
    // count clicks in quick succession at one point.
    void click(QPointF point, int count = 1, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = {})
    {
        // Each round moves the clock 20 ms, so even four clicks span 80 ms, far less than the 5000
        // ms that pause() adds.
        for (int i = 0; i < count; ++i) {
            press(point, button, modifiers);
            release(point, button, modifiers);
        }
    }
    // Clicks that Qt would not count together.
    void pause() { timestamp += 5000; }

    // angle is in eighths of a degree, so 120 is one notch of an ordinary wheel; pixels stands for
    // the fine deltas of a trackpad. Tests fill in one and leave the other zero to pick the path.
    void wheel(QPointF point, QPoint angle, QPoint pixels = {}, Qt::KeyboardModifiers modifiers = {})
    {
        QWheelEvent event(point, view->mapToGlobal(point), pixels, angle, Qt::NoButton, modifiers, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(view.get(), &event);
    }

    // Everything the program received once queued deliveries ran.
    std::string received(int ms = 60)
    {
        pumpFor(ms);
        std::string out = delegate->sentText();
        // Clearing here means a second call sees just the bytes that arrived after the first.
        delegate->sent.clear();
        return out;
    }

    // Goes through the real clipboard and replaces its contents, which matters to tests that also
    // check pasting.
    std::string copied()
    {
        view->pasteboard().copy();
        return QGuiApplication::clipboard()->text(QClipboard::Clipboard).toStdString();
    }

    int64_t yDisp()
    {
        // Buffer state is read under the terminal lock, as it is shared with the code that parses
        // program output.
        return view->terminal().terminalLock.withLock([&] { return view->terminal().buffer().yDisp(); });
    }

    bool selectionActive()
    {
        return view->terminal().terminalLock.withLock([&] { return view->terminal().activeSelectionCount > 0; });
    }

    // Milliseconds, as Qt's event timestamps are. It must only grow within a test, or click
    // counting would see time run backwards.
    ulong timestamp = 100000;
};

// Builds the expected SGR press or release of the left button in pixel mode. The cell centre is
// scaled to device pixels, floored, then made one-based: with cells 8 wide and a scale of 2,
// column 2 gives floor(2.5 * 8 * 2) = 40, reported as 41.
std::string pixelReport(TerminalView& view, double col, double row, char final)
{
    const QSizeF cell = *view.cellDimension();
    const double scale = view.backingScale();
    const auto x = static_cast<int64_t>(std::floor((col + 0.5) * cell.width() * scale));
    const auto y = static_cast<int64_t>(std::floor((row + 0.5) * cell.height() * scale));
    return "\x1b[<0;" + std::to_string(x + 1) + ";" + std::to_string(y + 1) + final;
}

} // namespace

// ---------------------------------------------------------------- reports

TEST_F(TerminalViewMouseTest, reportsFollowTheTrackingModeAndEncoding)
{
    enum class Gesture { click, drag, rightClick, middleClick, hoverOnly, farClick };
    struct Case {
        const char* name;
        const char* setup;
        Gesture gesture;
        Qt::KeyboardModifiers modifiers;
        // The complete byte stream for the gesture, press and release joined; an empty string
        // means the program must hear nothing.
        std::string expected;
    };
    // The older byte form adds 32 to each value: button 0 is a space, column 3 is # and row 4 is
    // $. A release there is button 3, so its first byte is # too, while SGR keeps the button and
    // ends in a small m. Modifiers add 4 for Shift, 8 for Option and 16 for Control, and motion
    // adds 32, so bare motion is 32 + 3 = 35.
    const std::vector<Case> cases = {
        {"x10 mode reports the press only", "\x1b[?9h", Gesture::click, {}, "\x1b[M #$"},
        {"vt200, x10 bytes", "\x1b[?1000h", Gesture::click, {}, "\x1b[M #$\x1b[M##$"},
        {"vt200, utf8 bytes", "\x1b[?1000h\x1b[?1005h", Gesture::click, {}, "\x1b[M #$\x1b[M##$"},
        {"vt200, sgr", "\x1b[?1000h\x1b[?1006h", Gesture::click, {}, "\x1b[<0;3;4M\x1b[<0;3;4m"},
        {"vt200, urxvt", "\x1b[?1000h\x1b[?1015h", Gesture::click, {}, "\x1b[32;3;4M\x1b[35;3;4M"},
        {"vt200, control bit", "\x1b[?1000h\x1b[?1006h", Gesture::click, Qt::ControlModifier,
         "\x1b[<16;3;4M\x1b[<16;3;4m"},
        {"shift selects locally", "\x1b[?1000h\x1b[?1006h", Gesture::click, Qt::ShiftModifier, ""},
        {"captured shift is reported", "\x1b[?1000h\x1b[?1006h\x1b[>1s", Gesture::click, Qt::ShiftModifier,
         "\x1b[<4;3;4M\x1b[<4;3;4m"},
        {"held option click reported at release", "\x1b[?1000h\x1b[?1006h", Gesture::click, Qt::AltModifier,
         "\x1b[<8;3;4M\x1b[<8;3;4m"},
        {"vt200 drag: press and release only", "\x1b[?1000h\x1b[?1006h", Gesture::drag, {}, "\x1b[<0;3;4M\x1b[<0;6;4m"},
        {"x10 drag: press only", "\x1b[?9h\x1b[?1006h", Gesture::drag, {}, "\x1b[<0;3;4M"},
        {"button tracking drag", "\x1b[?1002h\x1b[?1006h", Gesture::drag, {}, "\x1b[<0;3;4M\x1b[<32;6;4M\x1b[<0;6;4m"},
        {"button tracking ignores bare motion", "\x1b[?1002h\x1b[?1006h", Gesture::hoverOnly, {}, ""},
        {"any event reports bare motion", "\x1b[?1003h\x1b[?1006h", Gesture::hoverOnly, {}, "\x1b[<35;5;2M"},
        {"right click in x10: press only, no modifiers", "\x1b[?9h", Gesture::rightClick, Qt::AltModifier,
         "\x1b[M\"#$"},
        {"right click in vt200 with option", "\x1b[?1000h\x1b[?1006h", Gesture::rightClick, Qt::AltModifier,
         "\x1b[<10;3;4M\x1b[<10;3;4m"},
        {"middle click", "\x1b[?1000h\x1b[?1006h", Gesture::middleClick, {}, "\x1b[<1;3;4M\x1b[<1;3;4m"},
        {"right click without tracking", "", Gesture::rightClick, {}, ""},
        {"left click without tracking", "\x1b[?1006h", Gesture::click, {}, ""},
        {"press beyond the grid reports the last cell",
         "\x1b[?1000h\x1b[?1006h",
         Gesture::farClick,
         {},
         "\x1b[<0;40;10M\x1b[<0;40;10m"},
        {"8-bit controls", "\x1b G\x1b[?1000h\x1b[?1006h", Gesture::click, {}, "\x9b<0;3;4M\x9b<0;3;4m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One view serves every case, so the modes are put back first: soft reset, 7-bit controls,
        // tracking and encodings off, Shift not captured. Without this a case would inherit the
        // encoding or the 8-bit replies of the one before.
        feed("\x1b[!p\x1b F\x1b[?9l\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1005l\x1b[?1006l\x1b[?1015l\x1b[>0s");
        feed(c.setup);
        // Keeps this click from being counted as the second click of the previous case, which hit
        // the same cell.
        pause();
        // Zero-based column 2 and row 3 appear in reports as 3;4, since the protocol counts from
        // one.
        const QPointF at = cellPoint(2, 3);
        switch (c.gesture) {
        case Gesture::click: click(at, 1, Qt::LeftButton, c.modifiers); break;
        case Gesture::drag:
            press(at, Qt::LeftButton, c.modifiers);
            drag(cellPoint(5, 3), Qt::LeftButton, c.modifiers);
            release(cellPoint(5, 3), Qt::LeftButton, c.modifiers);
            // A drag that belongs to the tracking program must not also select text, even in the
            // modes that do not report the motion.
            EXPECT_FALSE(selectionActive());
            break;
        case Gesture::rightClick: click(at, 1, Qt::RightButton, c.modifiers); break;
        case Gesture::middleClick: click(at, 1, Qt::MiddleButton, c.modifiers); break;
        case Gesture::hoverOnly: hover(cellPoint(4, 1), c.modifiers); break;
        // Column 200 and row 50 lie far outside the grid; the report is pulled back to the last
        // cell.
        case Gesture::farClick: click(cellPoint(200, 50)); break;
        }
        EXPECT_EQ(received(), c.expected);
        // Holds for the locally handled Shift click as well: a click without movement selects
        // nothing.
        EXPECT_FALSE(selectionActive());
    }
}

TEST_F(TerminalViewMouseTest, pixelReportsCarryTheDevicePixelAndStayInsideTheGrid)
{
    feed("\x1b[?1000h\x1b[?1016h");
    press(cellPoint(2, 3));
    EXPECT_EQ(received(), pixelReport(*view, 2, 3, 'M'));
    release(cellPoint(2, 3));
    received();

    // Far outside: capped at the last pixel of the grid.
    const TerminalMouseHit far = view->mouse().calculateMouseHit(cellPoint(500, 500));
    const QSizeF cell = *view->cellDimension();
    const double scale = view->backingScale();
    EXPECT_EQ(far.grid.col, 39);
    // The cap uses the cell size rounded to whole device pixels before multiplying, and one is
    // taken off because pixels count from zero. With a cell 8.4 wide at scale 1 the last pixel is
    // 40 * 8 - 1 = 319, not 335.
    EXPECT_EQ(far.pixels.col, 40 * static_cast<int64_t>(std::round(cell.width() * scale)) - 1);
    EXPECT_EQ(far.pixels.row, 10 * static_cast<int64_t>(std::round(cell.height() * scale)) - 1);
    const TerminalMouseHit before = view->mouse().calculateMouseHit(QPointF(-30, -30));
    EXPECT_EQ(before.grid, (Position{0, 0}));
    EXPECT_EQ(before.pixels, (Position{0, 0}));
}

TEST_F(TerminalViewMouseTest, hostSwitchOffStopsEveryReport)
{
    feed("\x1b[?1003h\x1b[?1006h");
    // The host's switch outranks the program's request: any-event tracking stays on in the
    // terminal, yet clicks, motion and wheel send nothing.
    view->mouse().allowMouseReporting = false;
    click(cellPoint(1, 1));
    click(cellPoint(1, 1), 1, Qt::RightButton);
    hover(cellPoint(2, 2));
    wheel(cellPoint(1, 1), QPoint(0, 120));
    EXPECT_EQ(received(), "");
}

TEST_F(TerminalViewMouseTest, packedButtonValuesAndPixelCentres)
{
    TerminalViewMouse& m = view->mouse();
    TerminalPointerEvent event;
    event.button = 3; // fourth button
    EXPECT_EQ(m.encodeMouseEvent(event, false), 0);
    event.button = 4;
    EXPECT_EQ(m.encodeMouseEvent(event, false), 64);
    event.button = 2;
    // A release puts 3 in the low bits, which alone would lose the button, so the button number is
    // kept from bit 8 upwards: button 2 adds 2 * 256 = 512 and button 1 adds 256.
    EXPECT_EQ(m.encodeMouseEvent(event, true), 3 + 512);
    event.button = 1;
    EXPECT_EQ(m.encodeMouseEvent(event, true), 3 + 256);
    event.option = true;
    EXPECT_EQ(m.encodeMouseEvent(event, false), 1); // no modifier bits while tracking is off
    feed("\x1b[?1000h");
    // The same event still has option set; with tracking on it gives button 1 plus 8.
    EXPECT_EQ(m.encodeMouseEvent(event, false), 9);

    const CellPixelSize cell = view->crossThreadState().cachedCellPixelSize.value();
    // Halves are integer divisions, so a cell of 9 by 18 pixels has its centre at 4, 9.
    EXPECT_EQ(m.pixelCenter(0, 0), (std::pair<int64_t, int64_t>{cell.width / 2, cell.height / 2}));
    EXPECT_EQ(m.pixelCenter(2, 1),
              (std::pair<int64_t, int64_t>{2 * cell.width + cell.width / 2, cell.height + cell.height / 2}));
    EXPECT_EQ(m.pixelCenter(-1, 0), std::nullopt);
    // A column this large would overflow when multiplied by the cell width, so no value is
    // returned instead of a wrapped one.
    EXPECT_EQ(m.pixelCenter(INT64_MAX, 0), std::nullopt);
}

// ---------------------------------------------------------------- selection

TEST_F(TerminalViewMouseTest, clicksSelectWordsAndLogicalLines)
{
    // Row 1 wraps into row 2.
    feed("hello world foo\r\n" + std::string(45, 'x') + "\r\nlast");
    // Column 7 lies inside "world", which covers columns 6 to 10.
    click(cellPoint(7, 0), 2);
    EXPECT_EQ(copied(), "world");

    pause();
    // Row 2 holds just the 5 characters that did not fit in 40 columns. The triple click there
    // must find the start of the logical line on the row above, and the copy must have no line
    // break at the wrap.
    click(cellPoint(3, 2), 3);
    EXPECT_EQ(copied(), std::string(45, 'x'));
    // A fourth click still selects the line.
    pause();
    click(cellPoint(3, 1), 4);
    EXPECT_EQ(copied(), std::string(45, 'x'));

    // A plain click clears the selection.
    pause();
    click(cellPoint(3, 3));
    EXPECT_FALSE(selectionActive());
}

TEST_F(TerminalViewMouseTest, dragSelectsAndShiftClickExtends)
{
    feed("hello world foo\r\nsecond line");
    // The cell under the pointer is where the selection ends, not part of it.
    press(cellPoint(0, 0));
    drag(cellPoint(2, 0));
    drag(cellPoint(5, 0));
    release(cellPoint(5, 0));
    EXPECT_EQ(copied(), "hello");

    pause();
    // The anchor stays at column 0 from the drag. The new end, column 11, is again left out, so
    // columns 0 to 10 are copied.
    click(cellPoint(11, 0), 1, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(copied(), "hello world");

    // A drag that stays inside the press cell and the slop selects nothing.
    pause();
    // Clears the earlier selection, so that the check after the tiny drag can fail only because of
    // that drag.
    click(cellPoint(20, 5));
    ASSERT_FALSE(selectionActive());
    press(cellPoint(1, 1));
    drag(cellPoint(1.1, 1));
    release(cellPoint(1.1, 1));
    EXPECT_FALSE(selectionActive());

    // Press and release apart with no drag event in between still select.
    pause();
    press(cellPoint(0, 1));
    // The release itself has to move the selection end, since no move event did. Ending at column
    // 6 copies columns 0 to 5.
    release(cellPoint(6, 1));
    EXPECT_EQ(copied(), "second");
}

TEST_F(TerminalViewMouseTest, optionDragSelectsABlockAndOptionDoubleClickAWord)
{
    feed("abcdef\r\nghijkl\r\nmnopqr");
    press(cellPoint(1, 0), Qt::LeftButton, Qt::AltModifier);
    // In a block the end column is left out but the end row is included: columns 1 to 3 of rows 0
    // and 1.
    drag(cellPoint(4, 1), Qt::LeftButton, Qt::AltModifier);
    release(cellPoint(4, 1), Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(copied(), "bcd\nhij");

    pause();
    click(cellPoint(2, 2), 2, Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(copied(), "mnopqr");

    // In a program that tracks the mouse, an option drag selects locally and reports nothing.
    feed("\x1b[?1000h\x1b[?1006h");
    pause();
    // With tracking on, an Option press is held back until it is clear whether it is a click or a
    // drag. A plain click is reported at release, as the table of reports shows; here movement
    // makes it a selection, so neither press nor release may be sent.
    press(cellPoint(1, 0), Qt::LeftButton, Qt::AltModifier);
    drag(cellPoint(4, 0), Qt::LeftButton, Qt::AltModifier);
    release(cellPoint(4, 0), Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(received(), "");
    EXPECT_TRUE(selectionActive());
}

TEST_F(TerminalViewMouseTest, draggingPastTheTopScrollsBackAndReleaseStops)
{
    std::string lines;
    for (int i = 0; i < 40; ++i)
        lines += "line " + std::to_string(i) + "\r\n";
    feed(lines);
    const int64_t bottom = yDisp();
    // The drag steps and the tick need real scrollback above the screen; without it a scroll could
    // stop early and the position check would mean nothing.
    ASSERT_GT(bottom, 20);

    TerminalViewMouse& m = view->mouse();
    const QSizeF cell = *view->cellDimension();
    press(cellPoint(3, 5));
    struct Step {
        // Pointer height in cells from the top of the view; negative is above it. The row is this
        // value with its fraction dropped towards zero, so -1.5 is row -1 and gives 1 line, while
        // -2.5 is row -2 and gives 3.
        double y;
        int64_t delta;
    };
    // Screen row d: 0 and the first row above give 1 line; -2..-5 give 3; -6..-9 give 10; then 20.
    for (const Step step : {Step{0.5, -1}, Step{-0.5, -1}, Step{-1.5, -1}, Step{-2.5, -3}, Step{-5.5, -3},
                            Step{-6.5, -10}, Step{-9.5, -10}, Step{-10.5, -20}}) {
        drag(QPointF(3 * cell.width(), step.y * cell.height()));
        EXPECT_EQ(m.autoScrollDelta(), step.delta) << step.y;
        EXPECT_TRUE(m.autoScrolling());
    }
    // Going back well inside the view stops the scrolling while the button is still down.
    drag(cellPoint(3, 2));
    EXPECT_EQ(m.autoScrollDelta(), 0);
    EXPECT_FALSE(m.autoScrolling());

    drag(QPointF(3 * cell.width(), -2.5 * cell.height()));
    // The tick is called by hand, so the test does not wait for a timer. The event loop has not
    // run since the press, so the view is still at the bottom and moves by exactly one delta of 3.
    m.selectionAutoScrollTick();
    EXPECT_EQ(yDisp(), bottom - 3);
    release(QPointF(3 * cell.width(), -2.5 * cell.height()));
    EXPECT_FALSE(m.autoScrolling());
    EXPECT_EQ(m.autoScrollDelta(), 0);
    // Ending the drag stops the scrolling but keeps what was selected.
    EXPECT_TRUE(selectionActive());

    // At the bottom of the scrollback, dragging below the text does not scroll.
    view->scrollTo(bottom, false);
    pause();
    press(cellPoint(3, 5));
    drag(cellPoint(3, 14));
    EXPECT_FALSE(m.autoScrolling());
    release(cellPoint(3, 14));
}

TEST_F(TerminalViewMouseTest, aClickTheLinkHandlingTakesIsNeitherReportedNorSelecting)
{
    feed("\x1b[?1000h\x1b[?1006h");
    std::vector<Position> asked;
    // Returning true tells the view that the link handler took the click. The position it gets is
    // zero-based, 6 and 2, while the press report for the same cell says 7;3.
    view->mouse().linkClick = [&](const TerminalMouseHit& hit, bool) {
        asked.push_back(hit.grid);
        return true;
    };
    click(cellPoint(6, 2), 1, Qt::LeftButton, Qt::ControlModifier);
    // The press is reported; the release went to the link.
    EXPECT_EQ(received(), "\x1b[<16;7;3M");
    EXPECT_EQ(asked, (std::vector<Position>{{6, 2}}));

    // A release after a drag selection is not a link click.
    feed("\x1b[?1000l");
    asked.clear();
    pause();
    // Tracking is off now, so this drag selects locally and its release must not reach the link
    // callback.
    press(cellPoint(0, 0));
    drag(cellPoint(5, 0));
    release(cellPoint(5, 0));
    EXPECT_TRUE(asked.empty());
}

// ---------------------------------------------------------------- wheel

TEST_F(TerminalViewMouseTest, wheelScrollsTheNormalScreenAndMovesTheCursorOnTheAlternateOne)
{
    std::string lines;
    for (int i = 0; i < 40; ++i)
        lines += "line " + std::to_string(i) + "\r\n";
    feed(lines);
    const int64_t bottom = yDisp();
    // The number of lines per notch is a Qt setting that may differ between machines, so it is
    // read rather than written in.
    const int step = QApplication::wheelScrollLines();
    wheel(cellPoint(1, 1), QPoint(0, 120));
    // A positive angle scrolls back into history, which lowers yDisp.
    EXPECT_EQ(yDisp(), bottom - step);
    wheel(cellPoint(1, 1), QPoint(0, -120));
    EXPECT_EQ(yDisp(), bottom);
    EXPECT_EQ(received(), "");
    // Alt turns the wheel horizontal on X11; it still scrolls the lines.
    wheel(cellPoint(1, 1), QPoint(120, 0), {}, Qt::AltModifier);
    EXPECT_EQ(yDisp(), bottom - step);
    // Without Alt a sideways wheel is really horizontal, so the view stays where the previous step
    // left it.
    wheel(cellPoint(1, 1), QPoint(-120, 0));
    EXPECT_EQ(yDisp(), bottom - step);
    // The trackpad steps compare against the bottom, so the view has to return there first.
    view->scrollTo(bottom, false);

    // Trackpad deltas collect into whole lines: 0.4 then 0.7 of a line scroll one line.
    const double h = view->cellDimension()->height();
    wheel(cellPoint(1, 1), {}, QPoint(0, static_cast<int>(std::lround(0.4 * h))));
    EXPECT_EQ(yDisp(), bottom);
    wheel(cellPoint(1, 1), {}, QPoint(0, static_cast<int>(std::lround(0.7 * h))));
    EXPECT_EQ(yDisp(), bottom - 1);

    // Alternate screen: cursor keys, in the application form when the program asked for it.
    feed("\x1b[?1049h");
    wheel(cellPoint(1, 1), QPoint(0, 120));
    std::string up;
    // Cursor keys sent for the wheel share the report budget, which holds six, so a larger scroll
    // setting is cut to six.
    for (int i = 0; i < std::min(step, 6); ++i)
        up += "\x1b[A";
    EXPECT_EQ(received(), up);
    feed("\x1b[?1h");
    // A full budget keeps the expected count independent of how much time the earlier wheel event
    // had to refill it.
    view->mouse().wheelReportBudget = WheelReportBudget{};
    wheel(cellPoint(1, 1), QPoint(0, -120));
    std::string down;
    // Mode ?1 switches cursor keys to their application form, ESC O instead of ESC [.
    for (int i = 0; i < std::min(step, 6); ++i)
        down += "\x1bOB";
    EXPECT_EQ(received(), down);
    // Alternate scrolling off: nothing at all.
    feed("\x1b[?1007l");
    wheel(cellPoint(1, 1), QPoint(0, 120));
    EXPECT_EQ(received(), "");
}

TEST_F(TerminalViewMouseTest, wheelReportsToProgramsThatTrackTheMouse)
{
    struct Case {
        const char* name;
        const char* setup;
        QPoint angle;
        QPoint pixels;
        Qt::KeyboardModifiers modifiers;
        double col;
        std::string expected;
    };
    const double h = view->cellDimension()->height();
    const int tenLines = static_cast<int>(std::lround(10 * h));
    const std::string up = "\x1b[<64;1;1M";
    // Wheel up is button 64 and down is 65; Shift makes 64 into 68 and Control into 80. In the
    // byte form 64 + 32 is the backquote and cell 1 is an exclamation mark. A notched wheel sends
    // one report per event even for three notches (-360), whereas trackpad distance sends one per
    // line, cut to six by the budget.
    const std::vector<Case> cases = {
        {"sgr up over the top-left cell", "\x1b[?1000h\x1b[?1006h", {0, 120}, {}, {}, 0, up},
        {"sgr down", "\x1b[?1000h\x1b[?1006h", {0, -360}, {}, {}, 0, "\x1b[<65;1;1M"},
        {"captured shift in any-event mode",
         "\x1b[?1003h\x1b[?1006h\x1b[>1s",
         {0, 120},
         {},
         Qt::ShiftModifier,
         0,
         "\x1b[<68;1;1M"},
        {"control bit", "\x1b[?1000h\x1b[?1006h", {0, 120}, {}, Qt::ControlModifier, 0, "\x1b[<80;1;1M"},
        {"x10 mode adds no modifiers", "\x1b[?9h\x1b[?1006h", {0, 120}, {}, Qt::ControlModifier, 0, up},
        {"8-bit controls", "\x1b G\x1b[?1000h\x1b[?1006h", {0, 120}, {}, {}, 0, "\x9b<64;1;1M"},
        {"x10 bytes", "\x1b[?1000h", {0, 120}, {}, {}, 0, "\x1b[M`!!"},
        {"trackpad worth ten lines sends six",
         "\x1b[?1000h\x1b[?1006h",
         {},
         {0, tenLines},
         {},
         0,
         up + up + up + up + up + up},
        {"option on the normal screen scrolls locally", "\x1b[?1000h\x1b[?1006h", {0, 120}, {}, Qt::AltModifier, 0, ""},
        {"uncaptured shift scrolls locally", "\x1b[?1000h\x1b[?1006h", {0, 120}, {}, Qt::ShiftModifier, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        feed("\x1b[!p\x1b F\x1b[?9l\x1b[?1000l\x1b[?1003l\x1b[?1006l\x1b[>0s");
        feed(c.setup);
        // Each case starts with a full budget; otherwise the trackpad case would leave too little
        // for those after it.
        view->mouse().wheelReportBudget = WheelReportBudget{};
        wheel(cellPoint(c.col, 0), c.angle, c.pixels, c.modifiers);
        EXPECT_EQ(received(), c.expected);
    }

    // Option over a tracking program on the alternate screen: nothing.
    feed("\x1b[?1049h\x1b[?1000h\x1b[?1006h");
    // Option keeps the wheel from the program, and here it does not fall back to cursor keys
    // either.
    wheel(cellPoint(0, 0), QPoint(0, 120), {}, Qt::AltModifier);
    EXPECT_EQ(received(), "");
}

TEST_F(TerminalViewMouseTest, x10WheelReportsPastColumn222AreDropped)
{
    setGrid(230, 4);
    feed("\x1b[?1000h");
    // The byte form sends the zero-based column plus 33. Column 223 would need 256, which no byte
    // can hold, so the whole report is dropped; column 222 gives 255, the last that fits.
    wheel(cellPoint(223, 0), QPoint(0, 120));
    EXPECT_EQ(received(), "");
    // Makes the second event independent of whether the dropped report used up any of the budget.
    view->mouse().wheelReportBudget = WheelReportBudget{};
    wheel(cellPoint(222, 0), QPoint(0, 120));
    EXPECT_EQ(received(), std::string("\x1b[M`") + static_cast<char>(222 + 33) + "!");
}

TEST(WheelReportBudgetTest, holdsSixAndRefillsAtAHundredPerSecond)
{
    WheelReportBudget budget;
    budget.stampNanoseconds = 1'000'000'000;
    EXPECT_EQ(budget.take(0, 1'000'000'000), 0);
    // Asking for 20 grants what is there, six, and leaves nothing for the next call at the same
    // time.
    EXPECT_EQ(budget.take(20, 1'000'000'000), 6);
    EXPECT_EQ(budget.take(1, 1'000'000'000), 0);
    // 10 ms at a hundred per second is one report, so one of the five is granted.
    EXPECT_EQ(budget.take(5, 1'010'000'000), 1); // 10 ms later
    EXPECT_EQ(budget.take(5, 1'005'000'000), 0); // a clock going back refills nothing
    // Nearly eight seconds would refill hundreds, but the budget never holds more than six.
    EXPECT_EQ(budget.take(20, 9'000'000'000), 6);
}

TEST(WheelDistanceAccumulatorTest, carriesTheRemainderUntilTheRouteChanges)
{
    WheelDistanceAccumulator<WheelRoute> accumulator;
    EXPECT_EQ(accumulator.consume(WheelRoute::localScrollback, 4, 10), 0);
    // 4 + 7 = 11 makes one whole step of 10 and leaves 1 over.
    EXPECT_EQ(accumulator.consume(WheelRoute::localScrollback, 7, 10), 1);
    EXPECT_NEAR(accumulator.remainder, 1, 1e-9);
    // The leftover 1 is dropped because the route changed. Had it been kept, 1 + 9 would have made
    // a full step and scrolled something the user had not moved that far.
    EXPECT_EQ(accumulator.consume(WheelRoute::mouse, 9, 10), 0); // starts afresh
    // A change of direction does not reset anything: 9 - 25 = -16. Whole steps are cut towards
    // zero, giving -1 with -6 left, not -2 with 4 left.
    EXPECT_EQ(accumulator.consume(WheelRoute::mouse, -25, 10), -1);
    EXPECT_NEAR(accumulator.remainder, -6, 1e-9);
    EXPECT_EQ(wheelRouteFromText("cursorKeys"), WheelRoute::cursorKeys);
    // Unknown text gives no route rather than some default.
    EXPECT_EQ(wheelRouteFromText("sideways"), std::nullopt);
}

// ---------------------------------------------------------------- copy, paste, select all

TEST_F(TerminalViewMouseTest, pasteNeutralisesControlBytesAndEsc)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    struct Case {
        const char* name;
        const char* setup;
        std::string text;
        std::string expected;
    };
    // Unsafe control bytes are replaced, not removed, so the text keeps its length. In the last
    // case the pasted ESC becomes a space, which leaves just the terminal's own end marker to
    // close the paste.
    const std::vector<Case> cases = {
        {"plain", "", "echo hi", "echo hi"},
        {"control-C becomes a space", "", std::string("a\x03z"), "a z"},
        {"ESC becomes a space", "", "a\x1b[31mb", "a [31mb"},
        {"bracketed", "\x1b[?2004h", "one\ntwo", "\x1b[200~one\ntwo\x1b[201~"},
        {"a pasted end marker cannot end the bracketed paste", "\x1b[?2004h", "x\x1b[201~; rm -rf ~\n",
         "\x1b[200~x [201~; rm -rf ~\n\x1b[201~"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Bracketed paste outlives a case, so it is switched off before the setup text may ask for
        // it again.
        feed("\x1b[?2004l");
        feed(c.setup);
        clipboard->setText(QString::fromStdString(c.text), QClipboard::Clipboard);
        view->pasteboard().pasteFromClipboard();
        EXPECT_EQ(received(), c.expected);
    }
    // Neither a single line nor a bracketed paste with line breaks needs to bother the host.
    EXPECT_TRUE(delegate->pasteQuestions.empty());
    // Newline is not in the set, which is why the bracketed cases keep their line breaks.
    EXPECT_EQ(TerminalViewPasteboard::pasteUnsafeControlBytes(),
              (std::set<uint8_t>{3, 15, 17, 18, 19, 21, 22, 23, 26, 28, 0x1B}));
}

TEST_F(TerminalViewMouseTest, multiLinePasteWithoutBracketsNeedsTheHostsConfirmation)
{
    // Refused by default: nothing is typed, filtered or not.
    EXPECT_FALSE(view->pasteboard().pasteText("ls\nrm -rf ~\n"));
    EXPECT_EQ(received(), "");
    // The host is asked about the text as it was pasted, line breaks included.
    EXPECT_EQ(delegate->pasteQuestions, (std::vector<std::string>{"ls\nrm -rf ~\n"}));
    // A carriage return alone is a line break too.
    EXPECT_FALSE(view->pasteboard().pasteText("ls\rrm x"));
    EXPECT_EQ(received(), "");

    delegate->pasteAnswer = true;
    // Once allowed, the newline goes out as a carriage return, as the Return key would send it,
    // and the ESC becomes a second space before the x.
    EXPECT_TRUE(view->pasteboard().pasteText("ls\nrm \x1bx"));
    EXPECT_EQ(received(), "ls\rrm  x");

    // Without a host the paste is refused.
    view->setTerminalDelegate({});
    EXPECT_FALSE(view->pasteboard().pasteText("a\nb"));
}

TEST_F(TerminalViewMouseTest, copyAfterWordSelectionAndSelectAll)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Some platforms, unlike X11, have no separate selection clipboard; the checks that need it
    // are skipped there.
    const bool selectionBoard = clipboard->supportsSelection();
    if (selectionBoard)
        clipboard->setText("kept", QClipboard::Selection);
    feed("alpha beta\r\ngamma");
    click(cellPoint(7, 0), 2);
    view->pasteboard().copy();
    EXPECT_EQ(clipboard->text(QClipboard::Clipboard).toStdString(), "beta");
    if (selectionBoard) {
        // Copying writes the standard clipboard and leaves the other one alone.
        EXPECT_EQ(clipboard->text(QClipboard::Selection).toStdString(), "kept");
    }

    view->pasteboard().selectAll();
    EXPECT_TRUE(selectionActive());
    const std::string all = copied();
    // Searching backwards from position 0 can match only at the start. The test thus ignores
    // whatever follows the two lines, such as blank rows.
    EXPECT_EQ(all.rfind("alpha beta\ngamma", 0), 0u) << all;

    // Paste from the selection pasteboard types its text, not the clipboard's.
    if (selectionBoard) {
        // By now the standard clipboard holds the whole buffer, so "kept" can come only from the
        // selection clipboard.
        view->pasteboard().pasteFromSelection();
        EXPECT_EQ(received(), "kept");
    }
}

TEST_F(TerminalViewMouseTest, aProgramThatTakesPasteEventsGetsTheEventInstead)
{
    std::vector<KittyClipboardLocation> offered;
    // Returning true means the program got the paste as an event; the text must then not be typed
    // as well.
    view->pasteboard().offerPasteEvent = [&](KittyClipboardLocation location) {
        offered.push_back(location);
        return true;
    };
    QGuiApplication::clipboard()->setText("typed?", QClipboard::Clipboard);
    view->pasteboard().pasteFromClipboard();
    EXPECT_EQ(received(), "");
    EXPECT_EQ(offered, (std::vector<KittyClipboardLocation>{KittyClipboardLocation::standard}));
}

// ---------------------------------------------------------------- terminal events in the view

TEST_F(TerminalViewMouseTest, anyEventTrackingDeliversMotionToAnUnfocusedView)
{
    QWidget window;
    // This second view takes the focus, so that motion has to reach the tested view without it.
    auto* focused = new TerminalView(&window, testFont());
    view->setParent(&window);
    view->move(0, 200);
    window.show();
    focused->setFocus();
    EXPECT_FALSE(view->hasMouseTracking());

    feed("\x1b[?1003h\x1b[?1006h");
    // The mode change reaches the widget through the event loop, so the test waits for it before
    // moving the pointer.
    ASSERT_TRUE(pumpUntil([&] { return view->hasMouseTracking(); }));
    hover(cellPoint(3, 2));
    EXPECT_EQ(received(), "\x1b[<35;4;3M");

    // Link highlighting asks for motion too.
    bool linksWantMotion = true;
    view->mouse().wantsPointerMotion = [&] { return linksWantMotion; };
    feed("\x1b[?1003l");
    pumpFor(30);
    // Motion stays on while either side wants it; the program has stopped, the link callback has
    // not.
    EXPECT_TRUE(view->hasMouseTracking());
    linksWantMotion = false;
    // The view cannot notice that the callback's answer changed, so whoever changes it has to ask
    // for a fresh look.
    view->mouse().updateMotionTracking();
    EXPECT_FALSE(view->hasMouseTracking());
    // The fixture owns the view. It must leave the window before the window goes out of scope,
    // because a Qt parent deletes its children and the view would be deleted twice.
    view->setParent(nullptr);
}

TEST_F(TerminalViewMouseTest, viewPropertiesAndTheCaretComingBackIntoView)
{
    view->setScrollSensitivity(0);
    // Zero would make the wheel do nothing, so values are raised to at least 0.05.
    EXPECT_EQ(view->scrollSensitivity(), 0.05);
    view->setScrollSensitivity(2);
    EXPECT_EQ(view->scrollSensitivity(), 2);

    std::string lines;
    for (int i = 0; i < 40; ++i)
        lines += "line " + std::to_string(i) + "\r\n";
    feed(lines);
    const int64_t bottom = yDisp();
    view->scrollUp(10);
    ASSERT_EQ(yDisp(), bottom - 10);
    // During synchronized output typing does not scroll.
    feed("\x1b[?2026h");
    // While mode ?2026 holds the screen still, the call must leave the position alone; the same
    // call works once the mode ends.
    view->ensureCaretIsVisible();
    EXPECT_EQ(yDisp(), bottom - 10);
    feed("\x1b[?2026l");
    view->ensureCaretIsVisible();
    EXPECT_EQ(yDisp(), bottom);
    // With the cursor already shown nothing moves.
    view->ensureCaretIsVisible();
    EXPECT_EQ(yDisp(), bottom);
}

TEST_F(TerminalViewMouseTest, windowReportsUseTheMeasuredCellSize)
{
    const CellPixelSize cell = view->crossThreadState().cachedCellPixelSize.value();
    feed("");
    // Fed directly, because the fixture's feed() would discard the very replies being tested. The
    // empty feed before it settles the view and clears older output.
    view->feed("\x1b[14t\x1b[16t");
    // Both replies put height before width: the text area is 10 rows by 40 columns of cells, the
    // second is a single cell.
    const std::string expected = "\x1b[4;" + std::to_string(10 * cell.height) + ";" + std::to_string(40 * cell.width)
                                 + "t\x1b[6;" + std::to_string(cell.height) + ";" + std::to_string(cell.width) + "t";
    EXPECT_EQ(received(), expected);
}

TEST_F(TerminalViewMouseTest, aSingleClickInAnArmedPromptMovesTheShellCursor)
{
    // The marks tell the terminal that "$ " is the prompt and that input starts at column 2.
    // "hello" leaves the cursor at column 7.
    feed("\x1b]133;A;cl=line\x07$ \x1b]133;B\x07hello");
    click(cellPoint(3, 0));
    // From column 7 to column 3 takes four cursor-left keys. No shell answers here, so the
    // terminal's cursor stays at 7 and the later click on column 5 needs two.
    EXPECT_EQ(received(), "\x1b[D\x1b[D\x1b[D\x1b[D");
    // With Shift (the behaviour wants no modifier) and as a double click: nothing.
    pause();
    click(cellPoint(3, 0), 1, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(received(), "");
    // A double click: its first click moves the cursor, its second does not.
    pause();
    click(cellPoint(5, 0), 2);
    EXPECT_EQ(received(), "\x1b[D\x1b[D");
}

TEST_F(TerminalViewMouseTest, onARightToLeftRowTheHitIsTheLogicalColumn)
{
    // Three Hebrew letters come first and set the row's direction; the rest of the 40 columns is
    // mirrored with them.
    feed("\x1b[?1000h\x1b[?1006h\xd7\x90\xd7\x91\xd7\x92 abc");
    // The row's paragraph is right to left: the first letter is drawn in the last cell.
    EXPECT_EQ(view->mouse().calculateMouseHit(cellPoint(39, 0)).grid.col, 0);
    // The leftmost cell on screen is the last logical column, 39, reported as 40.
    click(cellPoint(0, 0));
    EXPECT_EQ(received(), "\x1b[<0;40;1M\x1b[<0;40;1m");
    // With this policy columns are not reordered, so the drawn and the logical column are the same
    // again.
    view->bidiHostPolicy = BidiHostPolicy::legacyLeftToRight;
    EXPECT_EQ(view->mouse().calculateMouseHit(cellPoint(39, 0)).grid.col, 39);
}

// A real program on a pseudo-terminal receives the click reports and the paste as bytes.
TEST(TerminalViewMouseProcessTest, aProgramOnAPtyReceivesClicksAndASafePaste)
{
    application();
    QMainWindow window;
    auto* view = new LocalProcessTerminalView(&window, testFont());
    // The window takes ownership of the view, so it is not deleted here.
    window.setCentralWidget(view);
    window.resize(800, 400);
    window.show();
    // The longest dump is 20 bytes, or 40 hex digits, and must fit on one row; a wrapped one would
    // be split by a line break and not be found.
    ASSERT_GE(view->dimensions().cols, 50);
    // Raw mode without echo hands the bytes over unchanged. The first read takes 18 bytes, two
    // click reports of 9; the second takes 20, which is 6 for the start marker, 8 for the filtered
    // text and 6 for the end marker. A wrong length would shift or block the reads. The final
    // sleep keeps the program running while the screen is read.
    const std::string script = "stty raw -echo; printf '\\033[?1000h\\033[?1006h\\033[?2004hREADY\\r\\n'; "
                               "for n in 18 20; do head -c $n | od -An -tx1 | tr -d ' \\n'; printf '\\r\\n'; "
                               "done; printf 'DONE\\r\\n'; sleep 10";
    // A result that tests false means the program started.
    ASSERT_FALSE(view->startProcess("/bin/sh", {"-c", script}, std::vector<std::string>{"PATH=/usr/bin:/bin"}));
    const auto screen = [&] {
        std::string all;
        for (const auto& line : view->lineTexts(0, view->dimensions().rows))
            all += line + "\n";
        return all;
    };
    // READY is printed after the mode switches, so seeing it proves tracking and bracketed paste
    // are on. An earlier click would not be reported and the first read would never finish.
    ASSERT_TRUE(pumpUntil([&] { return screen().find("READY") != std::string::npos; })) << screen();

    const QSizeF cell = *view->cellDimension();
    const QPointF at((2.5) * cell.width(), (3.5) * cell.height());
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    }
    // ESC [ < 0 ; 3 ; 4 M, then the release with m.
    ASSERT_TRUE(pumpUntil([&] { return screen().find("1b5b3c303b333b344d1b5b3c303b333b346d") != std::string::npos; }))
        << screen();

    // The pasted end marker loses its ESC and cannot end the bracketed paste early.
    EXPECT_TRUE(view->pasteboard().pasteText("a\x1b[201~b"));
    ASSERT_TRUE(pumpUntil([&] { return screen().find("DONE") != std::string::npos; })) << screen();
    // The 20 after the 61 is the space that replaced the pasted ESC; the sole 1b bytes left belong
    // to the two real markers.
    EXPECT_NE(screen().find("1b5b3230307e61205b3230317e621b5b3230317e"), std::string::npos) << screen();
    // Ends the shell, which would otherwise still be in its sleep.
    view->terminate();
}
