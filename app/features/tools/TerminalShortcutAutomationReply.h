#pragma once

#include "app/features/tools/TerminalToolResponse.h"
#include "app/model/shortcuts/TerminalShortcutPlayback.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <variant>

namespace corvane {

// Hands one playback result from the main thread to whoever waits for it: the first result
// delivered is kept, later ones are ignored. Any thread may deliver or wait.
class TerminalShortcutAutomationReply {
public:
    using Result = std::variant<TerminalToolResponse, TerminalShortcutPlaybackError>;

    void deliver(Result result);
    // Waits at most max(timeout, 1) seconds; nothing delivered by then is a time-out.
    [[nodiscard]] Result wait(double timeout);
    // The result if one was delivered, without waiting.
    [[nodiscard]] std::optional<Result> delivered();

private:
    std::mutex lock_;
    std::condition_variable arrived_;
    std::optional<Result> result_{};
};

} // namespace corvane
