/*
 * Checks a session's launch description against fixed bounds and converts it to and from JSON.
 * Decoding checks only presence and types, so a decoded launch still has to pass isAcceptable
 * before it is used.
 */
#include "runtime-core/protocol/TerminalRuntimeLaunch.h"

namespace corvane {

bool TerminalRuntimeLaunch::isAcceptable() const
{
    // The directory may have at most 1023 bytes, whereas the counts below include their limits:
    // 256 arguments and 512 variables pass.
    if (!executable.starts_with('/') || !directory.starts_with('/') || directory.size() >= 1024)
        return false;
    if (arguments.size() > 256 || environment.size() > 512)
        return false;
    if (executableName && executableName->empty())
        return false;
    std::size_t total = 0;
    // Adds the text's size to the shared total and reports whether it is free of NUL, which would
    // cut the text short as a C string.
    const auto count = [&total](std::string_view text) {
        total += text.size();
        return text.find('\0') == std::string_view::npos;
    };
    if (!count(executable) || !count(directory) || (executableName && !count(*executableName)))
        return false;
    for (const auto& argument : arguments)
        if (!count(argument))
            return false;
    for (const auto& [name, value] : environment) {
        if (!count(name) || !count(value))
            return false;
        // A variable FOO with value bar adds 3 + 3 + 1 = 7 bytes.
        total += 1; // "="
    }
    // Half of 131072 is 65536, so a total of exactly 65536 bytes still passes.
    if (total > static_cast<std::size_t>(TerminalRuntimeLimits::maximumFrameBytes / 2))
        return false;
    if (columns < 1 || columns > 1000 || rows < 1 || rows > 1000)
        return false;
    // An absent policy is checked as the default one.
    return reminderPolicy.value_or(TerminalReminderPolicy{}).isValid();
}

Json TerminalRuntimeLaunch::toJson(const JsonCoding& coding) const
{
    Json j = Json::object();
    put(j, "executable", executable, coding);
    put(j, "arguments", arguments, coding);
    put(j, "executableName", executableName, coding);
    put(j, "environment", environment, coding);
    put(j, "directory", directory, coding);
    put(j, "columns", columns, coding);
    put(j, "rows", rows, coding);
    put(j, "reminderPolicy", reminderPolicy, coding);
    return j;
}

TerminalRuntimeLaunch TerminalRuntimeLaunch::fromJson(const Json& json, const JsonCoding& coding)
{
    const Json& j = codec::requireObject(json);
    // The constructor demands a directory, so an empty one stands in until the field is read
    // below.
    TerminalRuntimeLaunch launch(required<std::string>(j, "executable", coding), std::string());
    launch.arguments = required<std::vector<std::string>>(j, "arguments", coding);
    launch.executableName = optional<std::string>(j, "executableName", coding);
    launch.environment = required<std::map<std::string, std::string>>(j, "environment", coding);
    launch.directory = required<std::string>(j, "directory", coding);
    launch.columns = required<std::int64_t>(j, "columns", coding);
    launch.rows = required<std::int64_t>(j, "rows", coding);
    launch.reminderPolicy = optional<TerminalReminderPolicy>(j, "reminderPolicy", coding);
    return launch;
}

} // namespace corvane
