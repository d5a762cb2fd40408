#pragma once

#include "app/runtime/TerminalRuntimeWorkspaceLifecycle.h"

#include <QObject>

#include <functional>
#include <memory>

namespace corvane::ui {

// The application's life: it quits when its last window closes, and before any quit every
// workspace's recovery record is written, so the daemon's shells come back at the next
// start. A failed write is told to the user and cancels the quit.
class AppDelegate : public QObject {
public:
    using Tell = std::function<void(const TerminalRuntimeExitAlert&)>;

    AppDelegate(std::shared_ptr<TerminalRuntimeWorkspaceLifecycle> lifecycle, Tell tell, QObject* parent = nullptr);

    // The quit flow: true when the application may terminate now.
    [[nodiscard]] bool applicationShouldTerminate();
    // Runs the quit flow and quits the event loop when it allows.
    void requestTermination();
    void applicationWillTerminate();
    // Quit requests from the session (SIGTERM, SIGINT, SIGHUP) run the quit flow.
    void watchTerminationSignals();

    // The alert shown when the records cannot be written, as a modal message box.
    static void tellWithMessageBox(const TerminalRuntimeExitAlert& alert);

private:
    std::shared_ptr<TerminalRuntimeWorkspaceLifecycle> lifecycle_;
    Tell tell_;
    bool terminating_ = false;
};

} // namespace corvane::ui
