/*
 * Maps a scroll position and knob proportion, both fractions, onto an integer Qt scroll bar and
 * draws the overlay knob in a second widget. setState turns the fractions into value and page
 * step, the style derives the slider rectangle from those, and the indicator asks for that
 * rectangle each time it paints. Mouse presses and releases are bracketed by one
 * trackingChanged(true) and one trackingChanged(false).
 */
#include "Vorlith/view/TerminalScroller.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>

namespace vorlith {

TerminalScroller::TerminalScroller(QWidget* parent) : QScrollBar(Qt::Vertical, parent)
{
    setObjectName(QStringLiteral("VorlithTerminalScroller"));
    setRange(0, valueScale);
    setEnabled(false);
}

int TerminalScroller::width(ScrollerStyle style)
{
    const int regular = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Integer arithmetic: an extent of 16 gives 10 for the overlay, and an extent of 8 gives 5,
    // which is raised to 6.
    return style == ScrollerStyle::legacy ? regular : std::max(6, regular * 2 / 3);
}

void TerminalScroller::setScrollerStyle(ScrollerStyle style)
{
    style_ = style;
    setAttribute(Qt::WA_NoSystemBackground, style == ScrollerStyle::overlay);
    update();
}

void TerminalScroller::setState(bool enabled, double position, double proportion)
{
    setEnabled(enabled);
    proportion_ = std::isfinite(proportion) ? std::clamp(proportion, 0.0, 1.0) : 0.0;
    const double p = std::isfinite(position) ? std::clamp(position, 0.0, 1.0) : 0.0;
    // The page step sizes the knob: proportion = page / (range + page).
    const double page = proportion_ >= 1 ? valueScale : proportion_ * valueScale / (1 - proportion_);
    // A proportion of 0.2 gives a page of 0.2 * 10000 / 0.8 = 2500, and 2500 / 12500 is 0.2 again.
    // Near 1 the quotient grows without bound, so the cap keeps it within int.
    setPageStep(std::max(1, static_cast<int>(std::lround(std::min(page, 1e9)))));
    // Keeps valueChanged from firing, so a position set by the view is not mistaken for scrolling
    // by the user.
    const QSignalBlocker quiet(this);
    setValue(static_cast<int>(std::lround(p * valueScale)));
}

QRect TerminalScroller::knobRect() const
{
    if (!isEnabled())
        return {};
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
}

void TerminalScroller::paintEvent(QPaintEvent* event)
{
    if (style_ != ScrollerStyle::legacy)
        return;
    QScrollBar::paintEvent(event);
}

void TerminalScroller::mousePressEvent(QMouseEvent* event)
{
    // A second button pressed during a drag is not announced again.
    if (!pressed_) {
        pressed_ = true;
        if (trackingChanged)
            trackingChanged(true);
    }
    QScrollBar::mousePressEvent(event);
}

void TerminalScroller::mouseReleaseEvent(QMouseEvent* event)
{
    QScrollBar::mouseReleaseEvent(event);
    // Tracking ends when the last button is up, after the base class has handled the release.
    if (pressed_ && event->buttons() == Qt::NoButton) {
        pressed_ = false;
        if (trackingChanged)
            trackingChanged(false);
    }
}

OverlayScrollerIndicator::OverlayScrollerIndicator(TerminalScroller* scroller, QWidget* parent)
    : QWidget(parent), scroller_(scroller)
{
    setObjectName(QStringLiteral("VorlithOverlayScrollerIndicator"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

void OverlayScrollerIndicator::setAlpha(double alpha)
{
    alpha_ = std::clamp(alpha, 0.0, 1.0);
    update();
}

void OverlayScrollerIndicator::paintEvent(QPaintEvent*)
{
    if (!scroller_)
        return;
    // The rectangle is in the scroller's coordinates and is painted unconverted, so this widget
    // has to cover the same area as the scroller.
    const QRect knob = scroller_->knobRect();
    if (knob.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = palette().color(QPalette::WindowText);
    color.setAlphaF(static_cast<float>(0.55 * alpha_));
    const QRectF area(knob);
    const double radius = area.width() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(area, radius, radius);
}

} // namespace vorlith
