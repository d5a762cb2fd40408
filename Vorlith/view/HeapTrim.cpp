/*
 * Coalesces trim requests into one delayed malloc_trim on the application's event loop, using a
 * flag that marks a trim as already scheduled.
 */
#include "Vorlith/view/HeapTrim.h"

#include <QCoreApplication>
#include <QTimer>

#include <malloc.h>

namespace vorlith {

namespace {

constexpr int trimDelayMs = 1000;
bool pending = false;
int64_t done = 0;

} // namespace

void requestHeapTrim()
{
    QCoreApplication* const application = QCoreApplication::instance();
    if (pending || !application)
        return;
    pending = true;
    QTimer::singleShot(trimDelayMs, application, [] {
        // Cleared once the timer fires, so a later request can schedule another trim.
        pending = false;
        ::malloc_trim(0);
        ++done;
    });
}

int64_t heapTrimsDone() noexcept { return done; }

} // namespace vorlith
