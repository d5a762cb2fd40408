#include "runtime-core/commands/TerminalOutputInsight.h"

namespace corvane {

Json TerminalOutputInsight::toJson(const JsonCoding& coding) const
{
    Json j = Json::object();
    put(j, "kind", kind, coding);
    put(j, "value", value, coding);
    put(j, "line", line, coding);
    return j;
}

TerminalOutputInsight TerminalOutputInsight::fromJson(const Json& json, const JsonCoding& coding)
{
    const Json& j = codec::requireObject(json);
    return {
        .kind = required<TerminalOutputInsightKind>(j, "kind", coding),
        .value = required<std::string>(j, "value", coding),
        .line = required<std::string>(j, "line", coding),
    };
}

} // namespace corvane
