#include "app/ui/window/SSHReconnectOverlay.h"

#include "app/model/L10n.h"
#include "app/ui/SkinStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {
QString text(std::string_view key) { return QString::fromStdString(L10n::string(key)); }
} // namespace

bool needsManualSSHReconnect(TerminalSession& tab)
{
    if (!tab.launchConfiguration.isSSH())
        return false;
    if (tab.runtimeConnectionIssue() == TerminalRuntimePresentationIssue::sessionEnded)
        return false;
    if (tab.state().running)
        return false;
    if (!tab.didCreateController())
        return true;
    return !tab.controller().isProcessRunning();
}

void reconnectSSHManually(TerminalSession& tab)
{
    if (!needsManualSSHReconnect(tab))
        return;
    tab.controller().reconnectSSH();
    tab.state.set(TerminalSession::State::makeRunning());
}

SSHReconnectOverlay::SSHReconnectOverlay(std::shared_ptr<TerminalSession> tab, TerminalVisualSkin skin, QWidget* parent)
    : QWidget(parent), tab_(std::move(tab)), skin_(skin)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 18);
    column->addStretch(1);
    card_ = new QWidget(this);
    auto* row = new QHBoxLayout(card_);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    auto* symbol = new QLabel(symbolGlyph(QStringLiteral("arrow.clockwise.circle.fill")), card_);
    symbol->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(skin_.accent())));
    row->addWidget(symbol);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(text("ssh.reconnect.manual_title"), card_);
    QFont caption = title->font();
    caption.setWeight(QFont::DemiBold);
    title->setFont(caption);
    texts->addWidget(title);
    auto* summary = new QLabel(text("ssh.reconnect.manual_summary"), card_);
    QFont small = summary->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    summary->setFont(small);
    texts->addWidget(summary);
    row->addLayout(texts);
    button_ = new QPushButton(
        symbolGlyph(QStringLiteral("arrow.clockwise")) + QLatin1Char(' ') + text("ssh.reconnect.manual_button"), card_);
    button_->setDefault(true);
    QObject::connect(button_, &QPushButton::clicked, this, [weak = std::weak_ptr<TerminalSession>(tab_)] {
        if (auto tab = weak.lock())
            reconnectSSHManually(*tab);
    });
    row->addWidget(button_);
    column->addWidget(card_, 0, Qt::AlignHCenter);
}

void SSHReconnectOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(card_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(path, palette().color(QPalette::Window));
    painter.setPen(QPen(qColor(skin_.hairline()), 1));
    painter.drawPath(path);
}

} // namespace corvane::ui
