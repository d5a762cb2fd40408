/*
 * Shows a command's risk level as coloured text on a faint capsule of the same colour. The colour
 * is worked out once from the level, in the constructor, and serves both the text and the fill.
 */
#include "app/ui/ai/AICommandRiskBadge.h"

#include "app/model/L10n.h"

#include <QPainter>
#include <QPainterPath>

namespace corvane::ui {

QColor AICommandRiskBadge::levelColor(TerminalCommandRiskLevel level)
{
    switch (level) {
    case TerminalCommandRiskLevel::readOnly: return QColor(52, 199, 89);
    case TerminalCommandRiskLevel::mutating: return QColor(255, 149, 0);
    case TerminalCommandRiskLevel::dangerous: return QColor(255, 59, 48);
    case TerminalCommandRiskLevel::unknown: return QColor(255, 204, 0);
    }
    // Reached only by a value outside the four levels; the result is then an invalid colour.
    return {};
}

// The colour is read from profile_, not from the parameter, which has been moved from by then.
// This relies on profile_ being declared before color_.
AICommandRiskBadge::AICommandRiskBadge(TerminalCommandRiskProfile profile, QWidget* parent)
    : QLabel(parent), profile_(std::move(profile)), color_(levelColor(profile_.level))
{
    setObjectName(QStringLiteral("aiCommandRiskBadge"));
    setText(QString::fromStdString(L10n::string("ai_command.risk." + std::string(toString(profile_.level)))));
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 0.8);
    f.setWeight(QFont::DemiBold);
    setFont(f);
    setContentsMargins(6, 3, 6, 3);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color_);
    setPalette(pal);
}

void AICommandRiskBadge::paintEvent(QPaintEvent* event)
{
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath capsule;
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // Half the height as radius makes the ends full half circles: a badge 20 high has an inset
        // height of 19 and a radius of 9.5.
        capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
        QColor fill = color_;
        fill.setAlphaF(0.12f);
        p.fillPath(capsule, fill);
    }
    QLabel::paintEvent(event);
}

} // namespace corvane::ui
