#include "app/features/scripting/CorvaneScriptingRegistry.h"

#include "runtime-core/text/UnicodeText.h"

#include <algorithm>

namespace corvane {

namespace {

struct Registry {
    std::weak_ptr<TerminalWorkspace> workspace;
    std::weak_ptr<TerminalPreferences> preferences;
    CorvaneScriptingRegistry::SSHProfiles sshProfiles;
};

Registry& registry()
{
    static Registry shared;
    return shared;
}

} // namespace

void CorvaneScriptingRegistry::configure(std::weak_ptr<TerminalWorkspace> workspace,
                                         std::weak_ptr<TerminalPreferences> preferences, SSHProfiles sshProfiles)
{
    registry() = {std::move(workspace), std::move(preferences), std::move(sshProfiles)};
}

std::shared_ptr<TerminalWorkspace> CorvaneScriptingRegistry::workspace() { return registry().workspace.lock(); }

std::shared_ptr<TerminalPreferences> CorvaneScriptingRegistry::preferences() { return registry().preferences.lock(); }

std::vector<SSHConnectionProfile> CorvaneScriptingRegistry::sshProfiles()
{
    const auto& profiles = registry().sshProfiles;
    return profiles ? profiles() : std::vector<SSHConnectionProfile>{};
}

bool CorvaneScriptingPolicy::inputAllowed()
{
    const auto preferences = CorvaneScriptingRegistry::preferences();
    return preferences && preferences->appleScriptInputEnabled();
}

double CorvaneScriptingPolicy::executeTimeout(std::optional<std::int64_t> seconds)
{
    if (!seconds)
        return 120;
    if (*seconds < 2)
        return 1;
    return static_cast<double>(std::min<std::int64_t>(*seconds, 3600));
}

CorvaneExecuteResult CorvaneScriptingPolicy::executeResult(std::optional<std::int32_t> exitCode,
                                                           const std::string& outputTail,
                                                           std::optional<std::int64_t> durationMilliseconds)
{
    std::string output = outputTail;
    std::replace(output.begin(), output.end(), '\0', ' ');
    return {.succeeded = exitCode == 0,
            .exitCode = exitCode.value_or(-1),
            .commandOutput = std::string(text::trimmed(output)),
            .durationSeconds = durationMilliseconds ? static_cast<double>(*durationMilliseconds) / 1000.0 : -1};
}

} // namespace corvane
