#pragma once

#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "app/ui/DeferredRebuild.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedLayout;
class QToolButton;

class QSplitter;

namespace corvane::ui {

class RuntimeRecoveryIssueBanner;
class SSHReconnectOverlay;
class SessionTunnelMaskContainer;
class TerminalAIControlMask;
class TerminalAgentBadge;
class TerminalRuntimeIssueView;

// One terminal pane: a header with the pane's title and its split, move and close buttons,
// and the tab's terminal view with its overlays and its runtime issue banner.
// Borrows the view from the tab's host controller and hands it back when destroyed.
class TerminalProjectLeaf : public QWidget {
public:
    TerminalProjectLeaf(std::shared_ptr<TerminalWorkspace> workspace, TerminalPreferences& preferences,
                        std::shared_ptr<TerminalSession> session, QWidget* parent = nullptr);
    ~TerminalProjectLeaf() override;

    [[nodiscard]] const std::shared_ptr<TerminalSession>& session() const { return session_; }
    [[nodiscard]] QWidget* terminalView() const { return view_; }
    // The runtime issue banner over the terminal's top edge; null without a terminal.
    [[nodiscard]] TerminalRuntimeIssueView* runtimeIssueView() const { return issueView_; }
    [[nodiscard]] TerminalAIControlMask* controlMask() const { return mask_; }
    void refresh(bool focused);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::shared_ptr<TerminalWorkspace> workspace_;
    TerminalPreferences& preferences_;
    std::shared_ptr<TerminalSession> session_;
    QPointer<QWidget> view_;
    QPointer<QWidget> shown_;
    QWidget* header_ = nullptr;
    QToolButton* title_ = nullptr;
    QLabel* attachOnly_ = nullptr;
    QToolButton* splitRight_ = nullptr;
    QToolButton* splitDown_ = nullptr;
    TerminalRuntimeIssueView* issueView_ = nullptr;
    SSHReconnectOverlay* overlay_ = nullptr;
    QHBoxLayout* agentSlot_ = nullptr;
    TerminalAgentBadge* agent_ = nullptr;
    TerminalAIControlMask* mask_ = nullptr;
    // On top of everything over the terminal while a tunnel occupies it.
    SessionTunnelMaskContainer* tunnelMask_ = nullptr;
    bool focused_ = false;
    // The header's fill and the border as last asked to be painted (none: not yet).
    std::optional<std::tuple<bool, QColor, QColor>> frame_;
    Signal<const TerminalVisualSkin&>::Connection paletteChanges_;
};

// The main window's terminal area: the selected project's layout tab as split panes; a
// new-tab button when there is nothing to show; a progress note while the runtime's
// sessions are being discovered.
class TerminalProjectCanvas : public QWidget {
public:
    TerminalProjectCanvas(std::shared_ptr<TerminalWorkspace> workspace, TerminalPreferences& preferences,
                          QWidget* parent = nullptr);
    ~TerminalProjectCanvas() override;

    [[nodiscard]] std::vector<TerminalProjectLeaf*> leaves() const;
    [[nodiscard]] TerminalProjectLeaf* leaf(const Uuid& terminalID) const;
    [[nodiscard]] QPushButton* newTabButton() const { return newTab_; }
    // Where the runtime recovery banner goes, over the panes' top edge.
    [[nodiscard]] QWidget* recoveryBannerSlot() const { return recoveryBanner_; }
    void rebuildNow();
    // While a keyboard overlay of the window has the keyboard, no terminal takes focus by itself;
    // the selected one takes it again once the overlay is gone.
    void setKeyboardOverlayActive(bool active);
    [[nodiscard]] bool keyboardOverlayActive() const { return keyboardOverlayActive_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleRebuild();
    void rebuild();
    void refresh();
    void showBanners();
    [[nodiscard]] std::string structure() const;
    // What a rebuild leaves alone: the selected tab on screen, the focused terminal, the ratios.
    void showSelectedTab();
    void applyRatios();
    QWidget* buildTree(const TerminalPaneLayout& layout, std::map<Uuid, TerminalProjectLeaf*>& reusable,
                       QWidget* parent);
    void placeOverlays();
    void focusSelectedTerminal();

    std::shared_ptr<TerminalWorkspace> workspace_;
    TerminalPreferences& preferences_;
    QStackedLayout* stack_ = nullptr;
    QWidget* empty_ = nullptr;
    QPushButton* newTab_ = nullptr;
    QLabel* discovering_ = nullptr;
    QWidget* recoveryBanner_ = nullptr;
    RuntimeRecoveryIssueBanner* tabLimitBanner_ = nullptr;
    std::map<Uuid, QWidget*> tabTrees_;
    std::map<Uuid, TerminalProjectLeaf*> leaves_;
    std::map<Uuid, QPointer<QSplitter>> splitters_;
    std::optional<Uuid> shownFocus_;
    std::string structure_;
    DeferredRebuild rebuild_{this, [this] { rebuild(); }};
    bool keyboardOverlayActive_ = false;
    std::vector<Signal<>::Connection> sessionConnections_;
    Signal<>::Connection workspaceChanges_;
};

} // namespace corvane::ui
