#pragma once

#include "app/features/menus/TerminalCommands.h"
#include "common/Signal.h"

#include <QObject>

#include <memory>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace corvane::ui {

// The File menu's New Tab and the Tab menu on a window's menu bar, made from the command
// table and rebuilt whenever a preference changes, the focused window changes or the focused
// workspace's tabs change, so titles, shortcuts and enabled states are always current.
class TerminalMenuBar : public QObject {
public:
    TerminalMenuBar(TerminalPreferences& preferences, MainWindowCommands& window, QMenuBar* bar);
    ~TerminalMenuBar() override;

    // Re-evaluates every item now.
    void rebuild();

    [[nodiscard]] QMenu* fileMenu() const { return fileMenu_; }
    [[nodiscard]] QMenu* tabMenu() const { return tabMenu_; }
    // The Tab menu's action for a command (for selectTab, the tab number 1...9).
    [[nodiscard]] QAction* action(TerminalCommandAction command, int tabNumber = 0) const;

private:
    void apply(QAction* action, const TerminalMenuItem& item);
    void scheduleRebuild();
    void follow(const std::shared_ptr<TerminalWorkspace>& workspace);

    TerminalCommands commands_;
    MainWindowCommands& window_;
    QMenu* fileMenu_;
    QMenu* tabMenu_;
    std::vector<QAction*> tabActions_;
    std::vector<TerminalMenuItem> items_;
    bool rebuildPending_ = false;
    std::weak_ptr<TerminalWorkspace> followed_;
    Signal<>::Connection preferenceChanges_;
    std::vector<Signal<>::Connection> workspaceChanges_;
};

// Runs a command alert as a modal message box; the index of the button pressed.
std::optional<std::size_t> runModalAlert(const TerminalCommandAlert& alert, QWidget* parent = nullptr);

} // namespace corvane::ui
