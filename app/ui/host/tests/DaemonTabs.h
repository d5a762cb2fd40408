#pragma once

// What every test of real tabs holds: an offscreen application, a private home with its
// defaults, preferences and profiles, the Qt main queue, the host environment on the test's
// daemon, a window for the views and a workspace whose tabs real host controllers run, bash
// as the login shell, and every tab closed at the end.

#include "Vorlith/view/QtMainQueue.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/profiles/TerminalProfileStore.h"
#include "app/model/workspace/TerminalWorkspace.h"
#include "app/runtime/tests/RuntimeClientFixture.h"
#include "app/ui/host/TerminalHostController.h"
#include "app/ui/host/tests/HostTabTestSupport.h"
#include "app/ui/tests/OffscreenApplication.h"
#include "common/tests/TemporaryHome.h"

#include <QApplication>
#include <QWidget>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace corvane::testing {

class DaemonTabs {
protected:
    explicit DaemonTabs(const std::string& runtimeRoot)
        : environment_{qtMain_, runtimeRoot, daemonExecutable(), preferences_.get()}
    {
        ::setenv("SHELL", "/bin/bash", 1);
        window_.resize(900, 560);
    }
    ~DaemonTabs()
    {
        for (const auto& tab : workspace_->tabs())
            tab->close();
        spin(0.1);
    }

    // A bash tab in the private home, shown in the window and at its prompt.
    std::shared_ptr<TerminalSession> openBashTab()
    {
        return openShownBashTab(*workspace_, home_.root().string(), window_);
    }
    static std::string screen(TerminalSession& tab) { return screenText(*ui::hostController(tab)->view()); }
    static bool shows(TerminalSession& tab, std::string_view text)
    {
        return screen(tab).find(text) != std::string::npos;
    }

    QApplication& application_ = offscreenApplication();
    TemporaryHome home_;
    UserDefaults defaults_{home_.defaultsFile()};
    std::shared_ptr<TerminalPreferences> preferences_ = std::make_shared<TerminalPreferences>(defaults_);
    std::shared_ptr<TerminalProfileStore> profiles_ = std::make_shared<TerminalProfileStore>(defaults_);
    vorlith::QtMainQueue qtMain_;
    ui::TerminalHostEnvironment environment_;
    QWidget window_;
    std::shared_ptr<TerminalWorkspace> workspace_ = TerminalWorkspace::make(
        {.main = qtMain_,
         .makeController =
             [this](std::weak_ptr<TerminalSession> s) {
                 return std::make_unique<ui::TerminalHostController>(environment_, std::move(s));
             },
         .uptime = [] { return 100.0; }},
        false, profiles_, std::nullopt, true);
};

} // namespace corvane::testing
