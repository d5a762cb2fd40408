#include "common/BrokenPipe.h"

#include <csignal>
#include <ctime>

#include <pthread.h>

namespace corvane {

void blockBrokenPipeOnThisThread()
{
    // Idempotent and cheap: asked before each write rather than remembered per thread.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void discardPendingBrokenPipe()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    const timespec zero{0, 0};
    while (sigtimedwait(&set, nullptr, &zero) == SIGPIPE) {
    }
}

} // namespace corvane
