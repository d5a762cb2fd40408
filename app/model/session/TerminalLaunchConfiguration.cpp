#include "app/model/session/TerminalLaunchConfiguration.h"

#include "app/model/L10n.h"

namespace corvane {

const SSHConnectionProfile* TerminalLaunchConfiguration::sshProfile() const
{
    const auto* ssh = std::get_if<SSH>(&value_);
    return ssh ? &ssh->profile : nullptr;
}

std::optional<std::string> TerminalLaunchConfiguration::startDirectory() const
{
    const auto* local = std::get_if<LocalShell>(&value_);
    return local ? local->startDirectory : std::nullopt;
}

std::optional<TerminalProfile> TerminalLaunchConfiguration::localProfile() const
{
    const auto* local = std::get_if<LocalShell>(&value_);
    return local ? local->profile : std::nullopt;
}

std::vector<std::string> TerminalLaunchConfiguration::command() const
{
    const auto* local = std::get_if<LocalShell>(&value_);
    return local ? local->command : std::vector<std::string>{};
}

std::optional<std::string> TerminalLaunchConfiguration::sshDisplayName() const
{
    const auto* profile = sshProfile();
    if (!profile)
        return std::nullopt;
    return profile->displayName();
}

std::optional<std::string> TerminalLaunchConfiguration::sshSubtitle() const
{
    const auto* profile = sshProfile();
    if (!profile)
        return std::nullopt;
    const auto normalized = profile->normalized();
    auto destination = normalized.destination();
    if (normalized.jumpHosts.empty())
        return destination;
    return L10n::format("ssh.tab.subtitle_with_jumps",
                        {std::move(destination), static_cast<std::int64_t>(normalized.jumpHosts.size())});
}

TerminalEnvironmentKind TerminalLaunchConfiguration::environmentKind() const
{
    const auto* profile = sshProfile();
    return profile ? profile->normalized().environment : TerminalEnvironmentKind::local;
}

SSHSafetyConfirmationPolicy TerminalLaunchConfiguration::safetyPolicy() const
{
    const auto* profile = sshProfile();
    return profile ? profile->normalized().safetyPolicy : SSHSafetyConfirmationPolicy::inherit;
}

} // namespace corvane
