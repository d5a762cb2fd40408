#pragma once

#include "runtime-core/agents/TerminalAgentSnapshot.h"
#include "runtime-core/commands/TerminalCommandLifecycleState.h"

#include <cstdint>
#include <map>
#include <optional>

namespace corvane {

// One command as a wait sees it.
struct TerminalWaitCommandSnapshot {
    bool finished = false;
    TerminalCommandLifecycleState state = TerminalCommandLifecycleState::running;
};

// One tab as a wait sees it.
struct TerminalWaitTargetSnapshot {
    std::optional<TerminalAgentSnapshot> agent{};
    std::int64_t outputRevision = 0;
    std::map<Uuid, TerminalWaitCommandSnapshot> commands{};
};

} // namespace corvane
