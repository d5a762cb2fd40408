/*
 * Shows the workspace's tabs as trees of resizable panes, one stack page per tab, with a page
 * holding a new-tab button when there is no tree to show. Changes in the workspace or in a pane's
 * session schedule a rebuild, which compares a text key of the pane structure and then either
 * refreshes what stands or builds the trees again. Leaves are carried over into the new trees
 * where possible, because they hold terminal views that belong to host controllers. Divider drags
 * go to the workspace as ratios, and ratios set elsewhere come back to the dividers. Keyboard
 * focus follows the workspace's selected terminal unless a keyboard overlay is active.
 */
#include "app/ui/projects/TerminalProjectCanvas.h"

#include "Vorlith/view/TerminalView.h"
#include "app/model/L10n.h"
#include "app/ui/SkinStyle.h"
#include "app/ui/TerminalSkinPalette.h"
#include "app/ui/banner/RuntimeRecoveryIssueBanner.h"
#include "app/ui/banner/TerminalRuntimeIssueView.h"
#include "app/features/host/TerminalViewRules.h"
#include "app/ui/host/FocusableLocalProcessTerminalView.h"
#include "app/ui/host/TerminalHostContainer.h"
#include "app/ui/host/TerminalHostController.h"
#include "app/ui/tunnel/SessionTunnelMask.h"
#include "app/ui/window/SSHReconnectOverlay.h"
#include "app/ui/agents/TerminalAIControlMask.h"
#include "app/ui/agents/TerminalAgentBadge.h"
#include "common/Log.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSplitter>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace corvane::ui {

namespace {

QString text(std::string_view key) { return QString::fromStdString(L10n::string(key)); }
QString idText(const Uuid& id) { return QString::fromStdString(id.toString()); }

// Serves both as the handle width and as the length taken off before a ratio is applied in
// buildTree(); the two must agree.
constexpr int dividerLength = 5;

class PaneTitleButton : public QToolButton {
public:
    using QToolButton::QToolButton;
};

// The divider draws its whole strip, so the line one sees is the strip one drags.
class PaneDivider : public QSplitterHandle {
public:
    PaneDivider(Qt::Orientation orientation, QSplitter* parent, const TerminalPreferences& preferences)
        : QSplitterHandle(orientation, parent), preferences_(preferences)
    {}

protected:
    // The skin is read at each paint, so a divider needs no more than a repaint to follow a change
    // of colour scheme.
    void paintEvent(QPaintEvent*) override
    {
        // A faint stroke of the text colour, as a quaternary foreground is.
        QColor fill = preferences_.skin().isDarkColorScheme() ? QColor(255, 255, 255) : QColor(0, 0, 0);
        fill.setAlphaF(0.16F);
        QPainter(this).fillRect(rect(), fill);
    }

private:
    const TerminalPreferences& preferences_;
};

class PaneSplitter : public QSplitter {
public:
    PaneSplitter(Qt::Orientation orientation, QWidget* parent, const TerminalPreferences& preferences)
        : QSplitter(orientation, parent), preferences_(preferences)
    {}

protected:
    // QSplitter calls this while widgets are being added, after construction, so preferences_ is
    // already bound.
    QSplitterHandle* createHandle() override { return new PaneDivider(orientation(), this, preferences_); }

private:
    const TerminalPreferences& preferences_;
};

} // namespace

// ---------------------------------------------------------------- leaf

TerminalProjectLeaf::TerminalProjectLeaf(std::shared_ptr<TerminalWorkspace> workspace, TerminalPreferences& preferences,
                                         std::shared_ptr<TerminalSession> session, QWidget* parent)
    : QWidget(parent), workspace_(std::move(workspace)), preferences_(preferences), session_(std::move(session))
{
    const QString id = idText(session_->id);
    setObjectName(QStringLiteral("pane-") + id);
    auto* column = new QVBoxLayout(this);
    // The one-pixel margin keeps the children off the border that paintEvent() draws. refresh()
    // rewrites the bottom margin when the reconnect card is shown.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header_ = header;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(8, 2, 4, 2);
    row->setSpacing(2);
    // The handlers below hold weak references and lock them on each click, so a button or menu
    // never keeps a workspace or session alive, and a click after either has gone does nothing.
    std::weak_ptr<TerminalWorkspace> weakWorkspace = workspace_;
    std::weak_ptr<TerminalSession> weakSession = session_;
    title_ = new PaneTitleButton(header);
    title_->setObjectName(QStringLiteral("pane-focus-") + id);
    title_->setAutoRaise(true);
    // With the width ignored, a long title does not force a minimum width on the pane; the title
    // is given what the other header controls leave over.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QObject::connect(title_, &QToolButton::clicked, this, [weakWorkspace, weakSession] {
        auto w = weakWorkspace.lock();
        auto s = weakSession.lock();
        if (w && s)
            w->select(s);
    });
    row->addWidget(title_, 1);
    agentSlot_ = new QHBoxLayout;
    agentSlot_->setContentsMargins(0, 0, 0, 0);
    row->addLayout(agentSlot_);
    attachOnly_ = new QLabel(text("runtime.attach_only"), header);
    QFont small = attachOnly_->font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    attachOnly_->setFont(small);
    row->addWidget(attachOnly_);
    // Adds one symbol button to the header. The buttons appear in the order of these calls, with
    // the move menu placed by hand before the close button.
    auto button = [&](const char* symbol, std::string_view helpKey, const QString& name, auto action) {
        auto* b = new QToolButton(header);
        b->setText(symbolGlyph(QString::fromLatin1(symbol)));
        b->setProperty("symbolName", QString::fromLatin1(symbol));
        b->setAutoRaise(true);
        b->setToolTip(text(helpKey));
        b->setAccessibleName(text(helpKey));
        b->setObjectName(name);
        QObject::connect(b, &QToolButton::clicked, this, action);
        row->addWidget(b);
        return b;
    };
    const Uuid terminalID = session_->id;
    splitRight_ = button("square.split.2x1", "project.split_right", QStringLiteral("pane-split-right-") + id,
                         [weakWorkspace, terminalID] {
                             if (auto w = weakWorkspace.lock()) {
                                 // Qt does not support exceptions thrown out of a slot, so a
                                 // refused split is caught and logged here. The same holds for the
                                 // move menu further down.
                                 try {
                                     w->splitProjectTerminal(terminalID, TerminalSplitAxis::horizontal);
                                 } catch (const std::exception&) {
                                     systemLog("Corvane pane split failed");
                                 }
                             }
                         });
    splitDown_ = button("square.split.1x2", "project.split_down", QStringLiteral("pane-split-down-") + id,
                        [weakWorkspace, terminalID] {
                            if (auto w = weakWorkspace.lock()) {
                                try {
                                    w->splitProjectTerminal(terminalID, TerminalSplitAxis::vertical);
                                } catch (const std::exception&) {
                                    systemLog("Corvane pane split failed");
                                }
                            }
                        });
    auto* move = new QToolButton(header);
    move->setText(symbolGlyph(QStringLiteral("chevron.down")));
    move->setAutoRaise(true);
    move->setToolTip(text("project.move_terminal"));
    move->setAccessibleName(text("project.move_terminal"));
    move->setPopupMode(QToolButton::InstantPopup);
    hideMenuIndicator(move);
    auto* menu = new QMenu(move);
    // The project list is filled each time the menu opens, so it shows the projects as they are
    // then. It is not filtered: the project that already holds this terminal is listed too.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, weakWorkspace, terminalID] {
        menu->clear();
        auto w = weakWorkspace.lock();
        if (!w)
            return;
        for (const auto& project : w->projectLayout().projects) {
            auto* item = menu->addAction(QString::fromStdString(project.name));
            // The project's id is copied into the handler, because the loop's reference to the
            // project may be stale by the time an entry is picked.
            QObject::connect(item, &QAction::triggered, menu, [weakWorkspace, terminalID, projectID = project.id] {
                if (auto ws = weakWorkspace.lock()) {
                    try {
                        ws->moveProjectTerminal(terminalID, projectID);
                    } catch (const std::exception&) {
                        systemLog("Corvane pane move failed");
                    }
                }
            });
        }
    });
    move->setMenu(menu);
    row->addWidget(move);
    button("xmark", "project.close_pane", QStringLiteral("pane-close-") + id, [weakWorkspace, weakSession] {
        auto w = weakWorkspace.lock();
        auto s = weakSession.lock();
        if (w && s)
            w->closeTab(s, false);
    });
    column->addWidget(header);

    // A session without a host controller, or a controller without a view, gives a pane that is
    // just a header; later code therefore checks view_ and shown_ before using them.
    if (auto* controller = hostController(*session_)) {
        if (auto* view = controller->view()) {
            view_ = view;
            // The tab's views as a whole; the terminal inside is the one that takes focus.
            shown_ = controller->container();
            shown_->setParent(this);
            // Events of the view are watched for focus and clicks, those of its container for
            // geometry. The destructor takes both filters off again, since both widgets can
            // outlive the leaf.
            view->installEventFilter(this);
            paletteChanges_ = followSkinPalette(view, preferences_);
            column->addWidget(shown_, 1);
            shown_->show();
            mask_ = new TerminalAIControlMask(session_, preferences_.skin(), shown_);
            shown_->installEventFilter(this);
            // The tunnel mask is a child of the leaf, unlike the other two, which sit inside the
            // container. It does not move with the container and has to be told its geometry
            // through cover().
            tunnelMask_ = new SessionTunnelMaskContainer(session_, preferences_.skin(), this);
            issueView_ = new TerminalRuntimeIssueView(session_, shown_);
        }
    }
    if (!view_)
        column->addStretch(1);
}

TerminalProjectLeaf::~TerminalProjectLeaf()
{
    // The view belongs to the tab's host controller; a detached panel may hold it by now.
    if (view_)
        view_->removeEventFilter(this);
    if (shown_)
        shown_->removeEventFilter(this);
    // A widget deletes its children, so the container must be unparented before the leaf goes or
    // the controller would lose it. If it has another parent by now, it is in use elsewhere and is
    // neither hidden nor moved.
    if (shown_ && shown_->parentWidget() == this) {
        shown_->hide();
        shown_->setParent(nullptr);
    }
}

// Brings the pane in line with its session and skin. It runs on every refresh of the canvas, so
// each step either sets a value again or first checks whether something has to be created, removed
// or redrawn.
void TerminalProjectLeaf::refresh(bool focused)
{
    focused_ = focused;
    title_->setText(QString::fromStdString(session_->displayTitle()));
    title_->setToolTip(QString::fromStdString(session_->displayTitle()));
    attachOnly_->setVisible(session_->runtimeAttachOnly);
    // The workspace refuses to split an attach-only terminal.
    splitRight_->setEnabled(!session_->runtimeAttachOnly);
    splitDown_->setEnabled(!session_->runtimeAttachOnly);
    // The badge exists only while the session reports an agent: made on the first status, updated
    // on later ones, deleted when the status is gone.
    if (const auto& agent = session_->agentStatus()) {
        if (!agent_) {
            agent_ = new TerminalAgentBadge(*agent, true, this);
            agentSlot_->addWidget(agent_);
        } else {
            agent_->setStatus(*agent);
        }
    } else if (agent_) {
        delete agent_;
        agent_ = nullptr;
    }
    if (mask_)
        mask_->setSkin(preferences_.skin());
    const bool needsReconnect = needsManualSSHReconnect(*session_);
    if (needsReconnect && !overlay_) {
        overlay_ = new SSHReconnectOverlay(session_, preferences_.skin(), this);
        overlay_->setObjectName(QStringLiteral("ssh-reconnect-") + idText(session_->id));
    } else if (!needsReconnect && overlay_) {
        // The card's button had the keys: they go back to the terminal the card stood on.
        const bool hadFocus = overlay_->isAncestorOf(QApplication::focusWidget());
        delete overlay_;
        overlay_ = nullptr;
        if (hadFocus && view_)
            view_->setFocus(Qt::OtherFocusReason);
    }
    // The card takes the pane's bottom rows: the terminal above it keeps its last lines (the
    // notices that say why the connection ended) in sight.
    const int cardHeight = overlay_ ? overlay_->sizeHint().height() : 0;
    // A card 80 pixels high gives a bottom margin of 80; without a card the margin goes back to 1,
    // the room for the border. The comparison avoids a new layout pass when nothing has changed.
    if (layout() && layout()->contentsMargins().bottom() != std::max(cardHeight, 1))
        layout()->setContentsMargins(1, 1, 1, std::max(cardHeight, 1));
    if (overlay_) {
        // The card lies outside the layout and is placed by hand in the strip the margin leaves
        // free: in a pane 400 high, a card of 80 starts at y 320.
        overlay_->setGeometry(0, height() - cardHeight, width(), cardHeight);
        overlay_->show();
        overlay_->raise();
    }
    // A margin changed just above may not have been laid out yet, so this can still be the old
    // geometry; the resize that follows reaches eventFilter(), which covers again.
    if (tunnelMask_ && shown_)
        tunnelMask_->cover(shown_->geometry());
    // What the tab's session has to tell stays above whatever covers the terminal.
    if (issueView_ && issueView_->isVisible())
        issueView_->raise();
    // Only the header's fill and the border are the leaf's own drawing: a tab's other changes
    // leave them alone.
    const auto skin = preferences_.skin();
    // The focus state and both colours are compared with those last drawn, so that a stream of
    // title or status changes does not repaint the frame.
    const std::tuple<bool, QColor, QColor> frame{focused_, qColor(skin.tabSelectionFill()),
                                                 qColor(skin.tabSelectionBorder())};
    if (frame_ != frame) {
        frame_ = frame;
        update();
    }
}

// Watches without consuming: every event goes on to the base class, so the terminal still gets its
// clicks and focus. A move or resize of the container drags the tunnel mask along, and focus or a
// mouse press in the view reports the pane as focused.
bool TerminalProjectLeaf::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == shown_ && tunnelMask_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        tunnelMask_->cover(shown_->geometry());
    if (watched == view_) {
        // The keyboard handed back when the window is activated or a popup closes goes to the
        // terminal that had it, which need no longer be the selected one (a notification or the
        // inbox may have selected another meanwhile): that does not select its tab again.
        const bool handedBack = event->type() == QEvent::FocusIn
                                && (static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason
                                    || static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason);
        // A mouse press counts even when the view already has the keyboard, because then no
        // FocusIn would follow to select the tab.
        if ((event->type() == QEvent::FocusIn && !handedBack) || event->type() == QEvent::MouseButtonPress) {
            if (session_->onPaneFocus)
                session_->onPaneFocus();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// An unfocused pane draws nothing of its own; losing focus therefore needs the repaint that
// refresh() asks for.
void TerminalProjectLeaf::paintEvent(QPaintEvent*)
{
    if (!focused_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto skin = preferences_.skin();
    QPainterPath path;
    // The half-pixel inset centres the one-pixel pen inside the widget: at a width of 100 the path
    // runs from 0.5 to 99.5, and the stroke covers the outermost pixels without being cut off.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.save();
    // The clip rounds the upper corners of the header fill. It is lifted before the border is
    // drawn, as it would cut away the outer half of the stroke.
    painter.setClipPath(path);
    painter.fillRect(header_->geometry(), qColor(skin.tabSelectionFill()));
    painter.restore();
    painter.setPen(QPen(qColor(skin.tabSelectionBorder()), 1));
    painter.drawPath(path);
}

// ---------------------------------------------------------------- canvas

TerminalProjectCanvas::TerminalProjectCanvas(std::shared_ptr<TerminalWorkspace> workspace,
                                             TerminalPreferences& preferences, QWidget* parent)
    : QWidget(parent), workspace_(std::move(workspace)), preferences_(preferences)
{
    setObjectName(QStringLiteral("project-canvas"));
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    // The page shown when no tab is selected or the selected one has no tree. It stays in the
    // stack for good, while the tab pages come and go with each rebuild.
    empty_ = new QWidget(this);
    auto* emptyLayout = new QVBoxLayout(empty_);
    newTab_ = new QPushButton(text("project.new_tab"), empty_);
    newTab_->setObjectName(QStringLiteral("project-new-tab"));
    QObject::connect(newTab_, &QPushButton::clicked, this, [weak = std::weak_ptr<TerminalWorkspace>(workspace_)] {
        auto w = weak.lock();
        if (!w)
            return;
        // The new tab starts in the selected project's directory; with no project selected, no
        // directory is passed on.
        std::optional<std::string> directory;
        if (const auto* project = w->projectLayout().selectedProject())
            directory = project->directory;
        w->openNewTab(directory);
    });
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(newTab_, 0, Qt::AlignCenter);
    emptyLayout->addStretch(1);
    stack_->addWidget(empty_);

    // The label and the banner slot are children of the canvas, not pages of the stack. They float
    // over the panes, and placeOverlays() positions and raises them.
    discovering_ = new QLabel(text("runtime.discovering"), this);
    discovering_->setAlignment(Qt::AlignCenter);
    discovering_->setAutoFillBackground(true);
    discovering_->setContentsMargins(16, 10, 16, 10);
    discovering_->hide();
    recoveryBanner_ = new QWidget(this);
    recoveryBanner_->setObjectName(QStringLiteral("recovery-banner-slot"));
    auto* bannerColumn = new QVBoxLayout(recoveryBanner_);
    bannerColumn->setContentsMargins(12, 10, 12, 0);
    // The recovery banner has to be added first: showBanners() finds it as item 0 of this layout.
    bannerColumn->addWidget(makeRecoveryIssueBanner(workspace_->runtimeRecoveryIssue, recoveryBanner_), 0,
                            Qt::AlignLeft | Qt::AlignTop);
    // Dismissing the banner only clears the workspace's flag; showBanners() hides it on the next
    // refresh. The detail text is a placeholder, replaced with the actual refusal before the
    // banner is shown.
    tabLimitBanner_ = new RuntimeRecoveryIssueBanner(
        [weak = std::weak_ptr<TerminalWorkspace>(workspace_)] {
            if (auto w = weak.lock())
                w->newTabRefused.set(false);
        },
        recoveryBanner_, text("tabs.limit.title"), QStringLiteral(" "));
    tabLimitBanner_->setObjectName(QStringLiteral("tab-limit-banner"));
    tabLimitBanner_->hide();
    bannerColumn->addWidget(tabLimitBanner_, 0, Qt::AlignLeft | Qt::AlignTop);
    recoveryBanner_->hide();

    workspaceChanges_ = workspace_->objectWillChange.connect([this] { scheduleRebuild(); });
    rebuild();
}

// Each leaf's destructor unparents the terminal container it still holds. Deleting a leaf also
// takes it out of its splitter or the stack, so the child deletion that follows does not meet it
// again.
TerminalProjectCanvas::~TerminalProjectCanvas()
{
    // Leaves hand their views back before the trees go.
    for (auto& [id, leaf] : leaves_)
        delete leaf;
    leaves_.clear();
}

// Rebuilds are asked for from change signals, so the work is handed to rebuild_ instead of being
// done inside the signal; rebuild() reports back with done().
void TerminalProjectCanvas::scheduleRebuild() { rebuild_.schedule(); }

void TerminalProjectCanvas::rebuildNow() { rebuild(); }

// Turns one layout node into a widget, calling itself for both sides of a split. A terminal
// becomes a leaf if it is among the workspace's tabs, a placeholder if its session is detached,
// and a blank widget otherwise, so a split still gets two children. Leaves and splitters are
// entered into leaves_ and splitters_ on the way.
QWidget* TerminalProjectCanvas::buildTree(const TerminalPaneLayout& layout,
                                          std::map<Uuid, TerminalProjectLeaf*>& reusable, QWidget* parent)
{
    if (layout.isTerminal()) {
        const Uuid& id = layout.terminalID();
        std::shared_ptr<TerminalSession> tab;
        for (const auto& t : workspace_->tabs()) {
            if (t->id == id) {
                tab = t;
                break;
            }
        }
        if (tab) {
            TerminalProjectLeaf* leaf = nullptr;
            if (auto found = reusable.find(id); found != reusable.end()) {
                leaf = found->second;
                // Taking the leaf out of the map marks it as used; rebuild() deletes whatever is
                // left there. show() is needed because setParent() hides a widget.
                reusable.erase(found);
                leaf->setParent(parent);
                leaf->show();
            } else {
                leaf = new TerminalProjectLeaf(workspace_, preferences_, tab, parent);
            }
            leaves_[id] = leaf;
            return leaf;
        }
        const auto& sessions = workspace_->sessionRegistry.sessions();
        const auto& locations = workspace_->sessionRegistry.locations();
        auto session = sessions.find(id);
        auto location = locations.find(id);
        // A placeholder needs both the session, for its title and for reattaching, and a location
        // that says detached.
        if (session != sessions.end() && location != locations.end()
            && location->second == TerminalSessionLocation::detached) {
            auto* placeholder = new QWidget(parent);
            auto* column = new QVBoxLayout(placeholder);
            column->setSpacing(12);
            column->addStretch(1);
            column->addWidget(new QLabel(QString::fromStdString(session->second->displayTitle()), placeholder), 0,
                              Qt::AlignCenter);
            auto* show = new QPushButton(text("runtime.workspace.show_panel"), placeholder);
            auto* reattach = new QPushButton(text("runtime.workspace.reattach"), placeholder);
            std::weak_ptr<TerminalWorkspace> weak = workspace_;
            // The placeholder is the context object, so the connections go when it is deleted in a
            // rebuild. The id is copied, as the layout it refers to may be replaced before the
            // click.
            QObject::connect(show, &QPushButton::clicked, placeholder, [weak, id] {
                auto w = weak.lock();
                if (w && w->showDetachedPanel)
                    w->showDetachedPanel(id);
            });
            QObject::connect(reattach, &QPushButton::clicked, placeholder,
                             [weak, s = std::weak_ptr<TerminalSession>(session->second)] {
                                 auto w = weak.lock();
                                 auto t = s.lock();
                                 if (w && t)
                                     w->reattachTab(t);
                             });
            column->addWidget(show, 0, Qt::AlignCenter);
            column->addWidget(reattach, 0, Qt::AlignCenter);
            column->addStretch(1);
            return placeholder;
        }
        return new QWidget(parent);
    }
    const auto* split = layout.splitNode();
    auto* splitter = new PaneSplitter(split->axis == TerminalSplitAxis::horizontal ? Qt::Horizontal : Qt::Vertical,
                                      parent, preferences_);
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(dividerLength);
    splitter->addWidget(buildTree(split->first, reusable, splitter));
    splitter->addWidget(buildTree(split->second, reusable, splitter));
    splitters_[split->id] = splitter;
    // Handle 0 of a QSplitter is always hidden; the divider between the two panes is handle 1,
    // which exists once both widgets have been added.
    splitter->handle(1)->setObjectName(QStringLiteral("pane-divider-") + idText(split->id));
    splitter->handle(1)->setToolTip(text("project.resize"));
    const double ratio = split->ratio;
    // When the splitter is resized, the second pane takes the difference first; applyRatios()
    // restores the proportion on the next refresh.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    // Sizes follow the ratio once the splitter knows its length.
    QTimer::singleShot(0, splitter, [splitter, ratio] {
        const int total = splitter->orientation() == Qt::Horizontal ? splitter->width() : splitter->height();
        const int available = std::max(1, total - dividerLength);
        const int first = static_cast<int>(std::lround(ratio * available));
        splitter->setSizes({first, available - first});
    });
    std::weak_ptr<TerminalWorkspace> weak = workspace_;
    QObject::connect(splitter, &QSplitter::splitterMoved, splitter, [splitter, weak, splitID = split->id](int, int) {
        auto w = weak.lock();
        const auto sizes = splitter->sizes();
        // Before the first layout the sizes can add up to 0, which would make the ratio a division
        // by zero. Otherwise 200 and 600 pixels are reported as 0.25, the divider itself not being
        // counted.
        if (!w || sizes.size() != 2 || sizes[0] + sizes[1] <= 0)
            return;
        try {
            w->resizeProjectSplit(splitID, static_cast<double>(sizes[0]) / static_cast<double>(sizes[0] + sizes[1]));
        } catch (const std::exception&) {
        }
    });
    return splitter;
}

std::string TerminalProjectCanvas::structure() const
{
    // What decides the panes: the tabs' trees without their ratios, the placed sessions and
    // where they are, and which of them the runtime keeps hidden. Ratios, focus and the
    // selection change nothing built: a divider being dragged stays under the pointer.
    std::string key;
    // A tab T split side by side by S into A and B adds "[T:(ShA,B)]". With both visible and in
    // the main window, the lists below add "|A|B" and "|Am|Bm". Hiding B turns its entry into
    // "|Bh", detaching it turns "|Bm" into "|Bd", and either change leads to a rebuild.
    const std::function<void(const TerminalPaneLayout&)> shape = [&](const TerminalPaneLayout& pane) {
        if (pane.isTerminal()) {
            key += pane.terminalID().toString();
            return;
        }
        const auto* split = pane.splitNode();
        key += "(" + split->id.toString() + (split->axis == TerminalSplitAxis::horizontal ? "h" : "v");
        shape(split->first);
        key += ",";
        shape(split->second);
        key += ")";
    };
    for (const auto& project : workspace_->projectLayout().projects)
        for (const auto& tab : project.tabs) {
            key += "[" + tab.id.toString() + ":";
            shape(tab.layout);
            key += "]";
        }
    for (const auto& tab : workspace_->tabs())
        key += "|" + tab->id.toString() + (tab->runtimeRestoreHidden() ? "h" : "");
    for (const auto& [id, location] : workspace_->sessionRegistry.locations())
        key += "|" + id.toString() + (location == TerminalSessionLocation::detached ? "d" : "m");
    return key;
}

// Brings the selected tab's page to the front, or the empty page if no tab is selected or its tree
// was left out as hidden.
void TerminalProjectCanvas::showSelectedTab()
{
    const auto* selected = workspace_->projectLayout().selectedTab();
    const auto tree = selected ? tabTrees_.find(selected->id) : tabTrees_.end();
    QWidget* current = tree == tabTrees_.end() ? nullptr : tree->second;
    QWidget* shown = current ? current : empty_;
    const auto focus = workspace_->selectedID();
    // Focus is taken only when the page or the selected terminal has changed. Otherwise any
    // refresh, such as one for a new title, would pull the keyboard out of whatever field the user
    // is typing in.
    const bool moved = stack_->currentWidget() != shown || focus != shownFocus_;
    stack_->setCurrentWidget(shown);
    shownFocus_ = focus;
    if (moved && current)
        focusSelectedTerminal();
}

void TerminalProjectCanvas::applyRatios()
{
    // A ratio set elsewhere (the sidebar, a tool, the limits of the layout) moves its divider;
    // one the divider itself proposed is already where the divider is.
    const std::function<void(const TerminalPaneLayout&)> apply = [&](const TerminalPaneLayout& pane) {
        const auto* split = pane.splitNode();
        if (!split)
            return;
        if (const auto found = splitters_.find(split->id); found != splitters_.end() && found->second) {
            QSplitter* splitter = found->second;
            const auto sizes = splitter->sizes();
            // The sum is 0 while the splitter has no size; the timer set in buildTree() takes care
            // of that case.
            const int available = sizes.size() == 2 ? sizes[0] + sizes[1] : 0;
            const int first = static_cast<int>(std::lround(split->ratio * available));
            // One pixel of difference is put down to rounding: a ratio of 0.5 over 801 pixels
            // gives 401, and a divider standing at 400 is left alone. Without this tolerance a
            // divider could twitch while it is dragged.
            if (available > 0 && std::abs(first - sizes[0]) > 1)
                splitter->setSizes({first, available - first});
        }
        apply(split->first);
        apply(split->second);
    };
    for (const auto& project : workspace_->projectLayout().projects)
        for (const auto& tab : project.tabs)
            apply(tab.layout);
}

void TerminalProjectCanvas::showBanners()
{
    // The refusal says why while there is still no room; once a tab can be made it goes.
    auto refusal = workspace_->newTabRefused() ? workspace_->newTabRefusal() : std::nullopt;
    // The flag is still set but there is room again. It is cleared from the main queue, not in the
    // middle of this refresh, and the refusal is checked once more there, since the limit may have
    // been reached again by then.
    if (workspace_->newTabRefused() && !refusal)
        workspace_->mainQueue().post([weak = std::weak_ptr<TerminalWorkspace>(workspace_)] {
            if (auto w = weak.lock(); w && !w->newTabRefusal())
                w->newTabRefused.set(false);
        });
    if (refusal)
        tabLimitBanner_->setDetail(QString::fromStdString(*refusal));
    tabLimitBanner_->setVisible(refusal.has_value());
    auto* recovery = recoveryBanner_->layout()->count() > 0 ? recoveryBanner_->layout()->itemAt(0)->widget() : nullptr;
    const bool recoveryShown = workspace_->runtimeRecoveryIssue() && recovery;
    // Both banners share this slot, so it is shown if either has something to say. Its size is
    // adjusted afterwards, because it depends on which of them are visible.
    recoveryBanner_->setVisible(recoveryShown || refusal.has_value());
    recoveryBanner_->adjustSize();
}

// The light path, taken when the panes themselves are unchanged: it updates the existing widgets
// and moves no terminal view.
void TerminalProjectCanvas::refresh()
{
    const auto focusedID = workspace_->selectedID();
    for (auto& [id, leaf] : leaves_)
        leaf->refresh(focusedID == id);
    applyRatios();
    showSelectedTab();
    discovering_->setVisible(workspace_->runtimeDiscoveryInProgress());
    showBanners();
    placeOverlays();
}

void TerminalProjectCanvas::rebuild()
{
    rebuild_.done();
    // Rebuilding moves the terminal views, which takes their keyboard focus: only when the
    // panes change.
    auto key = structure();
    // With no tree standing, as on the first call or while every tab is hidden, the key alone is
    // not trusted and the full path runs.
    if (key == structure_ && !tabTrees_.empty()) {
        refresh();
        return;
    }
    structure_ = std::move(key);
    sessionConnections_.clear();
    // The old leaves move to a local map, so that leaves_ can be filled afresh by buildTree() and
    // anything unclaimed can be told apart at the end.
    auto reusable = std::move(leaves_);
    leaves_.clear();
    // The leaves must leave their splitters before the old trees are deleted, or they would be
    // deleted along with them.
    for (auto& [id, leaf] : reusable)
        leaf->setParent(this);
    for (auto& [id, tree] : tabTrees_) {
        stack_->removeWidget(tree);
        // A tab of one terminal is its leaf: it stays for reuse.
        const bool isLeaf = std::any_of(reusable.begin(), reusable.end(),
                                        [tree = tree](const auto& entry) { return entry.second == tree; });
        if (!isLeaf)
            delete tree;
    }
    tabTrees_.clear();
    splitters_.clear();

    const auto& layout = workspace_->projectLayout();
    const auto* selected = layout.selectedTab();
    const auto& sessions = workspace_->sessionRegistry.sessions();
    bool selectedHidden = false;
    QWidget* current = nullptr;
    for (const auto& project : layout.projects) {
        for (const auto& tab : project.tabs) {
            bool hidden = false;
            for (const auto& id : tab.layout.terminalIDs()) {
                auto s = sessions.find(id);
                // One hidden terminal is enough to leave out its whole tab. If that tab is the
                // selected one, the empty page is shown in its place.
                if (s != sessions.end() && s->second->runtimeRestoreHidden())
                    hidden = true;
            }
            const bool visible = selected && selected->id == tab.id;
            if (hidden) {
                selectedHidden = selectedHidden || visible;
                continue;
            }
            auto* tree = buildTree(tab.layout, reusable, this);
            tabTrees_[tab.id] = tree;
            stack_->addWidget(tree);
            if (visible)
                current = tree;
        }
    }
    // What nobody claimed belongs to terminals that were closed, detached or are in a hidden tab.
    // Deleting these leaves lets go of any container they still hold.
    for (auto& [id, leaf] : reusable)
        delete leaf;
    const auto focusedID = workspace_->selectedID();
    for (auto& [id, leaf] : leaves_) {
        leaf->refresh(focusedID == id);
        // Connected afresh for the current leaves; the connections of the previous set were
        // cleared above. A change in a session thus reaches its pane through the same scheduled
        // rebuild as a change in the workspace.
        sessionConnections_.push_back(leaf->session()->objectWillChange.connect([this] { scheduleRebuild(); }));
    }
    stack_->setCurrentWidget(current && !selectedHidden ? current : empty_);
    // Noted here so that the next refresh does not take the move to this terminal for a new
    // selection and claim the focus again.
    shownFocus_ = workspace_->selectedID();

    // Every placed terminal starts once its view exists; the visible one has its size by then.
    QTimer::singleShot(0, this, [this] {
        for (auto& [id, leaf] : leaves_)
            leaf->session()->startProcessIfNeeded();
    });
    // Done even if the selection is the same as before, since reparenting the views has cost the
    // terminal its keyboard focus.
    if (current && !selectedHidden)
        focusSelectedTerminal();
    discovering_->setVisible(workspace_->runtimeDiscoveryInProgress());
    showBanners();
    placeOverlays();
}

void TerminalProjectCanvas::setKeyboardOverlayActive(bool active)
{
    if (keyboardOverlayActive_ == active)
        return;
    keyboardOverlayActive_ = active;
    // Opening tells the selected view to keep its hands off the keys; closing gives them back.
    if (stack_->currentWidget() != empty_)
        focusSelectedTerminal();
}

// Gives the keyboard to the selected terminal if its view is in this canvas. Nothing happens
// without a selection, without a leaf for it, or when the view has been moved out of its leaf, for
// instance into a detached panel.
void TerminalProjectCanvas::focusSelectedTerminal()
{
    const auto focusedID = workspace_->selectedID();
    if (!focusedID)
        return;
    const auto found = leaves_.find(*focusedID);
    auto* terminal = found == leaves_.end() ? nullptr : found->second->terminalView();
    if (!terminal || !found->second->isAncestorOf(terminal))
        return;
    // The selected terminal takes the keys at once, so nothing typed goes elsewhere.
    auto* view = dynamic_cast<FocusableLocalProcessTerminalView*>(terminal);
    // The flag is set before the policy check, so that the view learns of an active overlay even
    // though the function then returns without focusing it.
    if (view)
        view->suppressesAutomaticFocus = keyboardOverlayActive_;
    if (!TerminalInputFocusPolicy::shouldFocusTerminal(true, true, keyboardOverlayActive_))
        return;
    if (view)
        view->focusTerminalIfAllowed();
    else
        terminal->setFocus(Qt::OtherFocusReason);
}

void TerminalProjectCanvas::placeOverlays()
{
    const QSize hint = discovering_->sizeHint();
    // Centred by hand: a label 200 wide on a canvas of 1000 starts at x 400. Both overlays are
    // raised each time, because pages added to the stack later would otherwise lie above them.
    discovering_->setGeometry((width() - hint.width()) / 2, (height() - hint.height()) / 2, hint.width(),
                              hint.height());
    discovering_->raise();
    // Only as wide as the card, so the panes beside it keep their clicks.
    const QSize bannerHint = recoveryBanner_->sizeHint();
    recoveryBanner_->setGeometry(0, 0, std::min(width(), bannerHint.width()), bannerHint.height());
    recoveryBanner_->raise();
}

void TerminalProjectCanvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

// The order is that of the map's keys, the terminal ids, and says nothing about where the panes
// are on screen.
std::vector<TerminalProjectLeaf*> TerminalProjectCanvas::leaves() const
{
    std::vector<TerminalProjectLeaf*> out;
    for (const auto& [id, leaf] : leaves_)
        out.push_back(leaf);
    return out;
}

// Null for a terminal that has no pane here, which includes detached ones shown as a placeholder
// and those in hidden tabs. The pointer is good until a rebuild drops the leaf, so it should not
// be stored.
TerminalProjectLeaf* TerminalProjectCanvas::leaf(const Uuid& terminalID) const
{
    auto found = leaves_.find(terminalID);
    return found == leaves_.end() ? nullptr : found->second;
}

} // namespace corvane::ui
