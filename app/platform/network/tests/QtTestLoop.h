#pragma once

// The Qt event loop of a test program that drives the Qt Network client: made once (a widget
// test program has made its QApplication already), with the client installed, and run until a
// condition holds.
#include "app/platform/network/QtHttpClient.h"

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

namespace corvane::testing {

inline void ensureQtTestLoop()
{
    static int argc = 1;
    static char name[] = "corvane-tests";
    static char* argv[] = {name, nullptr};
    static auto* app = QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    static const bool client = [] {
        HttpClient::install(std::make_shared<QtHttpClient>());
        return true;
    }();
    (void)app;
    (void)client;
}

// Runs the event loop until `condition` holds; false when it never did (a guard against a
// hang, not a timing check).
template <class Condition>
bool waitFor(Condition condition, std::chrono::seconds guard = std::chrono::seconds(30))
{
    ensureQtTestLoop();
    const auto deadline = std::chrono::steady_clock::now() + guard;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Runs the loop's pending work `turns` times without waiting.
inline void processQtTestLoop(int turns)
{
    for (int turn = 0; turn < turns; ++turn)
        QCoreApplication::processEvents();
}

// Runs `work` on the loop's thread at its next turn; callable from any thread.
inline void postToQtTestLoop(std::function<void()> work)
{
    ensureQtTestLoop();
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

} // namespace corvane::testing
