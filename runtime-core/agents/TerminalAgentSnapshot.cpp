/*
 * Compares snapshots without their timing and converts them to and from JSON. The comparison lets
 * a caller tell a real change from a mere renewal, while the JSON form keeps every member, timing
 * included. Empty optional members are left out of it, and the other members must be present when
 * it is read.
 */
#include "runtime-core/agents/TerminalAgentSnapshot.h"

namespace corvane {

bool TerminalAgentSnapshot::sameEvidence(const std::optional<TerminalAgentSnapshot>& lhs,
                                         const std::optional<TerminalAgentSnapshot>& rhs)
{
    // Two absent snapshots are the same; one that appears or vanishes is a change.
    if (!lhs || !rhs)
        return !lhs && !rhs;
    // Overwriting the ignored members and then using the full comparison means that a member added
    // later counts as evidence without a change here.
    TerminalAgentSnapshot copy = *lhs;
    copy.updatedAt = rhs->updatedAt;
    copy.expiresAt = rhs->expiresAt;
    copy.reportSequence = rhs->reportSequence;
    return copy == *rhs;
}

Json TerminalAgentSnapshot::toJson(const JsonCoding& coding) const
{
    Json j = Json::object();
    put(j, "instanceID", instanceID, coding);
    put(j, "runID", runID, coding);
    put(j, "kind", kind, coding);
    put(j, "activity", activity, coding);
    put(j, "blockReason", blockReason, coding);
    put(j, "lastResult", lastResult, coding);
    put(j, "source", source, coding);
    put(j, "confidence", confidence, coding);
    put(j, "reason", reason, coding);
    put(j, "updatedAt", updatedAt, coding);
    put(j, "expiresAt", expiresAt, coding);
    put(j, "reportSequence", reportSequence, coding);
    put(j, "ruleVersion", ruleVersion, coding);
    put(j, "context", context, coding);
    return j;
}

TerminalAgentSnapshot TerminalAgentSnapshot::fromJson(const Json& json, const JsonCoding& coding)
{
    const Json& j = codec::requireObject(json);
    // Designated initialisers must follow the declaration order of the struct, so reordering its
    // members means reordering these lines. No rule between members is checked: a blockReason
    // beside an idle activity decodes.
    return {
        .instanceID = required<Uuid>(j, "instanceID", coding),
        .runID = required<Uuid>(j, "runID", coding),
        .kind = required<TerminalAgentKind>(j, "kind", coding),
        .activity = required<TerminalAgentActivity>(j, "activity", coding),
        .blockReason = optional<TerminalAgentBlockReason>(j, "blockReason", coding),
        .lastResult = optional<TerminalAgentResult>(j, "lastResult", coding),
        .source = required<TerminalAgentSource>(j, "source", coding),
        .confidence = required<TerminalAgentConfidence>(j, "confidence", coding),
        .reason = required<TerminalAgentReason>(j, "reason", coding),
        .updatedAt = required<Date>(j, "updatedAt", coding),
        .expiresAt = optional<Date>(j, "expiresAt", coding),
        .reportSequence = required<std::uint64_t>(j, "reportSequence", coding),
        .ruleVersion = required<std::int64_t>(j, "ruleVersion", coding),
        .context = optional<TerminalAgentReportedContext>(j, "context", coding),
    };
}

} // namespace corvane
