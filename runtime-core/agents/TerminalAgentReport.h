#pragma once

#include "runtime-core/agents/TerminalAgentActivity.h"
#include "runtime-core/agents/TerminalAgentBlockReason.h"
#include "runtime-core/agents/TerminalAgentReportedContext.h"
#include "runtime-core/agents/TerminalAgentResult.h"
#include "runtime-core/codec/JsonCodec.h"

#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

// One state report of a bound agent. Its rules are checked when it is applied, not when read.
struct TerminalAgentReport {
    Uuid instanceID{};
    Uuid runID{};
    std::string token{};
    std::uint64_t sequence = 0;
    TerminalAgentActivity activity = TerminalAgentActivity::unknown;
    std::optional<TerminalAgentBlockReason> blockReason{};
    std::optional<TerminalAgentResult> result{};
    std::optional<TerminalAgentReportedContext> context{};

    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalAgentReport fromJson(const Json& json, const JsonCoding& coding = {});
};

} // namespace corvane
