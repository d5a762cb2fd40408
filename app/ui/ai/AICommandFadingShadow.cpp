/*
 * Scales the painter's opacity around the stock drop shadow; setOpacity stores a level held to 0
 * to 1 and asks for a repaint only when it changed, and draw applies it.
 */
#include "app/ui/ai/AICommandFadingShadow.h"

#include <QPainter>

#include <algorithm>

namespace corvane::ui {

AICommandFadingShadow::AICommandFadingShadow(const QColor& color, qreal blurRadius, qreal offsetY, QObject* parent)
    : QGraphicsDropShadowEffect(parent)
{
    setColor(color);
    setBlurRadius(blurRadius);
    setOffset(0, offsetY);
}

void AICommandFadingShadow::setOpacity(qreal opacity)
{
    opacity = std::clamp<qreal>(opacity, 0, 1);
    if (opacity == opacity_)
        return;
    opacity_ = opacity;
    update();
}

void AICommandFadingShadow::draw(QPainter* painter)
{
    if (opacity_ <= 0)
        return;
    painter->save();
    // Multiplied rather than replaced, so 0.5 under an outer 0.5 draws at 0.25.
    painter->setOpacity(painter->opacity() * opacity_);
    QGraphicsDropShadowEffect::draw(painter);
    painter->restore();
}

} // namespace corvane::ui
