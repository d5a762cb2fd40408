#pragma once

#include "Vorlith/buffer/SemanticTypes.h"
#include "Vorlith/terminal/Terminal.h"
#include "Vorlith/terminal/input/SemanticPromptClick.h"

#include <QPointF>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QMouseEvent;
class QTimer;
class QWheelEvent;

namespace vorlith {

class TerminalView;

// A token bucket for wheel reports and alternate-screen cursor keys: holds at most 6, refilled
// at 100 per second.
struct WheelReportBudget {
    static constexpr double capacity = 6;
    static constexpr double perSecond = 100;

    double allowance = capacity;
    uint64_t stampNanoseconds = 0;

    // Grants up to count reports at uptime now.
    int64_t take(int64_t count, uint64_t now);
};

// Whole lines collected from precise (pixel) wheel deltas of one route.
template <typename Route>
struct WheelDistanceAccumulator {
    double remainder = 0;
    std::optional<Route> route;

    void reset()
    {
        remainder = 0;
        route.reset();
    }
    // Adds delta (in units of unit) and answers the whole units, truncated toward zero.
    int64_t consume(Route next, double delta, double unit)
    {
        if (route != next) {
            route = next;
            remainder = 0;
        }
        const double total = delta + remainder;
        const auto lines = static_cast<int64_t>(total / unit);
        remainder = total - unit * static_cast<double>(lines);
        return lines;
    }
};

enum class WheelRoute : uint8_t { mouse, cursorKeys, localScrollback, none };
[[nodiscard]] const char* wheelRouteText(WheelRoute route) noexcept;
[[nodiscard]] std::optional<WheelRoute> wheelRouteFromText(std::string_view text) noexcept;

// One mouse event as the view's mouse handling reads it. Linux mapping: Option is Alt, and a
// Ctrl-click stands for the Command-click of links and prompt clicks; Ctrl is also the Control
// bit of mouse reports.
struct TerminalPointerEvent {
    QPointF position; // view coordinates, y down
    int button = 0;   // 0 left, 1 middle, 2 right, 3 and up the extra buttons
    bool release = false;
    bool shift = false;
    bool option = false;
    bool control = false;
    int64_t clickCount = 1;
};

// The cell and device pixel under a point: grid.row is an absolute buffer row, pixels are
// from the top-left corner of the grid.
struct TerminalMouseHit {
    Position grid;
    Position pixels;
};

// The mouse and wheel of a TerminalView: reports to programs that track the mouse, local
// selection with auto-scroll, prompt clicks and wheel routing. Main thread only.
class TerminalViewMouse {
public:
    explicit TerminalViewMouse(TerminalView& view);
    ~TerminalViewMouse();
    TerminalViewMouse(const TerminalViewMouse&) = delete;
    TerminalViewMouse& operator=(const TerminalViewMouse&) = delete;

    // --- Hooks the link handling fills ---
    // A release that may open a link (no drag selection happened): true when a link took the
    // click, which then is neither reported nor a prompt click. command: Ctrl was held.
    std::function<bool(const TerminalMouseHit& hit, bool command)> linkClick;
    // Hover upkeep at a release and on pointer motion.
    std::function<void(const TerminalMouseHit& hit, bool command)> hoverMoved;
    // Pointer motion is wanted besides any-event tracking (link highlighting).
    std::function<bool()> wantsPointerMotion;

    // --- Qt event entry points; false leaves the event to the widget's default handling ---
    bool press(QMouseEvent* event);
    bool move(QMouseEvent* event);
    bool release(QMouseEvent* event);
    bool wheel(QWheelEvent* event);

    // --- Operations on neutral events ---
    void leftPress(const TerminalPointerEvent& event);
    void leftDrag(const TerminalPointerEvent& event);
    void leftRelease(const TerminalPointerEvent& event);
    // Right or middle press/release: true when reported.
    bool auxiliaryButton(const TerminalPointerEvent& event);
    bool reportAuxiliaryMouseDrag(const TerminalPointerEvent& event);
    void pointerMoved(const TerminalPointerEvent& event);
    // One wheel step: dy in lines (precise false) or points (precise true).
    void scrollWheel(double dy, bool precise, bool inverted, QPointF position, bool shift, bool option, bool control);

    // --- Hit test and reports ---
    [[nodiscard]] TerminalMouseHit calculateMouseHit(QPointF point);
    // The caller holds the terminal lock.
    [[nodiscard]] TerminalMouseHit calculateMouseHitLocked(QPointF point);
    // The packed button value: low byte the code, bits 8 and up the released button.
    [[nodiscard]] int64_t encodeMouseEvent(const TerminalPointerEvent& event, bool overwriteRelease);
    [[nodiscard]] int64_t encodeMouseEventLocked(const TerminalPointerEvent& event, bool overwriteRelease) const;
    void sharedMouseEvent(const TerminalPointerEvent& event);
    [[nodiscard]] bool shiftBypassesMouseReporting(const TerminalPointerEvent& event) const;
    [[nodiscard]] bool primaryButtonReportable(const TerminalPointerEvent& event) const;
    [[nodiscard]] Terminal::MouseMode mouseTrackingMode() const;
    // Device pixel at the centre of a screen cell; none before the cell is measured.
    [[nodiscard]] std::optional<std::pair<int64_t, int64_t>> pixelCenter(int64_t col, int64_t row) const;
    // Lines per auto-scroll tick for a pointer delta rows past the edge.
    [[nodiscard]] int64_t calcScrollingVelocity(int64_t delta);

    // The program changed its mouse mode (drain of the view's event queue).
    void mouseModeChanged();
    // Turns Qt's motion delivery on while the view wants motion. Qt delivers motion to every
    // widget that tracks the mouse, focused or not.
    void updateMotionTracking();

    // --- State a host or test may read ---
    bool allowMouseReporting = true;
    WheelReportBudget wheelReportBudget;
    [[nodiscard]] bool autoScrolling() const;
    [[nodiscard]] int64_t autoScrollDelta() const noexcept { return autoScrollDelta_; }
    void selectionAutoScrollTick();

private:
    void sendReportLocked(const TerminalMouseHit& hit, int64_t value);
    bool pointerMovedFromPress(int64_t col, int64_t row, QPointF point) const;
    bool promoteHeldOptionPress(int64_t col, int64_t row, QPointF point);
    void beginPointerSelection(int64_t col, int64_t row);
    bool routeSemanticPromptClick(Position cell, SemanticPromptClickModifiers modifiers);
    void startSelectionAutoScrollTimer();
    void stopSelectionAutoScrollTimer();
    void finishPointerPress();
    void redraw();
    [[nodiscard]] TerminalPointerEvent pointerEvent(QMouseEvent* event, bool release);

    TerminalView& view_;
    Terminal& terminal() const;

    std::optional<TerminalPointerEvent> heldOptionPress_;
    bool optionDragIsLocal_ = false;
    bool pressSelectsBlock_ = false;
    bool didSelectionDrag_ = false;
    int64_t autoScrollDelta_ = 0;
    QTimer* autoScrollTimer_ = nullptr;
    std::optional<QPointF> lastSelectionDragPoint_;
    SemanticPromptPointerSnapshot pointerPressSnapshot_;
    std::optional<QPointF> pointerPressPoint_;
    std::optional<Position> pointerPressGrid_;
    std::optional<Position> pointerPressScreenGrid_;

    // Click counting: Qt reports double clicks only; later clicks are counted here.
    int64_t clickCount_ = 0;
    uint64_t lastPressTimestamp_ = 0;
    QPointF lastPressPoint_;

    WheelDistanceAccumulator<WheelRoute> scrollAccumulator_;
};

} // namespace vorlith
