// The scroller along the view's trailing edge: set-up, state, the overlay knob's flash and fade,
// the width it reserves and the frame size that fits the grid.
#include "Vorlith/view/TerminalView.h"

#include "Vorlith/view/TerminalProgressBarView.h"
#include <QLoggingCategory>
#include <QTimer>
#include <QVariantAnimation>

namespace vorlith {

namespace {

// Counted from the latest flash. With the fade added, an untouched knob is gone after about 1500 +
// 250 = 1750 ms.
constexpr int overlayHideMilliseconds = 1500;
constexpr int overlayFadeMilliseconds = 250;

// The view's debug lines; off unless the category is enabled.
Q_LOGGING_CATEGORY(scrollerDebug, "vorlith.view.scroller", QtWarningMsg)

} // namespace

// Can be called again: the widgets and their connections are made on the first call only, while
// style, visibility, state and stacking are applied on each call.
void TerminalView::configureScroller()
{
    if (!scroller_) {
        scroller_ = new TerminalScroller(this);
        scroller_->setCursor(Qt::ArrowCursor); // the view's text takes the I-beam
        // The scroller keeps this callback, so it holds the view through a QPointer and does
        // nothing once the view is gone.
        QPointer<TerminalView> weak(this);
        scroller_->trackingChanged = [weak](bool tracking) {
            if (weak)
                weak->setOverlayScrollerTracking(tracking);
        };
        QObject::connect(scroller_, &QScrollBar::actionTriggered, this,
                         [this](int action) { scrollerActivated(action); });
        overlayIndicator_ = new OverlayScrollerIndicator(scroller_, this);
        overlayIndicator_->hide();
        overlayIndicator_->setAlpha(0);
    }
    const bool overlay = scrollerStyle_ == ScrollerStyle::overlay;
    scroller_->setScrollerStyle(scrollerStyle_);
    scroller_->setVisible(!overlay);
    overlayIndicator_->hide();
    // Starts out disabled, which keeps flashOverlayScroller from showing a knob until
    // setScrollerState supplies real values. The position is carried over and the knob proportion
    // is 0.1 meanwhile.
    scroller_->setState(false, scroller_->position(), 0.1);
    layoutScroller();
    // Raised after the scroller so the knob paints above it; the progress bar is then raised above
    // both.
    overlayIndicator_->raise();
    if (progressBar_)
        progressBar_->raise();
}

// Pins the scroller to the right edge at full height and lays the indicator exactly over it. For a
// view 800 wide and a scroller 16 wide, x is 784.
void TerminalView::layoutScroller()
{
    if (!scroller_)
        return;
    const int w = TerminalScroller::width(scrollerStyle_);
    scroller_->setGeometry(width() - w, 0, w, height());
    overlayIndicator_->setGeometry(scroller_->geometry());
}

double TerminalView::reservedScrollerWidth() const
{
    // An overlay scroller floats over the text and reserves nothing. A legacy one gives its width
    // back only when it is hidden inside a visible view; before the view is shown, or before the
    // scroller is made, the width is still reserved.
    if (scrollerStyle_ != ScrollerStyle::legacy || (scroller_ && scroller_->isHidden() && isVisible()))
        return 0;
    return TerminalScroller::width(ScrollerStyle::legacy);
}

double TerminalView::terminalContentSize(QSizeF size) const
{
    // Clamped so a view narrower than the scroller yields 0: 10 wide with 16 reserved gives 0, not
    // -6.
    return std::max(size.width() - reservedScrollerWidth(), 0.0);
}

// Goes from grid to frame, adding the scroller's width back. With cells of 8 by 16, a grid of 80
// by 24 and 16 reserved, the result is 656 by 384. Empty until the cell size is known.
QRectF TerminalView::getOptimalFrameSize()
{
    if (!cellDimension_)
        return {};
    // Both counts are read in one lock hold, so a resize cannot slip in between them.
    const auto [cols, rows] = terminal_->terminalLock.withLock([&] {
        return std::pair{terminal_->cols(), terminal_->rows()};
    });
    return {0, 0, cellDimension_->width() * static_cast<double>(cols) + reservedScrollerWidth(),
            cellDimension_->height() * static_cast<double>(rows)};
}

void TerminalView::setScrollerStyle(ScrollerStyle style)
{
    const ScrollerStyle old = scrollerStyle_;
    scrollerStyle_ = style;
    scrollerStyleDidChange(old);
}

// Expects scrollerStyle_ to hold the new style already; the old one is passed in for the
// comparison at the end.
void TerminalView::scrollerStyleDidChange(ScrollerStyle old)
{
    if (scroller_) {
        const bool overlay = scrollerStyle_ == ScrollerStyle::overlay;
        scroller_->setScrollerStyle(scrollerStyle_);
        scroller_->setVisible(!overlay);
        layoutScroller();
        overlayIndicator_->hide();
        overlayIndicator_->setAlpha(0);
    }
    if (overlayScrollerHideTimer_)
        overlayScrollerHideTimer_->stop();
    // The style decides how much width is reserved, so a real change can alter the column count
    // and goes through the normal resize path. It is skipped while there is no cell size or no
    // area to divide.
    if (old != scrollerStyle_ && cellDimension_ && width() > 0 && height() > 0)
        processSizeChange(QSizeF(size()));
}

void TerminalView::setScrollerState(bool enabled, double position, double proportion)
{
    if (!scroller_)
        return;
    scroller_->setState(enabled, position, proportion);
    overlayIndicator_->update();
    // With nothing to scroll the overlay knob goes at once, without a fade.
    if (!enabled && scrollerStyle_ == ScrollerStyle::overlay)
        hideOverlayScroller(false);
}

bool TerminalView::overlayScrollerHideScheduled() const
{
    return overlayScrollerHideTimer_ && overlayScrollerHideTimer_->isActive();
}

// Shows the knob at full strength and starts the countdown to hide it. Any hide or fade already
// under way is cancelled first, so it cannot take the knob away again.
void TerminalView::flashOverlayScroller()
{
    if (scrollerStyle_ != ScrollerStyle::overlay || !scroller_ || !scroller_->isEnabled())
        return;
    if (overlayScrollerHideTimer_)
        overlayScrollerHideTimer_->stop();
    if (overlayScrollerFade_)
        overlayScrollerFade_->stop();
    // Makes the generation held by an earlier fade stale, so its finished handler returns without
    // hiding anything.
    ++overlayScrollerFadeGeneration_;
    // Shown but unpainted, so it still takes clicks and drags.
    scroller_->show();
    scroller_->update();
    overlayIndicator_->setAlpha(1);
    overlayIndicator_->show();
    overlayIndicator_->raise();
    overlayIndicator_->repaint();
    // While the knob is dragged no countdown runs. The end of the drag calls this again through
    // setOverlayScrollerTracking, and that call starts it.
    if (overlayScrollerIsTracking_)
        return;
    if (!overlayScrollerHideTimer_) {
        overlayScrollerHideTimer_ = new QTimer(this);
        overlayScrollerHideTimer_->setSingleShot(true);
        QObject::connect(overlayScrollerHideTimer_, &QTimer::timeout, this, [this] { hideOverlayScroller(true); });
    }
    // Starting a running timer restarts it: flashes at 0 and 1000 ms lead to a hide at 2500 ms.
    overlayScrollerHideTimer_->start(overlayHideMilliseconds);
}

// Hides the knob and the unpainted scroller beneath it, either through a fade or at once. Reduced
// motion turns an animated request into an immediate one.
void TerminalView::hideOverlayScroller(bool animated)
{
    if (overlayScrollerHideTimer_)
        overlayScrollerHideTimer_->stop();
    // This number identifies the present hide. The fade's end compares it with the counter and
    // acts only if no flash or hide has come since.
    const int64_t generation = ++overlayScrollerFadeGeneration_;
    if (!scroller_)
        return;
    if (animated && !reduceMotion()) {
        if (!overlayScrollerFade_) {
            overlayScrollerFade_ = new QVariantAnimation(this);
            overlayScrollerFade_->setDuration(overlayFadeMilliseconds);
            QObject::connect(overlayScrollerFade_, &QVariantAnimation::valueChanged, this,
                             [this](const QVariant& value) { overlayIndicator_->setAlpha(value.toDouble()); });
        }
        overlayScrollerFade_->stop();
        // The finished handler captures one generation, so the handlers of the previous run are
        // removed before new ones are connected. Otherwise they would pile up with each fade.
        overlayScrollerFade_->disconnect(this, nullptr);
        QObject::connect(overlayScrollerFade_, &QVariantAnimation::valueChanged, this,
                         [this](const QVariant& value) { overlayIndicator_->setAlpha(value.toDouble()); });
        QPointer<TerminalView> weak(this);
        QObject::connect(overlayScrollerFade_, &QAbstractAnimation::finished, this, [weak, generation] {
            // A flash or another hide since the fade began wins.
            if (!weak || weak->overlayScrollerFadeGeneration_ != generation)
                return;
            weak->overlayIndicator_->hide();
            weak->scroller_->hide();
        });
        // Starts from the alpha now shown, so a fade interrupted at 0.4 goes on from 0.4 without
        // jumping back to 1.
        overlayScrollerFade_->setStartValue(overlayIndicator_->alpha());
        overlayScrollerFade_->setEndValue(0.0);
        overlayScrollerFade_->start();
        return;
    }
    if (overlayScrollerFade_)
        overlayScrollerFade_->stop();
    scroller_->hide();
    overlayIndicator_->setAlpha(0);
    overlayIndicator_->hide();
}

// Called for both ends of a drag. The flag is set before the flash because the flash reads it to
// decide whether to start the hide timer.
void TerminalView::setOverlayScrollerTracking(bool tracking)
{
    overlayScrollerIsTracking_ = tracking;
    flashOverlayScroller();
}

void TerminalView::scrollerActivated(int action)
{
    switch (static_cast<QAbstractSlider::SliderAction>(action)) {
    case QAbstractSlider::SliderPageStepSub:
        pageUp();
        // The page step moved the view, so its resulting position is written back to the scroller.
        // Enabled state and knob size are passed through unchanged.
        scroller_->setState(scroller_->isEnabled(), scrollPosition(), scroller_->knobProportion());
        break;
    case QAbstractSlider::SliderPageStepAdd:
        pageDown();
        scroller_->setState(scroller_->isEnabled(), scrollPosition(), scroller_->knobProportion());
        break;
    case QAbstractSlider::SliderMove:
        // Qt emits actionTriggered before value() is updated, so the new place is read from
        // sliderPosition(). The cast to double comes before the division; a slider at half of
        // valueScale gives 0.5.
        scrollToPosition(static_cast<double>(scroller_->sliderPosition()) / TerminalScroller::valueScale);
        break;
    case QAbstractSlider::SliderSingleStepSub: qCDebug(scrollerDebug, "Scroller .decrementLine clicked"); break;
    case QAbstractSlider::SliderSingleStepAdd: qCDebug(scrollerDebug, "Scroller .incrementLine clicked"); break;
    case QAbstractSlider::SliderNoAction: qCDebug(scrollerDebug, "Scroller .noPart clicked"); break;
    default: qCDebug(scrollerDebug, "Scroller: New value introduced"); break;
    }
}

} // namespace vorlith
