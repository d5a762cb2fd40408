/*
 * Runs work on the application's thread through Qt's event loop; delayed work is posted there
 * first and then waits on a single-shot timer.
 */
#include "Vorlith/view/QtMainQueue.h"

#include "common/Log.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <cmath>

namespace vorlith {

void QtMainQueue::post(Work work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        corvane::systemLog("Vorlith: main-queue work dropped: no application");
        return;
    }
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void QtMainQueue::postAfter(double seconds, Work work)
{
    // The negated comparison also catches NaN, so zero, negative, NaN and infinite delays are all
    // posted without a timer.
    if (!(seconds > 0) || !std::isfinite(seconds)) {
        post(std::move(work));
        return;
    }
    // The cap keeps the cast within int: 3,000,000 seconds would be 3e9 ms and becomes 2e9.
    const int ms = static_cast<int>(std::min(seconds * 1000.0, 2.0e9));
    // Timers belong to the thread that starts them: start this one on the main thread.
    post([ms, work = std::move(work)]() mutable {
        QTimer::singleShot(ms, QCoreApplication::instance(), std::move(work));
    });
}

bool QtMainQueue::isCurrent() const
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace vorlith
