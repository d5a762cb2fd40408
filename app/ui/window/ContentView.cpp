/*
 * Lays out the main window's content in one row: sidebar, terminal pane, gallery, right-hand panel
 * and preview sidebar, and keeps the last three in step with the selected tab.
 * TerminalRightPanelState decides which panel should be open, and showRightPanel() then builds or
 * removes the widget to match, so a change of state needs that call after it. Changes of tabs,
 * selection and preferences are handled on a later turn of the event loop, not inside the signal
 * that announced them. The stores are attached when the view is shown, because restored detached
 * tabs need the panel callback to be set by then.
 */
#include "app/ui/window/ContentView.h"

#include "app/features/tunnel/SessionTunnelWorkspace.h"
#include "app/model/L10n.h"
#include "runtime-core/codec/Failure.h"
#include "app/ui/SkinStyle.h"
#include "app/ui/tablist/SidebarSectionList.h"
#include "app/ui/ai/AICommandAssistantController.h"
#include "app/ui/host/FocusableLocalProcessTerminalView.h"
#include "app/ui/host/TerminalHostController.h"
#include "app/ui/inspector/CommandInspectorView.h"
#include "app/ui/host/TerminalHostController.h"
#include "app/ui/preview/TerminalGalleryViews.h"
#include "app/ui/preview/TerminalPreviewSidebar.h"
#include "app/ui/gallery/TerminalGalleryQtImage.h"
#include "app/platform/images/QtImageCodec.h"
#include "app/ui/tablist/SidebarView.h"
#include "app/ui/tasks/TaskPortPanelView.h"
#include "app/ui/tunnel/SessionTunnelCreateSheet.h"
#include "app/ui/tunnel/SessionTunnelInspectorView.h"
#include "app/ui/window/TerminalPaneView.h"

#include <QApplication>
#include <QHBoxLayout>

#include <algorithm>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

// A tab may be missing or may have no tunnel status; both count as no active tunnel.
bool hasActiveTunnel(const TerminalSession* tab)
{
    return tab && tab->sessionTunnelStatus() && isActive(tab->sessionTunnelStatus()->phase);
}

} // namespace

void TerminalRightPanelState::toggle(TerminalRightPanel panel, const TerminalSession* selected)
{
    // An active tunnel wins over the requested panel: any toggle then shows the tunnel and cannot
    // close it.
    if (hasActiveTunnel(selected)) {
        panel_ = TerminalRightPanel::sessionTunnel;
        return;
    }
    // Asking for the open panel closes it; asking for another replaces it. From the inspector,
    // toggling tasks gives tasks, and toggling tasks again gives none.
    panel_ = panel_ == panel ? std::nullopt : std::optional(panel);
}

void TerminalRightPanelState::selectionChanged(const TerminalSession* selected)
{
    // Here a status in any phase is enough, so a tunnel that has ended still shows its panel when
    // its tab is selected. Leaving for a tab without one closes only the tunnel panel; the
    // inspector and the tasks stay open.
    if (selected && selected->sessionTunnelStatus())
        panel_ = TerminalRightPanel::sessionTunnel;
    else if (panel_ == TerminalRightPanel::sessionTunnel)
        panel_.reset();
}

void TerminalRightPanelState::setVisible(TerminalRightPanel panel, bool visible)
{
    // Hiding a panel that is not the current one changes nothing, so a late request to close
    // cannot shut its successor.
    if (visible)
        panel_ = panel;
    else if (panel_ == panel)
        panel_.reset();
}

ContentView::ContentView(Stores stores, QWidget* parent)
    : QWidget(parent), workspace_(std::move(stores.workspace)), profileStore_(stores.profileStore),
      profileStoreHandle_(std::move(stores.profileStoreHandle)), preferences_(stores.preferences),
      learnedCommands_(stores.learnedCommands), attachServices_(std::move(stores.attachServices))
{
    setObjectName(QStringLiteral("content-view"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    SidebarView::Actions actions;
    actions.createSessionTunnel = [this] { openSessionTunnel(); };
    actions.toggleCommandInspector = [this] { togglePanel(TerminalRightPanel::commandInspector); };
    actions.toggleTaskPortPanel = [this] { togglePanel(TerminalRightPanel::tasks); };
    // The callback is looked up at the click, not now, so the owner may set it after construction.
    actions.detachTab = [this](const std::shared_ptr<TerminalSession>& tab) {
        if (openDetachedPanel)
            openDetachedPanel(tab);
    };
    actions.openSettings = [this] {
        if (openSettings)
            openSettings();
    };
    actions.openPreview = [this] { openPreviewFile(); };
    sidebar_ = new SidebarView(workspace_, profileStore_, preferences_, std::move(actions), this);
    row->addWidget(sidebar_);
    sections_ = new SidebarSectionList(workspace_, profileStore_, preferences_, std::move(stores.sshHosts),
                                       std::move(stores.learnedCommands), nullptr, std::move(stores.sidebar));
    // The section list lives inside the sidebar's own area, so the sidebar has to exist first. A
    // compact sidebar has no room for it and hides it.
    sidebar_->sectionArea()->addWidget(sections_);
    sections_->setVisible(!sidebar_->isCompact());
    pane_ = new TerminalPaneView(workspace_, preferences_, this);
    // The pane alone has a stretch factor, so it takes the width that the other columns leave.
    row->addWidget(pane_, 1);
    gallerySlot_ = new QWidget(this);
    gallerySlot_->setLayout(new QVBoxLayout);
    gallerySlot_->layout()->setContentsMargins(0, 0, 0, 0);
    row->addWidget(gallerySlot_);
    rightSlot_ = new QWidget(this);
    rightSlot_->setLayout(new QVBoxLayout);
    rightSlot_->layout()->setContentsMargins(0, 0, 0, 0);
    rightSlot_->hide();
    row->addWidget(rightSlot_);
    // The preview sidebar's place: present while no right-hand panel is open.
    previewSlot_ = new QWidget(this);
    previewSlot_->setLayout(new QHBoxLayout);
    previewSlot_->layout()->setContentsMargins(0, 0, 0, 0);
    row->addWidget(previewSlot_);
    previewSidebar_ = new TerminalPreviewSidebar(workspace_->selectedID(), TerminalPreviewCenter::shared(),
                                                 previewSlot_);
    previewSlot_->layout()->addWidget(previewSidebar_);
    // The starting list against which tabsChanged() finds the tabs that went.
    for (const auto& tab : workspace_->tabs())
        lastTabIDs_.push_back(tab->id);
    // The work waits until the change has been fully delivered, and is skipped if the view has
    // gone by then.
    tabChanges_ = workspace_->tabs.changes().connect([this](const auto&) {
        std::weak_ptr<bool> alive = alive_;
        QTimer::singleShot(0, this, [this, alive] {
            if (alive.lock())
                tabsChanged();
        });
    });
    applySkinColors();
    showGallery();

    // The starting value for handleSelectionChange(), which ignores a signal that brings the same
    // id again.
    lastSelectedID_ = workspace_->selectedID();
    selectionChanges_ = workspace_->selectedID.changes().connect([this](const std::optional<Uuid>&) {
        std::weak_ptr<bool> alive = alive_;
        QTimer::singleShot(0, this, [this, alive] {
            if (alive.lock())
                handleSelectionChange();
        });
    });
    preferenceChanges_ = preferences_.objectWillChange.connect([this] { scheduleRefresh(); });
}

ContentView::~ContentView() { *alive_ = false; }

QSize ContentView::minimumSizeHint() const
{
    // A hint, not a hard minimum: the window asks for it, and a window made smaller all the same
    // (a tiling window manager, none at all) shrinks the content rather than cutting off its bottom.
    return QWidget::minimumSizeHint().expandedTo(QSize(minimumWidth, minimumHeight));
}

void ContentView::scheduleRefresh()
{
    // Several preference changes in one turn lead to a single rebuild.
    if (refreshScheduled_)
        return;
    refreshScheduled_ = true;
    std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(0, this, [this, alive] {
        if (!alive.lock())
            return;
        // Reset before the work, so a change made during the rebuild schedules another one.
        refreshScheduled_ = false;
        sections_->setVisible(!sidebar_->isCompact());
        sections_->rebuild();
        applySkinColors();
        update();
    });
}

void ContentView::togglePanel(TerminalRightPanel panel)
{
    // The state may come out as another panel than the one asked for, or none, so the lines below
    // ask it again instead of using `panel`.
    rightPanel_.toggle(panel, workspace_->selectedSession().get());
    // A panel that opens takes the assistant's place.
    if (rightPanel_.current())
        pane_->assistant().giveWay();
    showRightPanel();
}

void ContentView::closeRightPanel()
{
    if (!rightPanel_.current())
        return;
    rightPanel_.set(std::nullopt);
    showRightPanel();
}

void ContentView::openSessionTunnel()
{
    const auto selected = workspace_->selectedSession();
    if (!selected)
        return;
    // A tab that already has a tunnel status gets its panel instead of a sheet for a second one.
    if (selected->sessionTunnelStatus()) {
        rightPanel_.set(TerminalRightPanel::sessionTunnel);
        showRightPanel();
        return;
    }
    pane_->assistant().giveWay();
    if (dismissCommandPalette)
        dismissCommandPalette();
    // The sheet starts with the right side empty; the tunnel panel follows once a configuration is
    // submitted.
    rightPanel_.set(std::nullopt);
    showRightPanel();
    // While a sheet is up, a second request opens no other.
    if (tunnelSheet_)
        return;
    // The start callback holds the tab weakly: the tab may be closed while the user fills in the
    // sheet, and that is checked on submission.
    std::weak_ptr<TerminalSession> weakTab = selected;
    tunnelSheet_ = new SessionTunnelCreateSheet(
        selected, workspace_->sessionTunnelPresets(),
        [this](bool presented) {
            // The sheet asks from inside its own button: it goes once the click is over.
            if (!presented && tunnelSheet_) {
                tunnelSheet_->hide();
                tunnelSheet_->deleteLater();
                // Cleared at once, though the widget lives a little longer, so the next request
                // can open a fresh sheet.
                tunnelSheet_ = nullptr;
            }
        },
        [this, weakTab](const SessionTunnelConfiguration& configuration) {
            const auto tab = weakTab.lock();
            if (!tab)
                fail(SessionTunnelStartError::processUnavailable);
            startSessionTunnel(tab, configuration);
        },
        this);
    tunnelSheet_->open();
}

void ContentView::startSessionTunnel(const std::shared_ptr<TerminalSession>& tab,
                                     const SessionTunnelConfiguration& configuration)
{
    pane_->assistant().giveWay();
    if (dismissCommandPalette)
        dismissCommandPalette();
    // The tunnel is started before the preset is recorded, so a start that throws leaves no preset
    // behind. The panel comes last and is built from the tab after the start.
    tab->startSessionTunnel(configuration);
    SessionTunnelWorkspace::recordPreset(*workspace_, configuration, preferences_.defaults());
    rightPanel_.set(TerminalRightPanel::sessionTunnel);
    showRightPanel();
}

SessionTunnelCreateSheet* ContentView::sessionTunnelSheet() const { return tunnelSheet_; }

void ContentView::handleSelectionChange()
{
    const auto id = workspace_->selectedID();
    // Several queued signals may arrive for one change; the first does the work and the rest stop
    // here. If the selection went from A to B and back to A within one turn, nothing is rebuilt.
    if (id == lastSelectedID_)
        return;
    lastSelectedID_ = id;
    // The state is updated first, because showRightPanel() reads it to choose the widget.
    rightPanel_.selectionChanged(workspace_->selectedSession().get());
    showRightPanel();
    showGallery();
}

void ContentView::applySkinColors()
{
    // The whole content takes the skin's colour scheme. The previews, detached ones too, show
    // their documents on the panel itself rather than in a field's well.
    const QPalette colors = skinPalette(preferences_.skin());
    setPalette(colors);
    QPalette previews = colors;
    // Text views paint their background with Base; giving it the Window colour makes them blend
    // into the panel.
    previews.setColor(QPalette::Base, colors.color(QPalette::Window));
    previewSlot_->setPalette(previews);
    gallerySlot_->setPalette(previews);
    setDetachedPreviewPalette(previews);
}

void ContentView::tabsChanged()
{
    // Compares the ids with those of the last call: from A, B, C to A, C, the preview of B is
    // closed. Added or reordered tabs close nothing.
    std::vector<Uuid> ids;
    for (const auto& tab : workspace_->tabs())
        ids.push_back(tab->id);
    // A tab that went takes its preview and its window with it.
    for (const auto& id : lastTabIDs_)
        if (std::find(ids.begin(), ids.end(), id) == ids.end())
            TerminalPreviewCenter::shared().close(id);
    lastTabIDs_ = std::move(ids);
    showGallery();
}

void ContentView::openPreviewFile()
{
    const auto selected = workspace_->selectedSession();
    if (!selected)
        return;
    // An open right-hand panel keeps the preview sidebar away, so it is closed first to give the
    // chosen file a place to appear.
    closeRightPanel();
    TerminalPreviewCenter::shared().chooseFile(selected);
}

void ContentView::showGallery()
{
    const auto tab = workspace_->selectedSession();
    // Compared by tab, so a change elsewhere in the tab list leaves the current gallery and its
    // state alone.
    if (tab == galleryTab_)
        return;
    galleryTab_ = tab;
    if (galleryColumn_) {
        // Hiding frees the space at once, while the deferred deletion lets any handler of the old
        // column that is still running finish.
        galleryColumn_->hide();
        galleryColumn_->deleteLater();
        galleryColumn_ = nullptr;
    }
    if (galleryNotice_) {
        galleryNotice_->hide();
        galleryNotice_->deleteLater();
        galleryNotice_ = nullptr;
    }
    if (!tab)
        return;
    // The column's callbacks must not keep a closed tab alive, so each one locks the tab when used
    // and does nothing if it has gone.
    std::weak_ptr<TerminalSession> weak = tab;
    galleryColumn_ = new TerminalGalleryColumn(
        tab,
        [weak](const TerminalGalleryItem& item) {
            auto source = weak.lock();
            // The preview takes encoded data; an image that cannot be turned into PNG opens
            // nothing.
            auto image = QtImageCodec::png(TerminalGalleryQtImage::imageOf(item.image));
            if (source && image)
                TerminalPreviewCenter::shared().openImage(*source, std::move(*image), item.name);
        },
        [weak](const TerminalGalleryItem& item) {
            if (auto source = weak.lock())
                if (auto* controller = hostController(*source))
                    controller->deleteGalleryItem(item.id);
        },
        gallerySlot_);
    gallerySlot_->layout()->addWidget(galleryColumn_);
    // The notice belongs to the terminal pane, not to the gallery slot, so it has to be removed
    // separately when the tab changes.
    galleryNotice_ = new TerminalGalleryPasteNotice(tab, pane_);
}

void ContentView::showRightPanel()
{
    const auto& current = rightPanel_.current();
    // The inspector and the task panel keep their state while they stay the right panel, also
    // across a change of tab.
    if ((current == TerminalRightPanel::commandInspector && dynamic_cast<CommandInspectorView*>(rightPanelView_))
        || (current == TerminalRightPanel::tasks && dynamic_cast<TaskPortPanelView*>(rightPanelView_)))
        return;
    // Keys that went to a closing panel go to the selected tab's terminal afterwards.
    const QWidget* focused = QApplication::focusWidget();
    // Recorded before the deletion below, after which the focus can no longer be traced to the
    // panel.
    const bool panelHadFocus = rightPanelView_ && focused
                               && (focused == rightPanelView_ || rightPanelView_->isAncestorOf(focused));
    if (rightPanelView_) {
        // The panel is deleted at once, so this must not run from inside one of its own handlers;
        // closePanelLater() and closeInspector() put the call off for that reason.
        delete rightPanelView_;
        rightPanelView_ = nullptr;
    }
    const auto& panel = rightPanel_.current();
    const bool hasTab = workspace_->selectedSession() != nullptr;
    // The tunnel panel describes one tab and is not built without a selection. The inspector and
    // the tasks work on the whole workspace and need none.
    if (panel == TerminalRightPanel::sessionTunnel && hasTab)
        rightPanelView_ = new SessionTunnelInspectorView(workspace_->selectedSession(), preferences_,
                                                         closePanelLater(TerminalRightPanel::sessionTunnel),
                                                         rightSlot_);
    else if (panel == TerminalRightPanel::commandInspector)
        rightPanelView_ = new CommandInspectorView(
            workspace_, preferences_, [this] { closeInspector(); }, rightSlot_);
    else if (panel == TerminalRightPanel::tasks)
        rightPanelView_ = new TaskPortPanelView(
            {.workspace = workspace_, .preferences = preferences_, .close = closePanelLater(TerminalRightPanel::tasks)},
            rightSlot_);
    if (rightPanelView_)
        rightSlot_->layout()->addWidget(rightPanelView_);
    // An empty slot is hidden, so it takes no width in the row.
    rightSlot_->setVisible(rightPanelView_ != nullptr);
    // Another right-hand panel takes the preview's place; the preview comes back afresh.
    if (panel.has_value() && previewSidebar_) {
        previewSidebar_->hide();
        previewSidebar_->deleteLater();
        previewSidebar_ = nullptr;
    } else if (!panel.has_value() && !previewSidebar_) {
        previewSidebar_ = new TerminalPreviewSidebar(workspace_->selectedID(), TerminalPreviewCenter::shared(),
                                                     previewSlot_);
        previewSlot_->layout()->addWidget(previewSidebar_);
    }
    // A preview sidebar that stays through a tab change is pointed at the new tab.
    if (previewSidebar_)
        previewSidebar_->setSourceID(workspace_->selectedID());
    // Focus moves only if a panel had it and none replaced it; a user typing elsewhere is not
    // interrupted. The terminal may be missing or hidden, and then nothing takes the focus.
    if (panelHadFocus && !rightPanelView_)
        if (const auto selected = workspace_->selectedSession())
            if (auto* controller = hostController(*selected))
                if (auto* view = controller->terminalView(); view && view->isVisible())
                    view->focusTerminalIfAllowed();
}

// Makes the close callback for a panel. It holds a weak reference to alive_, so a call that comes
// due after the view has gone does nothing, and it closes only the panel it was made for.
std::function<void()> ContentView::closePanelLater(TerminalRightPanel panel)
{
    return [this, panel, alive = std::weak_ptr<bool>(alive_)] {
        // The panel asks from inside its own click or update: it goes on the next turn.
        QTimer::singleShot(0, this, [this, panel, alive] {
            if (!alive.lock())
                return;
            rightPanel_.setVisible(panel, false);
            showRightPanel();
        });
    };
}

void ContentView::closeInspector()
{
    // The state changes now and the widget follows later. If another panel is opened in between,
    // the delayed call finds that one current and leaves it in place.
    rightPanel_.setVisible(TerminalRightPanel::commandInspector, false);
    // The panel's own button asks: it goes once its click is over.
    std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(0, this, [this, alive] {
        if (alive.lock())
            showRightPanel();
    });
}

void ContentView::attachStores()
{
    // Runs at every show, so each step has to bear repetition. The profile store is set before the
    // services are attached to the workspace.
    workspace_->profileStore = profileStoreHandle_;
    if (attachServices_)
        attachServices_(workspace_);
    // Without the panel manager the ids stay for the one that comes.
    if (!openDetachedPanel)
        return;
    // Taking the list leaves it empty, so a second show does not open the same panels again, and
    // the loop is unaffected if a callback changes the workspace's list. An id without a matching
    // tab is dropped.
    auto pending = std::exchange(workspace_->pendingRestoredDetachedIDs, {});
    for (const auto& id : pending) {
        for (const auto& tab : workspace_->tabs()) {
            if (tab->id == id) {
                openDetachedPanel(tab);
                break;
            }
        }
    }
}

void ContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    attachStores();
}

void ContentView::setWindowTranslucent(bool translucent)
{
    // A repeated value causes no repaint.
    if (windowTranslucent_ == translucent)
        return;
    windowTranslucent_ = translucent;
    update();
}

namespace {

// What each glass material lays over the desktop: a veil in one of the skin's own colours.
std::vector<ViewColor> glassBackdrop(GlassMaterial material, const TerminalVisualSkin& skin)
{
    switch (material) {
    case GlassMaterial::underWindow: return skin.windowGradient();
    case GlassMaterial::hudWindow: return {ViewColor{0.07, 0.07, 0.08, 1}};
    case GlassMaterial::sidebar: return skin.sidebarGradient();
    case GlassMaterial::fullScreen: return {skin.terminalBackgroundColor()};
    case GlassMaterial::menu: return {skin.panelFill()};
    }
    // Reached only for a value outside the named materials; it gets the window gradient.
    return skin.windowGradient();
}

// Spreads the colours evenly from the top left to the bottom right corner. The gradient starts at
// 0,0, which suits a rectangle at the widget's origin.
void fillWithStops(QPainter& painter, const QRect& rect, const std::vector<ViewColor>& stops, QColor fallback)
{
    if (stops.empty()) {
        painter.fillRect(rect, fallback);
        return;
    }
    QLinearGradient gradient(0, 0, rect.width(), rect.height());
    // Three colours sit at 0, 0.5 and 1. A single colour is put at 0 and fills everything, which
    // also avoids dividing zero by zero.
    for (std::size_t i = 0; i < stops.size(); ++i)
        gradient.setColorAt(stops.size() > 1 ? static_cast<double>(i) / static_cast<double>(stops.size() - 1) : 0,
                            qColor(stops[i]));
    painter.fillRect(rect, gradient);
}

} // namespace

void ContentView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const auto skin = preferences_.skin();
    const QColor fallback = qColor(skin.terminalBackgroundColor());
    // An opaque window needs only the skin's gradient; the glass settings have no effect on it.
    if (!windowTranslucent_) {
        fillWithStops(painter, rect(), skin.windowGradient(), fallback);
        return;
    }
    // The window's background is clear; the glass backdrop, when on, is laid over the desktop.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Source mode replaces the pixels with clear ones; painting transparency in the usual mode
    // would leave them as they were.
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // With glass off the area stays fully clear.
    if (!preferences_.glassEnabled())
        return;
    // The opacity applies to the veil alone, since the clearing is already done.
    painter.setOpacity(glassAlpha(preferences_.glassOpacity(), true));
    fillWithStops(painter, rect(), glassBackdrop(preferences_.glassMaterial(), skin), fallback);
}

} // namespace corvane::ui
