#pragma once

#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/sidebar/SidebarStatusAlert.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "app/ui/sidebar/SidebarSection.h"
#include "app/ui/sidebar/SidebarSectionModels.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QVBoxLayout;
class QToolButton;

namespace corvane::ui {

// The desktop's side of the sections: dialogs, the file manager and the alert sound. Each
// absent one uses the platform's own.
struct SidebarSectionDesktop {
    std::function<std::optional<std::string>()> chooseFolder{};
    std::function<bool(const std::string& folder)> openFolder{};
    std::function<void()> beep{};
    std::function<std::optional<std::string>(const std::string& current)> askTitle{};
    std::function<bool(const std::string& title)> confirmDelete{};
    // Shows the JSON editor; `save` throws with the text to show when the text is refused.
    std::function<void(const std::string& text, std::function<void(const std::string&)> save)> editJSON{};
    std::function<QStringList()> chooseUploadFiles{};
    std::function<std::optional<std::string>()> chooseDownloadDestination{};
    std::function<std::optional<std::string>()> askRemotePath{};
};

[[nodiscard]] SidebarSectionDesktop withPlatformDefaults(SidebarSectionDesktop desktop, QWidget* dialogParent);

// Content that redraws itself from its model.
class SectionContent : public QWidget {
public:
    explicit SectionContent(QWidget* parent = nullptr);
    void scheduleRebuild();
    virtual void rebuild() = 0;

protected:
    QVBoxLayout* column_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool scheduled_ = false;

public:
    ~SectionContent() override { *alive_ = false; }
};

// Recent and frequent folders: open a tab there, show it in the file manager, remove or
// blacklist it, add one by hand; outcomes in a toned strip that fades after 5 s.
class TerminalQuickPathSection : public SectionContent {
public:
    TerminalQuickPathSection(QuickPathSectionModel model, TerminalVisualSkin skin, MainQueue& main,
                             SidebarSectionDesktop desktop, QWidget* parent = nullptr);
    void rebuild() override;

    void addFolder();
    void openFolder(const TerminalQuickPathRecord& record);
    void removeRecord(const TerminalQuickPathRecord& record);
    void setShowsMoreFrequentPaths(bool value);
    [[nodiscard]] bool showsMoreFrequentPaths() const { return showsMore_; }
    [[nodiscard]] const std::optional<SidebarStatusAlert>& alert() const { return alert_.current(); }

private:
    void show(std::string message, SidebarAlertTone tone);
    QWidget* row(const TerminalQuickPathRecord& record);

    QuickPathSectionModel model_;
    TerminalVisualSkin skin_;
    SidebarSectionDesktop desktop_;
    SidebarStatusAlertState alert_;
    bool showsMore_ = false;
    Signal<>::Connection changes_;
};

// Recorded input shortcuts: record, play, rename, protect, delete, edit as JSON.
class TerminalShortcutSection : public SectionContent {
public:
    TerminalShortcutSection(ShortcutSectionModel model, TerminalVisualSkin skin, SidebarSectionDesktop desktop,
                            QWidget* parent = nullptr);
    void rebuild() override;

    void play(const Uuid& id);
    // In the named editor, or without one in the desktop's default application.
    void openExternally(const std::optional<std::string>& editor = std::nullopt);
    [[nodiscard]] const std::string& message() const { return message_; }

private:
    QWidget* row(const ShortcutSectionItem& item, bool recording);

    ShortcutSectionModel model_;
    TerminalVisualSkin skin_;
    SidebarSectionDesktop desktop_;
    std::string message_;
    Signal<>::Connection changes_;
};

// What the file-transfer section asks of the selected tab.
struct FileTransferSectionModel {
    std::function<void(const std::vector<std::string>& files)> upload{};
    std::function<void(const std::string& remotePath, const std::string& destination)> download{};
    std::function<void()> cancel{};

    // The workspace's own file transfer in its selected tab.
    [[nodiscard]] static FileTransferSectionModel forWorkspace(const std::weak_ptr<TerminalWorkspace>& workspace);
};

// Upload, download and cancel for the selected tab, with its transfer status and progress.
class FileTransferSection : public SectionContent {
public:
    FileTransferSection(std::shared_ptr<TerminalWorkspace> workspace, FileTransferSectionModel model,
                        TerminalVisualSkin skin, SidebarSectionDesktop desktop, QWidget* parent = nullptr);
    void rebuild() override;

    void uploadFlow();
    void downloadFlow();

private:
    // What the section's widgets depend on; within one shape a new status changes only texts
    // and values.
    struct Shape {
        bool hasStatus = false;
        bool active = false;
        bool failed = false;
        bool determinate = false;
        bool captioned = false;
        bool operator==(const Shape&) const = default;
    };
    [[nodiscard]] static Shape shapeOf(const std::shared_ptr<TerminalSession>& tab);
    void showStatus(const TerminalSession& tab);

    std::shared_ptr<TerminalWorkspace> workspace_;
    FileTransferSectionModel model_;
    TerminalVisualSkin skin_;
    SidebarSectionDesktop desktop_;
    Signal<>::Connection workspaceChanges_;
    std::vector<Signal<>::Connection> tabChanges_;
    std::weak_ptr<TerminalSession> shownTab_;
    std::optional<Shape> shownShape_;
    QPointer<QLabel> line_;
    QPointer<QProgressBar> bar_;
    QPointer<QLabel> caption_;
};

} // namespace corvane::ui
