#pragma once

#include "app/features/scripting/CorvaneScriptCommands.h"

#include <memory>
#include <optional>
#include <set>

namespace corvane {

// Types one command line into a tab followed by Return and answers once the shell reports a
// new command as finished: the first block that was not there before the line was sent and
// that has ended, seen finished on two ticks in a row (0.25 s apart). Without shell
// integration no block comes and the wait ends with -31008. Main thread only.
class CorvaneExecuteScriptCommand : public std::enable_shared_from_this<CorvaneExecuteScriptCommand> {
public:
    static constexpr double pollSeconds = 0.25;

    // Starts the command; the completion runs once, on failure possibly before this returns.
    static std::shared_ptr<CorvaneExecuteScriptCommand>
    start(MainQueue& main, const CorvaneScriptInvocation& invocation, CorvaneScriptCompletion completion);

    CorvaneExecuteScriptCommand(MainQueue& main, CorvaneScriptCompletion completion)
        : main_(main), completion_(std::move(completion))
    {}

    // One tick of the wait.
    void poll();

private:
    void schedule();
    void fail(CorvaneScriptError error);
    void finish(CorvaneScriptOutcome outcome);

    MainQueue& main_;
    CorvaneScriptCompletion completion_;
    double deadline_ = 0;
    std::set<Uuid> baselineBlockIDs_;
    std::optional<Uuid> targetSessionID_;
    std::optional<Uuid> completedBlockID_;
    bool waiting_ = false;
    // The command keeps itself while it waits.
    std::shared_ptr<CorvaneExecuteScriptCommand> keepAlive_;
};

} // namespace corvane
