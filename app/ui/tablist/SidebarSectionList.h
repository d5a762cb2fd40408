#pragma once

#include "app/model/preferences/SidebarSectionKind.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/profiles/TerminalProfileStore.h"
#include "app/model/ssh/SSHConnectionProfile.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "app/ui/sidebar/SidebarContentSections.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QVBoxLayout;

namespace corvane {
class LearnedCommandLibrary;
class SSHConnectionStore;
class UserDefaults;
class WorkspaceQuickPaths;
} // namespace corvane

namespace corvane::ui {

// The saved SSH hosts: the JSON array under "ssh.connectionProfiles.v1"; entries that do not
// decode are left out.
inline constexpr std::string_view sshConnectionProfilesKey = "ssh.connectionProfiles.v1";
[[nodiscard]] std::vector<SSHConnectionProfile> storedSSHConnectionProfiles(const UserDefaults& defaults);

// What the sections show besides the workspace: the window's quick paths, the shortcuts (the
// workspace's stored list when absent) and the file transfers (absent: their empty state).
struct SidebarSectionSources {
    std::shared_ptr<WorkspaceQuickPaths> quickPaths{};
    std::function<ShortcutSectionModel()> shortcuts{};
    std::function<FileTransferSectionModel()> fileTransfer{};
    SidebarSectionDesktop desktop{};
    // The saved SSH hosts the host list shows and edits; without it the list is empty.
    SSHConnectionStore* sshStore{};
};

// The quick-path section's model over the window's quick paths.
[[nodiscard]] QuickPathSectionModel quickPathSectionModel(const std::shared_ptr<TerminalWorkspace>& workspace,
                                                          const std::shared_ptr<WorkspaceQuickPaths>& paths);

// The sidebar's sections below the tab list, one per visible kind in the stored order, each in
// its frame: quick paths, shortcuts, file transfer, profiles, learned commands and the SSH
// host list with their views.
class SidebarSectionList : public QWidget {
public:
    SidebarSectionList(std::shared_ptr<TerminalWorkspace> workspace, TerminalProfileStore& profileStore,
                       TerminalPreferences& preferences, std::function<std::vector<SSHConnectionProfile>()> sshHosts,
                       std::shared_ptr<LearnedCommandLibrary> learnedCommands = nullptr, QWidget* parent = nullptr,
                       SidebarSectionSources sources = {});
    ~SidebarSectionList() override;

    // The kinds shown, in order.
    [[nodiscard]] const std::vector<SidebarSectionKind>& shownKinds() const { return shown_; }
    void rebuild();

private:
    QWidget* makeSection(SidebarSectionKind kind);

    std::shared_ptr<TerminalWorkspace> workspace_;
    TerminalProfileStore& profileStore_;
    TerminalPreferences& preferences_;
    std::function<std::vector<SSHConnectionProfile>()> sshHosts_;
    std::shared_ptr<LearnedCommandLibrary> learnedCommands_;
    SidebarSectionSources sources_;
    QVBoxLayout* column_ = nullptr;
    std::vector<SidebarSectionKind> shown_;
    std::string shownSkin_;
    Signal<>::Connection preferenceChanges_;
};

} // namespace corvane::ui
