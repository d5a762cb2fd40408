#include "app/ui/tunnel/SessionTunnelCreateSheet.h"

#include "app/features/tunnel/SessionTunnelTexts.h"
#include "app/features/tunnel/SessionTunnelWorkspace.h"
#include "app/model/L10n.h"
#include "app/ui/SkinStyle.h"
#include "app/ui/tasks/TaskPanelStyle.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

using taskpanel::TextStyle;

QString qs(const std::string& s) { return QString::fromStdString(s); }
QString localized(std::string_view key) { return qs(L10n::string(key)); }

QLabel* caption(std::string_view key, QWidget* parent)
{
    return taskpanel::label(localized(key), TextStyle::caption, parent, QFont::DemiBold, false, 0.62);
}

QVBoxLayout* column(int spacing)
{
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A label of a symbol and a text.
QWidget* symbolLabel(const QString& symbol, const QString& text, TextStyle style, QFont::Weight weight,
                     const QColor& color, bool wraps, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = taskpanel::label(symbolGlyph(symbol), style, row, weight);
    icon->setProperty("symbolName", symbol);
    auto* body = taskpanel::label(text, style, row, weight);
    body->setWordWrap(wraps);
    for (auto* l : {icon, body})
        l->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(body, 1);
    return row;
}

QLineEdit* field(const char* objectName, const QString& text, std::string_view placeholder, QWidget* parent)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(QString::fromUtf8(objectName));
    edit->setPlaceholderText(localized(placeholder));
    return edit;
}

// An integer field: plain decimal digits, no grouping, in every locale. A text that is no
// integer leaves the value as it was.
QLineEdit* integerField(const char* objectName, std::int64_t& value, QWidget* parent)
{
    auto* edit = field(objectName, QString::number(value), "session_tunnel.port", parent);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]{0,18}")), edit));
    edit->setFixedWidth(112);
    QObject::connect(edit, &QLineEdit::textEdited, edit, [&value](const QString& text) {
        bool ok = false;
        const auto parsed = text.toLongLong(&ok);
        if (ok)
            value = parsed;
    });
    return edit;
}

// A captioned host and port row with its help text.
QVBoxLayout* endpoint(std::string_view captionKey, QLineEdit* host, QLineEdit* port, std::string_view helpKey,
                      QWidget* parent)
{
    auto* section = column(6);
    section->addWidget(caption(captionKey, parent));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(host, 1);
    row->addWidget(taskpanel::label(QStringLiteral(":"), TextStyle::callout, parent, QFont::Normal, false, 0.62));
    row->addWidget(port);
    section->addLayout(row);
    auto* help = taskpanel::label(localized(helpKey), TextStyle::caption2, parent, QFont::Normal, false, 0.42);
    help->setWordWrap(true);
    section->addWidget(help);
    return section;
}

} // namespace

SessionTunnelCreateSheet::SessionTunnelCreateSheet(std::shared_ptr<TerminalSession> tab,
                                                   std::vector<SessionTunnelPreset> presets, Presented isPresented,
                                                   StartHandler onStart, QWidget* parent)
    : QDialog(parent), tab_(std::move(tab)), isPresented_(std::move(isPresented)), onStart_(std::move(onStart))
{
    setObjectName(QStringLiteral("sessionTunnelCreateSheet"));
    setModal(true);
    setWindowTitle(localized("session_tunnel.create.title"));
    setFixedWidth(sheetWidth);
    const QColor ink = palette().color(QPalette::WindowText);
    setStyleSheet(taskpanel::styleSheet(ink));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(22, 22, 22, 22);
    outer->setSpacing(18);

    // Header.
    auto* header = column(4);
    header->addWidget(
        taskpanel::label(localized("session_tunnel.create.title"), TextStyle::title3, this, QFont::DemiBold));
    auto* subtitle = taskpanel::label(localized("session_tunnel.create.subtitle"), TextStyle::callout, this,
                                      QFont::Normal, false, 0.62);
    subtitle->setWordWrap(true);
    header->addWidget(subtitle);
    outer->addLayout(header);

    // The tab the tunnel runs in.
    auto* current = column(6);
    current->addWidget(caption("session_tunnel.current_session", this));
    auto* sessionLine = taskpanel::label(symbolGlyph(QStringLiteral("terminal")) + QStringLiteral("  ")
                                             + qs(tab_ ? SessionTunnelTexts::currentSessionText(*tab_) : std::string()),
                                         TextStyle::callout, this, QFont::Normal, true);
    sessionLine->setObjectName(QStringLiteral("sessionTunnelCurrentSession"));
    sessionLine->setStyleSheet(
        QStringLiteral("background: rgba(%1, %2, %3, %4); border-radius: 7px; padding: 8px 10px;")
            .arg(ink.red())
            .arg(ink.green())
            .arg(ink.blue())
            .arg(0.18 * 0.45));
    sessionLine->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    current->addWidget(sessionLine);
    outer->addLayout(current);

    // The form.
    auto* form = column(14);
    if (!presets.empty()) {
        auto* recent = column(7);
        recent->addWidget(caption("session_tunnel.recent_presets", this));
        auto* strip = new QWidget;
        auto* row = new QHBoxLayout(strip);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        for (const auto& preset : presets) {
            auto* button = new QPushButton(strip);
            button->setObjectName(QStringLiteral("sessionTunnelPreset-") + qs(preset.id.toString()));
            button->setAutoDefault(false);
            auto* lines = new QVBoxLayout(button);
            lines->setContentsMargins(10, 7, 10, 7);
            lines->setSpacing(2);
            const auto name = preset.name.empty() ? L10n::string("session_tunnel.default_name") : preset.name;
            auto* title = taskpanel::label(qs(name), TextStyle::caption, button, QFont::DemiBold);
            auto* route = taskpanel::label(
                qs(SessionTunnelTexts::presetRouteText(preset.targetHost, preset.targetPort, preset.localPort)),
                TextStyle::caption2, button, QFont::Normal, true, 0.62);
            for (auto* l : {title, route}) {
                l->setAttribute(Qt::WA_TransparentForMouseEvents);
                lines->addWidget(l);
            }
            button->setMinimumSize(lines->sizeHint());
            connect(button, &QPushButton::clicked, this, [this, preset] { applyPreset(preset); });
            row->addWidget(button);
        }
        row->addStretch(1);
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("sessionTunnelPresets"));
        scroll->setWidget(strip);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setFixedHeight(strip->sizeHint().height());
        recent->addWidget(scroll);
        form->addLayout(recent);
    }

    hostField_ = field("sessionTunnelTargetHost", qs(targetHost_), "session_tunnel.host", this);
    connect(hostField_, &QLineEdit::textEdited, this,
            [this](const QString& text) { targetHost_ = text.toStdString(); });
    targetPortField_ = integerField("sessionTunnelTargetPort", targetPort_, this);
    form->addLayout(endpoint("session_tunnel.remote_target", hostField_, targetPortField_,
                             "session_tunnel.remote_target.help", this));

    auto* arrowRow = new QHBoxLayout;
    arrowRow->setSpacing(10);
    auto* arrow = taskpanel::label(symbolGlyph(QStringLiteral("arrow.down")), TextStyle::callout, this, QFont::Normal,
                                   false, 0.62);
    arrow->setProperty("symbolName", QStringLiteral("arrow.down"));
    arrowRow->addWidget(arrow);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    arrowRow->addWidget(divider, 1);
    form->addLayout(arrowRow);

    auto* localHost = field("sessionTunnelLocalHost", QStringLiteral("127.0.0.1"), "session_tunnel.host", this);
    localHost->setEnabled(false);
    localHost->setReadOnly(true);
    localPortField_ = integerField("sessionTunnelLocalPort", localPort_, this);
    form->addLayout(endpoint("session_tunnel.local_listener", localHost, localPortField_,
                             "session_tunnel.local_listener.help", this));

    auto* naming = column(6);
    naming->addWidget(caption("session_tunnel.name", this));
    nameField_ = field("sessionTunnelName", qs(name_), "session_tunnel.name.placeholder", this);
    connect(nameField_, &QLineEdit::textEdited, this, [this](const QString& text) { name_ = text.toStdString(); });
    naming->addWidget(nameField_);
    form->addLayout(naming);
    outer->addLayout(form);

    // What the user should know before starting.
    auto* notices = column(7);
    auto* loopback = symbolLabel(QStringLiteral("lock.shield.fill"), localized("session_tunnel.loopback_only"),
                                 TextStyle::caption, QFont::Medium, QColor(52, 168, 83), false, this);
    loopback->setObjectName(QStringLiteral("sessionTunnelLoopbackNotice"));
    notices->addWidget(loopback);
    for (const auto* key : {"session_tunnel.local_users_notice", "session_tunnel.create.terminal_notice"}) {
        auto* notice = taskpanel::label(localized(key), TextStyle::caption, this, QFont::Normal, false, 0.62);
        notice->setObjectName(QString::fromUtf8(key));
        notice->setWordWrap(true);
        notices->addWidget(notice);
    }
    outer->addLayout(notices);

    errorLine_ = new QLabel(this);
    errorLine_->setObjectName(QStringLiteral("sessionTunnelCreateError"));
    errorLine_->setFont(taskpanel::font(TextStyle::caption));
    errorLine_->setWordWrap(true);
    errorLine_->setStyleSheet(QStringLiteral("color: #d93025;"));
    errorLine_->hide();
    outer->addWidget(errorLine_);

    auto* buttons = new QHBoxLayout;
    auto* cancelButton = new QPushButton(localized("action.cancel"), this);
    cancelButton->setObjectName(QStringLiteral("sessionTunnelCancelButton"));
    cancelButton->setAutoDefault(false);
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    auto* startButton = new QPushButton(localized("session_tunnel.start"), this);
    startButton->setObjectName(QStringLiteral("sessionTunnelStartButton"));
    startButton->setDefault(true);
    connect(startButton, &QPushButton::clicked, this, [this] { start(); });
    buttons->addWidget(cancelButton);
    buttons->addStretch(1);
    buttons->addWidget(startButton);
    outer->addLayout(buttons);
    fitHeight();
}

void SessionTunnelCreateSheet::fitHeight()
{
    // As tall as the wrapped texts need at the sheet's width.
    auto* outer = layout();
    setFixedHeight(outer->hasHeightForWidth() ? outer->heightForWidth(sheetWidth) : outer->sizeHint().height());
}

SessionTunnelConfiguration SessionTunnelCreateSheet::configuration() const
{
    return {.name = name_, .targetHost = targetHost_, .targetPort = targetPort_, .localPort = localPort_};
}

void SessionTunnelCreateSheet::start()
{
    try {
        if (onStart_)
            onStart_(configuration());
    } catch (...) {
        errorMessage_ = SessionTunnelWorkspace::errorDescription(std::current_exception());
        showError();
        return;
    }
    if (isPresented_)
        isPresented_(false);
}

void SessionTunnelCreateSheet::cancel()
{
    if (isPresented_)
        isPresented_(false);
}

void SessionTunnelCreateSheet::applyPreset(const SessionTunnelPreset& preset)
{
    name_ = preset.name;
    targetHost_ = preset.targetHost;
    targetPort_ = preset.targetPort;
    localPort_ = preset.localPort;
    nameField_->setText(qs(name_));
    hostField_->setText(qs(targetHost_));
    targetPortField_->setText(QString::number(targetPort_));
    localPortField_->setText(QString::number(localPort_));
    errorMessage_.clear();
    showError();
}

void SessionTunnelCreateSheet::showError()
{
    errorLine_->setText(symbolGlyph(QStringLiteral("exclamationmark.triangle.fill")) + QStringLiteral("  ")
                        + qs(errorMessage_));
    errorLine_->setVisible(!errorMessage_.empty());
    fitHeight();
}

void SessionTunnelCreateSheet::reject()
{
    // Escape and the window's close are the cancel button; the presenter decides when it goes.
    cancel();
}

} // namespace corvane::ui
