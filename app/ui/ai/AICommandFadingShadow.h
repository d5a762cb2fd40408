#pragma once

#include <QGraphicsDropShadowEffect>

namespace corvane::ui {

// A drop shadow whose whole picture, the piece and its shadow, can be faded: a widget carries
// one graphics effect, so the overlay's pieces fade through their shadow.
class AICommandFadingShadow : public QGraphicsDropShadowEffect {
public:
    AICommandFadingShadow(const QColor& color, qreal blurRadius, qreal offsetY, QObject* parent = nullptr);

    [[nodiscard]] qreal opacity() const { return opacity_; }
    void setOpacity(qreal opacity);

protected:
    void draw(QPainter* painter) override;

private:
    qreal opacity_ = 1;
};

} // namespace corvane::ui
