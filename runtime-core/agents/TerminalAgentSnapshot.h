/*
 * Holds what is known about one terminal's agent, from its identity and activity to the origin and
 * age of the evidence. The monitor fills and replaces it, JSON carries it, and sameEvidence
 * compares it without the members that a mere renewal changes.
 */
#pragma once

#include "runtime-core/agents/TerminalAgentActivity.h"
#include "runtime-core/agents/TerminalAgentBlockReason.h"
#include "runtime-core/agents/TerminalAgentConfidence.h"
#include "runtime-core/agents/TerminalAgentKind.h"
#include "runtime-core/agents/TerminalAgentReason.h"
#include "runtime-core/agents/TerminalAgentReportedContext.h"
#include "runtime-core/agents/TerminalAgentResult.h"
#include "runtime-core/agents/TerminalAgentSource.h"
#include "runtime-core/codec/JsonCodec.h"

#include <cstdint>
#include <optional>

namespace corvane {

// The detected or reported state of the coding agent in one terminal session.
struct TerminalAgentSnapshot {
    Uuid instanceID{};
    // For an observed run this is the id the observer passed; for a bound run it is random.
    Uuid runID{};
    TerminalAgentKind kind = TerminalAgentKind::claude;
    TerminalAgentActivity activity = TerminalAgentActivity::unknown;
    // The monitor sets this only together with the blocked activity.
    std::optional<TerminalAgentBlockReason> blockReason{};
    // Survives an idle report that has no result; a working report clears it.
    std::optional<TerminalAgentResult> lastResult{};
    TerminalAgentSource source = TerminalAgentSource::integration;
    TerminalAgentConfidence confidence = TerminalAgentConfidence::high;
    TerminalAgentReason reason = TerminalAgentReason::bound;
    Date updatedAt{};
    // Empty when nothing is left to expire, as after an exit.
    std::optional<Date> expiresAt{};
    std::uint64_t reportSequence = 0;
    // Repeats TerminalAgentScreenRules::version, so the two must change together.
    std::int64_t ruleVersion = 2;
    std::optional<TerminalAgentReportedContext> context{};

    // Equal in every member but the timing and the report counter.
    [[nodiscard]] static bool sameEvidence(const std::optional<TerminalAgentSnapshot>& lhs,
                                           const std::optional<TerminalAgentSnapshot>& rhs);

    bool operator==(const TerminalAgentSnapshot&) const = default;

    [[nodiscard]] Json toJson(const JsonCoding& coding = {}) const;
    [[nodiscard]] static TerminalAgentSnapshot fromJson(const Json& json, const JsonCoding& coding = {});
};

} // namespace corvane
