/*
 * Draws the assistant's closing message as a rounded, slightly translucent card. The notice is
 * read only in the constructor, which turns it into a symbol and a text; painting then needs just
 * the skin, so a different notice takes a new view.
 */
#include "app/ui/ai/AICommandNoticeView.h"

#include "app/ui/ai/AICommandFadingShadow.h"
#include "app/model/L10n.h"
#include "app/ui/SkinStyle.h"
#include "app/ui/ai/AICommandGlyphs.h"

#include <QPainter>
#include <QPainterPath>

namespace corvane::ui {

QString AICommandNoticeView::textOf(const AICommandAssistantNotice& notice)
{
    // An ended notice has one text whatever isProduction says; only the other kind has a separate
    // production wording.
    if (notice.kind == AICommandAssistantNotice::Kind::ended)
        return QString::fromStdString(L10n::string("ai_command.notice.ended"));
    return QString::fromStdString(
        L10n::string(notice.isProduction ? "ai_command.notice.filled_production" : "ai_command.notice.filled"));
}

QString AICommandNoticeView::symbolOf(const AICommandAssistantNotice& notice)
{
    // The warning triangle needs both conditions: an ended notice with isProduction set still gets
    // the check mark.
    return notice.kind == AICommandAssistantNotice::Kind::filled && notice.isProduction
               ? QStringLiteral("exclamationmark.triangle.fill")
               : QStringLiteral("checkmark.circle.fill");
}

AICommandNoticeView::AICommandNoticeView(AICommandAssistantNotice notice, TerminalVisualSkin skin, QWidget* parent)
    : QLabel(parent), skin_(skin)
{
    setObjectName(QStringLiteral("aiCommandNotice"));
    setProperty("symbolName", symbolOf(notice));
    setText(aiGlyph(symbolOf(notice)) + QStringLiteral("  ") + textOf(notice));
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 0.9);
    f.setWeight(QFont::Medium);
    setFont(f);
    setContentsMargins(12, 8, 12, 8);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, primaryTextColor(skin_.isDarkColorScheme()));
    setPalette(pal);
    // The alpha comes to 30, as 0.12 * 255 = 30.6 is cut to a whole number.
    setGraphicsEffect(new AICommandFadingShadow(QColor(0, 0, 0, static_cast<int>(0.12 * 255)), 10, 4, this));
}

// The card is painted first and the label's text over it. The inner block ends the painter before
// QLabel opens its own on the same widget, and the half-point inset keeps the one-point outline
// inside the view.
void AICommandNoticeView::paintEvent(QPaintEvent* event)
{
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        QColor material = skin_.isDarkColorScheme() ? QColor(40, 42, 48, 235) : QColor(246, 246, 248, 235);
        p.fillPath(path, material);
        p.setPen(QPen(qColor(skin_.hairline()), 1));
        p.drawPath(path);
    }
    QLabel::paintEvent(event);
}

} // namespace corvane::ui
