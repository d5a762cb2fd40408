#pragma once

// A bash tab of the real daemon, run by the view-backed host controller and shown in an
// offscreen window, with the preferences of a private home.

#include "app/ui/host/TerminalHostController.h"
#include "app/ui/host/tests/BashTabsTest.h"

#include <QApplication>
#include <QWidget>

#include <memory>
#include <string>

namespace corvane::testing {

class ShownBashTabTest : public BashTabsTest {
protected:
    ShownBashTabTest() { window_.resize(900, 560); }
    ~ShownBashTabTest() override { closeTabs(); }

    // A bash tab in the home folder, shown in the window, at its prompt.
    ui::TerminalHostController& openTab()
    {
        session_ = makeTab();
        showAtPrompt(*session_, window_);
        return *ui::hostController(*session_);
    }

    std::string screen() { return screenText(*ui::hostController(*session_)->view()); }

    QWidget window_;
    std::shared_ptr<TerminalSession> session_;
};

} // namespace corvane::testing
