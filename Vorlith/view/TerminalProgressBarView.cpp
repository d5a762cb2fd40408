/*
 * Draws a progress bar whose layout and motion are kept apart. update() stores the report, picks
 * the colours and has layoutBar choose between a still bar and a sliding one; a resize runs the
 * same layout without starting a width animation. bar_ holds the final geometry, while the two
 * animations feed slideOffset_ and widthAdjustment_, which paintEvent adds on top.
 */
#include "Vorlith/view/TerminalProgressBarView.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPalette>
#include <QVariantAnimation>

namespace vorlith {

TerminalProgressBarView::TerminalProgressBarView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
    slide_ = new QVariantAnimation(this);
    slide_->setEasingCurve(QEasingCurve::InOutQuad);
    slide_->setLoopCount(-1);
    QObject::connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        slideOffset_ = value.toDouble();
        // Qualified because the class's own update(state, progress) hides QWidget::update().
        QWidget::update();
    });
    widthAnimation_ = new QVariantAnimation(this);
    widthAnimation_->setEasingCurve(QEasingCurve::InOutQuad);
    widthAnimation_->setDuration(determinateDurationMs);
    QObject::connect(widthAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        widthAdjustment_ = value.toDouble();
        QWidget::update();
    });
    applyColors();
}

void TerminalProgressBarView::update(ProgressReportState state, std::optional<uint8_t> progress)
{
    state_ = state;
    progress_ = progress;
    setVisible(state != ProgressReportState::remove);
    // isHidden() is true only after an explicit hide, so a bar whose window is not yet shown is
    // still laid out.
    if (isHidden()) {
        animatedBounds_ = {};
        stopSliding();
        return;
    }
    applyColors();
    layoutBar(true);
}

void TerminalProgressBarView::setTint(std::optional<QColor> tint)
{
    if (tint == tint_)
        return;
    tint_ = tint;
    applyColors();
}

void TerminalProgressBarView::applyColors()
{
    QColor color;
    if (state_ == ProgressReportState::pause)
        color = QColor(255, 149, 0);
    else if (state_ == ProgressReportState::error)
        color = QColor(255, 59, 48);
    else if (tint_)
        color = *tint_;
    else
        color = palette().color(QPalette::Highlight);
    barColor_ = color;
    trackColor_ = color;
    trackColor_.setAlphaF(0.3f);
    ++colorApplications_;
    QWidget::update();
}

bool TerminalProgressBarView::isSliding() const noexcept { return slide_->state() == QAbstractAnimation::Running; }

bool TerminalProgressBarView::isWidthAnimating() const noexcept
{
    return widthAnimation_->state() == QAbstractAnimation::Running;
}

void TerminalProgressBarView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutBar(false);
}

void TerminalProgressBarView::layoutBar(bool animated)
{
    if (isHidden())
        return;
    // A pause without a percentage counts as 100, a full still bar; other states without one
    // slide.
    std::optional<double> percent;
    if (progress_)
        percent = *progress_;
    else if (state_ == ProgressReportState::pause)
        percent = 100;
    if (percent)
        showDeterminate(*percent, animated);
    else
        showIndeterminate();
}

void TerminalProgressBarView::stopSliding()
{
    slide_->stop();
    // Stopping leaves the last offset in place, and the bar would be painted shifted by it.
    slideOffset_ = 0;
    bar_.moveLeft(0);
}

void TerminalProgressBarView::showDeterminate(double percent, bool animated)
{
    trackVisible_ = false;
    animatedBounds_ = {};
    stopSliding();
    const double newWidth = percent * width() / 100.0;
    const double oldWidth = bar_.width();
    bar_ = QRectF(0, 0, newWidth, height());
    if (animated && oldWidth != newWidth) {
        widthAnimation_->stop();
        // bar_ already has its final width, so the animation runs the difference down to zero. In
        // a view 200 wide, going from 25 to 75 percent takes bar_ from 50 to 150 and the
        // adjustment from -100 to 0.
        widthAnimation_->setStartValue(oldWidth - newWidth);
        widthAnimation_->setEndValue(0.0);
        widthAnimation_->start();
    }
    QWidget::update();
}

void TerminalProgressBarView::showIndeterminate()
{
    trackVisible_ = true;
    const double barWidth = width() * barWidthRatio;
    if (barWidth <= 0 || width() <= barWidth) {
        animatedBounds_ = {};
        stopSliding();
        return;
    }
    // Repeated reports at the same size let the running slide go on instead of starting again from
    // the left.
    if (isSliding() && animatedBounds_ == rect())
        return;
    animatedBounds_ = {};
    stopSliding();
    widthAnimation_->stop();
    // Clears what a stopped width change left over, which would alter the sliding bar's width.
    widthAdjustment_ = 0;
    animatedBounds_ = rect();
    bar_ = QRectF(0, 0, barWidth, height());
    // One pass there and one back, forever.
    slide_->setDuration(indeterminateDurationMs * 2);
    // At a width of 400 the bar is 100 wide and moves from 0 to 300 and back in 2400 ms.
    slide_->setKeyValueAt(0, 0.0);
    slide_->setKeyValueAt(0.5, width() - barWidth);
    slide_->setKeyValueAt(1, 0.0);
    slide_->start();
}

void TerminalProgressBarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (trackVisible_)
        painter.fillRect(rect(), trackColor_);
    QRectF bar = bar_;
    bar.moveLeft(bar_.left() + slideOffset_);
    // A resize can shrink bar_ while a negative adjustment is still running; the clamp keeps the
    // width from going below zero.
    bar.setWidth(std::max(0.0, bar_.width() + widthAdjustment_));
    painter.fillRect(bar, barColor_);
}

} // namespace vorlith
