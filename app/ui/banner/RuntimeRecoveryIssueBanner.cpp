/*
 * Draws a notice card and ties its visibility to a boolean setting. Control runs in a loop: a
 * click on Dismiss calls the callback, which for a banner from makeRecoveryIssueBanner sets the
 * flag to false, and the flag's change signal then hides the card. The card does not hide itself
 * on a click, so a banner built with another callback relies on that callback or its owner to do
 * so.
 */
#include "app/ui/banner/RuntimeRecoveryIssueBanner.h"

#include "app/model/L10n.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace corvane::ui {

namespace {

QString text(std::string_view key) { return QString::fromStdString(L10n::string(key)); }

} // namespace

// An empty title or detail selects the localized default text. The callback may be empty; a click
// then does nothing.
RuntimeRecoveryIssueBanner::RuntimeRecoveryIssueBanner(std::function<void()> onDismiss, QWidget* parent,
                                                       const QString& titleText, const QString& detailText)
    : QFrame(parent), onDismiss_(std::move(onDismiss))
{
    setObjectName(QStringLiteral("runtimeRecoveryIssueBanner"));
    setAttribute(Qt::WA_TranslucentBackground);
    setMaximumWidth(maximumWidth);
    // Maximum makes the size hint the upper limit for the height, so spare room in the layout does
    // not stretch the card.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);

    auto* title = new QLabel(titleText.isEmpty() ? text("runtime.workspace.recovery_issue.title") : titleText);
    title->setObjectName(QStringLiteral("title"));
    title->setWordWrap(true);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() - 1);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    column->addWidget(title);

    auto* detail = new QLabel(detailText.isEmpty() ? text("runtime.workspace.recovery_issue.detail") : detailText);
    detail_ = detail;
    detail->setObjectName(QStringLiteral("detail"));
    detail->setWordWrap(true);
    QFont detailFont = detail->font();
    detailFont.setPointSizeF(detailFont.pointSizeF() - 2);
    detail->setFont(detailFont);
    // Secondary text: the window text at reduced strength.
    QPalette secondary = detail->palette();
    QColor dimmed = secondary.color(QPalette::WindowText);
    dimmed.setAlphaF(0.68f);
    secondary.setColor(QPalette::WindowText, dimmed);
    detail->setPalette(secondary);
    column->addWidget(detail);

    auto* row = new QHBoxLayout;
    row->addSpacing(8);
    row->addStretch(1);
    auto* dismiss = new QPushButton(text("runtime.dismiss"));
    dismiss->setObjectName(QStringLiteral("dismiss"));
    connect(dismiss, &QPushButton::clicked, this, [this] {
        if (onDismiss_)
            onDismiss_();
    });
    row->addWidget(dismiss);
    column->addLayout(row);
}

void RuntimeRecoveryIssueBanner::setDetail(const QString& detail) { detail_->setText(detail); }

void RuntimeRecoveryIssueBanner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The half-pixel inset puts the 1-wide pen on pixel centres, so the straight edges are crisp
    // and stay inside the widget: a width of 420 is drawn from 0.5 to 419.5.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    // A material a little apart from what lies beneath, with a hairline edge.
    const QColor base = palette().color(QPalette::Window);
    const QColor ink = palette().color(QPalette::WindowText);
    // Nine parts window colour to one part text colour: a white window with black text gives 0.9
    // per channel, a black one with white text 0.1, so the card stands out on light and dark
    // alike.
    QColor fill = QColor::fromRgbF(base.redF() * 0.9f + ink.redF() * 0.1f, base.greenF() * 0.9f + ink.greenF() * 0.1f,
                                   base.blueF() * 0.9f + ink.blueF() * 0.1f, 0.94f);
    p.fillPath(card, fill);
    QColor edge = ink;
    edge.setAlphaF(0.14f);
    p.setPen(QPen(edge, 1));
    p.drawPath(card);
}

void bindRecoveryIssueBanner(RuntimeRecoveryIssueBanner* banner, Setting<bool>& flag)
{
    banner->setVisible(flag());
    // Emitted before the value is stored: the new value comes with the signal.
    auto connection = std::make_shared<Signal<const bool&>::Connection>(
        flag.changes().connect([banner](const bool& shown) { banner->setVisible(shown); }));
    // This handler shares the connection and cuts it when the banner goes; otherwise a later flag
    // change would call into a deleted widget.
    QObject::connect(banner, &QObject::destroyed, [connection] { connection->reset(); });
}

RuntimeRecoveryIssueBanner* makeRecoveryIssueBanner(Setting<bool>& flag, QWidget* parent)
{
    // The callback keeps a reference to the flag, so the flag must outlive the banner.
    auto* banner = new RuntimeRecoveryIssueBanner([&flag] { flag.set(false); }, parent);
    bindRecoveryIssueBanner(banner, flag);
    return banner;
}

} // namespace corvane::ui
