// The session's side of its daemon session: state reports, output revisions, creation.
#include "app/model/session/TerminalSession.h"

#include <algorithm>

namespace corvane {

void TerminalSession::applyRuntimeInfo(const TerminalRuntimeSessionInfo& info)
{
    if (info.id != id)
        return;
    const bool sameGeneration = runtimeInfo.get() && runtimeInfo.get()->generation == info.generation;
    if (runtimeRenderedCursorToRestore && runtimeRenderedCursorToRestore->generation != info.generation)
        runtimeRenderedCursorToRestore.reset();
    std::erase_if(runtimeHiddenOutput, [&](const auto& span) { return span.generation != info.generation; });
    std::erase_if(runtimeOutputGrids, [&](const auto& grid) { return grid.generation != info.generation; });
    std::erase_if(runtimeRestarts, [&](const auto& restart) { return restart.generation != info.generation; });
    runtimeGenerationToRestore = info.generation;
    runtimePendingCreationEpoch.reset();
    runtimeInfo.set(info);
    processRunID = info.generation;
    applyRuntimeControl(info);
    if (!sameGeneration && onRuntimeIdentityChanged)
        onRuntimeIdentityChanged();

    if (!info.agent && !runtimeOwnsAgent)
        return;
    if (!runtimeOwnsAgent) {
        runtimeOwnsAgent = true;
        // From now on the daemon's list holds the tab's agent items.
        if (const auto store = attentionStore.lock())
            store->markAgentAuthorityExternal(id);
    }
    auto old = agentStatus.get();
    agentStatus.set(info.agent);
    if (!TerminalAgentSnapshot::sameEvidence(old, info.agent))
        publish(TerminalSessionEventKind::agentChanged, {.agent = info.agent});
}

void TerminalSession::noteOutputRevision(std::int64_t revision)
{
    lastOutputRevision = revision;
    publish(TerminalSessionEventKind::outputChanged, {.revision = revision});
}

void TerminalSession::refreshAgentState()
{
    if (controller_ && eventStore_.lock())
        controller_->refreshAgentState(Date::now());
}

std::optional<TerminalRuntimeClientError> TerminalSession::runtimeCreationWillBegin(std::optional<Uuid> epoch,
                                                                                    bool startRequiresExisting)
{
    const auto earlierEpoch = runtimePendingCreationEpoch;
    const bool earlierRequiresExisting = runtimeRequiresExisting;
    runtimePendingCreationEpoch = epoch;
    runtimeRequiresExisting = epoch ? true : startRequiresExisting;
    if (onRuntimeCreationChanged) {
        if (auto failure = onRuntimeCreationChanged()) {
            runtimePendingCreationEpoch = earlierEpoch;
            runtimeRequiresExisting = earlierRequiresExisting;
            return failure;
        }
    }
    return std::nullopt;
}

void TerminalSession::continueRuntimeOutput(const Uuid& earlier, const Uuid& generation, std::uint64_t offset)
{
    for (auto& span : runtimeHiddenOutput)
        if (span.generation == earlier)
            span.generation = generation;
    for (auto& grid : runtimeOutputGrids)
        if (grid.generation == earlier)
            grid.generation = generation;
    std::erase_if(runtimeRestarts, [&](const auto& restart) { return restart.generation != earlier; });
    for (auto& restart : runtimeRestarts)
        restart.generation = generation;
    runtimeRestarts.push_back({.generation = generation, .offset = offset});
    if (runtimeRestarts.size() > maximumRuntimeRestarts)
        runtimeRestarts.erase(runtimeRestarts.begin());
}

void TerminalSession::runtimeSessionStarted(const TerminalRuntimeSessionInfo& info,
                                            const std::vector<std::string>& features, bool wasRestore,
                                            bool createdNewPTY)
{
    runtimeOwnsTerminalAttention = std::find(features.begin(), features.end(), "terminal_attention_v1")
                                   != features.end();
    runtimeRestoreHidden.set(false);
    runtimeRequiresExisting = true;
    runtimeRestoresLocalShell = false;
    if (wasRestore && createdNewPTY && !runtimeInfo.get())
        runtimeSessionWasReopened.set(true);
    applyRuntimeInfo(info);
}

} // namespace corvane
