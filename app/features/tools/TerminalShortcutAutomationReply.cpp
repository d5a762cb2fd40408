/*
 * Passes one playback outcome between threads through a mutex, a condition variable and an
 * optional that is filled once; both readers return copies.
 */
#include "app/features/tools/TerminalShortcutAutomationReply.h"

#include <algorithm>
#include <chrono>

namespace corvane {

void TerminalShortcutAutomationReply::deliver(Result result)
{
    {
        std::lock_guard guard(lock_);
        if (result_)
            return;
        result_ = std::move(result);
    }
    arrived_.notify_all();
}

TerminalShortcutAutomationReply::Result TerminalShortcutAutomationReply::wait(double timeout)
{
    std::unique_lock guard(lock_);
    const auto limit = std::chrono::duration<double>(std::max(timeout, 1.0));
    // The predicate is tested before sleeping, so a result delivered before the wait began returns
    // at once.
    if (!arrived_.wait_for(guard, limit, [this] { return result_.has_value(); }))
        return TerminalShortcutPlaybackError::authenticationTimedOut;
    return *result_;
}

std::optional<TerminalShortcutAutomationReply::Result> TerminalShortcutAutomationReply::delivered()
{
    std::lock_guard guard(lock_);
    return result_;
}

} // namespace corvane
