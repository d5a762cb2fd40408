#pragma once

#include "app/platform/images/QtImageCodec.h"
#include "app/platform/network/QtHttpClient.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <functional>

namespace corvane::testing {

// The one QApplication of a widget test program, on the offscreen platform.
inline QApplication& offscreenApplication()
{
    static int argc = 1;
    static char name[] = "corvane-ui-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
            return existing;
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* made = new QApplication(argc, argv);
        // The application's HTTP client and image codec, as the program installs them.
        HttpClient::install(std::make_shared<QtHttpClient>());
        ImageCodec::install(std::make_shared<QtImageCodec>());
        return made;
    }();
    return *app;
}

// Runs what the event loop has queued (posted events, zero-time timers, deferred deletes).
inline void drainEvents()
{
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Runs the event loop until the condition holds; false when it still fails after the bound.
inline bool waitFor(const std::function<bool()>& condition, int boundMilliseconds = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > boundMilliseconds)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

} // namespace corvane::testing
