/*
 * Makes and compares the token that ties reports to a bound run, and converts the grant to and
 * from JSON under the same three keys.
 */
#include "runtime-core/agents/TerminalAgentGrant.h"

#include "common/Crypto.h"

namespace corvane {

std::string TerminalAgentGrant::makeToken() { return Uuid::random().toString() + Uuid::random().toString(); }

bool TerminalAgentGrant::tokenMatches(std::string_view expected, std::string_view presented)
{
    // An empty expected token matches nothing, not even an empty presented one, so a grant without
    // a token admits no report.
    return !expected.empty() && constantTimeEquals(expected, presented);
}

Json TerminalAgentGrant::toJson(const JsonCoding& coding) const
{
    Json j = Json::object();
    put(j, "instanceID", instanceID, coding);
    put(j, "runID", runID, coding);
    put(j, "token", token, coding);
    return j;
}

TerminalAgentGrant TerminalAgentGrant::fromJson(const Json& json, const JsonCoding& coding)
{
    const Json& j = codec::requireObject(json);
    return {
        .instanceID = required<Uuid>(j, "instanceID", coding),
        .runID = required<Uuid>(j, "runID", coding),
        .token = required<std::string>(j, "token", coding),
    };
}

} // namespace corvane
