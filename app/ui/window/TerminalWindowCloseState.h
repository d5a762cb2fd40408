#pragma once

namespace corvane::ui {

// Set once the application's termination goes ahead, never back. Windows and panels that
// close after that leave their tabs to the runtime daemon. Main thread only.
struct TerminalWindowCloseState {
    static inline bool isTerminating = false;
};

} // namespace corvane::ui
