/*
 * Draws a walking penguin frame by frame with QPainter and steps through the frames on a timer
 * that runs while the widget is shown. A tick raises the frame index and asks for a repaint;
 * painting turns the index into a frame name, has that name parsed and rendered into a square
 * image, and scales the image into the centre of the widget. The index survives hiding, so the
 * walk resumes where it stopped. Names beyond 15 yield no image, and nothing is painted for them.
 */
#include "app/ui/about/AboutPenguinAnimationView.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTimer>

#include <cmath>
#include <numbers>

namespace corvane::ui {

namespace {

// One frame of the walk cycle on a 100 by 100 canvas: feet swing in opposite phase, the body
// rocks and bobs with them, the flippers swing against the feet.
void drawPenguin(QPainter& p, int frame)
{
    // Sixteen frames make one full turn whatever count the view was given. Frame 4 gives a swing
    // of 1 and no bob, frame 0 no swing and the full bob of 2.5, so the body rises twice per
    // cycle.
    const double phase = 2 * std::numbers::pi * frame / 16.0;
    const double swing = std::sin(phase);
    const double bob = std::abs(std::cos(phase)) * 2.5;
    const QColor black(28, 30, 38);
    const QColor orange(247, 152, 38);

    // Shadow.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(QPointF(50, 93), 22, 3.5);

    // Feet.
    p.setBrush(orange);
    p.drawEllipse(QPointF(41 + swing * 5, 90 - std::max(0.0, swing) * 3), 8, 3.5);
    p.drawEllipse(QPointF(59 - swing * 5, 90 - std::max(0.0, -swing) * 3), 8, 3.5);

    // Feet and shadow are already drawn, so the rocking about (50, 88) leaves them on the ground.
    p.save();
    p.translate(50, 88 - bob);
    p.rotate(swing * 5);
    p.translate(-50, -88);

    // Flippers.
    for (const int side : {-1, 1}) {
        p.save();
        p.translate(50 + side * 21, 48);
        // The side cancels out of the swing term: at swing 1 the flippers stand at -4 and 32
        // degrees, both turned the same way.
        p.rotate(side * (18 + swing * side * 14));
        p.setBrush(black);
        p.setPen(QPen(QColor(255, 255, 255, 70), 1.2));
        p.drawEllipse(QPointF(0, 12), 6, 17);
        p.setPen(Qt::NoPen);
        p.restore();
    }
    // Body, belly, head; a faint rim keeps the outline visible on dark panels.
    p.setPen(QPen(QColor(255, 255, 255, 70), 1.2));
    p.setBrush(black);
    p.drawEllipse(QPointF(50, 58), 23, 31);
    p.drawEllipse(QPointF(50, 27), 17, 16);
    p.setPen(Qt::NoPen);
    // Smaller by half the pen width, this fill spares the body's rim and covers the head's outline
    // where it crosses the body.
    p.drawEllipse(QPointF(50, 58), 22.4, 30.4);
    p.setBrush(QColor(250, 250, 246));
    p.drawEllipse(QPointF(50, 64), 16, 23);
    p.setBrush(black);
    p.drawEllipse(QPointF(50, 27), 17, 16);
    p.setBrush(QColor(250, 250, 246));
    p.drawEllipse(QPointF(43.5, 28), 6.5, 7);
    p.drawEllipse(QPointF(56.5, 28), 6.5, 7);
    // Eyes (blinking on one frame of the cycle) and beak.
    p.setBrush(black);
    if (frame == 11) {
        p.drawRect(QRectF(41.5, 27.5, 4.5, 1.2));
        p.drawRect(QRectF(54, 27.5, 4.5, 1.2));
    } else {
        p.drawEllipse(QPointF(44.5, 27.5), 2.3, 2.6);
        p.drawEllipse(QPointF(55.5, 27.5), 2.3, 2.6);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(45.3, 26.6), 0.8, 0.8);
        p.drawEllipse(QPointF(56.3, 26.6), 0.8, 0.8);
    }
    p.setBrush(orange);
    p.drawPolygon(QPolygonF({QPointF(44, 33), QPointF(56, 33), QPointF(50, 40)}));
    p.restore();
}

} // namespace

// A count below 1 becomes 1, since advance() divides by it.
AboutPenguinAnimationView::AboutPenguinAnimationView(int frameCount, QWidget* parent)
    : QWidget(parent), frameCount_(frameCount > 0 ? frameCount : 1), timer_(new QTimer(this))
{
    setObjectName(QStringLiteral("penguin"));
    timer_->setInterval(intervalMilliseconds);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, [this] { advance(); });
}

QString AboutPenguinAnimationView::frameName() const
{
    return QStringLiteral("PenguinWalkAbout%1").arg(frameIndex_, 2, 10, QLatin1Char('0'));
}

void AboutPenguinAnimationView::advance()
{
    frameIndex_ = (frameIndex_ + 1) % frameCount_;
    update();
}

bool AboutPenguinAnimationView::isAnimating() const { return timer_->isActive(); }

std::optional<QImage> AboutPenguinAnimationView::frameImage(const QString& name, int size)
{
    static const QString prefix = QStringLiteral("PenguinWalkAbout");
    if (!name.startsWith(prefix) || name.size() != prefix.size() + 2)
        return std::nullopt;
    bool ok = false;
    const int frame = name.mid(prefix.size()).toInt(&ok);
    if (!ok || frame < 0 || frame > 15)
        return std::nullopt;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 100.0, size / 100.0);
    drawPenguin(p, frame);
    return image;
}

void AboutPenguinAnimationView::paintEvent(QPaintEvent*)
{
    const int side = std::min(width(), height());
    // Rendered in device pixels with the ratio rounded to a whole number, 1.5 giving 2; the
    // minimum of 1 keeps the image valid in an empty widget.
    const auto image = frameImage(frameName(), std::max(side, 1) * static_cast<int>(devicePixelRatioF() + 0.5));
    if (!image)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect target((width() - side) / 2, (height() - side) / 2, side, side);
    p.drawImage(target, *image);
}

void AboutPenguinAnimationView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    timer_->start();
}

void AboutPenguinAnimationView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    timer_->stop();
}

} // namespace corvane::ui
