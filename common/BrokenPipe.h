#pragma once

namespace corvane {

// Writes from this thread to a pipe or terminal whose reader is gone fail with EPIPE instead
// of ending the program (SIGPIPE stays blocked on the thread).
void blockBrokenPipeOnThisThread();
// Takes the SIGPIPE such a write left pending on this thread.
void discardPendingBrokenPipe();

} // namespace corvane
