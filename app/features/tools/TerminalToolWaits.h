#pragma once

#include "app/features/tools/TerminalToolRequest.h"
#include "app/features/tools/TerminalToolResponse.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace corvane {

class TerminalSessionRegistry;

// The tool bridge's wait route: "wait_session" registers a wait with the registry's wait
// coordinator, "cancel_wait" and "cancel_all_waits" end an owner's waits.
namespace TerminalToolWaits {

// None for an accepted "wait_session" (its answer comes when the wait ends) and for every
// other action; the answer of a cancellation. Throws Failure<TerminalWaitError> for a
// malformed or refused wait request. Without a registry (no workspace) "wait_session" is
// refused and everything else is left to the dispatcher.
[[nodiscard]] std::optional<TerminalToolResponse>
handle(const TerminalToolRequest& request, TerminalSessionRegistry* registry, std::int64_t snapshotSequence);

// One answer per wait finished since the last call, in the order they finished.
[[nodiscard]] std::vector<TerminalToolResponse> finishedWaits(TerminalSessionRegistry& registry,
                                                              std::int64_t snapshotSequence);

} // namespace TerminalToolWaits
} // namespace corvane
