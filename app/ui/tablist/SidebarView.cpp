/*
 * Lays out the window's side column as a header, a scrolling list and a bottom bar, in an expanded
 * or a compact form chosen by the preferences. Changes in the workspace, preferences or profiles
 * all go through scheduleRebuild(), and rebuild() then sets width, margins, bottom bar and handle
 * from the current preferences. The header is remade only when the form flips, while the projects
 * list is kept and told which form to take. Dragging the handle writes the expanded width to the
 * preferences, and rebuild() reads it back from there. Both the drag and the rebuild pass the
 * width through SidebarWidth::clamped().
 */
#include "app/ui/tablist/SidebarView.h"

#include "app/model/L10n.h"
#include "app/ui/ClearLayout.h"
#include "app/ui/SkinStyle.h"
#include "app/ui/agents/TerminalAttentionEntry.h"
#include "app/ui/projects/TerminalProjectsSidebar.h"
#include "app/ui/tablist/TabRowView.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace corvane::ui {

namespace {

QString text(std::string_view key) { return QString::fromStdString(L10n::string(key)); }

} // namespace

double SidebarWidth::clamped(double width)
{
    // NaN compares false with both bounds, so std::clamp would hand it back, and rebuild() would
    // then convert it to int, which is undefined. Other values are limited as usual: 150 gives 220
    // and 500 gives 420.
    if (std::isnan(width))
        return minimum;
    return std::clamp(width, minimum, maximum);
}

// ---------------------------------------------------------------- resize handle

SidebarResizeHandle::SidebarResizeHandle(TerminalPreferences& preferences, QWidget* parent)
    : QWidget(parent), preferences_(preferences)
{
    // SidebarView::rebuild() takes this width off the list's right margin, so a value above 14
    // would make that margin negative.
    setFixedWidth(10);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setToolTip(text("sidebar.resize.help"));
    setAccessibleName(text("sidebar.resize.help"));
}

void SidebarResizeHandle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A running drag counts like hovering, so the line stays strong when the pointer runs ahead of
    // the handle.
    const double opacity = (isHovering_ || dragStartWidth_) ? 0.95 : 0.55;
    QPainterPath line;
    // Only the last pixel column is painted. The other nine of the ten are there to make the
    // handle easier to grab.
    line.addRoundedRect(QRectF(width() - 1, 0, 1, height()), 1, 1);
    painter.fillPath(line, qColor(preferences_.skin().hairline().at(opacity)));
}

void SidebarResizeHandle::setHovering(bool hovering)
{
    // Override cursors form a stack, so each push needs exactly one pop. Leaving early when the
    // state is unchanged keeps them paired, for example when a hide follows a leave.
    if (hovering == isHovering_)
        return;
    isHovering_ = hovering;
    if (hovering)
        QGuiApplication::setOverrideCursor(QCursor(Qt::SizeHorCursor));
    else
        QGuiApplication::restoreOverrideCursor();
    update();
}

void SidebarResizeHandle::enterEvent(QEnterEvent*) { setHovering(true); }
void SidebarResizeHandle::leaveEvent(QEvent*) { setHovering(false); }
// The handle is hidden in compact mode, possibly under the pointer. Ending the hover here takes
// the resize cursor off the application without relying on a leave event.
void SidebarResizeHandle::hideEvent(QHideEvent*) { setHovering(false); }

void SidebarResizeHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Global coordinates are needed because the handle moves along with the edge it drags; a
    // position relative to the handle would shift with every step.
    dragStartX_ = event->globalPosition().x();
    event->accept();
}

void SidebarResizeHandle::mouseMoveEvent(QMouseEvent* event)
{
    // Mouse tracking also delivers moves with no button down, and those must not change the width.
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // The base width is taken at the first move, not at the press, so a plain click never counts
    // as a drag or writes a width.
    if (!dragStartWidth_)
        dragStartWidth_ = preferences_.sidebarExpandedWidth();
    // The distance is always measured from the press. With a start width of 300 and a press at x
    // 500, moving to 560 gives 360, moving to 700 gives 500 and is held at 420, and going back to
    // 560 gives 360 again.
    preferences_.sidebarExpandedWidth.set(
        SidebarWidth::dragged(*dragStartWidth_, event->globalPosition().x() - dragStartX_));
    update();
}

void SidebarResizeHandle::mouseReleaseEvent(QMouseEvent*)
{
    // An empty start width means that no drag is running; the next one takes a new base.
    dragStartWidth_.reset();
    update();
}

// ---------------------------------------------------------------- sidebar

SidebarView::SidebarView(std::shared_ptr<TerminalWorkspace> workspace, TerminalProfileStore& profileStore,
                         TerminalPreferences& preferences, Actions actions, QWidget* parent)
    : QFrame(parent), workspace_(std::move(workspace)), profileStore_(profileStore), preferences_(preferences),
      actions_(std::move(actions))
{
    setObjectName(QStringLiteral("sidebar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    header_ = new QWidget(this);
    headerLayout_ = new QVBoxLayout(header_);
    column->addWidget(header_);

    // The attention entry goes here.
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A click on the sidebar leaves the keyboard with the terminal.
    scroll_->setFocusPolicy(Qt::TabFocus);
    // Transparent without a style sheet: one would fix the palette the list's texts inherit
    // (the skin's colour scheme) at what it was when the sheet was set.
    scroll_->viewport()->setAutoFillBackground(false);
    // Created without a parent because setWidget() below makes the scroll area its owner.
    list_ = new QWidget;
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setSpacing(8);
    projects_ = new TerminalProjectsSidebar(
        workspace_, preferences_, isCompact(),
        [this](const std::shared_ptr<TerminalSession>& session) {
            // Looked up when a tab is detached, so an unset action makes the request a no-op.
            if (actions_.detachTab)
                actions_.detachTab(session);
        },
        list_);
    listLayout_->addWidget(projects_);
    // Left empty here. Section frames are added from outside through sectionArea(), and the
    // stretch after it keeps everything at the top when the list is short.
    sectionArea_ = new QVBoxLayout;
    sectionArea_->setSpacing(8);
    listLayout_->addLayout(sectionArea_);
    listLayout_->addStretch(1);
    scroll_->setWidget(list_);
    // Has to follow setWidget(), which turns background filling on for the widget it receives. In
    // the other order the list would cover the sidebar's gradient.
    list_->setAutoFillBackground(false);
    // The list stops short of the resize handle, so its scroll bar has room of its own.
    scrollRow_ = new QHBoxLayout;
    scrollRow_->setContentsMargins(0, 0, 0, 0);
    scrollRow_->addWidget(scroll_);
    column->addLayout(scrollRow_, 1);
    column->addSpacing(8);

    bottomBar_ = new QWidget(this);
    auto* bottom = new QHBoxLayout(bottomBar_);
    bottom->setContentsMargins(12, 8, 12, 8);
    settings_ = iconButton("gearshape", "action.settings", actions_.openSettings, bottomBar_);
    // An unset action also leaves the button without a click handler, so it is greyed out. It is
    // not placed in the bar yet; rebuild() does that for the current form.
    settings_->setEnabled(static_cast<bool>(actions_.openSettings));
    column->addWidget(bottomBar_);

    // Belongs to no layout. It lies over the right edge and is positioned by hand in rebuild() and
    // resizeEvent().
    handle_ = new SidebarResizeHandle(preferences_, this);

    // All three sources ask for a deferred rebuild. The header's own toggle button changes a
    // preference, and a rebuild inside that click would replace the button while its handler is
    // still running.
    workspaceChanges_ = workspace_->objectWillChange.connect([this] { scheduleRebuild(); });
    preferenceChanges_ = preferences_.objectWillChange.connect([this] { scheduleRebuild(); });
    profileChanges_ = profileStore_.subscribe([this](const std::vector<TerminalProfile>&) { scheduleRebuild(); });
    // Runs directly so the view is complete on return. It must stay last, since it uses the
    // header, the list, the bottom bar and the handle.
    rebuild();
}

SidebarView::~SidebarView() = default;

bool SidebarView::isCompact() const { return !preferences_.showsTabList(); }

void SidebarView::scheduleRebuild() { rebuild_.schedule(); }

void SidebarView::rebuildNow()
{
    // The sidebar goes first because it passes the compact state on to the projects list, which
    // then rebuilds with it.
    rebuild();
    projects_->rebuildNow();
}

void SidebarView::rebuild()
{
    // Called at the start on every path, including the direct calls from the constructor and
    // rebuildNow().
    rebuild_.done();
    const bool compact = isCompact();
    setFixedWidth(
        static_cast<int>(compact ? SidebarWidth::compact : SidebarWidth::clamped(preferences_.sidebarExpandedWidth())));
    // headerCompact_ is empty before the first run and so differs from either form, which makes
    // the first header. Later runs in the same form keep the existing buttons.
    if (headerCompact_ != compact)
        rebuildHeader();
    // The same 14 points at the right either way: beside the handle, or the list's own margin.
    if (compact) {
        scrollRow_->setContentsMargins(0, 0, 0, 0);
        listLayout_->setContentsMargins(8, 4, 14, 4);
    } else {
        // With a handle 10 wide, the row gives up 10 and the list keeps a margin of 4, which makes
        // 14. In compact mode the handle is hidden and the list takes the full 14 itself.
        scrollRow_->setContentsMargins(0, 0, handle_->width(), 0);
        listLayout_->setContentsMargins(10, 8, 14 - handle_->width(), 8);
    }
    projects_->setCompact(compact);
    auto* bottom = static_cast<QHBoxLayout*>(bottomBar_->layout());
    // removeWidget() only detaches the button, so it can be added again. What remains is the
    // stretch from an earlier run; without deleting it, each rebuild in expanded form would add
    // another and a switch to compact would leave the button off centre.
    bottom->removeWidget(settings_);
    while (bottom->count() > 0)
        delete bottom->takeAt(0);
    if (!compact)
        bottom->addStretch(1);
    bottom->addWidget(settings_, 0, compact ? Qt::AlignHCenter : Qt::AlignRight);
    handle_->setVisible(!compact);
    // The fixed width set above already applies, so width() is the new value: at 300 the handle
    // starts at x 290. Raising it keeps the scroll area from covering it.
    handle_->setGeometry(width() - handle_->width(), 0, handle_->width(), height());
    handle_->raise();
    update();
}

QToolButton* SidebarView::iconButton(const char* symbol, std::string_view titleKey, std::function<void()> action,
                                     QWidget* parent)
{
    auto* button = new QToolButton(parent);
    const QString name = QString::fromLatin1(symbol);
    button->setText(symbolGlyph(name));
    // Kept as a property because the visible text is a glyph; button() finds buttons by this name.
    button->setProperty("symbolName", name);
    button->setAutoRaise(true);
    button->setFixedSize(28, 28);
    button->setToolTip(text(titleKey));
    button->setAccessibleName(text(titleKey));
    QFont font = button->font();
    font.setPointSizeF(font.pointSizeF() * 1.15);
    button->setFont(font);
    // Without an action nothing is connected, which the profile menu button relies on. The button
    // is also the connection's context, so the handler goes away with it.
    if (action)
        QObject::connect(button, &QToolButton::clicked, button, [action = std::move(action)] { action(); });
    return button;
}

QToolButton* SidebarView::profileMenuButton(QWidget* parent)
{
    // Passes no action because a click opens the menu at once. The accessible name set by
    // iconButton() is the help text and is replaced by the shorter title.
    auto* button = iconButton("rectangle.stack.badge.plus", "action.new_tab_with_profile.help", nullptr, parent);
    button->setAccessibleName(text("action.new_tab_with_profile"));
    button->setPopupMode(QToolButton::InstantPopup);
    hideMenuIndicator(button);
    auto* menu = new QMenu(button);
    // Filled each time it is about to open, so it follows the profile store without a
    // subscription. clear() deletes the previous entries, which belong to the menu, along with
    // their connections.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu] {
        menu->clear();
        for (const auto& profile : profileStore_.profiles()) {
            QString label = QString::fromStdString(profile.displayName());
            if (profile.isDefault)
                label = symbolGlyph(QStringLiteral("star.fill")) + QLatin1Char(' ') + label;
            auto* item = menu->addAction(label);
            QObject::connect(item, &QAction::triggered, menu,
                             [weak = std::weak_ptr<TerminalWorkspace>(workspace_), profile] {
                                 if (auto w = weak.lock())
                                     w->openNewTab(std::nullopt, profile);
                             });
        }
    });
    button->setMenu(menu);
    return button;
}

void SidebarView::rebuildHeader()
{
    const bool compact = isCompact();
    // Recorded so that rebuild() can tell when the header no longer fits the form.
    headerCompact_ = compact;
    clearLayout(headerLayout_);
    std::weak_ptr<TerminalWorkspace> weak = workspace_;
    auto newTab = [weak] {
        if (auto w = weak.lock())
            w->openNewTab();
    };
    // This and the preview handler read actions_ at the click and do nothing if the action is
    // unset; unlike the settings button, these buttons stay enabled.
    auto tunnel = [this] {
        if (actions_.createSessionTunnel)
            actions_.createSessionTunnel();
    };
    auto preview = [this] {
        if (actions_.openPreview)
            actions_.openPreview();
    };
    // The compact header is one centred column. It leaves out the title and the buttons for the
    // command inspector and the task panel, which exist only in the expanded form.
    if (compact) {
        headerLayout_->setContentsMargins(0, 14, 0, 10);
        headerLayout_->setSpacing(10);
        headerLayout_->addWidget(
            iconButton(
                "sidebar.right", "action.show_tab_list", [this] { preferences_.showsTabList.set(true); }, header_),
            0, Qt::AlignHCenter);
        headerLayout_->addWidget(
            new TerminalAttentionEntry(workspace_->sessionRegistry.attention(), workspace_, true, header_), 0,
            Qt::AlignHCenter);
        headerLayout_->addWidget(iconButton("plus", "action.new_tab.help", newTab, header_), 0, Qt::AlignHCenter);
        headerLayout_->addWidget(profileMenuButton(header_), 0, Qt::AlignHCenter);
        auto* t = iconButton("arrow.left.arrow.right", "session_tunnel.create.action.help", tunnel, header_);
        // The tunnel and preview buttons carry the same object names in both forms, so a lookup by
        // name works in either.
        t->setObjectName(QStringLiteral("sessionTunnelCreateButton"));
        headerLayout_->addWidget(t, 0, Qt::AlignHCenter);
        auto* p = iconButton("doc.richtext", "preview.open.help", preview, header_);
        p->setObjectName(QStringLiteral("terminal-preview-open"));
        headerLayout_->addWidget(p, 0, Qt::AlignHCenter);
        return;
    }
    headerLayout_->setContentsMargins(14, 14, 14, 10);
    headerLayout_->setSpacing(8);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto* title = new QLabel(text("app.name"), header_);
    QFont headline = title->font();
    headline.setPointSizeF(headline.pointSizeF() * 1.1);
    headline.setWeight(QFont::DemiBold);
    title->setFont(headline);
    // Ignoring the text's width lets the title shrink and be cut off, so a long name cannot
    // squeeze the buttons beside it in a narrow sidebar.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleRow->addWidget(title, 1);
    titleRow->addWidget(
        new TerminalAttentionEntry(workspace_->sessionRegistry.attention(), workspace_, false, header_));
    titleRow->addSpacing(6);
    titleRow->addWidget(iconButton(
        "sidebar.left", "action.hide_tab_list", [this] { preferences_.showsTabList.set(false); }, header_));
    headerLayout_->addLayout(titleRow);
    auto* actionRow = new QHBoxLayout;
    actionRow->setSpacing(4);
    actionRow->addWidget(iconButton("plus", "action.new_tab.help", newTab, header_));
    actionRow->addWidget(profileMenuButton(header_));
    actionRow->addWidget(iconButton(
        "magnifyingglass", "command_inspector.title.help",
        [this] {
            if (actions_.toggleCommandInspector)
                actions_.toggleCommandInspector();
        },
        header_));
    actionRow->addWidget(iconButton(
        "server.rack", "task_panel.title.help",
        [this] {
            if (actions_.toggleTaskPortPanel)
                actions_.toggleTaskPortPanel();
        },
        header_));
    auto* t = iconButton("arrow.left.arrow.right", "session_tunnel.create.action.help", tunnel, header_);
    t->setObjectName(QStringLiteral("sessionTunnelCreateButton"));
    actionRow->addWidget(t);
    auto* p = iconButton("doc.richtext", "preview.open.help", preview, header_);
    p->setObjectName(QStringLiteral("terminal-preview-open"));
    actionRow->addWidget(p);
    // Takes up the spare width so the buttons stay together at the left.
    actionRow->addStretch(1);
    headerLayout_->addLayout(actionRow);
}

std::vector<TabRowView*> SidebarView::rows() const { return projects_->rows(); }

QToolButton* SidebarView::button(const QString& symbolName) const
{
    for (auto* b : findChildren<QToolButton*>()) {
        // isVisibleTo() asks whether the button would show if the sidebar did, so the search also
        // works before the window is shown. The first match wins, and null means there is none.
        if (b->property("symbolName").toString() == symbolName && b->isVisibleTo(this))
            return b;
    }
    return nullptr;
}

void SidebarView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const auto stops = preferences_.skin().sidebarGradient();
    QLinearGradient gradient(0, 0, 0, height());
    for (std::size_t i = 0; i < stops.size(); ++i)
        gradient.setColorAt(stops.size() > 1 ? static_cast<double>(i) / static_cast<double>(stops.size() - 1) : 0,
                            qColor(stops[i]));
    painter.setOpacity(std::clamp(preferences_.windowOpacity(), 0.0, 1.0));
    painter.fillRect(rect(), gradient);
    painter.setOpacity(1);
    QFrame::paintEvent(event);
}

void SidebarView::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // rebuild() places the handle for changes of form and width; this keeps it at full height when
    // the window is resized.
    handle_->setGeometry(width() - handle_->width(), 0, handle_->width(), height());
    handle_->raise();
}

} // namespace corvane::ui
