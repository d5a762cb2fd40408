#pragma once

// A bash tab of the real daemon, run by the view-backed host controller and shown in an
// offscreen window, with the preferences of a private home.

#include "Vorlith/view/QtMainQueue.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/platform/UserDefaults.h"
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

namespace corvane::testing {

class ShownBashTabTest : public RuntimeClientTest {
protected:
    ShownBashTabTest()
    {
        ::setenv("SHELL", "/bin/bash", 1);
        window_.resize(900, 560);
    }
    ~ShownBashTabTest() override
    {
        if (session_)
            session_->close();
        session_.reset();
        spin(0.1);
    }

    // A bash tab in the home folder, shown in the window, at its prompt.
    ui::TerminalHostController& openTab()
    {
        session_ = makeBashTab(qtMain_, 1, home_.root().string(), environment_);
        showAtPrompt(*session_, window_);
        return *ui::hostController(*session_);
    }

    std::string screen() { return screenText(*ui::hostController(*session_)->view()); }

    QApplication& application_ = offscreenApplication();
    TemporaryHome home_;
    UserDefaults defaults_{home_.defaultsFile()};
    TerminalPreferences preferences_{defaults_};
    vorlith::QtMainQueue qtMain_;
    ui::TerminalHostEnvironment environment_{qtMain_, root_, daemonExecutable(), &preferences_};
    QWidget window_;
    std::shared_ptr<TerminalSession> session_;
};

} // namespace corvane::testing
