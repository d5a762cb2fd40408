#include "app/ui/tunnel/SessionTunnelMask.h"

#include "app/model/L10n.h"
#include "app/ui/SkinStyle.h"
#include "app/ui/tasks/TaskPanelStyle.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace corvane::ui {

namespace {

using taskpanel::TextStyle;

QString localized(std::string_view key) { return QString::fromStdString(L10n::string(key)); }

constexpr int fadeMilliseconds = 150;
constexpr int summaryWidth = 420;

} // namespace

std::string_view SessionTunnelMaskView::titleKey(SessionTunnelPhase phase)
{
    switch (phase) {
    case SessionTunnelPhase::starting: return "session_tunnel.mask.starting";
    case SessionTunnelPhase::running: return "session_tunnel.mask.running";
    case SessionTunnelPhase::stopping: return "session_tunnel.mask.stopping";
    case SessionTunnelPhase::failed: return "session_tunnel.mask.failed";
    }
    return "session_tunnel.mask.failed";
}

QColor SessionTunnelMaskView::dotColor(SessionTunnelPhase phase)
{
    return phase == SessionTunnelPhase::failed ? QColor(217, 48, 37) : QColor(52, 168, 83);
}

SessionTunnelMaskView::SessionTunnelMaskView(const SessionTunnelStatus& status, const TerminalVisualSkin& skin,
                                             QWidget* parent)
    : QWidget(parent), skin_(skin)
{
    setObjectName(QStringLiteral("sessionTunnelMask"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_NoMousePropagation);
    const QColor ink = primaryTextColor(skin_.isDarkColorScheme());
    setStyleSheet(taskpanel::styleSheet(ink));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* plate = new QWidget(this);
    auto* stack = new QVBoxLayout(plate);
    stack->setContentsMargins(18, 18, 18, 18);
    stack->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(9);
    auto* link = taskpanel::label(symbolGlyph(QStringLiteral("link")), TextStyle::title2, plate, QFont::Medium);
    link->setProperty("symbolName", QStringLiteral("link"));
    dot_ = new QWidget(plate);
    dot_->setObjectName(QStringLiteral("sessionTunnelMaskDot"));
    dot_->setFixedSize(10, 10);
    title_ = taskpanel::label({}, TextStyle::title3, plate, QFont::DemiBold);
    title_->setObjectName(QStringLiteral("sessionTunnelMaskTitle"));
    row->addStretch(1);
    row->addWidget(link);
    row->addWidget(dot_);
    row->addWidget(title_);
    row->addStretch(1);
    stack->addLayout(row);
    auto* summary = taskpanel::label(localized("session_tunnel.mask.summary"), TextStyle::callout, plate, QFont::Normal,
                                     false, 0.62);
    summary->setObjectName(QStringLiteral("sessionTunnelMaskSummary"));
    summary->setAlignment(Qt::AlignCenter);
    summary->setWordWrap(true);
    summary->setFixedWidth(summaryWidth);
    summary->setMinimumHeight(summary->heightForWidth(summaryWidth));
    stack->addWidget(summary, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    outer->addWidget(plate, 0, Qt::AlignCenter);
    outer->addStretch(1);
    // One element for assistive tools: the title as its name, the summary as its value.
    setAccessibleDescription(localized("session_tunnel.mask.summary"));
    setStatus(status);
}

void SessionTunnelMaskView::setStatus(const SessionTunnelStatus& status)
{
    phase_ = status.phase;
    const auto title = localized(titleKey(phase_));
    title_->setText(title);
    setAccessibleName(title);
    dot_->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 5px;").arg(dotColor(phase_).name(QColor::HexRgb)));
}

void SessionTunnelMaskView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor background = qColor(skin_.terminalBackgroundColor());
    background.setAlphaF(0.82f);
    painter.fillRect(rect(), background);
}

// Every pointer event ends here: nothing beneath the mask can be clicked, dragged or scrolled.
void SessionTunnelMaskView::mousePressEvent(QMouseEvent* event) { event->accept(); }
void SessionTunnelMaskView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void SessionTunnelMaskView::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
void SessionTunnelMaskView::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
void SessionTunnelMaskView::wheelEvent(QWheelEvent* event) { event->accept(); }

SessionTunnelMaskContainer::SessionTunnelMaskContainer(std::shared_ptr<TerminalSession> tab,
                                                       const TerminalVisualSkin& skin, QWidget* parent)
    : QWidget(parent), tab_(std::move(tab)), skin_(skin)
{
    setObjectName(QStringLiteral("sessionTunnelMaskContainer"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    changes_ = tab_->sessionTunnelStatus.changes().connect(
        [this](const std::optional<SessionTunnelStatus>& status) { follow(status); });
    follow(tab_->sessionTunnelStatus());
}

void SessionTunnelMaskContainer::cover(const QRect& area)
{
    setGeometry(area);
    if (isVisible())
        raise();
}

void SessionTunnelMaskContainer::follow(const std::optional<SessionTunnelStatus>& status)
{
    const bool active = status && status->isActive();
    if (active && mask_) {
        // Traffic and connections leave the texts alone; only a new phase redraws them.
        if (mask_->phase() != status->phase)
            mask_->setStatus(*status);
        return;
    }
    if (active) {
        mask_ = new SessionTunnelMaskView(*status, skin_, this);
        layout()->addWidget(mask_);
        auto* effect = new QGraphicsOpacityEffect(mask_);
        mask_->setGraphicsEffect(effect);
        auto* fade = new QPropertyAnimation(effect, "opacity", mask_);
        fade->setDuration(fadeMilliseconds);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        show();
        raise();
        return;
    }
    if (!mask_) {
        hide();
        return;
    }
    // The terminal is usable again at once; the plate only fades.
    auto* leaving = std::exchange(mask_, nullptr);
    leaving->setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(leaving->graphicsEffect());
    if (!effect) {
        delete leaving;
        hide();
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        return;
    }
    auto* fade = new QPropertyAnimation(effect, "opacity", leaving);
    fade->setDuration(fadeMilliseconds);
    fade->setStartValue(effect->opacity());
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, this, [this, leaving] {
        leaving->deleteLater();
        if (!mask_) {
            hide();
            setAttribute(Qt::WA_TransparentForMouseEvents, false);
        }
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace corvane::ui
