#include "app/features/host/TerminalStartupCommands.h"

namespace corvane {

namespace {

struct Run {
    MainQueue& main;
    std::vector<std::string> commands;
    std::set<std::size_t> hooks;
    std::weak_ptr<TerminalStartupCommands::Target> target;
};

void step(const std::shared_ptr<Run>& run, std::size_t index)
{
    if (index == run->commands.size()) {
        if (auto target = run->target.lock(); target && target->finished)
            target->finished();
        return;
    }
    run->main.postAfter(TerminalStartupCommands::pauseSeconds, [run, index] {
        // A tab that is gone ends the run: nothing is left to send to or to tell, and the queue
        // may be gone with it. A shell that has ended skips the command; the list goes on.
        const auto target = run->target.lock();
        if (!target)
            return;
        if (target->send && target->isProcessRunning && target->isProcessRunning())
            target->send(run->commands[index] + "\n", run->hooks.contains(index));
        step(run, index + 1);
    });
}

} // namespace

void TerminalStartupCommands::run(MainQueue& main, std::vector<std::string> commands, std::set<std::size_t> hooks,
                                  const std::shared_ptr<Target>& target)
{
    step(std::make_shared<Run>(Run{main, std::move(commands), std::move(hooks), target}), 0);
}

} // namespace corvane
