#pragma once

#include "common/MainQueue.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace corvane {

// Types a tab's start-up commands into its shell once its session is ready: each command and
// a line feed, after a pause of its own, as if the user had typed them; then reports the end.
class TerminalStartupCommands {
public:
    static constexpr double pauseSeconds = 0.45;

    // The tab as the commands see it; the commands hold it weakly, so a closed tab skips what
    // is left and reports nothing.
    struct Target {
        std::function<bool()> isProcessRunning{};
        // The bytes of one command; `hook` marks a built-in tracking hook rather than user input.
        std::function<void(const std::string& bytes, bool hook)> send{};
        std::function<void()> finished{};
    };

    // Positions in `hooks` are built-in hooks. An empty list reports the end at once.
    static void run(MainQueue& main, std::vector<std::string> commands, std::set<std::size_t> hooks,
                    const std::shared_ptr<Target>& target);
};

} // namespace corvane
