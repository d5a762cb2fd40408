#pragma once

#include "runtime-core/agents/TerminalAgentActivity.h"
#include "runtime-core/agents/TerminalAgentBlockReason.h"
#include "runtime-core/agents/TerminalAgentReason.h"

#include <optional>

namespace corvane {

// What the bottom of a screen says about the agent shown on it.
struct TerminalAgentScreenDetection {
    TerminalAgentActivity activity = TerminalAgentActivity::unknown;
    std::optional<TerminalAgentBlockReason> blockReason;
    TerminalAgentReason reason = TerminalAgentReason::unrecognizedScreen;

    bool operator==(const TerminalAgentScreenDetection&) const = default;
};

} // namespace corvane
