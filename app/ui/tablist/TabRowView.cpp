/*
 * Draws one terminal tab as a row of a tab list, in a wide two-line form or a compact one-line
 * form. The constructor builds the fixed child widgets for the chosen form; refresh() then works
 * out a TabRowPresentation from the session and copies it into them, while the shell and agent
 * badges are created and deleted as the session changes. The row remembers what it last showed, so
 * showsCurrentState() can compare that with a freshly made presentation. Clicks and menu choices
 * leave through the Actions callbacks, each tested for being set before it is called.
 */
#include "app/ui/tablist/TabRowView.h"

#include "app/model/L10n.h"
#include "app/ui/SkinStyle.h"
#include "app/ui/agents/TerminalAgentBadge.h"
#include "app/ui/sidebar/ElidedLabel.h"
#include "app/ui/sidebar/EnvironmentBadge.h"
#include "app/ui/shortcuts/KeyEventTranslation.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

QString text(std::string_view key) { return QString::fromStdString(L10n::string(key)); }

// The label's text is a glyph, so the symbol's name is kept in a property and the help text
// doubles as the accessible name. The accent or status colour comes from a style sheet that
// includes alpha.
QLabel* symbolLabel(const char* symbol, const QColor& color, std::string_view helpKey, QWidget* parent)
{
    auto* label = new QLabel(symbolGlyph(QString::fromLatin1(symbol)), parent);
    label->setProperty("symbolName", QString::fromLatin1(symbol));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
    label->setToolTip(text(helpKey));
    label->setAccessibleName(text(helpKey));
    return label;
}

} // namespace

// Takes a snapshot of the session by value, so a later call can be compared with an earlier one
// through operator==. Anything that should make a row count as outdated has to be a field here or
// be compared separately in showsCurrentState().
TabRowPresentation TabRowPresentation::make(const TerminalSession& tab, bool isSelected, bool showsUnreadBadge,
                                            std::optional<int> shortcutNumber)
{
    TabRowPresentation p;
    p.running = tab.state().running;
    // A selected tab shows no mark even while the session still reports unread attention.
    p.showsUnreadMark = showsUnreadBadge && tab.hasUnreadAttention() && !isSelected;
    const auto& tunnel = tab.sessionTunnelStatus();
    p.tunnelActive = tunnel && isActive(tunnel->phase);
    p.underAIControl = tab.aiLease().has_value();
    p.showsEnvironmentBadge = tab.environmentKind() != TerminalEnvironmentKind::local;
    p.title = tab.displayTitle();
    p.subtitle = tab.displaySubtitle();
    p.shellName = tab.shellName();
    // The foreground job takes the shell's place only while the session runs. After it stops, a
    // job name the session may still report is ignored and the badge goes back to the shell name.
    if (const auto& job = tab.foregroundProcessName(); job && p.running) {
        p.shellName = job;
        p.badgeNamesForegroundJob = true;
    }
    // The range check keeps the key to a single digit: 3 gives "command+char:3", while 0, 10 or no
    // number leave shortcutText empty. The parse result is dereferenced without a test, so the
    // string built here must stay one that parse accepts.
    if (shortcutNumber && *shortcutNumber >= 1 && *shortcutNumber <= 9)
        p.shortcutText = ui::shortcutText(*TerminalKeyBinding::parse("command+char:" + std::to_string(*shortcutNumber)))
                             .toStdString();
    return p;
}

std::string TabRowPresentation::compactHelp() const
{
    return shortcutText.empty() ? title : title + " " + shortcutText;
}

// The square leaves room for the mark outside the dot. The wide row's 7, 5, 3 give 7 + 6 + 2.5 =
// 15.5, rounded up to 16; the compact row's 6, 4, 2 give exactly 12.
TabStatusDot::TabStatusDot(double diameter, double markDiameter, double markOffset, QWidget* parent)
    : QWidget(parent), diameter_(diameter), markDiameter_(markDiameter), markOffset_(markOffset)
{
    const int side = static_cast<int>(std::ceil(diameter + 2 * markOffset + markDiameter / 2));
    setFixedSize(side, side);
}

// This overload hides QWidget::show() for callers that hold a TabStatusDot, and it does not change
// the widget's visibility. The object name carries the tab's id only while the unread mark is
// shown, and is cleared together with the accessible name afterwards.
void TabStatusDot::show(bool running, bool unread, const QColor& accent, const Uuid& tabID)
{
    running_ = running;
    unread_ = unread;
    accent_ = accent;
    if (unread) {
        setAccessibleName(text("tab.notification_unread"));
        setObjectName(QStringLiteral("terminal-unread-") + QString::fromStdString(tabID.toString()));
    } else {
        setAccessibleName({});
        setObjectName({});
    }
    update();
}

void TabStatusDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor fill = accent_;
    if (!running_) {
        fill = palette().color(QPalette::PlaceholderText);
        fill.setAlphaF(0.55f);
    }
    // The dot sits half an offset left of and below the middle, which makes room for the mark at
    // the upper right. In the wide row's 16 pixel square its centre is (6.5, 9.5).
    const QPointF centre(width() / 2.0 - markOffset_ / 2, height() / 2.0 + markOffset_ / 2);
    painter.setBrush(fill);
    painter.drawEllipse(centre, diameter_ / 2, diameter_ / 2);
    if (unread_) {
        painter.setBrush(QColor(Qt::red));
        // Puts the mark's outer edges markOffset_ beyond the dot's right and top edges. For the
        // wide row that is 6.5 + 3.5 + 3 - 2.5 = 10.5 across and 9.5 - 3.5 - 3 + 2.5 = 5.5 down,
        // so with radius 2.5 it stays inside the square.
        const QPointF mark(centre.x() + diameter_ / 2 + markOffset_ - markDiameter_ / 2,
                           centre.y() - diameter_ / 2 - markOffset_ + markDiameter_ / 2);
        painter.drawEllipse(mark, markDiameter_ / 2, markDiameter_ / 2);
    }
}

// Text, colours and tooltip are all set here and there is no setter, which is why refresh()
// replaces the badge instead of updating it. helpKey names a format string that receives the shell
// or job name.
ShellBadge::ShellBadge(const QString& shellName, const TerminalVisualSkin& skin, QWidget* parent, const char* helpKey)
    : QLabel(shellName, parent)
{
    QFont font = captionFont(0.78, true);
    font.setFamily(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    setFont(font);
    setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 4px; padding: 1px 5px;")
                      .arg(cssColor(skin.accent()), cssColor(skin.accent().at(0.12))));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(QString::fromStdString(L10n::format(helpKey, {shellName.toStdString()})));
}

TabRowView::TabRowView(std::shared_ptr<TerminalSession> tab, bool isSelected, bool showsUnreadBadge,
                       std::optional<int> shortcutNumber, TerminalVisualSkin skin, Actions actions, bool compact,
                       QWidget* parent)
    : QFrame(parent), tab_(std::move(tab)), isSelected_(isSelected), showsUnreadBadge_(showsUnreadBadge),
      shortcutNumber_(shortcutNumber), skin_(skin), actions_(std::move(actions)), compact_(compact)
{
    setObjectName(QStringLiteral("tab-row-") + QString::fromStdString(tab_->id.toString()));
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    // The compact form leaves shortcut_, secondLine_, subtitle_, environment_ and close_ null.
    // Code that touches them must first rule out the compact form or test the pointer.
    if (compact_) {
        row->setContentsMargins(7, 5, 7, 5);
        row->setSpacing(5);
        ai_ = symbolLabel("sparkles", qColor(skin_.accent()), "ai_control.locked", this);
        row->addWidget(ai_);
        dot_ = new TabStatusDot(6, 4, 2, this);
        row->addWidget(dot_);
        title_ = new ElidedLabel({}, Qt::ElideRight, this);
        title_->setFont(captionFont(0.78, true));
        row->addWidget(title_, 1);
        tunnel_ = symbolLabel("link", QColor(Qt::green), "session_tunnel.phase.running", this);
        // With an empty tooltip of its own, the label passes the tooltip request up to the row, so
        // hovering over it shows the row's compact help. The accessible name set by symbolLabel()
        // stays.
        tunnel_->setToolTip({});
        row->addWidget(tunnel_);
    } else {
        row->setContentsMargins(9, 4, 9, 4);
        row->setSpacing(8);
        dot_ = new TabStatusDot(7, 5, 3, this);
        row->addWidget(dot_);
        auto* column = new QVBoxLayout;
        column->setSpacing(1);
        auto* first = new QHBoxLayout;
        first->setSpacing(5);
        // A long title gives way to the key hint with an ellipsis, never cut off mid-letter.
        title_ = new ElidedLabel({}, Qt::ElideRight, this);
        title_->setFont(captionFont(0.9, true));
        first->addWidget(title_, 1);
        shortcut_ = new QLabel(this);
        shortcut_->setFont(captionFont(0.78, false));
        shortcut_->setForegroundRole(QPalette::PlaceholderText);
        shortcut_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        first->addWidget(shortcut_);
        column->addLayout(first);
        secondLine_ = new QWidget(this);
        auto* second = new QHBoxLayout(secondLine_);
        second->setContentsMargins(0, 0, 0, 0);
        second->setSpacing(5);
        subtitle_ = new QLabel(secondLine_);
        subtitle_->setFont(captionFont(0.78, false));
        subtitle_->setTextFormat(Qt::PlainText);
        subtitle_->setForegroundRole(QPalette::PlaceholderText);
        // Ignored drops the subtitle's size hint, so a long subtitle cannot widen the row; it gets
        // the width that the badges leave over.
        subtitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        second->addWidget(subtitle_, 1);
        column->addWidget(secondLine_);
        row->addLayout(column, 1);
        row->addSpacing(4);
        tunnel_ = symbolLabel("link", QColor(Qt::green), "session_tunnel.phase.running", this);
        row->addWidget(tunnel_);
        ai_ = symbolLabel("sparkles", qColor(skin_.accent()), "ai_control.locked", this);
        row->addWidget(ai_);
        // The environment's short name, so the title keeps the row's room.
        environment_ = new EnvironmentBadge(tab_->environmentKind(), this);
        row->addWidget(environment_);
        close_ = new QToolButton(this);
        close_->setText(symbolGlyph(QStringLiteral("xmark")));
        close_->setProperty("symbolName", QStringLiteral("xmark"));
        close_->setAutoRaise(true);
        close_->setToolTip(text("action.close_tab"));
        close_->setAccessibleName(text("action.close_tab"));
        close_->setObjectName(QStringLiteral("tab-close-") + QString::fromStdString(tab_->id.toString()));
        // The lambda reads actions_ through the row. With the row as context object, the
        // connection ends when the row is destroyed.
        QObject::connect(close_, &QToolButton::clicked, this, [this] {
            if (actions_.close)
                actions_.close();
        });
        row->addWidget(close_);
        setHovering(false);
    }
    // Has to come last, since refresh() uses the widgets built above without testing most of them
    // for null.
    refresh();
}

// The agent status and environment kind are compared on their own because the presentation lacks
// them. It only records whether the environment is local, so a change from one non-local kind to
// another would otherwise go unnoticed.
bool TabRowView::showsCurrentState() const
{
    return presentation_ == TabRowPresentation::make(*tab_, isSelected_, showsUnreadBadge_, shortcutNumber_)
           && shownAgent_ == tab_->agentStatus() && shownEnvironment_ == tab_->environmentKind();
}

// Stores the three values that showsCurrentState() compares before touching the widgets, so the
// stored state and the display move together. Call it again after the session changes; nothing
// here subscribes to the session.
void TabRowView::refresh()
{
    presentation_ = TabRowPresentation::make(*tab_, isSelected_, showsUnreadBadge_, shortcutNumber_);
    shownAgent_ = tab_->agentStatus();
    shownEnvironment_ = tab_->environmentKind();
    const auto& p = presentation_;
    showAgent();
    dot_->show(p.running, p.showsUnreadMark, qColor(skin_.accent()), tab_->id);
    const QString title = QString::fromStdString(p.title);
    tunnel_->setVisible(p.tunnelActive);
    ai_->setVisible(p.underAIControl);
    // The compact row ends here because the widgets used below do not exist in it. Its shortcut
    // appears in the tooltip instead of in a label.
    if (compact_) {
        title_->setFullText(title);
        setToolTip(QString::fromStdString(p.compactHelp()));
        update();
        return;
    }
    title_->setFullText(title);
    title_->setToolTip(title);
    shortcut_->setText(QString::fromStdString(p.shortcutText));
    shortcut_->setVisible(!p.shortcutText.empty());
    // Deleting the badge also takes it out of the layout, so repeated refreshes do not pile up
    // badges. The pointer is cleared because the session may have no shell name this time.
    if (shell_) {
        delete shell_;
        shell_ = nullptr;
    }
    if (p.shellName) {
        shell_ = new ShellBadge(QString::fromStdString(*p.shellName), skin_, secondLine_,
                                p.badgeNamesForegroundJob ? "tab.foreground.help" : "tab.shell.help");
        // Index 0 puts the badge ahead of the agent badge that showAgent() may already have
        // inserted, giving the order shell, agent, subtitle.
        static_cast<QHBoxLayout*>(secondLine_->layout())->insertWidget(0, shell_);
    }
    subtitle_->setText(p.subtitle ? QString::fromStdString(*p.subtitle) : QString());
    subtitle_->setVisible(p.subtitle.has_value());
    // The whole line is hidden when it has neither subtitle, shell name nor agent, so the title
    // does not share the row with an empty line.
    secondLine_->setVisible(p.subtitle || p.shellName || tab_->agentStatus().has_value());
    environment_->setVisible(p.showsEnvironmentBadge);
    update();
}

// Follows the session's status in three ways: without a status the badge is deleted, an existing
// badge is updated in place, and otherwise a new one is made and inserted. Clearing agent_ after
// the delete is what lets a later status create a badge again.
void TabRowView::showAgent()
{
    const auto& status = tab_->agentStatus();
    if (!status) {
        delete agent_;
        agent_ = nullptr;
        return;
    }
    if (agent_) {
        agent_->setStatus(*status);
        return;
    }
    agent_ = new TerminalAgentBadge(*status, compact_, this);
    if (compact_) {
        // Looks up the dot's position instead of using a fixed index, because the AI symbol comes
        // before it in the compact row.
        static_cast<QHBoxLayout*>(layout())->insertWidget(layout()->indexOf(dot_) + 1, agent_);
        return;
    }
    agent_->setParent(secondLine_);
    // Kept whole before the subtitle gives way.
    static_cast<QHBoxLayout*>(secondLine_->layout())->insertWidget(secondLine_->layout()->indexOf(subtitle_), agent_);
}

// Shows or hides the close button by text, enabled state and accessible name together, not by
// setVisible(), which would take the button out of the layout. The compact row has no such button
// and returns early.
void TabRowView::setHovering(bool hovering)
{
    hovering_ = hovering;
    if (!close_)
        return;
    // Invisible, disabled and out of reach while the pointer is elsewhere; it keeps its place.
    auto* effect = close_->graphicsEffect();
    (void)effect;
    close_->setEnabled(hovering);
    close_->setText(hovering ? symbolGlyph(QStringLiteral("xmark")) : QString());
    close_->setAccessibleName(hovering ? text("action.close_tab") : QString());
}

void TabRowView::enterEvent(QEnterEvent* event)
{
    QFrame::enterEvent(event);
    if (!compact_)
        setHovering(true);
}

void TabRowView::leaveEvent(QEvent* event)
{
    QFrame::leaveEvent(event);
    if (!compact_)
        setHovering(false);
}

// Selects on press, without waiting for the release. Other buttons, and a left press with no
// select action set, go on to the base class.
void TabRowView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && actions_.select) {
        actions_.select();
        event->accept();
        return;
    }
    QFrame::mousePressEvent(event);
}

void TabRowView::contextMenuEvent(QContextMenuEvent* event)
{
    // Not the row's child: the list may rebuild, and delete the row, while the menu is open.
    QMenu menu(window());
    // A contextMenu action fills the menu alone; the detach and close entries below are added only
    // when none is set.
    if (actions_.contextMenu) {
        actions_.contextMenu(menu);
    } else {
        auto* detach = menu.addAction(symbolGlyph(QStringLiteral("rectangle.on.rectangle.slash")) + QLatin1Char(' ')
                                      + text("action.detach_tab"));
        // Copies: the row itself may be gone by the time an item is chosen.
        QObject::connect(detach, &QAction::triggered, &menu, [action = actions_.detach] {
            if (action)
                action();
        });
        menu.addSeparator();
        auto* close = menu.addAction(symbolGlyph(QStringLiteral("xmark")) + QLatin1Char(' ')
                                     + text("action.close_tab"));
        QObject::connect(close, &QAction::triggered, &menu, [action = actions_.close] {
            if (action)
                action();
        });
    }
    // exec() runs its own event loop until the menu closes, and the row may be deleted during it.
    // Do not use members after this call.
    menu.exec(event->globalPos());
}

// Only a selected row paints a background; the child widgets draw on top of it.
void TabRowView::paintEvent(QPaintEvent* event)
{
    if (isSelected_) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double radius = compact_ ? 7 : 8;
        QPainterPath path;
        // The half-pixel inset centres the 1 pixel border on whole pixels: in a row 200 wide the
        // outline runs from 0.5 to 199.5 and covers pixels 0 and 199. Without it, half of the line
        // would fall outside the widget.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        painter.fillPath(path, qColor(skin_.tabSelectionFill()));
        painter.setPen(QPen(qColor(skin_.tabSelectionBorder()), 1));
        painter.drawPath(path);
    }
    QFrame::paintEvent(event);
}

} // namespace corvane::ui
