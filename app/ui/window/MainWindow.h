#pragma once

#include "app/ui/window/ContentView.h"

#include <QMainWindow>

#include <memory>
#include <optional>

class QAction;

namespace corvane::ui {

class TerminalWindowCloseCoordinator;

// A main window: its content view, an empty menu bar that the menu commands fill, the
// close coordination with its workspace, and the window's commands as plain methods.
class MainWindow : public QMainWindow {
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

    // The window's own key equivalents for its commands, until the menu commands carry them.
    void installCommandShortcuts();

private:
    ContentView* content_ = nullptr;
    TerminalWindowCloseCoordinator* coordinator_ = nullptr;
    std::vector<QAction*> commandActions_;
};

} // namespace corvane::ui
