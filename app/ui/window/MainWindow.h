#pragma once

#include "app/features/menus/MainWindowCommands.h"
#include "app/ui/window/ContentView.h"
#include "common/Signal.h"

#include <QMainWindow>

#include <memory>
#include <vector>
#include <optional>

class QAction;

namespace corvane::ui {

class CommandPaletteView;
class DesktopMenus;
class FocusableLocalProcessTerminalView;
class TerminalMenuBar;
class TerminalWindowCloseCoordinator;
class WindowTranslucency;

// A main window: its content view, the menu bar made from the menu commands, the close
// coordination with its workspace, and the window's commands as plain methods.
class MainWindow : public QMainWindow, public MainWindowCommands {
public:
    explicit MainWindow(ContentView::Stores stores, QWidget* parent = nullptr);
    ~MainWindow() override;

    [[nodiscard]] ContentView* content() const { return content_; }
    [[nodiscard]] const std::shared_ptr<TerminalWorkspace>& workspace() const { return content_->workspace(); }
    [[nodiscard]] TerminalWindowCloseCoordinator* closeCoordinator() const { return coordinator_; }
    // Where the runtime recovery banner view goes.
    [[nodiscard]] QWidget* recoveryBannerSlot() const;

    // Commands. Timestamps are the key event's, in seconds, when known.
    void newTab(std::optional<double> eventTimestamp = std::nullopt);
    void closeTab(std::optional<double> eventTimestamp = std::nullopt);
    void selectNextTab();
    void selectPreviousTab();
    // 1-based; a number past the last tab does nothing.
    void selectTab(int number);
    void toggleCommandInspector();
    void toggleTaskPortPanel();
    void showCommandPalette();
    [[nodiscard]] CommandPaletteView* commandPalette() const { return palette_; }

    [[nodiscard]] TerminalMenuBar* menus() const { return menus_; }
    [[nodiscard]] DesktopMenus* desktopMenus() const { return desktopMenus_; }
    // The terminal the Edit menu acts on: the focused one, else this window's selected tab's.
    [[nodiscard]] FocusableLocalProcessTerminalView* currentTerminalView() const;
    // "<selected tab's title> — Corvane", or the application's name without tabs.
    [[nodiscard]] QString titleForSelectedTab() const;

    // What the menus ask of the window.
    [[nodiscard]] std::shared_ptr<TerminalWorkspace> focusedWorkspace() const override;
    [[nodiscard]] std::optional<double> currentEventTimestamp() const override;
    void postNotification(std::string_view name) override;
    std::optional<std::size_t> runAlert(const TerminalCommandAlert& alert) override;

private:
    ContentView* content_ = nullptr;
    TerminalWindowCloseCoordinator* coordinator_ = nullptr;
    WindowTranslucency* translucency_ = nullptr;
    TerminalMenuBar* menus_ = nullptr;
    std::function<std::vector<SSHConnectionProfile>()> sshHosts_{};
    CommandPaletteView* palette_ = nullptr;
    DesktopMenus* desktopMenus_ = nullptr;
    std::vector<Signal<>::Connection> titleSources_;
    bool titleUpdatePending_ = false;

    void followSelectedTabTitle();
    void scheduleTitleUpdate();
};

} // namespace corvane::ui
