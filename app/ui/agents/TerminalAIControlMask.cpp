/*
 * Covers a tab's terminal with a tinted, locked card while an AI lease is held. The constructor
 * builds the card, then subscribes to the session's lease changes and filters the events of the
 * covered widget. Both sources lead to follow(), which rereads the lease and the widget's state
 * and either hides the mask or lays it over the widget again. The unlock button asks the session
 * to release the lease and does not hide the mask itself. Painting uses the current skin and the
 * card geometry that follow() set last.
 */
#include "app/ui/agents/TerminalAIControlMask.h"

#include "app/model/L10n.h"
#include "app/ui/SkinStyle.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane::ui {

namespace {

QString text(std::string_view key) { return QString::fromStdString(L10n::string(key)); }

QFont scaledFont(double scale, QFont::Weight weight = QFont::Normal)
{
    QFont font;
    // A default font has the application's size, so the card's text scales with it: 2.0 turns 10
    // points into 20. That size must be set in points, since pointSizeF() gives -1 for a font set
    // in pixels.
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setWeight(weight);
    return font;
}

constexpr int cardPadding = 24;
constexpr int descriptionWidth = 480;
constexpr double cardRadius = 16;

} // namespace

// `tab` must not be null, as its id is read at once. A null `covered` leaves the mask without a
// parent, and follow() then keeps it hidden.
TerminalAIControlMask::TerminalAIControlMask(std::shared_ptr<TerminalSession> tab, TerminalVisualSkin skin,
                                             QWidget* covered)
    : QWidget(covered ? covered->parentWidget() : nullptr), tab_(std::move(tab)), skin_(skin), covered_(covered)
{
    setObjectName(QStringLiteral("ai-control-mask-") + QString::fromStdString(tab_->id.toString()));
    // Qt erases nothing beneath the mask, so the thin tint from paintEvent() blends with the
    // terminal drawn below.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    card_ = new QWidget(this);
    card_->setObjectName(QStringLiteral("ai-control-card"));
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(cardPadding, cardPadding, cardPadding, cardPadding);
    column->setSpacing(12);
    column->setAlignment(Qt::AlignHCenter);
    symbol_ = new QLabel(symbolGlyph(QStringLiteral("sparkles")), card_);
    auto* symbol = symbol_;
    symbol->setProperty("symbolName", QStringLiteral("sparkles"));
    symbol->setFont(scaledFont(2.0));
    symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    title_ = new QLabel(text("ai_control.locked"), card_);
    title_->setFont(scaledFont(1.15, QFont::DemiBold));
    title_->setAlignment(Qt::AlignCenter);
    column->addWidget(title_, 0, Qt::AlignHCenter);
    description_ = new QLabel(text("ai_control.description"), card_);
    description_->setFont(scaledFont(0.85));
    description_->setWordWrap(true);
    description_->setAlignment(Qt::AlignCenter);
    column->addWidget(description_, 0, Qt::AlignHCenter);
    unlock_ = new QPushButton(
        symbolGlyph(QStringLiteral("lock.open.fill")) + QStringLiteral("  ") + text("ai_control.unlock"), card_);
    unlock_->setObjectName(QStringLiteral("ai-control-unlock"));
    unlock_->setDefault(true);
    column->addWidget(unlock_, 0, Qt::AlignHCenter);
    // The click handler holds the session weakly and takes a strong reference for the length of
    // the release call.
    std::weak_ptr<TerminalSession> weak = tab_;
    QObject::connect(unlock_, &QPushButton::clicked, this, [this, weak] {
        if (auto session = weak.lock())
            session->releaseAIControl("human_unlock");
        // The person took the tab back to type in it: the keys go to the terminal again, not
        // to a button that is about to go.
        if (covered_)
            covered_->setFocus(Qt::OtherFocusReason);
    });
    styleCard();
    if (covered_)
        covered_->installEventFilter(this);
    // The lease is announced before it is stored: the mask looks once the change has landed.
    QPointer<TerminalAIControlMask> guard(this);
    // The pointer is checked when the signal fires and again when the queued call runs, as the
    // mask can be destroyed in between. The lease passed in goes unused, because follow() reads
    // the current one.
    leaseChanges_ = tab_->aiLease.changes().connect([guard](const std::optional<TerminalAILease>&) {
        if (guard)
            QMetaObject::invokeMethod(
                guard.data(),
                [guard] {
                    if (guard)
                        guard->follow();
                },
                Qt::QueuedConnection);
    });
    follow();
}

TerminalAIControlMask::~TerminalAIControlMask()
{
    if (covered_)
        covered_->removeEventFilter(this);
}

void TerminalAIControlMask::setSkin(TerminalVisualSkin skin)
{
    // The tab's leaf hands the skin over on every change of the tab (output among them): style
    // sheets are parsed again only for a new skin.
    if (skin == skin_)
        return;
    // Stored first, because styleCard() and the repaint both take their colours from skin_.
    skin_ = skin;
    styleCard();
    update();
}

void TerminalAIControlMask::styleCard()
{
    const QColor accent = qColor(skin_.accent());
    unlock_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; "
                                          "padding: 5px 14px; font-weight: 600; }")
                               .arg(accent.name()));
    const QColor ink = primaryTextColor(skin_.isDarkColorScheme());
    for (auto* label : {symbol_, title_, description_})
        label->setStyleSheet(QStringLiteral("color: %1;").arg(ink.name()));
}

void TerminalAIControlMask::follow()
{
    // isHidden() is true for a widget that is hidden itself, not for one that merely has a hidden
    // ancestor, so the mask stays ready in a tab that is out of view.
    const bool leased = tab_->aiLease().has_value();
    // The terminal may have moved on to another pane or panel, which has a mask of its own.
    if (!leased || !covered_ || covered_->parentWidget() != parentWidget() || covered_->isHidden()) {
        hide();
        return;
    }
    // Both widgets have the same parent, as checked above, so the geometry needs no mapping.
    setGeometry(covered_->geometry());
    // The explanation takes its full width where the terminal has room for it.
    description_->setFixedWidth(std::clamp(width() - 2 * cardPadding - 16, 120, descriptionWidth));
    // The height of wrapped text depends on the width just fixed, so the card is measured after
    // it. A card 528 wide in a mask 800 wide starts at x = 136.
    card_->adjustSize();
    const QSize hint = card_->sizeHint();
    card_->setGeometry(QRect(QPoint((width() - hint.width()) / 2, (height() - hint.height()) / 2), hint));
    show();
    raise();
}

bool TerminalAIControlMask::eventFilter(QObject* watched, QEvent* event)
{
    // The widget already has its new geometry when Resize or Move arrives, so follow() reads
    // current values. The event is observed, not consumed.
    if (watched == covered_
        && (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show
            || event->type() == QEvent::Hide || event->type() == QEvent::ParentChange))
        follow();
    return QWidget::eventFilter(watched, event);
}

void TerminalAIControlMask::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tint = qColor(skin_.accent());
    tint.setAlphaF(backdropOpacity);
    painter.fillRect(rect(), tint);
    // The card's background is painted here, in the mask's coordinates; its labels and button are
    // child widgets and appear on top.
    const QRectF card = QRectF(card_->geometry());
    QPainterPath rounded;
    rounded.addRoundedRect(card, cardRadius, cardRadius);
    QColor fill = qColor(skin_.terminalBackgroundColor());
    fill.setAlphaF(cardOpacity);
    painter.fillPath(rounded, fill);
    QPainterPath border;
    // Half a pixel of inset keeps the one-pixel pen, which is centred on the path, inside the
    // card's edge.
    border.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), cardRadius, cardRadius);
    painter.setPen(QPen(qColor(skin_.hairline()), 1));
    painter.drawPath(border);
}

// Clicks anywhere but on the button stay here: the terminal underneath never sees them.
void TerminalAIControlMask::mousePressEvent(QMouseEvent* event) { event->accept(); }
void TerminalAIControlMask::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void TerminalAIControlMask::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
void TerminalAIControlMask::wheelEvent(QWheelEvent* event) { event->accept(); }

} // namespace corvane::ui
