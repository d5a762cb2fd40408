#include "app/features/shell/RemoteShellIntegration.h"

#include "app/model/session/TerminalCommandTracker.h"
#include "app/model/ssh/SSHConnectionProfile.h"

namespace corvane {

const std::string& RemoteShellIntegration::shellReportCommand()
{
    // Fish says so itself: it may run without being the login shell. The line parses in fish and
    // in POSIX shells alike.
    static const std::string command =
        R"sh(test -n "$FISH_VERSION" && printf '\033]777;Corvane;shell=%s\a' "$__fish_bin_dir/fish" || printf '\033]777;Corvane;shell=%s\a' "$SHELL")sh";
    return command;
}

// clang-format off
const std::string& RemoteShellIntegration::bootstrapScript()
{
    // The zsh array lines go through eval: other shells must be able to parse the script. Bash
    // has no hook before a command: its prompt string PS0, expanded after a line is read, prints
    // the start marker with the newest history entry when the history has grown since the last
    // prompt (a line the history leaves out gets no block).
    static const std::string script = R"sh(_corvane_remote_hex() { printf '%s' "$1" | od -An -v -tx1 | tr -d ' \n'; }
_corvane_remote_emit_context() {
corv_cwd_hex=$(_corvane_remote_hex "${PWD:-}")
corv_user_hex=$(_corvane_remote_hex "$(id -un 2>/dev/null)")
corv_uid=$(id -u 2>/dev/null)
corv_host_hex=$(_corvane_remote_hex "$(hostname 2>/dev/null)")
corv_shell_hex=$(_corvane_remote_hex "${SHELL:-}")
printf '\033]777;Corvane;context=%s,%s,%s,%s,%s\a' "$corv_cwd_hex" "$corv_user_hex" "$corv_uid" "$corv_host_hex" "$corv_shell_hex"
}
if [ -n "${ZSH_VERSION:-}" ]; then
_corvane_remote_emit_start() { printf '\033]777;Corvane;start=%s\a' "$(_corvane_remote_hex "$1")"; }
_corvane_remote_preexec() { _corvane_remote_emit_start "$1"; }
_corvane_remote_precmd() { local corv_status=$?; printf '\033]777;Corvane;end=%s\a' "$corv_status"; _corvane_remote_emit_context; return $corv_status; }
typeset -ga preexec_functions precmd_functions
eval 'preexec_functions=(_corvane_remote_preexec ${preexec_functions:#_corvane_remote_preexec})'
eval 'precmd_functions=(_corvane_remote_precmd ${precmd_functions:#_corvane_remote_precmd})'
elif [ -n "${BASH_VERSION:-}" ]; then
_corvane_remote_history_number() { local corv_entry; corv_entry=$(HISTTIMEFORMAT= builtin history 1); corv_entry=${corv_entry#"${corv_entry%%[! ]*}"}; printf '%s' "${corv_entry%%[!0-9]*}"; }
_corvane_remote_preexec() { local corv_entry corv_number; corv_entry=$(HISTTIMEFORMAT= builtin history 1); corv_entry=${corv_entry#"${corv_entry%%[! ]*}"}; corv_number=${corv_entry%%[!0-9]*}; [ -n "$corv_number" ] && [ "$corv_number" != "${_corvane_remote_seen_number:-}" ] || return 0; corv_entry=${corv_entry#"$corv_number"}; corv_entry=${corv_entry#"${corv_entry%%[! ]*}"}; printf '\033]777;Corvane;start=%s\a' "$(_corvane_remote_hex "$corv_entry")"; }
_corvane_remote_prompt_command() { local corv_status=$?; printf '\033]777;Corvane;end=%s\a' "$corv_status"; _corvane_remote_emit_context; _corvane_remote_seen_number=$(_corvane_remote_history_number); return $corv_status; }
case ";${PROMPT_COMMAND:-};" in
*";_corvane_remote_prompt_command;"*) ;;
*) PROMPT_COMMAND="_corvane_remote_prompt_command${PROMPT_COMMAND:+;$PROMPT_COMMAND}" ;;
esac
case "${PS0:-}" in
*_corvane_remote_preexec*) ;;
*) PS0='$(_corvane_remote_preexec)'"${PS0:-}" ;;
esac
_corvane_remote_seen_number=$(_corvane_remote_history_number)
fi
_corvane_remote_emit_context)sh";
    return script;
}

const std::string& RemoteShellIntegration::fishBootstrapScript()
{
    // A command substitution that prints nothing gives no argument at all in fish: the values go
    // through variables, which quoted give one argument even when empty.
    static const std::string script = R"fish(function _corvane_remote_hex; printf '%s' "$argv[1]" | od -An -v -tx1 | tr -d ' \n'; end
function _corvane_remote_emit_context
set -l corv_cwd_hex (_corvane_remote_hex "$PWD")
set -l corv_user_hex (_corvane_remote_hex (id -un 2>/dev/null))
set -l corv_uid (id -u 2>/dev/null)
set -l corv_host_hex (_corvane_remote_hex (hostname 2>/dev/null))
set -l corv_shell_hex (_corvane_remote_hex "$__fish_bin_dir/fish")
printf '\033]777;Corvane;context=%s,%s,%s,%s,%s\a' "$corv_cwd_hex" "$corv_user_hex" "$corv_uid" "$corv_host_hex" "$corv_shell_hex"
end
functions -e _corvane_remote_preexec _corvane_remote_precmd
function _corvane_remote_preexec --on-event fish_preexec; printf '\033]777;Corvane;start=%s\a' (_corvane_remote_hex "$argv[1]"); end
function _corvane_remote_precmd --on-event fish_postexec; set -l corv_status $status; printf '\033]777;Corvane;end=%s\a' $corv_status; _corvane_remote_emit_context; return $corv_status; end
_corvane_remote_emit_context)fish";
    return script;
}
// clang-format on

std::string RemoteShellIntegration::quietInstallCommand()
{
    // The leading blank keeps the line out of the shell's history where it ignores such lines.
    return " stty -echo; eval \"$(head -c " + std::to_string(bootstrapScript().size() + 1) + ")\"; stty echo";
}

std::string RemoteShellIntegration::fishQuietInstallCommand()
{
    // Fish never keeps a line with a leading blank in its history.
    return " stty -echo; eval (head -c " + std::to_string(fishBootstrapScript().size() + 1)
           + " | string collect); stty echo";
}

std::vector<std::string> RemoteShellIntegration::startupCommands(const SSHConnectionProfile& profile,
                                                                 bool trackingEnabled,
                                                                 std::optional<std::string_view> shell)
{
    if (!trackingEnabled || !profile.remoteShellIntegrationEnabled)
        return {};
    if (TerminalCommandTracker::normalizedShellName(shell) == "fish")
        return {fishQuietInstallCommand(), fishBootstrapScript()};
    return {quietInstallCommand(), bootstrapScript()};
}

} // namespace corvane
