/*
 * Picks text, tool tip and a colour pair from the environment kind once, at construction, and
 * paints a rounded fill under the ordinary label text. The colours stay as chosen then; a later
 * palette change does not alter them.
 */
#include "app/ui/sidebar/EnvironmentBadge.h"

#include "app/model/L10n.h"

#include <QPainter>
#include <QPainterPath>

namespace corvane::ui {

namespace {

std::string environmentKey(TerminalEnvironmentKind kind, std::string_view suffix)
{
    // The suffix picks the wording: "short" for the badge text, "name" for the tool tip.
    return "environment." + std::string(toString(kind)) + "." + std::string(suffix);
}

} // namespace

EnvironmentBadge::EnvironmentBadge(TerminalEnvironmentKind environment, QWidget* parent)
    : QLabel(parent), environment_(environment)
{
    setObjectName(QStringLiteral("environmentBadge"));
    setText(QString::fromStdString(L10n::string(environmentKey(environment, "short"))));
    setToolTip(QString::fromStdString(L10n::string(environmentKey(environment, "name"))));
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    // Replaces the alpha rather than scaling it, so 0.14 is the final opacity even for a colour
    // that is already translucent.
    const auto withAlpha = [](QColor c, double a) {
        c.setAlphaF(static_cast<float>(a));
        return c;
    };
    switch (environment) {
    case TerminalEnvironmentKind::local:
        foreground_ = secondary;
        background_ = withAlpha(secondary, 0.14);
        break;
    case TerminalEnvironmentKind::development:
        foreground_ = QColor::fromRgbF(0.0f, 0.48f, 1.0f);
        background_ = withAlpha(foreground_, 0.16);
        break;
    case TerminalEnvironmentKind::staging:
        foreground_ = QColor::fromRgbF(1.0f, 0.58f, 0.0f);
        background_ = withAlpha(foreground_, 0.20);
        break;
    case TerminalEnvironmentKind::production:
        foreground_ = QColor::fromRgbF(0.68f, 0.30f, 0.12f);
        background_ = QColor::fromRgbF(0.99f, 0.84f, 0.68f, 0.72f);
        break;
    }
    QFont f = font();
    f.setPointSizeF(7);
    f.setBold(true);
    setFont(f);
    setContentsMargins(5, 2, 5, 2);
    setAlignment(Qt::AlignCenter);
    QPalette pal = palette();
    // QLabel draws its text in WindowText, so the foreground reaches the text through the palette.
    pal.setColor(QPalette::WindowText, foreground_);
    setPalette(pal);
}

void EnvironmentBadge::paintEvent(QPaintEvent* event)
{
    {
        // The inner scope ends this painter before QLabel opens its own on the same widget; two
        // active at once are not allowed.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 5, 5);
        p.fillPath(path, background_);
    }
    QLabel::paintEvent(event);
}

} // namespace corvane::ui
