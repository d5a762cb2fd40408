#pragma once

#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/profiles/TerminalProfileStore.h"
#include "app/model/session/TerminalTabCloseConfirmer.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "app/runtime/TerminalRuntimeWorkspaceLifecycle.h"
#include "app/ui/app/CorvaneCommandLine.h"
#include "app/ui/host/TerminalHostController.h"

#include <memory>
#include <string>
#include <vector>

namespace vorlith {
class QtMainQueue;
}

namespace corvane {
class CorvaneScriptingDBusService;
class LearnedCommandLibrary;
class TerminalNotificationCoordinator;
class WorkspaceQuickPaths;
} // namespace corvane

namespace corvane::ui {

class AppDelegate;
class MainWindow;

// The application: the one preferences object, the runtime recovery lifecycle, the
// delegate and the main window, which restores its workspace from the runtime's record.
class CorvaneApp {
public:
    struct Options {
        std::string runtimeRoot;
        std::string helperExecutable;
    };

    explicit CorvaneApp(Options options);
    ~CorvaneApp();
    CorvaneApp(const CorvaneApp&) = delete;
    CorvaneApp& operator=(const CorvaneApp&) = delete;

    // Opens a main window restored from the first unclaimed recovery record, or a fresh one.
    MainWindow* openMainWindow();
    // A start's request (this one's or a later start's): its tab in the first window, which
    // comes to the front.
    void open(const CorvaneLaunchRequest& request);

    [[nodiscard]] TerminalPreferences& preferences() { return *preferences_; }
    [[nodiscard]] AppDelegate& delegate() { return *delegate_; }
    [[nodiscard]] const std::shared_ptr<TerminalRuntimeWorkspaceLifecycle>& lifecycle() const { return lifecycle_; }
    [[nodiscard]] const std::vector<MainWindow*>& windows() const { return windows_; }
    // The one reporter of attention to the desktop's notifications.
    [[nodiscard]] const std::shared_ptr<TerminalNotificationCoordinator>& notifications() const
    {
        return notifications_;
    }

    // The text for a missing display, and whether this process has one to show windows on.
    [[nodiscard]] static bool hasDisplay();

private:
    // The tool bridge and the notifications for the window shown.
    void attachWindowServices(const std::shared_ptr<TerminalWorkspace>& shown);

    std::shared_ptr<vorlith::QtMainQueue> main_;
    std::shared_ptr<TerminalPreferences> preferences_;
    std::shared_ptr<TerminalProfileStore> profileStore_;
    std::unique_ptr<TerminalHostEnvironment> hostEnvironment_;
    std::shared_ptr<TerminalTabCloseConfirming> closeConfirmer_;
    std::shared_ptr<TerminalRuntimeWorkspaceLifecycle> lifecycle_;
    std::shared_ptr<TerminalWorkspace> lastMade_;
    std::weak_ptr<WorkspaceQuickPaths> lastQuickPaths_;
    // The learned commands every window's workspace shares.
    std::shared_ptr<LearnedCommandLibrary> learnedCommands_;
    std::shared_ptr<TerminalNotificationCoordinator> notifications_;
    AppDelegate* delegate_ = nullptr;
    // Scripts over the session bus reach the window shown last.
    std::unique_ptr<CorvaneScriptingDBusService> scripting_;
    std::vector<MainWindow*> windows_;
    // Widgets, dialogs and menus take the skin's colour scheme, now and at every skin change.
    Signal<const TerminalVisualSkin&>::Connection skinChanges_;
};

} // namespace corvane::ui
