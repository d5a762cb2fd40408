#pragma once

// Event-loop and screen helpers shared by the tab controller tests.

#include "Vorlith/view/TerminalView.h"
#include "app/model/session/TerminalSession.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "app/runtime/tests/RuntimeClientFixture.h"
#include "app/ui/host/TerminalHostController.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace corvane::testing {

// Runs the event loop until `done` holds or `seconds` pass.
inline bool spinUntil(const std::function<bool()>& done, double seconds = patience)
{
    const double deadline = monotonicSeconds() + seconds;
    while (!done()) {
        if (monotonicSeconds() > deadline)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline void spin(double seconds)
{
    (void)spinUntil([] { return false; }, seconds);
}

// The view's visible rows, one line each.
inline std::string screenText(vorlith::TerminalView& view)
{
    std::string text;
    for (const auto& line : view.lineTexts(0, view.dimensions().rows))
        text += line + "\n";
    return text;
}

// A local bash tab in `folder`, with the system prompt, run by the view-backed host controller.
inline std::shared_ptr<TerminalSession> makeBashTab(MainQueue& main, std::int64_t sequence, const std::string& folder,
                                                    ui::TerminalHostEnvironment& environment,
                                                    std::vector<std::string> startupCommands = {})
{
    TerminalProfile profile;
    profile.id = Uuid::random();
    profile.shell = ProfileShellKind::bash;
    profile.promptStyle = PromptStyle::system;
    profile.startupCommands = std::move(startupCommands);
    return TerminalSession::make(main, sequence, TerminalLaunchConfiguration::localShell(folder, profile),
                                 Uuid::random(), [&environment](std::weak_ptr<TerminalSession> s) {
                                     return std::make_unique<ui::TerminalHostController>(environment, std::move(s));
                                 });
}

// A new tab of `workspace` running `shell` in `folder`, with the system prompt, its view shown
// in `window`, started and at its prompt.
inline std::shared_ptr<TerminalSession> openShownShellTab(TerminalWorkspace& workspace, const std::string& folder,
                                                          QWidget& window, ProfileShellKind shell)
{
    TerminalProfile profile;
    profile.id = Uuid::random();
    profile.shell = shell;
    profile.promptStyle = PromptStyle::system;
    auto tab = workspace.openNewTab(folder, profile);
    auto* view = ui::hostController(*tab)->view();
    view->setParent(&window);
    view->setGeometry(0, 0, 900, 560);
    window.show();
    spin(0.05);
    tab->startProcessIfNeeded();
    // The prompts end in "$" or "%" for a user and "#" for root.
    EXPECT_TRUE(spinUntil([&] {
        return ui::hostController(*tab)->isProcessRunning()
               && screenText(*view).find_first_of("$%#") != std::string::npos;
    })) << screenText(*view);
    return tab;
}

inline std::shared_ptr<TerminalSession> openShownBashTab(TerminalWorkspace& workspace, const std::string& folder,
                                                         QWidget& window)
{
    return openShownShellTab(workspace, folder, window, ProfileShellKind::bash);
}

} // namespace corvane::testing
