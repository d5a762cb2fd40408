/*
 * Checks the optional task and gate identifiers of a report and converts the context to and from
 * JSON. Decoding does not validate, so isValid must be called before the values are accepted, as
 * the monitor does.
 */
#include "runtime-core/agents/TerminalAgentReportedContext.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace corvane {

namespace {

bool validIdentifier(const std::string& text)
{
    // The limit counts bytes, not characters: 64 two-byte letters fill it.
    if (text.empty() || text.size() > 128)
        return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < length) {
        UChar32 c;
        // U8_NEXT advances i itself and gives a negative value for ill-formed UTF-8.
        U8_NEXT(bytes, i, length, c);
        if (c < 0)
            return false;
        if (c == '-' || c == '_' || c == ':' || c == '.' || c == '/')
            continue;
        // The mask takes in all number categories, so Roman numeral characters pass as well as
        // digits.
        const auto mask = U_GET_GC_MASK(c);
        if ((mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) == 0)
            return false;
    }
    return true;
}

} // namespace

bool TerminalAgentReportedContext::isValid() const
{
    // An absent identifier is valid, an empty one is not.
    return (!taskID || validIdentifier(*taskID)) && (!gateID || validIdentifier(*gateID));
}

Json TerminalAgentReportedContext::toJson(const JsonCoding& coding) const
{
    Json j = Json::object();
    put(j, "sessionID", sessionID, coding);
    put(j, "taskID", taskID, coding);
    put(j, "gateID", gateID, coding);
    return j;
}

TerminalAgentReportedContext TerminalAgentReportedContext::fromJson(const Json& json, const JsonCoding& coding)
{
    const Json& j = codec::requireObject(json);
    return {
        .sessionID = required<Uuid>(j, "sessionID", coding),
        .taskID = optional<std::string>(j, "taskID", coding),
        .gateID = optional<std::string>(j, "gateID", coding),
    };
}

} // namespace corvane
