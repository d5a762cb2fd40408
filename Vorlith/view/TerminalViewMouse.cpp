/*
 * Turns Qt mouse and wheel events into reports to the terminal program, local selection, prompt
 * and link clicks, cursor keys or scrolling. A left button gesture runs through leftPress,
 * leftDrag and leftRelease, which share the press position, a held Option press and a drag flag
 * until finishPointerPress resets them. Positions pass through calculateMouseHitLocked, which
 * gives an absolute row, a logical column and a pixel position. Mode checks and selection changes
 * happen under the terminal lock; redraws, timers and host callbacks follow after it is released.
 * Wheel input first gets a route, then a line count, and keys or reports are also limited by a
 * time-based budget.
 */
#include "Vorlith/view/TerminalViewMouse.h"

#include "Vorlith/selection/SelectionService.h"
#include "Vorlith/selection/bidi/TerminalBidi.h"
#include "Vorlith/view/TerminalView.h"
#include "Vorlith/view/TerminalViewTerminalHost.h"
#include "common/Log.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vorlith {

namespace {

using Mode = Terminal::MouseMode;

// Also decides whether button releases are reported, in leftRelease and auxiliaryButton.
bool reportsModifiers(Mode mode) noexcept
{
    return mode == Mode::vt200 || mode == Mode::buttonEventTracking || mode == Mode::anyEvent;
}

// Covers motion with a button held; motion without one is reported in anyEvent alone, see
// pointerMoved.
bool reportsMotion(Mode mode) noexcept { return mode == Mode::buttonEventTracking || mode == Mode::anyEvent; }

// A steady clock, so changes to the system time cannot upset the budget's refill.
uint64_t uptimeNs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Truncates toward zero, clamped to [low, high].
int64_t truncatedClamp(double value, int64_t low, int64_t high)
{
    // Converting NaN to an integer is undefined, so it becomes the lower bound.
    if (std::isnan(value))
        return low;
    // 4.0e18 lies inside the int64_t range, which keeps the cast defined. Both 0.5 and -0.5 give
    // 0, and -2.25 gives -2.
    const double t = std::trunc(std::clamp(value, -4.0e18, 4.0e18));
    // Raising the upper bound to at least low keeps the clamp valid when a grid without columns
    // passes -1.
    return std::clamp(static_cast<int64_t>(t), low, std::max(low, high));
}

// Points times scale, half away from zero, at least 1.
int64_t devicePixels(double points, double scale)
{
    // A cell 8.5 points wide at scale 1 becomes 9 pixels, at scale 2 it becomes 17. The minimum of
    // 1 keeps a tiny cell from giving a grid of no size.
    const double value = std::round(points * scale);
    if (!std::isfinite(value) || value >= 9.0e18)
        return INT64_MAX;
    return std::max<int64_t>(1, static_cast<int64_t>(value));
}

int64_t saturatingProduct(int64_t a, int64_t b)
{
    int64_t out = 0;
    // Meant for sizes that are not negative: an overflow becomes the largest value, and a zero
    // factor gives 1.
    if (__builtin_mul_overflow(a, b, &out))
        return INT64_MAX;
    return std::max<int64_t>(out, 1);
}

int64_t pixelCoordinate(double value, int64_t size)
{
    // Written as !(value > 0) so that NaN is caught together with zero and negative values.
    if (size <= 1 || !(value > 0))
        return 0;
    const double floored = std::floor(std::min(value, 9.0e18));
    // The last pixel is size - 1: 720.4 in a grid 720 wide gives 719.
    return std::min(static_cast<int64_t>(floored), size - 1);
}

// encodeMouseEventLocked switches on these indices, so the two must change together.
int qtButtonIndex(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton: return 0;
    case Qt::MiddleButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::BackButton: return 3;
    case Qt::ForwardButton: return 4;
    case Qt::TaskButton: return 5;
    case Qt::ExtraButton4: return 6;
    case Qt::ExtraButton5: return 7;
    default: return 8;
    }
}

bool mouseLogEnabled()
{
    // Read once at first use; later changes to the environment have no effect.
    static const bool enabled = [] {
        const char* value = std::getenv("VORLITH_MOUSE_LOG");
        return value != nullptr && std::strcmp(value, "1") == 0;
    }();
    return enabled;
}

const char* truth(bool value) { return value ? "true" : "false"; }

} // namespace

// ---------------------------------------------------------------- budget and routes

int64_t WheelReportBudget::take(int64_t count, uint64_t now)
{
    // A request for nothing returns before the clock stamp moves, so the time passed still counts
    // for the next refill.
    if (count <= 0)
        return 0;
    uint64_t elapsed = 0;
    // A time earlier than the stamp gives no refill and leaves the stamp alone, which avoids an
    // unsigned wrap to a huge elapsed time.
    if (now >= stampNanoseconds) {
        elapsed = now - stampNanoseconds;
        stampNanoseconds = now;
    }
    // With perSecond at 50, an allowance of 0.4 and 0.1 s passed, the allowance becomes 5.4, so a
    // request for 6 gets 5 and 0.4 stays for later. The capacity limits how much a long pause can
    // save up.
    allowance = std::min(static_cast<double>(elapsed) / 1e9 * perSecond + allowance, capacity);
    const int64_t granted = std::min(count, static_cast<int64_t>(allowance));
    allowance -= static_cast<double>(granted);
    return granted;
}

const char* wheelRouteText(WheelRoute route) noexcept
{
    switch (route) {
    case WheelRoute::mouse: return "mouse";
    case WheelRoute::cursorKeys: return "cursorKeys";
    case WheelRoute::localScrollback: return "localScrollback";
    case WheelRoute::none: return "none";
    }
    return "none";
}

// Searches with wheelRouteText itself, so both directions use the same words; an unknown text
// gives nothing.
std::optional<WheelRoute> wheelRouteFromText(std::string_view text) noexcept
{
    for (const WheelRoute route :
         {WheelRoute::mouse, WheelRoute::cursorKeys, WheelRoute::localScrollback, WheelRoute::none})
        if (text == wheelRouteText(route))
            return route;
    return std::nullopt;
}

// ---------------------------------------------------------------- life cycle

TerminalViewMouse::TerminalViewMouse(TerminalView& view) : view_(view)
{
    // The first refill is measured from here.
    wheelReportBudget.stampNanoseconds = uptimeNs();
}

TerminalViewMouse::~TerminalViewMouse()
{
    // The timer is the widget's child and would outlive this object.
    delete autoScrollTimer_;
}

Terminal& TerminalViewMouse::terminal() const { return *view_.terminal_; }

// The qualified name calls the widget's repaint even if the view has an update of its own.
void TerminalViewMouse::redraw() { view_.QWidget::update(); }

bool TerminalViewMouse::autoScrolling() const { return autoScrollTimer_ != nullptr && autoScrollTimer_->isActive(); }

// ---------------------------------------------------------------- Qt entry points

TerminalPointerEvent TerminalViewMouse::pointerEvent(QMouseEvent* event, bool release)
{
    TerminalPointerEvent out;
    out.position = event->position();
    // A move event names no button, so this gives index 8; move() puts in the held button where
    // there is one.
    out.button = qtButtonIndex(event->button());
    out.release = release;
    const Qt::KeyboardModifiers mods = event->modifiers();
    out.shift = mods.testFlag(Qt::ShiftModifier);
    out.option = mods.testFlag(Qt::AltModifier);
    out.control = mods.testFlag(Qt::ControlModifier);
    out.clickCount = clickCount_;
    return out;
}

bool TerminalViewMouse::press(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Presses close in time and place count up; Qt itself only tells a second click.
        const QStyleHints* hints = QGuiApplication::styleHints();
        const auto timestamp = static_cast<uint64_t>(event->timestamp());
        const QPointF distance = event->position() - lastPressPoint_;
        // The distance is the sum of both axes, not the straight line: 3 across and 3 down count
        // as 6.
        const bool near = std::abs(distance.x()) + std::abs(distance.y()) <= hints->mouseDoubleClickDistance();
        // The first comparison guards the unsigned subtraction against wrapping when timestamps
        // run backwards.
        const bool soon = timestamp >= lastPressTimestamp_
                          && timestamp - lastPressTimestamp_
                                 <= static_cast<uint64_t>(hints->mouseDoubleClickInterval());
        // Each press is compared with the one before it, so a quick series counts 1, 2, 3 and on;
        // a press too far away or too late starts again at 1.
        clickCount_ = clickCount_ > 0 && near && soon ? clickCount_ + 1 : 1;
        // When Qt has already recognised a double click, the count is at least 2 even if the tests
        // above disagree.
        if (event->type() == QEvent::MouseButtonDblClick)
            clickCount_ = std::max<int64_t>(clickCount_, 2);
        lastPressTimestamp_ = timestamp;
        lastPressPoint_ = event->position();
        leftPress(pointerEvent(event, false));
        return true;
    }
    return auxiliaryButton(pointerEvent(event, false));
}

bool TerminalViewMouse::move(QMouseEvent* event)
{
    TerminalPointerEvent pointer = pointerEvent(event, false);
    const Qt::MouseButtons buttons = event->buttons();
    // With several buttons held, left goes before right and right before middle.
    if (buttons.testFlag(Qt::LeftButton)) {
        pointer.button = 0;
        leftDrag(pointer);
        return true;
    }
    if (buttons.testFlag(Qt::RightButton) || buttons.testFlag(Qt::MiddleButton)) {
        pointer.button = buttons.testFlag(Qt::RightButton) ? 2 : 1;
        return reportAuxiliaryMouseDrag(pointer);
    }
    // Only other buttons are held, so this is neither a drag handled here nor a hover.
    if (buttons != Qt::NoButton)
        return false;
    pointerMoved(pointer);
    return true;
}

bool TerminalViewMouse::release(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        leftRelease(pointerEvent(event, true));
        return true;
    }
    return auxiliaryButton(pointerEvent(event, true));
}

bool TerminalViewMouse::wheel(QWheelEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    QPoint pixels = event->pixelDelta();
    QPoint angle = event->angleDelta();
    // X11 turns an Alt-held vertical wheel into a horizontal one; only the vertical delta counts.
    if (mods.testFlag(Qt::AltModifier) && angle.y() == 0 && pixels.y() == 0) {
        angle = angle.transposed();
        pixels = pixels.transposed();
    }
    // From here dy has two units: pixels when precise, lines otherwise. A notch of 120 with a
    // desktop setting of 3 gives 3 lines.
    const bool precise = !pixels.isNull();
    // Without pixel deltas a notch (120 eighths of a degree) scrolls the desktop's line count.
    const double dy = precise ? static_cast<double>(pixels.y())
                              : static_cast<double>(angle.y()) / 120.0
                                    * static_cast<double>(std::max(1, QApplication::wheelScrollLines()));
    scrollWheel(dy, precise, event->inverted(), event->position(), mods.testFlag(Qt::ShiftModifier),
                mods.testFlag(Qt::AltModifier), mods.testFlag(Qt::ControlModifier));
    return true;
}

// ---------------------------------------------------------------- hit test and reports

TerminalMouseHit TerminalViewMouse::calculateMouseHit(QPointF point)
{
    return terminal().terminalLock.withLock([&] { return calculateMouseHitLocked(point); });
}

TerminalMouseHit TerminalViewMouse::calculateMouseHitLocked(QPointF point)
{
    Terminal& t = terminal();
    t.terminalLock.assertHeld();
    Buffer& buffer = t.buffer();
    // Until the cell size is known, 1 by 1 avoids a division by zero.
    const QSizeF cell = view_.cellDimension_.value_or(QSizeF(1, 1));
    const int64_t cols = t.cols();
    const int64_t lines = buffer.lines().count();
    TerminalMouseHit hit;
    hit.grid.col = truncatedClamp(point.x() / cell.width(), 0, cols - 1);
    // Not limited to the screen, since a drag above or below it must yield rows outside. The wide
    // bounds leave room for adding yDisp without overflow.
    const int64_t screenRow = truncatedClamp(point.y() / cell.height(), -(INT64_MAX / 4), INT64_MAX / 4);
    hit.grid.row = std::clamp<int64_t>(screenRow + buffer.yDisp(), 0, std::max<int64_t>(0, lines - 1));

    // The column so far is the visual one. In rows with reordered text it must become the logical
    // column, because selection and link lookups address cells in buffer order.
    if (view_.bidiHostPolicy != BidiHostPolicy::legacyLeftToRight && hit.grid.row < lines) {
        const int64_t row = hit.grid.row;
        const BidiPresentationState state = buffer.ensureLine(row).bidiState();
        std::optional<BidiRowLayout> layout;
        // In explicit mode only a right-to-left row is mirrored; any other row keeps its visual
        // column.
        if (state.supportMode == BidiSupportMode::explicit_) {
            if (state.fallbackDirection == BidiDirection::rightToLeft)
                layout = TerminalBidi::explicitRightToLeftLayout(row, buffer, cols);
        } else {
            const auto font = static_cast<TerminalBidi::FontToken>(qHash(view_.fontSet_.normal.key()));
            const auto outcome = TerminalBidi::paragraphOutcome(row, buffer, cols, t, font);
            std::optional<TerminalBidi::ParagraphResult> result = outcome.result;
            // If the layout still has to be worked out, that is done here at once, so the hit does
            // not depend on an earlier paint.
            if (outcome.job)
                result = TerminalBidi::resolveParagraph(*outcome.job);
            if (result) {
                if (const auto found = result->rows.find(row); found != result->rows.end())
                    layout = found->second;
            }
        }
        // Columns beyond the layout's map stay as they are.
        if (layout && hit.grid.col < static_cast<int64_t>(layout->visualToLogicalCol.size()))
            hit.grid.col = layout->visualToLogicalCol[static_cast<size_t>(hit.grid.col)];
    }

    const double scale = view_.backingScale();
    // The pixel grid is built from whole device pixels per cell: 8.5 points at scale 2 are 17
    // pixels, so 80 columns are 1360 wide and pixel columns run from 0 to 1359.
    const int64_t gridWidth = saturatingProduct(cols, devicePixels(cell.width(), scale));
    const int64_t gridHeight = saturatingProduct(t.rows(), devicePixels(cell.height(), scale));
    hit.pixels.col = pixelCoordinate(point.x() * scale, gridWidth);
    hit.pixels.row = pixelCoordinate(point.y() * scale, gridHeight);
    return hit;
}

int64_t TerminalViewMouse::encodeMouseEvent(const TerminalPointerEvent& event, bool overwriteRelease)
{
    return terminal().terminalLock.withLock([&] { return encodeMouseEventLocked(event, overwriteRelease); });
}

int64_t TerminalViewMouse::encodeMouseEventLocked(const TerminalPointerEvent& event, bool overwriteRelease) const
{
    int64_t value = 0;
    if (overwriteRelease || event.release) {
        // 3 stands for "no button down". The released button travels in the bits above the low
        // byte, 256 for middle and 512 for right, where sendReportLocked unpacks it.
        value = 3 + (event.button == 1 ? 256 : event.button == 2 ? 512 : 0);
    } else {
        switch (event.button) {
        case 1: value = 1; break;
        case 2: value = 2; break;
        case 4: value = 64; break;
        case 5: value = 65; break;
        case 6: value = 66; break;
        case 7: value = 67; break;
        default: value = 0; break;
        }
    }
    // Ctrl and Shift with the right button give 2 + 16 + 4 = 22.
    if (reportsModifiers(terminal().mouse.mouseMode))
        value += (event.shift ? 4 : 0) + (event.option ? 8 : 0) + (event.control ? 16 : 0);
    return value;
}

void TerminalViewMouse::sendReportLocked(const TerminalMouseHit& hit, int64_t value)
{
    Terminal& t = terminal();
    // Reports use screen rows, so the display offset is taken off and the result is held within
    // the visible rows, even for a drag that left the screen.
    const int64_t screenRow = std::clamp<int64_t>(hit.grid.row - t.buffer().yDisp(), 0,
                                                  std::max<int64_t>(0, t.rows() - 1));
    const int64_t col = std::clamp<int64_t>(hit.grid.col, 0, std::max<int64_t>(0, t.cols() - 1));
    // The mask 99 drops the modifier bits but keeps the motion bit 32. Releasing middle with Ctrl
    // is 3 + 256 + 16 = 275: low byte 19, 275 & 99 = 3 so a release, and 275 >> 8 = 1 for the
    // button. Motion without a button is 35, and 35 & 99 stays 35, so it is not taken for a
    // release.
    const std::vector<uint8_t> bytes = t.encodeMouseReport(value & 0xFF, (value & 99) == 3, (value >> 8) & 3, col,
                                                           screenRow, hit.pixels.col, hit.pixels.row);
    t.sendMouseBytes(bytes);
}

void TerminalViewMouse::sharedMouseEvent(const TerminalPointerEvent& event)
{
    // One lock covers hit test, encoding and sending, so neither the scroll position nor the mouse
    // mode can change in between.
    terminal().terminalLock.withLock([&] {
        const TerminalMouseHit hit = calculateMouseHitLocked(event.position);
        sendReportLocked(hit, encodeMouseEventLocked(event, false));
    });
}

bool TerminalViewMouse::shiftBypassesMouseReporting(const TerminalPointerEvent& event) const
{
    terminal().terminalLock.assertHeld();
    // Shift keeps the event local unless the program has claimed Shift for itself.
    return event.shift && !terminal().mouse.mouseShiftCapture;
}

bool TerminalViewMouse::primaryButtonReportable(const TerminalPointerEvent& event) const
{
    // Does not look at the mouse mode, which callers test separately. Once an Option drag has
    // become local, the rest of that gesture stays local.
    return allowMouseReporting && !optionDragIsLocal_ && !shiftBypassesMouseReporting(event);
}

// Reads the mode copy kept by the host, which needs no terminal lock.
Terminal::MouseMode TerminalViewMouse::mouseTrackingMode() const { return view_.host_->mouseModeState.load(); }

std::optional<std::pair<int64_t, int64_t>> TerminalViewMouse::pixelCenter(int64_t col, int64_t row) const
{
    if (col < 0 || row < 0)
        return std::nullopt;
    const auto cell = view_.host_->crossThreadState.withLock(
        [](TerminalViewCrossThreadState& state) { return state.cachedCellPixelSize; });
    if (!cell || cell->width <= 0 || cell->height <= 0)
        return std::nullopt;
    int64_t x = 0;
    int64_t y = 0;
    // Column 3 with cells 9 wide gives 27 + 4 = 31. Any overflow gives no result instead of a
    // wrapped coordinate.
    if (__builtin_mul_overflow(col, cell->width, &x) || __builtin_add_overflow(x, cell->width / 2, &x)
        || __builtin_mul_overflow(row, cell->height, &y) || __builtin_add_overflow(y, cell->height / 2, &y))
        return std::nullopt;
    return std::pair{x, y};
}

// ---------------------------------------------------------------- left button

bool TerminalViewMouse::pointerMovedFromPress(int64_t col, int64_t row, QPointF point) const
{
    // Without a recorded press there is nothing to have moved from.
    if (!pointerPressPoint_ || !pointerPressScreenGrid_)
        return false;
    // Compares screen rows, so output that scrolls the buffer under a resting pointer does not
    // count as movement.
    if (col != pointerPressScreenGrid_->col || row - terminal().buffer().yDisp() != pointerPressScreenGrid_->row)
        return true;
    const QSizeF cell = view_.cellDimension_.value_or(QSizeF(1, 1));
    // Within the same cell the pointer must travel half the shorter cell side, at least 3 points:
    // 4 points for a cell of 8 by 17.
    const double slop = std::max(std::min(cell.width(), cell.height()) * 0.5, 3.0);
    const QPointF d = point - *pointerPressPoint_;
    return std::hypot(d.x(), d.y()) >= slop;
}

bool TerminalViewMouse::promoteHeldOptionPress(int64_t col, int64_t row, QPointF point)
{
    if (!heldOptionPress_ || !pointerMovedFromPress(col, row, point))
        return false;
    // The press will now not be sent to the program. Setting the flag below makes
    // primaryButtonReportable refuse the rest of the gesture.
    heldOptionPress_.reset();
    optionDragIsLocal_ = true;
    return true;
}

void TerminalViewMouse::beginPointerSelection(int64_t col, int64_t row)
{
    SelectionService& selection = *view_.selection_;
    // Starts at the cell of the press, so the cells crossed before the movement was recognised are
    // included.
    const Position anchor = pointerPressGrid_.value_or(Position{col, row});
    if (pressSelectsBlock_) {
        selection.startBlockSelection(anchor.col, anchor.row);
    } else {
        // Start and end are both put on the anchor first, so nothing is left of an earlier
        // selection when extendSelection pulls it towards the pointer.
        selection.setStart(anchor);
        selection.setEnd(anchor);
        selection.activateAndNotify();
        selection.collapseToStart();
    }
    selection.extendSelection(col, row);
}

void TerminalViewMouse::leftPress(const TerminalPointerEvent& event)
{
    // finishPointerPress resets these as well, but a press whose release never arrived would leave
    // them set.
    didSelectionDrag_ = false;
    heldOptionPress_.reset();
    optionDragIsLocal_ = false;
    pressSelectsBlock_ = event.option && event.clickCount == 1;
    Terminal& t = terminal();
    const bool report = t.terminalLock.withLock([&] {
        SelectionService& selection = *view_.selection_;
        const bool active = selection.active();
        // Has to be taken before the selection is changed below, since the release asks whether
        // one was active when the button went down.
        pointerPressSnapshot_ = SemanticPromptPointerSnapshot{active, active, false, event.clickCount, false};
        const TerminalMouseHit hit = calculateMouseHitLocked(event.position);
        pointerPressPoint_ = event.position;
        pointerPressGrid_ = hit.grid;
        // Kept in screen rows besides the absolute cell: the one is for detecting movement, the
        // other for anchoring the selection.
        pointerPressScreenGrid_ = Position{hit.grid.col, hit.grid.row - t.buffer().yDisp()};
        t.mouse.primaryPointerPressLocation = hit.grid;
        if (primaryButtonReportable(event) && t.mouse.mouseMode != Mode::off) {
            // A plain press goes to the program right away. An Option press is ambiguous, so it is
            // held: movement turns it into a local block selection, and a release in place reports
            // it.
            if (!pressSelectsBlock_)
                return true;
            heldOptionPress_ = event;
            return false;
        }
        // Reached only by presses that are neither reported nor held, so a press meant for the
        // program cannot act as a prompt click.
        pointerPressSnapshot_.pressWasSemanticEligible = true;
        // Two clicks select a word or expression, three or more the row. A single click extends an
        // active selection with Shift and clears it otherwise.
        if (event.clickCount == 2) {
            selection.selectWordOrExpression(hit.grid.col, hit.grid.row, t.buffer());
        } else if (event.clickCount == 1) {
            if (active) {
                if (event.shift)
                    selection.shiftExtend(hit.grid.col, hit.grid.row);
                else
                    selection.clearSelection();
            }
        } else {
            selection.selectRow(hit.grid.row);
        }
        return false;
    });
    if (report)
        sharedMouseEvent(event);
    else
        redraw();
}

void TerminalViewMouse::leftDrag(const TerminalPointerEvent& event)
{
    Terminal& t = terminal();
    // Carries the results out of the lock, as the timer and the redraw are dealt with after it.
    struct Outcome {
        bool selecting = false;
        bool active = false;
        int64_t screenRow = 0;
        int64_t rows = 0;
    };
    const Outcome outcome = t.terminalLock.withLock([&] {
        Outcome out;
        const TerminalMouseHit hit = calculateMouseHitLocked(event.position);
        const bool promoted = promoteHeldOptionPress(hit.grid.col, hit.grid.row, event.position);
        // Still held, so the pointer has not moved far enough; this event is swallowed.
        if (heldOptionPress_)
            return out;
        if (primaryButtonReportable(event)) {
            const Mode mode = t.mouse.mouseMode;
            if (reportsMotion(mode)) {
                // 32 marks motion: a left drag sends 32, with Ctrl 48 in these modes.
                sendReportLocked(hit, encodeMouseEventLocked(event, false) + 32);
                return out;
            }
            // The program takes the button but not its motion, so the drag must not start a local
            // selection either.
            if (mode != Mode::off)
                return out;
        }
        // The movement threshold applies to the start only; once selecting, the smallest move
        // extends the selection.
        if (!didSelectionDrag_ && !pointerMovedFromPress(hit.grid.col, hit.grid.row, event.position))
            return out;
        SelectionService& selection = *view_.selection_;
        // A promoted Option press starts a new block even if an old selection is still active.
        if (promoted || !selection.active())
            beginPointerSelection(hit.grid.col, hit.grid.row);
        else
            selection.extendSelection(hit.grid.col, hit.grid.row);
        out.selecting = true;
        out.active = selection.active();
        out.screenRow = hit.grid.row - t.buffer().yDisp();
        out.rows = t.rows();
        return out;
    });
    if (!outcome.selecting)
        return;
    didSelectionDrag_ = true;
    lastSelectionDragPoint_ = event.position;
    autoScrollDelta_ = 0;
    // Row 0 already scrolls up, by one line per tick, while scrolling down starts one row below
    // the last visible one. Row -3 gives a distance of 3 and so 3 lines per tick.
    if (outcome.active && outcome.screenRow <= 0) {
        autoScrollDelta_ = -calcScrollingVelocity(-outcome.screenRow);
        startSelectionAutoScrollTimer();
    } else if (outcome.active && outcome.screenRow >= outcome.rows) {
        autoScrollDelta_ = calcScrollingVelocity(outcome.screenRow - outcome.rows);
        startSelectionAutoScrollTimer();
    } else {
        stopSelectionAutoScrollTimer();
    }
    redraw();
}

int64_t TerminalViewMouse::calcScrollingVelocity(int64_t delta)
{
    // The speed rises in steps with the distance in rows: 0 and 1 give 1 line, 2 to 5 give 3, 6 to
    // 9 give 10, and beyond that a full screen or 20 lines, whichever is more.
    if (delta < 2)
        return 1;
    if (delta <= 5)
        return 3;
    if (delta <= 9)
        return 10;
    const int64_t rows = terminal().terminalLock.withLock([&] { return terminal().rows(); });
    return std::max<int64_t>(rows, 20);
}

void TerminalViewMouse::startSelectionAutoScrollTimer()
{
    // Created at the first need and reused afterwards. At 50 ms a speed of 1 means about 20 lines
    // a second.
    if (autoScrollTimer_ == nullptr) {
        autoScrollTimer_ = new QTimer(&view_);
        autoScrollTimer_->setInterval(50);
        QObject::connect(autoScrollTimer_, &QTimer::timeout, &view_, [this] { selectionAutoScrollTick(); });
    }
    if (!autoScrollTimer_->isActive())
        autoScrollTimer_->start();
}

void TerminalViewMouse::stopSelectionAutoScrollTimer()
{
    if (autoScrollTimer_ != nullptr)
        autoScrollTimer_->stop();
}

void TerminalViewMouse::selectionAutoScrollTick()
{
    // A late tick after the drag came back inside finds 0 and does nothing.
    const int64_t delta = autoScrollDelta_;
    if (delta == 0)
        return;
    if (delta < 0)
        view_.scrollUp(-delta);
    else
        view_.scrollDown(delta);
    // After scrolling, the same point lies over another line, so it is hit-tested again and the
    // selection grows although the pointer rests.
    terminal().terminalLock.withLock([&] {
        SelectionService& selection = *view_.selection_;
        if (!selection.active() || !lastSelectionDragPoint_)
            return;
        const TerminalMouseHit hit = calculateMouseHitLocked(*lastSelectionDragPoint_);
        selection.extendSelection(hit.grid.col, hit.grid.row);
    });
    redraw();
}

void TerminalViewMouse::leftRelease(const TerminalPointerEvent& event)
{
    // Stopped first, so no tick can extend the selection after the button is up.
    stopSelectionAutoScrollTimer();
    autoScrollDelta_ = 0;
    lastSelectionDragPoint_.reset();
    Terminal& t = terminal();

    // A press and release at different places with no drag in between still selects.
    TerminalMouseHit hit;
    const bool selectedNow = t.terminalLock.withLock([&] {
        hit = calculateMouseHitLocked(event.position);
        const bool promoted = promoteHeldOptionPress(hit.grid.col, hit.grid.row, event.position);
        // Worked out after the promotion, which makes an Option gesture local and therefore not
        // reportable.
        const bool reportablePress = primaryButtonReportable(event) && t.mouse.mouseMode != Mode::off;
        if (didSelectionDrag_ || heldOptionPress_ || reportablePress
            || !pointerMovedFromPress(hit.grid.col, hit.grid.row, event.position))
            return false;
        SelectionService& selection = *view_.selection_;
        // An active selection is extended, such as the word of a double click, unless a promoted
        // Option press asks for a new block.
        if (selection.active() && !promoted)
            selection.extendSelection(hit.grid.col, hit.grid.row);
        else if (pointerPressGrid_)
            beginPointerSelection(hit.grid.col, hit.grid.row);
        else
            return false;
        return true;
    });
    if (selectedNow) {
        // Counting this as a drag keeps the release from also acting as a link or prompt click.
        didSelectionDrag_ = true;
        redraw();
    }

    // An Option press that never moved is reported now, press then release.
    const std::optional<TerminalPointerEvent> held = t.terminalLock.withLock([&] {
        std::optional<TerminalPointerEvent> out;
        if (heldOptionPress_) {
            // Tested again because the program may have changed its mouse mode since the press.
            // The held press is dropped either way.
            if (primaryButtonReportable(event) && t.mouse.mouseMode != Mode::off)
                out = heldOptionPress_;
            heldOptionPress_.reset();
        }
        return out;
    });
    if (held)
        sharedMouseEvent(*held);

    // leftDrag does not call hoverMoved, so the hover state is brought to the release point before
    // linkClick is asked.
    if (hoverMoved)
        hoverMoved(hit, event.control);

    SemanticPromptClickModifiers modifiers;
    if (event.shift)
        modifiers.insert(SemanticPromptClickModifiers::shift);
    if (event.option)
        modifiers.insert(SemanticPromptClickModifiers::option);
    if (event.control)
        modifiers.insert(SemanticPromptClickModifiers::command);
    // The order of the routes matters: a prompt click with modifiers, then a link, then the report
    // to the program, then a plain prompt click. The first three end the release when they take
    // it, and each way out resets the press state.
    const auto done = [&] { finishPointerPress(); };
    if (!modifiers.isEmpty() && routeSemanticPromptClick(hit.grid, modifiers))
        return done();
    if (!didSelectionDrag_ && linkClick && linkClick(hit, event.control))
        return done();
    // Modes that report presses alone get no release.
    const bool report = t.terminalLock.withLock(
        [&] { return primaryButtonReportable(event) && reportsModifiers(t.mouse.mouseMode); });
    if (report) {
        sharedMouseEvent(event);
        return done();
    }
    if (modifiers.isEmpty())
        routeSemanticPromptClick(hit.grid, modifiers);
    done();
}

bool TerminalViewMouse::routeSemanticPromptClick(Position cell, SemanticPromptClickModifiers modifiers)
{
    if (pointerPressSnapshot_.clickCount != 1)
        return false;
    Terminal& t = terminal();
    const bool acted = t.terminalLock.withLock([&] {
        const bool active = view_.selection_->active();
        const bool dragged = didSelectionDrag_;
        // Combines the selection state from before the press with the state now, so that the
        // terminal can tell a plain click from one that cleared a selection.
        const SemanticPromptPointerSnapshot snapshot{pointerPressSnapshot_.selectionWasActive, active, dragged, 1,
                                                     pointerPressSnapshot_.pressWasSemanticEligible};
        const bool allowed = t.semanticPromptClickApplies(modifiers, snapshot);
        // A drag, a press that was not eligible or a selection still active rules the click out,
        // whatever the terminal allows.
        if (dragged || !snapshot.pressWasSemanticEligible || !allowed || active)
            return false;
        return t.handleSemanticPromptClick(cell.col, cell.row, modifiers);
    });
    if (acted)
        redraw();
    return acted;
}

void TerminalViewMouse::finishPointerPress()
{
    didSelectionDrag_ = false;
    pointerPressSnapshot_.pressWasSemanticEligible = false;
    pointerPressPoint_.reset();
    pointerPressGrid_.reset();
    pointerPressScreenGrid_.reset();
    heldOptionPress_.reset();
    optionDragIsLocal_ = false;
    pressSelectsBlock_ = false;
    // This part of the press state lives in the terminal, so it is cleared under the lock.
    terminal().terminalLock.withLock([&] { terminal().mouse.primaryPointerPressLocation.reset(); });
}

// ---------------------------------------------------------------- other buttons and motion

bool TerminalViewMouse::auxiliaryButton(const TerminalPointerEvent& event)
{
    if (event.button != 1 && event.button != 2)
        return false;
    const bool report = terminal().terminalLock.withLock([&] {
        if (!allowMouseReporting || shiftBypassesMouseReporting(event))
            return false;
        const Mode mode = terminal().mouse.mouseMode;
        // A press is reported in each mode but off, a release only in the modes that carry
        // modifiers.
        return event.release ? reportsModifiers(mode) : mode != Mode::off;
    });
    if (report)
        sharedMouseEvent(event);
    return report;
}

bool TerminalViewMouse::reportAuxiliaryMouseDrag(const TerminalPointerEvent& event)
{
    return terminal().terminalLock.withLock([&] {
        if (!allowMouseReporting || shiftBypassesMouseReporting(event) || !reportsMotion(terminal().mouse.mouseMode))
            return false;
        const TerminalMouseHit hit = calculateMouseHitLocked(event.position);
        // Adds the motion mark to the held button: 33 for middle and 34 for right, before
        // modifiers.
        sendReportLocked(hit, encodeMouseEventLocked(event, false) + 32);
        return true;
    });
}

void TerminalViewMouse::pointerMoved(const TerminalPointerEvent& event)
{
    const TerminalMouseHit hit = calculateMouseHit(event.position);
    if (hoverMoved)
        hoverMoved(hit, event.control);
    terminal().terminalLock.withLock([&] {
        if (!allowMouseReporting || terminal().mouse.mouseMode != Mode::anyEvent)
            return;
        // Passing true forces the "no button" code 3, so plain motion is 3 + 32 = 35.
        sendReportLocked(hit, encodeMouseEventLocked(event, true) + 32);
    });
}

void TerminalViewMouse::mouseModeChanged() { updateMotionTracking(); }

void TerminalViewMouse::updateMotionTracking()
{
    // Motion is wanted by the program or, if the callback is set, by the host. The property is
    // written only when it differs.
    const bool wanted = mouseTrackingMode() == Mode::anyEvent || (wantsPointerMotion && wantsPointerMotion());
    if (view_.hasMouseTracking() != wanted)
        view_.setMouseTracking(wanted);
}

// ---------------------------------------------------------------- wheel

void TerminalViewMouse::scrollWheel(double dy, bool precise, bool inverted, QPointF position, bool shift, bool option,
                                    bool control)
{
    if (dy == 0 || !std::isfinite(dy))
        return;
    // Without a cell height, pixels cannot be turned into lines.
    if (!view_.cellDimension_ || !(view_.cellDimension_->height() > 0))
        return;
    const double unit = view_.cellDimension_->height();
    Terminal& t = terminal();
    const WheelRoute route = t.terminalLock.withLock([&] {
        const bool alternate = t.isAlternateBufferActive();
        // Shift, unless claimed by the program, and Option force local scrolling. The alternate
        // buffer has no local route, so there the event is dropped. Otherwise mouse reporting goes
        // first, and an alternate buffer without it gets cursor keys if its scroll mode allows
        // them.
        if ((shift && !t.mouse.mouseShiftCapture) || option)
            return alternate ? WheelRoute::none : WheelRoute::localScrollback;
        if (allowMouseReporting && t.mouse.mouseMode != Mode::off)
            return WheelRoute::mouse;
        if (alternate)
            return t.modes.alternateScrollMode ? WheelRoute::cursorKeys : WheelRoute::none;
        return WheelRoute::localScrollback;
    });
    if (route == WheelRoute::none) {
        // Keeps a remainder from leaking into a later scroll.
        scrollAccumulator_.reset();
        return;
    }
    const double delta = dy * view_.scrollSensitivity();
    int64_t lines = 0;
    if (precise) {
        // Pixel deltas are gathered with the cell height as the unit, and an event that yields no
        // line ends here without sending anything.
        lines = scrollAccumulator_.consume(route, delta, unit);
        if (lines == 0) {
            if (mouseLogEnabled())
                corvane::systemLogf("Vorlith mouse scroll: deltaY=%g scrollingDeltaY=%g precise=%s inverted=%s "
                                    "accumulated=%g lines=0 route=%s",
                                    dy, dy, truth(precise), truth(inverted), scrollAccumulator_.remainder,
                                    wheelRouteText(route));
            return;
        }
    } else {
        scrollAccumulator_.reset();
        // The limit keeps the cast to an integer defined for extreme sensitivities.
        const double rounded = std::round(std::clamp(delta, -1.0e9, 1.0e9));
        lines = static_cast<int64_t>(rounded);
        // A notch moves at least one line: a delta of 0.3 rounds to 0 and becomes 1 in the
        // direction of dy.
        if (lines == 0)
            lines = dy > 0 ? 1 : -1;
    }
    const bool up = lines > 0;
    const int64_t n = up ? lines : -lines;
    const auto logLine = [&](const char* tail) {
        if (mouseLogEnabled())
            corvane::systemLogf("Vorlith mouse scroll: deltaY=%g scrollingDeltaY=%g precise=%s inverted=%s "
                                "accumulated=%g lines=%ld %s",
                                dy, dy, truth(precise), truth(inverted), scrollAccumulator_.remainder,
                                static_cast<long>(lines), tail);
    };

    switch (route) {
    case WheelRoute::cursorKeys: {
        logLine(up ? "route=alternate key=up" : "route=alternate key=down");
        // At most 6 keys per event, and fewer if the budget is used up. Mouse reports draw on the
        // same budget.
        const int64_t count = wheelReportBudget.take(std::min<int64_t>(n, 6), uptimeNs());
        for (int64_t i = 0; i < count; ++i) {
            if (up)
                view_.sendKeyUp();
            else
                view_.sendKeyDown();
        }
        return;
    }
    // Local scrolling sends nothing to the program, so it takes all lines and no budget.
    case WheelRoute::localScrollback:
        logLine(up ? "route=scrollback direction=up" : "route=scrollback direction=down");
        if (up)
            view_.scrollUp(n);
        else
            view_.scrollDown(n);
        return;
    case WheelRoute::mouse: {
        const TerminalMouseHit hit = calculateMouseHit(position);
        logLine(up ? "route=mouse button=4" : "route=mouse button=5");
        std::vector<uint8_t> report;
        const int64_t count = t.terminalLock.withLock([&] {
            const int64_t row = std::min(hit.grid.row - t.buffer().yDisp(), t.rows() - 1);
            const int64_t r = std::max<int64_t>(row, 0);
            int64_t button = up ? 64 : 65;
            // Option is left out because such events were routed away above. Ctrl with a downward
            // scroll gives 65 + 16 = 81.
            if (reportsModifiers(t.mouse.mouseMode))
                button += (shift ? 4 : 0) + (control ? 16 : 0);
            // A notch sends one report however many lines it stands for; a precise event sends one
            // per line, up to 6.
            const int64_t granted = wheelReportBudget.take(precise ? std::min<int64_t>(n, 6) : 1, uptimeNs());
            report = t.encodeMouseReport(button, false, 0, hit.grid.col, r, hit.pixels.col, hit.pixels.row);
            return granted;
        });
        if (report.empty())
            return;
        // Sending happens outside the lock, and the delegate is fetched anew for each report, so
        // the loop stops if it goes away in the meantime.
        for (int64_t i = 0; i < count; ++i) {
            const auto delegate = view_.terminalDelegate();
            if (!delegate)
                return;
            delegate->send(view_, report);
        }
        return;
    }
    case WheelRoute::none: return;
    }
}

} // namespace vorlith
