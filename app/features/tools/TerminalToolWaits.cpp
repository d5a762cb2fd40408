/*
 * Routes the wait actions of tool requests to the registry's wait coordinator and turns its
 * results into responses. handle starts or cancels waits, and finishedWaits later collects the
 * ended ones, so a started wait gets its answer from a different call than the one that began it.
 */
#include "app/features/tools/TerminalToolWaits.h"

#include "app/model/session/TerminalSessionRegistry.h"
#include "runtime-core/codec/Failure.h"
#include "runtime-core/waits/TerminalWaitError.h"

namespace corvane::TerminalToolWaits {

namespace {

// Marked noreturn, so the optionals dereferenced after a check are known to hold a value.
[[noreturn]] void refuse() { throw Failure<TerminalWaitError>(TerminalWaitError::invalidSpec); }

} // namespace

std::optional<TerminalToolResponse> handle(const TerminalToolRequest& request, TerminalSessionRegistry* registry,
                                           std::int64_t snapshotSequence)
{
    const bool begins = request.action == "wait_session";
    const bool cancelsOne = request.action == "cancel_wait";
    const bool cancelsAll = request.action == "cancel_all_waits";
    if (!begins && !cancelsOne && !cancelsAll)
        return std::nullopt;
    if (!registry) {
        if (begins)
            refuse();
        return std::nullopt;
    }
    if (begins) {
        if (!request.waitSpec || !request.controlID)
            refuse();
        // The request's own id is handed over with the wait, which lets the late answer go out
        // under it.
        registry->waits()->begin(request.id, *request.controlID, *request.waitSpec);
        return std::nullopt;
    }
    if (!request.controlID)
        refuse();
    if (cancelsAll) {
        registry->waits()->cancelAll(*request.controlID);
    } else {
        // Whatever cancel returns is dropped, so the answer is ok for any complete cancel request.
        if (!request.waitID)
            refuse();
        (void)registry->waits()->cancel(*request.waitID, *request.controlID);
    }
    TerminalToolResponse response;
    response.id = request.id;
    response.ok = true;
    response.action = request.action;
    response.snapshotSequence = snapshotSequence;
    return response;
}

std::vector<TerminalToolResponse> finishedWaits(TerminalSessionRegistry& registry, std::int64_t snapshotSequence)
{
    std::vector<TerminalToolResponse> out;
    for (auto& result : registry.waits()->drainCompletions()) {
        TerminalToolResponse response;
        response.id = result.waitID;
        response.ok = true;
        response.action = "wait_session";
        response.snapshotSequence = snapshotSequence;
        // Moved only after waitID has been copied into the response above.
        response.waitResult = std::move(result);
        out.push_back(std::move(response));
    }
    return out;
}

} // namespace corvane::TerminalToolWaits
