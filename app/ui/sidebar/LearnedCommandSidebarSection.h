#pragma once

#include "app/features/learned/LearnedCommandLibrary.h"
#include "app/features/menus/MainWindowCommands.h"
#include "app/model/ssh/SSHConnectionProfile.h"
#include "app/ui/sidebar/SidebarSection.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMenu;
class QPushButton;
class QVBoxLayout;

namespace corvane::ui {

// The sidebar section of the best learned commands: one row per command that runs it where it
// was learned (after a confirmation unless it is read-only), and a menu to pin, dismiss, delete
// or blacklist it. Main thread.
class LearnedCommandSidebarSection : public SidebarSection {
public:
    static constexpr std::size_t maximumRows = 6;

    LearnedCommandSidebarSection(std::shared_ptr<TerminalWorkspace> workspace,
                                 std::shared_ptr<LearnedCommandLibrary> library,
                                 std::function<std::vector<SSHConnectionProfile>()> sshProfiles,
                                 TerminalVisualSkin skin, TerminalPreferences* preferences, QWidget* parent = nullptr);

    // The recommendable, not blacklisted records in ranking order: all of them below seven,
    // else the first six.
    [[nodiscard]] static std::vector<LearnedCommandRecord> visibleRecords(const LearnedCommandLibrary& library);

    // Confirms (unless read-only) and runs the record in a tab for its context; a failure
    // beeps and shows the error.
    void run(const LearnedCommandRecord& record);
    // The row's menu: pin or unpin, dismiss, delete, blacklist.
    [[nodiscard]] QMenu* makeContextMenu(const LearnedCommandRecord& record, QWidget* parent);

    [[nodiscard]] const std::vector<QPushButton*>& rows() const { return rows_; }
    [[nodiscard]] const std::string& errorMessage() const { return errorMessage_; }

    // The confirmation alert: the index of the chosen button, none when dismissed.
    std::function<std::optional<std::size_t>(const TerminalCommandAlert&)> runAlert;
    // Shows the failure until the user dismisses it.
    std::function<void(const QString& title, const QString& message)> presentError;

private:
    void rebuild();

    std::shared_ptr<TerminalWorkspace> workspace_;
    std::shared_ptr<LearnedCommandLibrary> library_;
    std::function<std::vector<SSHConnectionProfile>()> sshProfiles_;
    TerminalVisualSkin skin_;
    QVBoxLayout* column_ = nullptr;
    std::vector<QPushButton*> rows_;
    std::string errorMessage_;
    Signal<>::Connection changes_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace corvane::ui
