#include "app/ui/tunnel/SessionTunnelInspectorView.h"

#include "app/features/tunnel/SessionTunnelTexts.h"
#include "app/model/L10n.h"
#include "app/ui/SkinStyle.h"
#include "app/ui/tasks/TaskPanelStyle.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

using taskpanel::TextStyle;

QString qs(const std::string& s) { return QString::fromStdString(s); }
QString localized(std::string_view key) { return qs(L10n::string(key)); }

const QColor orange(230, 140, 20);
const QColor green(52, 168, 83);
const QColor red(217, 48, 37);

QString colored(const QColor& color) { return QStringLiteral("color: %1;").arg(color.name(QColor::HexRgb)); }

struct PhaseLook {
    const char* symbol;
    QColor color;
};

PhaseLook look(SessionTunnelPhase phase)
{
    switch (phase) {
    case SessionTunnelPhase::starting: return {"hourglass", orange};
    case SessionTunnelPhase::running: return {"circle.fill", green};
    case SessionTunnelPhase::stopping: return {"stopwatch", orange};
    case SessionTunnelPhase::failed: return {"xmark.circle.fill", red};
    }
    return {"xmark.circle.fill", red};
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

QLabel* symbol(const char* name, TextStyle style, const QColor& color, QWidget* parent)
{
    auto* l = taskpanel::label(symbolGlyph(QString::fromUtf8(name)), style, parent);
    l->setProperty("symbolName", QString::fromUtf8(name));
    l->setStyleSheet(colored(color));
    return l;
}

// A rounded card in the skin's control fill, outlined by its hairline.
QFrame* card(const TerminalVisualSkin& skin, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("sessionTunnelCard"));
    frame->setStyleSheet(QStringLiteral("QFrame#sessionTunnelCard { background: %1; border: 1px solid %2; "
                                        "border-radius: 8px; }")
                             .arg(cssColor(skin.controlFill()), cssColor(skin.hairline())));
    return frame;
}

} // namespace

QString SessionTunnelInspectorView::uptimeValue(const std::optional<Date>& startedAt, Date now)
{
    if (!startedAt)
        return QStringLiteral("\u2014");
    return qs(SessionTunnelTexts::uptimeText(now.secondsSince(*startedAt)));
}

SessionTunnelInspectorView::SessionTunnelInspectorView(std::shared_ptr<TerminalSession> tab,
                                                       TerminalPreferences& preferences,
                                                       std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent), tab_(std::move(tab)), preferences_(preferences), onDismiss_(std::move(onDismiss))
{
    setObjectName(QStringLiteral("session-tunnel-panel"));
    setFixedWidth(panelWidth);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 0, 0, 0); // the hairline along the leading edge
    outer->setSpacing(0);
    body_ = outer;
    uptimeTimer_ = new QTimer(this);
    uptimeTimer_->setInterval(1000);
    connect(uptimeTimer_, &QTimer::timeout, this, [this] { refreshValues(); });
    shown_ = tab_->sessionTunnelStatus();
    statusChanges_ = tab_->sessionTunnelStatus.changes().connect(
        [this](const std::optional<SessionTunnelStatus>& status) { statusChanged(status); });
    preferenceChanges_ = preferences_.objectWillChange.connect([this] {
        // Announced before the change: drawn once the settings hold their new values.
        QTimer::singleShot(0, this, [this] {
            rebuild();
            QWidget::update();
        });
    });
    rebuild();
}

void SessionTunnelInspectorView::statusChanged(const std::optional<SessionTunnelStatus>& status)
{
    const bool layout = sameLayout(shown_, status);
    shown_ = status;
    if (!status) {
        rebuild();
        if (onDismiss_)
            onDismiss_();
        return;
    }
    if (layout)
        refreshValues();
    else
        rebuild();
}

bool SessionTunnelInspectorView::sameLayout(const std::optional<SessionTunnelStatus>& a,
                                            const std::optional<SessionTunnelStatus>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    if (a->phase != b->phase || a->configuration != b->configuration || a->errorMessage != b->errorMessage
        || a->startedAt.has_value() != b->startedAt.has_value() || a->clients.size() != b->clients.size())
        return false;
    for (std::size_t i = 0; i < a->clients.size(); ++i)
        if (a->clients[i].id != b->clients[i].id || a->clients[i].endpoint != b->clients[i].endpoint)
            return false;
    return true;
}

void SessionTunnelInspectorView::rebuild()
{
    // A control that had the keys, such as the stop button just pressed, leaves them with the
    // panel instead of letting them move on to the next widget of the window.
    const bool hadFocus = content_ && content_->isAncestorOf(QApplication::focusWidget());
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    if (content_) {
        // Out of the panel at once; deleted once the event that rebuilt it is over.
        content_->hide();
        content_->setParent(nullptr);
        content_->deleteLater();
    }
    uptime_ = transferred_ = connectionCount_ = nullptr;
    traffic_.clear();
    const auto skin = preferences_.skin();
    const QColor ink = primaryTextColor(skin.isDarkColorScheme());
    content_ = new QWidget(this);
    content_->setStyleSheet(
        taskpanel::styleSheet(ink)
        + QStringLiteral(" QFrame[frameShape=\"4\"] { color: %1; }").arg(cssColor(skin.hairline())));
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    body_->addWidget(content_);

    auto* header = new QWidget(content_);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 12, 14, 12);
    headerRow->setSpacing(8);
    headerRow->addWidget(symbol("arrow.left.arrow.right", TextStyle::headline, qColor(skin.accent()), header));
    auto* title = taskpanel::label(localized("session_tunnel.title"), TextStyle::headline, header);
    title->setObjectName(QStringLiteral("sessionTunnelInspector"));
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    auto* pin = taskpanel::label(symbolGlyph(QStringLiteral("pin")), TextStyle::callout, header, QFont::Normal, false,
                                 0.62);
    pin->setAccessibleName({});
    headerRow->addWidget(pin);
    column->addWidget(header);
    column->addWidget(divider(content_));

    if (!shown_) {
        column->addStretch(1);
        uptimeTimer_->stop();
        return;
    }
    const auto& status = *shown_;
    const auto& configuration = status.configuration;

    auto* scroll = new QScrollArea(content_);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* sections = new QWidget;
    auto* stack = new QVBoxLayout(sections);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(18);

    // Phase and name.
    auto* phase = new QVBoxLayout;
    phase->setSpacing(10);
    const auto phaseLook = look(status.phase);
    auto* phaseRow = new QWidget(sections);
    phaseRow->setObjectName(QStringLiteral("sessionTunnelPhase.") + QString::fromUtf8(toString(status.phase).data()));
    auto* phaseLayout = new QHBoxLayout(phaseRow);
    phaseLayout->setContentsMargins(0, 0, 0, 0);
    phaseLayout->setSpacing(6);
    phaseLayout->addWidget(symbol(phaseLook.symbol, TextStyle::callout, phaseLook.color, phaseRow));
    auto* phaseTitle = taskpanel::label(localized("session_tunnel.phase." + std::string(toString(status.phase))),
                                        TextStyle::callout, phaseRow, QFont::DemiBold);
    phaseTitle->setStyleSheet(colored(phaseLook.color));
    phaseLayout->addWidget(phaseTitle, 1);
    phase->addWidget(phaseRow);
    auto* nameCard = card(skin, sections);
    auto* nameRow = new QHBoxLayout(nameCard);
    nameRow->setContentsMargins(10, 9, 10, 9);
    nameRow->setSpacing(8);
    nameRow->addWidget(symbol("cylinder.split.1x2", TextStyle::title3, ink, nameCard));
    auto* name = taskpanel::label(qs(configuration.displayName()), TextStyle::title3, nameCard, QFont::DemiBold);
    name->setObjectName(QStringLiteral("sessionTunnelName"));
    nameRow->addWidget(name, 1);
    phase->addWidget(nameCard);
    stack->addLayout(phase);

    // The route: local endpoint, the tab's session, the remote endpoint.
    auto* route = new QVBoxLayout;
    route->setSpacing(11);
    const auto routeRow = [&](const char* icon, const char* key, const char* id, const QString& value, bool copy) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* glyph = symbol(icon, TextStyle::callout, green, sections);
        glyph->setFixedWidth(18);
        row->addWidget(glyph, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->addWidget(taskpanel::label(localized(key), TextStyle::caption, sections, QFont::DemiBold));
        auto* text = taskpanel::label(value, TextStyle::caption, sections, QFont::Normal, true, 0.62);
        text->setObjectName(QString::fromUtf8(id));
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setWordWrap(true);
        texts->addWidget(text);
        row->addLayout(texts, 1);
        row->addSpacing(4);
        if (copy) {
            auto* button = new QToolButton(sections);
            button->setObjectName(QStringLiteral("sessionTunnelCopyLocalEndpoint"));
            button->setAutoRaise(true);
            button->setText(symbolGlyph(QStringLiteral("doc.on.doc")));
            button->setProperty("symbolName", QStringLiteral("doc.on.doc"));
            button->setToolTip(localized("session_tunnel.copy_local_endpoint"));
            button->setAccessibleName(localized("session_tunnel.copy_local_endpoint"));
            const auto endpoint = qs(configuration.localEndpoint());
            connect(button, &QToolButton::clicked, this, [endpoint] {
                auto* clipboard = QApplication::clipboard();
                clipboard->clear();
                clipboard->setText(endpoint);
            });
            row->addWidget(button, 0, Qt::AlignTop);
        }
        route->addLayout(row);
    };
    const auto insetDivider = [&] {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(13, 0, 0, 0);
        row->addWidget(divider(sections));
        route->addLayout(row);
    };
    routeRow("desktopcomputer", "session_tunnel.route.local", "sessionTunnelRoute.local",
             qs(configuration.localEndpoint()), true);
    insetDivider();
    routeRow("terminal", "session_tunnel.route.session", "sessionTunnelRoute.session",
             qs(SessionTunnelTexts::currentSessionText(*tab_)), false);
    insetDivider();
    routeRow("server.rack", "session_tunnel.route.remote", "sessionTunnelRoute.remote",
             qs(configuration.remoteEndpoint()), false);
    auto* reach = taskpanel::label(localized("session_tunnel.local_users_notice"), TextStyle::caption2, sections,
                                   QFont::Normal, false, 0.42);
    reach->setObjectName(QStringLiteral("session_tunnel.local_users_notice"));
    reach->setWordWrap(true);
    route->addWidget(reach);
    stack->addLayout(route);

    // Uptime and traffic.
    auto* stats = card(skin, sections);
    auto* statsColumn = new QVBoxLayout(stats);
    statsColumn->setContentsMargins(0, 0, 0, 0);
    statsColumn->setSpacing(0);
    const auto statRow = [&](const char* key, const char* id) {
        auto* row = new QWidget(stats);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(10, 9, 10, 9);
        layout->addWidget(taskpanel::label(localized(key), TextStyle::caption, row));
        layout->addStretch(1);
        auto* value = taskpanel::label({}, TextStyle::caption, row, QFont::Medium, true);
        value->setObjectName(QString::fromUtf8(id));
        layout->addWidget(value);
        statsColumn->addWidget(row);
        return value;
    };
    uptime_ = statRow("session_tunnel.uptime", "sessionTunnelUptime");
    statsColumn->addWidget(divider(stats));
    transferred_ = statRow("session_tunnel.transferred", "sessionTunnelTransferred");
    stack->addWidget(stats);

    // The open connections.
    auto* connections = new QVBoxLayout;
    connections->setSpacing(8);
    auto* heading = new QHBoxLayout;
    heading->addWidget(
        taskpanel::label(localized("session_tunnel.connections"), TextStyle::caption, sections, QFont::DemiBold));
    heading->addStretch(1);
    connectionCount_ = taskpanel::label({}, TextStyle::caption, sections, QFont::Normal, true, 0.62);
    connectionCount_->setObjectName(QStringLiteral("sessionTunnelConnectionCount"));
    heading->addWidget(connectionCount_);
    connections->addLayout(heading);
    for (const auto& client : status.clients) {
        auto* row = new QWidget(sections);
        row->setObjectName(QStringLiteral("sessionTunnelConnection-") + QString::number(client.id));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 3, 0, 3);
        layout->setSpacing(8);
        layout->addWidget(symbol("network", TextStyle::callout, qColor(skin.accent()), row));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* endpoint = taskpanel::label(qs(client.endpoint), TextStyle::caption, row, QFont::Normal, true);
        endpoint->setWordWrap(false);
        texts->addWidget(endpoint);
        auto* traffic = taskpanel::label({}, TextStyle::caption2, row, QFont::Normal, true, 0.62);
        texts->addWidget(traffic);
        traffic_[client.id] = traffic;
        layout->addLayout(texts, 1);
        connections->addWidget(row);
    }
    if (status.clients.empty()) {
        auto* empty = taskpanel::label(localized("session_tunnel.connections.empty"), TextStyle::caption2, sections,
                                       QFont::Normal, false, 0.42);
        empty->setObjectName(QStringLiteral("sessionTunnelConnectionsEmpty"));
        connections->addWidget(empty);
    }
    stack->addLayout(connections);

    if (status.errorMessage) {
        auto* error = taskpanel::label(symbolGlyph(QStringLiteral("exclamationmark.triangle.fill"))
                                           + QStringLiteral("  ") + qs(*status.errorMessage),
                                       TextStyle::caption, sections);
        error->setObjectName(QStringLiteral("sessionTunnelError"));
        error->setStyleSheet(colored(red));
        error->setWordWrap(true);
        stack->addWidget(error);
    }
    stack->addStretch(1);
    scroll->setWidget(sections);
    // The panel's gradient shows through; setting the widget made it fill its background.
    scroll->viewport()->setAutoFillBackground(false);
    sections->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    column->addWidget(divider(content_));

    // Stop while the tunnel lives; Close once it failed.
    auto* actions = new QVBoxLayout;
    actions->setContentsMargins(14, 14, 14, 14);
    actions->setSpacing(10);
    std::weak_ptr<TerminalSession> weakTab = tab_;
    if (status.isActive()) {
        auto* warning = taskpanel::label(symbolGlyph(QStringLiteral("exclamationmark.triangle.fill"))
                                             + QStringLiteral("  ") + localized("session_tunnel.close_tab_warning"),
                                         TextStyle::caption, content_);
        warning->setStyleSheet(colored(orange));
        warning->setWordWrap(true);
        actions->addWidget(warning);
        auto* stop = new QPushButton(localized("session_tunnel.stop"), content_);
        stop->setObjectName(QStringLiteral("sessionTunnelStopButton"));
        stop->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(red.name()));
        connect(stop, &QPushButton::clicked, this, [weakTab] {
            if (auto t = weakTab.lock())
                t->stopSessionTunnel();
        });
        actions->addWidget(stop);
    } else {
        auto* close = new QPushButton(localized("action.close"), content_);
        close->setObjectName(QStringLiteral("sessionTunnelCloseButton"));
        connect(close, &QPushButton::clicked, this, [weakTab] {
            if (auto t = weakTab.lock())
                t->sessionTunnelStatus.set(std::nullopt);
        });
        actions->addWidget(close);
    }
    column->addLayout(actions);
    if (hadFocus)
        if (auto* button = content_->findChild<QPushButton*>()) // stop or close
            button->setFocus(Qt::OtherFocusReason);

    if (status.startedAt)
        uptimeTimer_->start();
    else
        uptimeTimer_->stop();
    refreshValues();
}

void SessionTunnelInspectorView::refreshValues()
{
    if (!shown_ || !uptime_)
        return;
    const auto& status = *shown_;
    uptime_->setText(uptimeValue(status.startedAt, Date::now()));
    transferred_->setText(qs(SessionTunnelTexts::byteCountText(status.totalTransferredBytes())));
    connectionCount_->setText(QString::number(status.clients.size()));
    for (const auto& client : status.clients)
        if (const auto it = traffic_.find(client.id); it != traffic_.end())
            it->second->setText(qs(L10n::format("session_tunnel.connection_traffic",
                                                {SessionTunnelTexts::byteCountText(client.uploadedBytes),
                                                 SessionTunnelTexts::byteCountText(client.downloadedBytes)})));
}

void SessionTunnelInspectorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const auto skin = preferences_.skin();
    const auto stops = skin.sidebarGradient();
    QLinearGradient gradient(0, 0, 0, height());
    for (std::size_t i = 0; i < stops.size(); ++i)
        gradient.setColorAt(stops.size() > 1 ? static_cast<double>(i) / static_cast<double>(stops.size() - 1) : 0,
                            qColor(stops[i]));
    if (stops.empty())
        painter.fillRect(rect(), qColor(skin.controlFill()));
    else
        painter.fillRect(rect(), gradient);
    painter.fillRect(QRect(0, 0, 1, height()), qColor(skin.hairline()));
}

} // namespace corvane::ui
