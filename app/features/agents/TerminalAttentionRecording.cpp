/*
 * Turns one terminal event into an attention item in a store. The session's ownership and the
 * notification policy are checked first, so a rejected event leaves the store untouched. The event
 * is then reduced to a context with its identifying id, exit code and failure flag, and the store
 * records it under the session's id.
 */
#include "app/features/agents/TerminalAttentionRecording.h"

#include "app/model/session/TerminalSession.h"

namespace corvane::TerminalAttentionRecording {

using Kind = TerminalAttentionTerminalContext::Kind;

TerminalAttentionTerminalContext contextFromEvent(const TerminalAttentionEvent& event, const Uuid& eventID)
{
    switch (event.kind) {
    case TerminalAttentionEventKind::commandFinished: {
        // An event without a block falls back to a default block, whose id and exit code then fill
        // the context.
        const TerminalCommandBlock block = event.block.value_or(TerminalCommandBlock{});
        return {Kind::commandFinished, block.id, block.id, block.exitCode,
                block.commandLifecycleState() == TerminalCommandLifecycleState::failed};
    }
    case TerminalAttentionEventKind::processExited:
        // Exit code 1 counts as failed, 0 does not, and neither does an exit whose code is
        // unknown.
        return {Kind::processExited, eventID, std::nullopt, event.exitCode, event.exitCode && *event.exitCode != 0};
    case TerminalAttentionEventKind::bell: break;
    }
    return {Kind::bell, eventID, std::nullopt, std::nullopt, false};
}

std::optional<TerminalAttentionItem> recordTerminalEvent(TerminalAttentionStore& store,
                                                         const TerminalAttentionEvent& event,
                                                         const TerminalSession& session,
                                                         const TerminalNotificationPolicyInput& input)
{
    if (session.runtimeOwnsTerminalAttention)
        return std::nullopt;
    // Stores are compared by identity. An expired weak pointer locks to null, which never equals
    // the address of a store.
    if (session.attentionStore.lock().get() != &store)
        return std::nullopt;
    if (!TerminalNotificationPolicy::isEligible(input))
        return std::nullopt;
    // One item per command, per process run's exit; a run's bells fold into one item.
    const auto item = store.recordTerminal(contextFromEvent(event, session.processRunID), session.id, Date::now());
    if (!item)
        return std::nullopt;
    if (input.appIsActive && input.tabIsSelected) {
        try {
            // The item is already recorded, so a refused read mark is ignored and the caller still
            // gets it.
            store.markRead(item->id, item->version, Date::now());
        } catch (const Failure<TerminalAttentionMutationError>&) {
        }
    }
    return item;
}

} // namespace corvane::TerminalAttentionRecording
