#pragma once

#include "app/ui/tablist/SidebarSectionList.h"

#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/profiles/TerminalProfileStore.h"
#include "app/model/workspace/TerminalWorkspace.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace corvane {
class LearnedCommandLibrary;
}

namespace corvane::ui {

class SessionTunnelCreateSheet;
class SidebarSectionList;
class SidebarView;
class TerminalGalleryColumn;
class TerminalGalleryPasteNotice;
class TerminalPaneView;
class TerminalPreviewSidebar;

enum class TerminalRightPanel { sessionTunnel, commandInspector, tasks };

// The one right-hand panel of a main window and the rules that open and close it.
class TerminalRightPanelState {
public:
    [[nodiscard]] const std::optional<TerminalRightPanel>& current() const { return panel_; }
    void set(std::optional<TerminalRightPanel> panel) { panel_ = panel; }
    // An active tunnel on the selected tab keeps its panel; otherwise P opens or closes.
    void toggle(TerminalRightPanel panel, const TerminalSession* selected);
    // The tunnel panel follows the selected tab; other panels stay.
    void selectionChanged(const TerminalSession* selected);
    // Whether panel P shows; writing false closes it, true opens it.
    [[nodiscard]] bool isVisible(TerminalRightPanel panel) const { return panel_ == panel; }
    void setVisible(TerminalRightPanel panel, bool visible);

private:
    std::optional<TerminalRightPanel> panel_;
};

// The root of a main window: the tab-list sidebar, the terminal pane and the right-hand
// panel slot, wired to the window's workspace.
class ContentView : public QWidget {
public:
    struct Stores {
        std::shared_ptr<TerminalWorkspace> workspace;
        TerminalProfileStore& profileStore;
        std::shared_ptr<TerminalProfileStore> profileStoreHandle;
        TerminalPreferences& preferences;
        // The saved SSH hosts the sidebar lists; none when unset.
        std::function<std::vector<SSHConnectionProfile>()> sshHosts{};
        // The application's learned commands; the sidebar section is empty without them.
        std::shared_ptr<LearnedCommandLibrary> learnedCommands{};
        SidebarSectionSources sidebar{};
        // Binds the window's workspace to the process's services each time the window is shown.
        std::function<void(const std::shared_ptr<TerminalWorkspace>&)> attachServices{};
    };

    explicit ContentView(Stores stores, QWidget* parent = nullptr);
    ~ContentView() override;

    static constexpr int minimumWidth = 920;
    static constexpr int minimumHeight = 560;
    [[nodiscard]] QSize minimumSizeHint() const override;

    [[nodiscard]] const std::shared_ptr<TerminalWorkspace>& workspace() const { return workspace_; }
    [[nodiscard]] const std::shared_ptr<LearnedCommandLibrary>& learnedCommands() const { return learnedCommands_; }
    [[nodiscard]] TerminalPreferences& preferences() const { return preferences_; }
    [[nodiscard]] SidebarView* sidebar() const { return sidebar_; }
    [[nodiscard]] SidebarSectionList* sidebarSections() const { return sections_; }
    [[nodiscard]] TerminalPaneView* pane() const { return pane_; }
    [[nodiscard]] const TerminalRightPanelState& rightPanel() const { return rightPanel_; }
    // The panel now shown on the right, or null.
    [[nodiscard]] QWidget* rightPanelView() const { return rightPanelView_; }
    // The selected tab's preview column (none while another right-hand panel is open), its
    // gallery column and paste notice.
    [[nodiscard]] TerminalPreviewSidebar* previewSidebar() const { return previewSidebar_; }
    [[nodiscard]] TerminalGalleryColumn* galleryColumn() const { return galleryColumn_; }
    [[nodiscard]] TerminalGalleryPasteNotice* galleryPasteNotice() const { return galleryNotice_; }
    // The toolbar's preview button: the file chooser for the selected tab.
    void openPreviewFile();

    void togglePanel(TerminalRightPanel panel);
    void closeRightPanel();
    // The inspector's close button: the panel is no longer the chosen one.
    void closeInspector();
    void openSessionTunnel();
    // The create sheet's start on `tab`: throws what the start refuses with; a start records
    // the tunnel among the presets and shows its panel.
    void startSessionTunnel(const std::shared_ptr<TerminalSession>& tab,
                            const SessionTunnelConfiguration& configuration);
    // The create sheet while it is presented, or null.
    [[nodiscard]] SessionTunnelCreateSheet* sessionTunnelSheet() const;
    void handleSelectionChange();
    // Runs when the window is first shown.
    void attachStores();

    // The detached-panel manager opens a tab in its own panel; unset leaves the tab listed.
    std::function<void(const std::shared_ptr<TerminalSession>&)> openDetachedPanel;
    // Opens the settings window.
    std::function<void()> openSettings;
    // Closes the window's command palette, when one is open.
    std::function<void()> dismissCommandPalette;

    // While the window shows the desktop behind it, the background is the glass backdrop
    // alone (none with glass off); otherwise it is the skin's opaque window gradient.
    void setWindowTranslucent(bool translucent);
    [[nodiscard]] bool isWindowTranslucent() const { return windowTranslucent_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showRightPanel();
    // A panel's own close: the panel is no longer the chosen one from the next turn on.
    [[nodiscard]] std::function<void()> closePanelLater(TerminalRightPanel panel);
    void scheduleRefresh();
    void showGallery();
    void tabsChanged();
    void applySkinColors();

    std::shared_ptr<TerminalWorkspace> workspace_;
    TerminalProfileStore& profileStore_;
    std::shared_ptr<TerminalProfileStore> profileStoreHandle_;
    TerminalPreferences& preferences_;
    std::shared_ptr<LearnedCommandLibrary> learnedCommands_;
    std::function<void(const std::shared_ptr<TerminalWorkspace>&)> attachServices_;
    TerminalRightPanelState rightPanel_;
    SidebarView* sidebar_ = nullptr;
    SidebarSectionList* sections_ = nullptr;
    TerminalPaneView* pane_ = nullptr;
    QWidget* rightSlot_ = nullptr;
    QWidget* rightPanelView_ = nullptr;
    QWidget* previewSlot_ = nullptr;
    TerminalPreviewSidebar* previewSidebar_ = nullptr;
    QWidget* gallerySlot_ = nullptr;
    TerminalGalleryColumn* galleryColumn_ = nullptr;
    TerminalGalleryPasteNotice* galleryNotice_ = nullptr;
    std::shared_ptr<TerminalSession> galleryTab_;
    std::vector<Uuid> lastTabIDs_;
    Signal<const std::vector<std::shared_ptr<TerminalSession>>&>::Connection tabChanges_;
    QPointer<SessionTunnelCreateSheet> tunnelSheet_;
    std::optional<Uuid> lastSelectedID_;
    bool refreshScheduled_ = false;
    bool windowTranslucent_ = false;
    Signal<const std::optional<Uuid>&>::Connection selectionChanges_;
    Signal<>::Connection preferenceChanges_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace corvane::ui
