#pragma once

#include "app/features/ai/AIModelDiscovery.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/profiles/TerminalProfilesSectionModel.h"
#include "app/ui/profiles/TerminalProfileEditorSheet.h"
#include "app/ui/settings/SettingsCatalog.h"
#include "app/ui/settings/SettingsRows.h"
#include "app/ui/settings/SettingsWindowSession.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace corvane::ui {

// Which built-in skins the skin gallery shows.
enum class SkinAppearanceFilter { all, light, dark };
[[nodiscard]] bool matches(SkinAppearanceFilter filter, const TerminalVisualSkin& skin);

// What the notifications section shows of the desktop's notification permission and how it
// asks for it.
struct NotificationPermission {
    std::function<std::string()> statusLabelKey = [] { return std::string("notifications.permission.allowed"); };
    std::function<std::string()> statusSymbol = [] { return std::string("checkmark.circle.fill"); };
    std::function<bool()> canRequestAuthorization = [] { return false; };
    std::function<void()> requestAuthorization = [] {};
    // Whether the desktop's notification settings could be opened.
    std::function<bool()> openSystemSettings = [] { return false; };
};

// The content of the settings window: title row, the tab sidebar with its search field and
// the selected tab's section. It keeps no copy of a setting: every control reads and writes
// the preferences, and the section re-reads them after every published change.
class SettingsView : public QWidget {
public:
    SettingsView(TerminalPreferences& preferences, TerminalProfileStore& profileStore, SettingsWindowSession& session,
                 QWidget* parent = nullptr);
    ~SettingsView() override;

    [[nodiscard]] TerminalPreferences& preferences() const { return preferences_; }
    [[nodiscard]] TerminalProfileStore& profileStore() const { return profileStore_; }
    [[nodiscard]] SettingsWindowSession& session() const { return session_; }

    [[nodiscard]] SettingsTab selectedTab() const { return selectedTab_; }
    void selectTab(SettingsTab tab);
    [[nodiscard]] const std::string& searchQuery() const { return searchQuery_; }
    void setSearchQuery(const std::string& query);

    // Sidebar parts.
    [[nodiscard]] QLineEdit* searchField() const { return searchField_; }
    [[nodiscard]] QToolButton* clearSearchButton() const { return clearSearch_; }
    [[nodiscard]] QPushButton* tabButton(SettingsTab tab) const;
    [[nodiscard]] QLabel* groupLabel(SettingsGroup group) const;
    [[nodiscard]] QLabel* noResultsLabel() const { return noResults_; }
    // The section of the selected tab.
    [[nodiscard]] SettingsPage* page() const { return page_; }
    [[nodiscard]] QScrollArea* detailPane() const { return detail_; }

    // Re-reads the preferences into the section now (it otherwise follows on the next turn).
    void refresh();
    void scheduleRefresh();

    // View state shared by the sections; not persisted.
    SkinAppearanceFilter skinFilter = SkinAppearanceFilter::all;
    [[nodiscard]] int skinEditorScrollRequest() const { return skinEditorScrollRequest_; }
    void requestSkinEditorScroll();
    std::string cliInstallMessage;
    std::string toolBridgeAccessMessage;
    bool isBuiltInToolClientPaired = false;
    std::optional<SidebarSectionKind> sidebarSectionDropTarget;
    [[nodiscard]] TerminalProfilesSectionModel& profilesModel() { return profilesModel_; }
    [[nodiscard]] TerminalProfileEditorSheet* profileEditorSheet() const { return sheet_; }

    // Services the sections call; replaceable in tests.
    NotificationPermission notificationPermission;
    using ModelFetch =
        std::function<void(const AIModelDiscovery& discovery, AICompletion<std::vector<std::string>> done)>;
    ModelFetch fetchModels;
    // Opens a folder in the file manager.
    std::function<void(const std::string& path)> openFolder;
    // The bridge command's installer; the install button stays disabled without one.
    std::function<void()> installCLI;

private:
    void buildSidebar(QVBoxLayout* column);
    void showSidebar();
    void showPage();
    void applySkin();
    void presentProfileEditor();
    void scrollToSkinEditor();

    TerminalPreferences& preferences_;
    TerminalProfileStore& profileStore_;
    SettingsWindowSession& session_;
    TerminalProfilesSectionModel profilesModel_;
    SettingsTab selectedTab_ = SettingsTab::appearance;
    std::string searchQuery_;
    int skinEditorScrollRequest_ = 0;

    QLineEdit* searchField_ = nullptr;
    QToolButton* clearSearch_ = nullptr;
    std::map<SettingsTab, QPushButton*> tabButtons_;
    std::map<SettingsGroup, QWidget*> groupBoxes_;
    std::map<SettingsGroup, QLabel*> groupLabels_;
    QLabel* noResults_ = nullptr;
    QLabel* version_ = nullptr;
    QScrollArea* detail_ = nullptr;
    QPointer<SettingsPage> page_;
    QPointer<TerminalProfileEditorSheet> sheet_;
    std::optional<Uuid> sheetProfile_;
    bool refreshPosted_ = false;
    Signal<>::Connection preferenceChanges_;
    Signal<>::Connection sessionChanges_;
    Signal<>::Connection storeChanges_;
    Signal<>::Connection editingChanges_;
};

// Builds the section of a tab into the page (one per tab, in the section files).
void buildSkinSection(SettingsView& view, SettingsPage& page);
void buildAppIconSection(SettingsView& view, SettingsPage& page);
void buildTypographySection(SettingsView& view, SettingsPage& page);
void buildGlassSection(SettingsView& view, SettingsPage& page);
void buildFloatingPanelSection(SettingsView& view, SettingsPage& page);
void buildBehaviorSection(SettingsView& view, SettingsPage& page);
void buildSidebarSectionsSection(SettingsView& view, SettingsPage& page);
void buildProfilesSection(SettingsView& view, SettingsPage& page);
void buildNotificationsSection(SettingsView& view, SettingsPage& page);
void buildAISection(SettingsView& view, SettingsPage& page);
void buildToolsSection(SettingsView& view, SettingsPage& page);

} // namespace corvane::ui
