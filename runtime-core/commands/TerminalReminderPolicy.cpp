#include "runtime-core/commands/TerminalReminderPolicy.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace corvane {

bool TerminalReminderPolicy::isValid() const
{
    return std::isfinite(longCommandSeconds) && longCommandSeconds >= 0 && std::isfinite(failureMinimumSeconds)
           && failureMinimumSeconds >= 0;
}

bool TerminalReminderPolicy::allowsBell(const std::optional<TerminalAgentSnapshot>& agent, bool hasSemanticItem) const
{
    if (!bells || hasSemanticItem)
        return false;
    if (!agent || agent->source != TerminalAgentSource::integration)
        return true;
    return agent->activity == TerminalAgentActivity::unknown || agent->activity == TerminalAgentActivity::exited;
}

bool TerminalReminderPolicy::allowsCommand(TerminalCommandLifecycleState state, double duration, bool isLowInformation,
                                           bool hasErrorSignal) const
{
    if (state == TerminalCommandLifecycleState::failed && commandFailures && !isLowInformation)
        return duration >= failureMinimumSeconds || hasErrorSignal;
    if (state == TerminalCommandLifecycleState::succeeded)
        return longCommandCompletion && duration >= longCommandSeconds;
    return false;
}

namespace {

std::vector<std::string_view> whitespaceTokens(std::string_view line)
{
    std::vector<std::string_view> tokens;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(line.data());
    const auto length = static_cast<std::int32_t>(line.size());
    std::int32_t i = 0;
    std::int32_t start = -1;
    while (i < length) {
        const std::int32_t at = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        const bool space = c >= 0 && u_isUWhiteSpace(c);
        if (space) {
            if (start >= 0)
                tokens.push_back(line.substr(start, at - start));
            start = -1;
        } else if (start < 0) {
            start = at;
        }
    }
    if (start >= 0)
        tokens.push_back(line.substr(start));
    return tokens;
}

std::string_view lastPathComponent(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    if (path == "/")
        return path;
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

constexpr std::array<std::string_view, 17> lowInformationWords{"alias",  "bg",    "cd",   "clear",   "dirs", "disown",
                                                               "export", "false", "fg",   "history", "jobs", "popd",
                                                               "pushd",  "pwd",   "true", "unalias", "unset"};

} // namespace

bool TerminalReminderPolicy::isLowInformationCommand(std::string_view commandLine)
{
    const auto tokens = whitespaceTokens(commandLine);
    if (tokens.empty())
        return true;
    std::string_view word = tokens.front();
    for (const auto token : tokens) {
        if (token != "builtin" && token != "command") {
            word = token;
            break;
        }
    }
    const auto name = lastPathComponent(word);
    for (const auto candidate : lowInformationWords)
        if (candidate == name)
            return true;
    return false;
}

Json TerminalReminderPolicy::toJson(const JsonCoding& coding) const
{
    Json j = Json::object();
    put(j, "bells", bells, coding);
    put(j, "commandFailures", commandFailures, coding);
    put(j, "longCommandCompletion", longCommandCompletion, coding);
    put(j, "processExits", processExits, coding);
    put(j, "longCommandSeconds", longCommandSeconds, coding);
    put(j, "failureMinimumSeconds", failureMinimumSeconds, coding);
    return j;
}

TerminalReminderPolicy TerminalReminderPolicy::fromJson(const Json& json, const JsonCoding& coding)
{
    const Json& j = codec::requireObject(json);
    return {
        .bells = required<bool>(j, "bells", coding),
        .commandFailures = required<bool>(j, "commandFailures", coding),
        .longCommandCompletion = required<bool>(j, "longCommandCompletion", coding),
        .processExits = required<bool>(j, "processExits", coding),
        .longCommandSeconds = required<double>(j, "longCommandSeconds", coding),
        .failureMinimumSeconds = required<double>(j, "failureMinimumSeconds", coding),
    };
}

} // namespace corvane
