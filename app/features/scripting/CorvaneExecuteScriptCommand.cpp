#include "app/features/scripting/CorvaneExecuteScriptCommand.h"

#include "common/Date.h"
#include "runtime-core/text/UnicodeText.h"

namespace corvane {

namespace Code = CorvaneScriptErrorCode;

std::shared_ptr<CorvaneExecuteScriptCommand>
CorvaneExecuteScriptCommand::start(MainQueue& main, const CorvaneScriptInvocation& invocation,
                                   CorvaneScriptCompletion completion)
{
    auto command = std::make_shared<CorvaneExecuteScriptCommand>(main, std::move(completion));
    if (!CorvaneScriptingPolicy::inputAllowed()) {
        command->finish(scriptError(Code::inputDisabled, "applescript.error.input_disabled"));
        return command;
    }
    const auto target = CorvaneScriptRecords::targetTab(invocation.given("targetTab"));
    if (!target) {
        command->finish(scriptError(Code::tabNotFound, "tools.error.tab_not_found", "selected"));
        return command;
    }
    const auto* given = std::get_if<std::string>(&invocation.directParameter);
    const std::string line(text::trimmed(given ? *given : std::string()));
    if (line.empty()) {
        command->finish(scriptError(Code::emptyInput, "applescript.error.empty_input"));
        return command;
    }
    // Before anything is sent, so the new command's block is never part of it.
    for (const auto& block : target->session->commandBlocks())
        command->baselineBlockIDs_.insert(block.id);
    command->targetSessionID_ = target->session->id;
    const double limit = CorvaneScriptingPolicy::executeTimeout(invocation.argumentAs<std::int64_t>("timeout"));
    command->keepAlive_ = command;
    std::weak_ptr<CorvaneExecuteScriptCommand> weak = command;
    CorvaneScriptCommands::sendScriptInput(main, line + "\r", target->session,
                                           [weak, limit](std::optional<CorvaneScriptError> error) {
                                               const auto self = weak.lock();
                                               if (!self)
                                                   return;
                                               if (error)
                                                   return self->finish(std::move(*error));
                                               self->deadline_ = monotonicSeconds() + limit;
                                               self->waiting_ = true;
                                               self->schedule();
                                           });
    return command;
}

void CorvaneExecuteScriptCommand::schedule()
{
    // The tick holds the command only weakly; its owner keeps it while it waits.
    std::weak_ptr<CorvaneExecuteScriptCommand> weak = weak_from_this();
    main_.postAfter(pollSeconds, [weak] {
        if (const auto self = weak.lock(); self && self->waiting_)
            self->poll();
    });
}

void CorvaneExecuteScriptCommand::poll()
{
    const auto workspace = CorvaneScriptingRegistry::workspace();
    const std::string tabText = targetSessionID_ ? targetSessionID_->toString() : "?";
    std::shared_ptr<TerminalSession> session;
    if (workspace) {
        for (const auto& tab : workspace->tabs())
            if (targetSessionID_ && tab->id == *targetSessionID_)
                session = tab;
    }
    if (!session)
        return fail(scriptError(Code::tabNotFound, "tools.error.tab_not_found", tabText));
    const TerminalCommandBlock* candidate = nullptr;
    for (const auto& block : session->commandBlocks()) {
        if (!baselineBlockIDs_.contains(block.id) && block.endedAt) {
            candidate = &block;
            break;
        }
    }
    if (!candidate) {
        if (monotonicSeconds() > deadline_)
            return fail(scriptError(Code::timeout, "applescript.error.timeout"));
        return schedule();
    }
    if (completedBlockID_ != candidate->id) {
        completedBlockID_ = candidate->id;
        return schedule();
    }
    finish(CorvaneScriptResult(CorvaneScriptingPolicy::executeResult(candidate->exitCode, candidate->outputTail,
                                                                     candidate->durationMilliseconds())));
}

void CorvaneExecuteScriptCommand::fail(CorvaneScriptError error) { finish(std::move(error)); }

void CorvaneExecuteScriptCommand::finish(CorvaneScriptOutcome outcome)
{
    waiting_ = false;
    const auto kept = std::move(keepAlive_);
    if (auto once = std::exchange(completion_, nullptr))
        once(std::move(outcome));
}

} // namespace corvane
