#pragma once

// The fixture of the tab controller tests that run bash tabs through the real daemon: the
// preferences in a temporary home, the host environment, and the tabs made, closed at the end.

#include "Vorlith/view/QtMainQueue.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/platform/UserDefaults.h"
#include "app/ui/host/tests/HostTabTestSupport.h"
#include "app/ui/tests/OffscreenApplication.h"
#include "common/tests/TemporaryHome.h"

#include <cstdlib>

namespace corvane::testing {

class BashTabsTest : public RuntimeClientTest {
protected:
    BashTabsTest() { ::setenv("SHELL", "/bin/bash", 1); }
    ~BashTabsTest() override { closeTabs(); }

    // A fixture whose widgets hold the tabs' views calls this first in its own destructor.
    void closeTabs()
    {
        if (sessions_.empty())
            return;
        for (auto& session : sessions_)
            session->close();
        sessions_.clear();
        spin(0.1);
    }

    std::shared_ptr<TerminalSession> makeTab(ui::TerminalHostEnvironment& environment,
                                             std::vector<std::string> startupCommands = {})
    {
        auto session = makeBashTab(qtMain_, static_cast<std::int64_t>(sessions_.size() + 1), home_.root().string(),
                                   environment, std::move(startupCommands));
        sessions_.push_back(session);
        return session;
    }
    std::shared_ptr<TerminalSession> makeTab(std::vector<std::string> startupCommands = {})
    {
        return makeTab(environment_, std::move(startupCommands));
    }

    QApplication& application_ = offscreenApplication();
    TemporaryHome home_;
    UserDefaults defaults_{home_.defaultsFile()};
    TerminalPreferences preferences_{defaults_};
    vorlith::QtMainQueue qtMain_;
    ui::TerminalHostEnvironment environment_{qtMain_, root_, daemonExecutable(), &preferences_};
    std::vector<std::shared_ptr<TerminalSession>> sessions_;
};

} // namespace corvane::testing
