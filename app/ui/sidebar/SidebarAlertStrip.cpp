/*
 * Lays out one alert as accent bar, symbol and wrapping message, and paints a tinted card with a
 * border behind them. The tone gives the hue of bar, symbol, fill and border, while the skin gives
 * the opacities and the message colour. The skin is read only during construction, so another skin
 * needs a new strip.
 */
#include "app/ui/sidebar/SidebarAlertStrip.h"

#include "app/ui/SkinStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

// Sets the alpha outright on its own copy; the caller's colour is untouched.
QColor at(QColor c, double alpha)
{
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

// The accent bar follows the row's height.
class AccentBar : public QWidget {
public:
    explicit AccentBar(QColor color) : color_(color)
    {
        setFixedWidth(3);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // A radius of 1.5 is half the bar's width of 3, which makes both ends full half circles.
        path.addRoundedRect(QRectF(rect()), 1.5, 1.5);
        p.fillPath(path, color_);
    }

private:
    QColor color_;
};

} // namespace

SidebarAlertStrip::SidebarAlertStrip(SidebarStatusAlert alert, const TerminalVisualSkin& skin, QWidget* parent)
    : QWidget(parent), alert_(std::move(alert)), tone_(qColor(color(alert_.tone))),
      opacities_(sidebarAlertOpacities(skin.isDarkColorScheme()))
{
    // tone_ was set from the member alert_, because the parameter had been moved from by then.
    // This relies on alert_ being declared before tone_.
    setObjectName(QStringLiteral("sidebarAlertStrip"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(7);
    row->setAlignment(Qt::AlignTop);
    row->addWidget(new AccentBar(tone_));

    const auto symbol = QString::fromUtf8(symbolName(alert_.tone).data());
    auto* icon = new QLabel(symbolGlyph(symbol));
    icon->setObjectName(QStringLiteral("symbol"));
    icon->setProperty("symbolName", symbol);
    icon->setStyleSheet(QStringLiteral("color: %1; font-size: 10pt; font-weight: bold; padding-top: 1px;")
                            .arg(tone_.name(QColor::HexRgb)));
    icon->setAlignment(Qt::AlignTop);
    row->addWidget(icon, 0, Qt::AlignTop);

    auto* message = new QLabel(QString::fromStdString(alert_.message));
    message->setObjectName(QStringLiteral("message"));
    message->setWordWrap(true);
    message->setStyleSheet(
        QStringLiteral("color: %1; font-size: 8pt; font-weight: 500;").arg(cssColor(skin.terminalForegroundColor())));
    message->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    // Stretch 1 gives the message the remaining width, and its wrapping then sets the strip's
    // height.
    row->addWidget(message, 1, Qt::AlignTop);
}

QColor SidebarAlertStrip::fillColor() const { return at(tone_, opacities_.background); }

QColor SidebarAlertStrip::borderColor() const { return at(tone_, opacities_.border); }

void SidebarAlertStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // A pen 1 wide is centred on its path, so half of it would fall outside the widget. Inset by
    // 0.5, a strip 100 wide has its path from 0.5 to 99.5 and its border inside 0 to 100.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(path, fillColor());
    p.setPen(QPen(borderColor(), 1));
    p.drawPath(path);
}

} // namespace corvane::ui
