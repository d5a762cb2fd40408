#pragma once

// Event-loop and screen helpers shared by the tab controller tests.

#include "Vorlith/view/TerminalView.h"
#include "app/runtime/tests/RuntimeClientFixture.h"

#include <QApplication>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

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

} // namespace corvane::testing
