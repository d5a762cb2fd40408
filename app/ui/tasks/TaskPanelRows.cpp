/*
 * Builds the cards and badges of the task panel: statistics, achievements, running commands and
 * listening ports. Each constructor turns the values it is given into labels once, and nothing
 * here updates them later, so changed data calls for a new widget. The cards share TaskPanelCard's
 * background and margin, and take their fonts and tones from the taskpanel helpers. Only the port
 * row has actions, which its buttons call through copies of the callbacks.
 */
#include "app/ui/tasks/TaskPanelRows.h"

#include "app/model/L10n.h"
#include "app/model/session/TerminalSession.h"
#include "app/ui/SkinStyle.h"
#include "app/ui/tasks/TaskPanelStyle.h"
#include "app/ui/tasks/WrappingHStack.h"
#include "runtime-core/text/UnicodeText.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>
#include <ctime>

namespace corvane::ui {

using taskpanel::label;
using taskpanel::TextStyle;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
QString text(std::string_view key) { return qs(L10n::string(key)); }

// These opacities only select a tone: label() treats anything below 0.5 as tertiary and anything
// else below 1.0 as secondary. The alpha that is drawn comes from the panel's style sheet, so
// changing 0.62 to 0.7 here would alter nothing on screen.
constexpr double secondary = 0.62;
constexpr double tertiary = 0.42;

// Shows only the last part of the path to save width and keeps the full directory in the tooltip.
// In text::lastPathComponent the name before the colons is looked up as a namespace or type, so
// the text() function above does not get in its way.
QLabel* folderLabel(const std::string& directory, QWidget* parent)
{
    auto* folder = label(symbolGlyph(QStringLiteral("folder")) + QLatin1Char(' ')
                             + qs(std::string(text::lastPathComponent(directory))),
                         TextStyle::caption2, parent, QFont::Normal, false, secondary);
    folder->setObjectName(QStringLiteral("folder"));
    folder->setToolTip(qs(directory));
    return folder;
}

} // namespace

// tzset() comes first because localtime_r() is not required to reread the time zone setting, and a
// change while the program runs could be missed. Hours run from 00 to 23.
QString taskPanelClockText(Date date)
{
    ::tzset();
    // floor() rounds towards the past on both sides of the epoch: 12.9 becomes 12 and -0.5 becomes
    // -1, where a plain cast would give 0.
    const auto seconds = static_cast<std::time_t>(std::floor(date.unixSeconds()));
    std::tm local{};
    ::localtime_r(&seconds, &local);
    // Each number is padded to two digits with zeros, so 9:05:03 reads "09:05:03" and the text
    // keeps its length.
    return QStringLiteral("%1:%2:%3")
        .arg(local.tm_hour, 2, 10, QLatin1Char('0'))
        .arg(local.tm_min, 2, 10, QLatin1Char('0'))
        .arg(local.tm_sec, 2, 10, QLatin1Char('0'));
}

// The margin is stored as the widget's contents margins, and the subclasses read it back with
// contentsMargins() for their layouts. The skin is kept as a member because painting happens long
// after construction.
TaskPanelCard::TaskPanelCard(const TerminalVisualSkin& skin, int margin, QWidget* parent) : QFrame(parent), skin_(skin)
{
    setContentsMargins(margin, margin, margin, margin);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void TaskPanelCard::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The outline is moved in by half a pixel so that the 1 pixel border falls on whole pixels.
    // The fill goes first, as it would otherwise cover the inner half of that border.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(shape, qColor(skin_.controlFill()));
    painter.setPen(QPen(qColor(skin_.hairline()), 1));
    painter.drawPath(shape);
    QFrame::paintEvent(event);
}

// The object name is built from the untranslated key, so it stays the same in every language,
// while the caption is translated once, here.
StatTile::StatTile(std::string titleKey, const QString& value, const TerminalVisualSkin& skin, QWidget* parent)
    : TaskPanelCard(skin, 8, parent)
{
    setObjectName(QStringLiteral("stat-") + qs(titleKey));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(contentsMargins());
    column->setSpacing(3);
    value_ = label(value, TextStyle::headline, this, QFont::DemiBold);
    caption_ = label(text(titleKey), TextStyle::caption2, this, QFont::Normal, false, secondary);
    column->addWidget(value_);
    column->addWidget(caption_);
}

QString StatTile::value() const { return value_->text(); }
QString StatTile::caption() const { return caption_->text(); }

// Lays the badges out in a wrapping stack with 6 pixel gaps, in the order given. An empty list
// leaves a row without badges.
FlowBadgeRow::FlowBadgeRow(const std::vector<std::string>& achievements, const TerminalVisualSkin& skin,
                           QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("achievements"));
    auto* flow = new WrappingHStack(6, 6, this);
    const QString style = QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 9px; "
                                         "padding: 3px 7px; }")
                              .arg(cssColor(skin.selectionFill()), cssColor(skin.hairline()));
    for (const auto& achievement : achievements) {
        auto* badge = label(qs(achievement), TextStyle::caption2, this, QFont::Medium);
        badge->setObjectName(QStringLiteral("badge"));
        badge->setStyleSheet(style);
        flow->addWidget(badge);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QSizePolicy policy = sizePolicy();
    // The number of wrapped lines, and so the height, depends on the width. This flag is part of
    // the size policy, so it has to be set after the two-argument setSizePolicy() above, which
    // would reset it.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Finds the labels by the object name given in the constructor; the two strings must stay equal or
// the list comes back empty.
QStringList FlowBadgeRow::badges() const
{
    QStringList out;
    for (auto* badge : findChildren<QLabel*>(QStringLiteral("badge")))
        out << badge->text();
    return out;
}

// Stacks a header with the tab title and start time, the command text, and a footer with the
// folder and output size. The tab and block are only read during construction; no reference to
// them is kept.
RunningCommandRow::RunningCommandRow(const TerminalSession& tab, const TerminalCommandBlock& block,
                                     const TerminalVisualSkin& skin, QWidget* parent)
    : TaskPanelCard(skin, 9, parent)
{
    setObjectName(QStringLiteral("running-row-") + qs(block.id.toString()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(contentsMargins());
    column->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    auto* dot = new QLabel(this);
    dot->setFixedSize(6, 6);
    // A radius of 3 on a 6 pixel square makes the dot round.
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(cssColor(skin.accent())));
    header->addWidget(dot);
    auto* title = label(qs(tab.displayTitle()), TextStyle::caption2, this, QFont::Medium);
    title->setObjectName(QStringLiteral("tab-title"));
    header->addWidget(title, 1);
    auto* started = label(taskPanelClockText(block.startedAt), TextStyle::caption2, this, QFont::Normal, false,
                          secondary);
    started->setObjectName(QStringLiteral("started"));
    header->addWidget(started);
    column->addLayout(header);

    // At most three lines of the command.
    QStringList lines = qs(block.command).split(QLatin1Char('\n'));
    if (lines.size() > 3)
        lines = lines.mid(0, 3);
    auto* command = label(lines.join(QLatin1Char('\n')), TextStyle::caption, this, QFont::Normal, true);
    command->setObjectName(QStringLiteral("command"));
    command->setWordWrap(true);
    command->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(command);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    // A missing directory and an empty one are treated alike: the folder is left out and the
    // output count moves to the front of the footer.
    if (block.workingDirectory && !block.workingDirectory->empty())
        footer->addWidget(folderLabel(*block.workingDirectory, this));
    auto* output = label(symbolGlyph(QStringLiteral("text.alignleft")) + QLatin1Char(' ')
                             + QString::number(block.outputCharacterCount),
                         TextStyle::caption2, this, QFont::Normal, false, secondary);
    output->setObjectName(QStringLiteral("output-count"));
    footer->addWidget(output);
    footer->addStretch(1);
    column->addLayout(footer);
}

// Puts the port, service, process and PID in the header, then the endpoint and folder, then the
// buttons. Optional values that are missing or empty get no label, but an empty command still gets
// one with a translated placeholder.
ListeningPortRow::ListeningPortRow(const LocalListeningPort& port, const TerminalVisualSkin& skin, Actions actions,
                                   QWidget* parent)
    : TaskPanelCard(skin, 9, parent)
{
    setObjectName(QStringLiteral("port-row-") + qs(port.id()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(contentsMargins());
    column->setSpacing(7);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* number = label(QStringLiteral(":") + QString::number(port.port), TextStyle::callout, this, QFont::DemiBold);
    number->setObjectName(QStringLiteral("port-number"));
    // A widget's own style sheet wins over that of its ancestors, so the number keeps the accent
    // colour despite the panel's general label colour.
    number->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(skin.accent())));
    header->addWidget(number);
    if (port.serviceName && !port.serviceName->empty()) {
        auto* service = label(qs(*port.serviceName), TextStyle::caption2, this, QFont::DemiBold, true);
        service->setObjectName(QStringLiteral("service"));
        // Works on a copy of the accent, so lowering the alpha affects the background and the text
        // keeps the full colour.
        ViewColor tint = skin.accent();
        tint.alpha = 0.12;
        service->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 4px; padding: 1px 5px;")
                                   .arg(cssColor(skin.accent()), cssColor(tint)));
        header->addWidget(service);
    }
    auto* process = label(port.command.empty() ? text("task_panel.unknown_process") : qs(port.command),
                          TextStyle::caption, this, QFont::DemiBold);
    process->setObjectName(QStringLiteral("process"));
    header->addWidget(process, 1);
    auto* pid = label(QStringLiteral("PID ") + QString::number(port.pid), TextStyle::caption2, this, QFont::Normal,
                      false, secondary);
    pid->setObjectName(QStringLiteral("pid"));
    header->addWidget(pid);
    column->addLayout(header);

    auto* endpoint = label(qs(port.endpoint), TextStyle::caption2, this, QFont::Normal, true, secondary);
    endpoint->setObjectName(QStringLiteral("endpoint"));
    endpoint->setWordWrap(true);
    endpoint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(endpoint);
    if (port.workingDirectory && !port.workingDirectory->empty())
        column->addWidget(folderLabel(*port.workingDirectory, this));

    auto* actionsRow = new QHBoxLayout;
    actionsRow->setSpacing(8);
    const QSize frame(24, 22);
    open_ = taskpanel::symbolButton(QStringLiteral("safari"), text("task_panel.open_localhost"), frame, this);
    copy_ = taskpanel::symbolButton(QStringLiteral("doc.on.doc"), text("task_panel.copy_endpoint"), frame, this);
    kill_ = taskpanel::symbolButton(QStringLiteral("xmark.octagon"), text("task_panel.stage_kill"), frame, this);
    // Pairs each button with its callback so that all three are connected the same way and appear
    // in this order. The pairs must have one common type, as the braces form a single initializer
    // list.
    for (const auto& entry : {std::pair{open_, actions.openLocalURL}, std::pair{copy_, actions.copyEndpoint},
                              std::pair{kill_, actions.stageKill}}) {
        auto* button = entry.first;
        const auto& action = entry.second;
        // Captures the callback by value: the list and the actions parameter are gone once the
        // constructor returns, long before a click. An unset callback leaves a button that does
        // nothing.
        QObject::connect(button, &QToolButton::clicked, this, [action] {
            if (action)
                action();
        });
        actionsRow->addWidget(button);
    }
    actionsRow->addStretch(1);
    auto* protocol = label(qs(port.protocolName), TextStyle::caption2, this, QFont::Normal, false, tertiary);
    protocol->setObjectName(QStringLiteral("protocol"));
    actionsRow->addWidget(protocol);
    column->addLayout(actionsRow);
}

} // namespace corvane::ui
