#include "app/features/shell/RemoteShellIntegration.h"

#include "app/model/session/TerminalCommandTracker.h"
#include "app/model/ssh/SSHConnectionProfile.h"

#include <algorithm>

namespace corvane {

namespace {

// clang-format off
// The last step of every script typed in the POSIX form, run once the script has printed the
// marker the application answers: it reads, from the terminal whose echo is still off, how many
// rows the echo of the lines typed before took, up from the cursor, and erases them; two more
// numbers, when given, delete that many rows there (an echo the terminal gave on its own, with
// other output below it) and go down as many rows as the second says before the erase. The
// erase is part of the output, so a replay of it shows the screen as it was. Bash and zsh wait
// no longer than the application does for that answer.
constexpr const char* posixEchoErase = R"sh(corv_rows= corv_early= corv_below=
if [ -n "${BASH_VERSION:-}${ZSH_VERSION:-}" ]; then read -r -t 10 corv_rows corv_early corv_below; else read -r corv_rows corv_early corv_below; fi
case $corv_early in ''|*[!0-9]*) corv_early=0 ;; esac
case $corv_below in ''|*[!0-9]*) corv_early=0 ;; esac
case $corv_rows in
''|*[!0-9]*) ;;
*) if [ "$corv_rows" -gt 0 ]; then
printf '\033[%sA\r' "$corv_rows"
[ "$corv_early" -gt 0 ] && printf '\033[%sM' "$corv_early" && [ "$corv_below" -gt 0 ] && printf '\033[%sB' "$corv_below"
printf '\033[J'
fi ;;
esac
unset corv_rows corv_early corv_below
)sh";

// The same for fish: its own read would edit the line on the screen, head reads the one line
// the terminal holds.
constexpr const char* fishEchoErase = R"fish(set -l corv_line (head -n 1)
set -l corv_rows (string split ' ' -- "$corv_line")
if string match -qr '^[0-9]+$' -- "$corv_rows[1]"; and test "$corv_rows[1]" -gt 0
printf '\033[%sA\r' $corv_rows[1]
if test (count $corv_rows) -eq 3; and string match -qr '^[0-9]+ [0-9]+$' -- "$corv_rows[2] $corv_rows[3]"; and test "$corv_rows[2]" -gt 0
printf '\033[%sM' $corv_rows[2]
test "$corv_rows[3]" -gt 0; and printf '\033[%sB' $corv_rows[3]
end
printf '\033[J'
end
)fish";
// clang-format on

} // namespace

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
    // The last step erases the echo of the lines typed before once the context marker is out; a
    // context marker with nothing in it, which the application ignores, asks for no answer.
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
_corvane_remote_emit_context
if [ -t 0 ] && [ -n "$corv_cwd_hex$corv_user_hex$corv_uid$corv_host_hex$corv_shell_hex" ]; then
)sh" + std::string(posixEchoErase) + "fi";
    return script;
}

const std::string& RemoteShellIntegration::fishBootstrapScript()
{
    // The echo is taken off the screen as in the POSIX form.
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
_corvane_remote_emit_context
set -l corv_cwd_hex (_corvane_remote_hex "$PWD")
if test -t 0; and test -n "$corv_cwd_hex"
)fish" + std::string(fishEchoErase) + "end";
    return script;
}
// clang-format on

const std::string& RemoteShellIntegration::echoEraseScript()
{
    // The shell marker again, with the report's value, is the sign that the script now waits; a
    // shell that cannot name itself is asked for nothing.
    static const std::string script = std::string(R"sh(if [ -t 0 ] && [ -n "${SHELL:-}" ]; then
printf '\033]777;Corvane;shell=%s\a' "$SHELL"
)sh") + posixEchoErase + "fi";
    return script;
}

const std::string& RemoteShellIntegration::fishEchoEraseScript()
{
    static const std::string script = std::string(R"fish(if test -t 0
printf '\033]777;Corvane;shell=%s\a' "$__fish_bin_dir/fish"
)fish") + fishEchoErase + "end";
    return script;
}

std::string RemoteShellIntegration::quietInstallLine(std::size_t scriptSize)
{
    // The leading blank keeps the line out of the shell's history where it ignores such lines.
    return " stty -echo; eval \"$(head -c " + std::to_string(scriptSize + 1) + ")\"; stty echo";
}

std::string RemoteShellIntegration::fishQuietInstallLine(std::size_t scriptSize)
{
    // Fish never keeps a line with a leading blank in its history.
    return " stty -echo; eval (head -c " + std::to_string(scriptSize + 1) + " | string collect); stty echo";
}

std::string RemoteShellIntegration::quietInstallCommand() { return quietInstallLine(bootstrapScript().size()); }

std::string RemoteShellIntegration::fishQuietInstallCommand()
{
    return fishQuietInstallLine(fishBootstrapScript().size());
}

namespace {

// The rows above the cursor's (the last) as one text, where the echo of a long line runs on
// over row ends, with where each row begins.
struct JoinedRows {
    explicit JoinedRows(const std::vector<std::string>& rows) : rows(rows), cursor(rows.size() - 1)
    {
        for (std::size_t i = 0; i < cursor; ++i) {
            starts.push_back(text.size());
            text += rows[i];
        }
    }
    [[nodiscard]] std::size_t rowOf(std::size_t at) const
    {
        return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin() - 1);
    }
    [[nodiscard]] std::string trimmed(std::size_t row) const
    {
        const auto& r = rows[row];
        return r.substr(0, r.find_last_not_of(' ') + 1);
    }
    // The rows of an echo of `line` by the terminal itself, ending before `before`: at the start
    // of a row, nothing after it on its last row.
    [[nodiscard]] std::optional<std::pair<std::size_t, std::size_t>> echoAtRowStart(const std::string& line,
                                                                                    std::size_t before) const
    {
        if (line.empty() || starts[before] < line.size())
            return std::nullopt;
        const auto at = text.rfind(line, starts[before] - line.size());
        if (at == std::string::npos || at != starts[rowOf(at)])
            return std::nullopt;
        const auto last = rowOf(at + line.size() - 1);
        const auto next = last + 1 < cursor ? starts[last + 1] : text.size();
        if (text.find_first_not_of(' ', at + line.size()) < next)
            return std::nullopt;
        return std::pair{rowOf(at), last};
    }

    const std::vector<std::string>& rows;
    std::size_t cursor;
    std::string text;
    std::vector<std::size_t> starts;
};

// The row the echo of `typed` begins on (its first prompt), as eraseAnswer counts it; none when
// an echo is not where it should be.
std::optional<std::size_t> echoTop(const JoinedRows& joined, const std::vector<std::string>& typed)
{
    const auto& text = joined.text;
    const auto& starts = joined.starts;
    const auto cursor = joined.cursor;
    struct Echo {
        std::size_t first = 0; // rows
        std::size_t last = 0;
    };
    std::vector<Echo> echoes(typed.size());
    // From the last line up, each echo the nearest above the next one's prompt.
    std::size_t limit = text.size();
    for (std::size_t i = typed.size(); i-- > 0;) {
        const auto& line = typed[i];
        if (line.empty() || line.size() > limit)
            return std::nullopt;
        const auto at = text.rfind(line, limit - line.size());
        if (at == std::string::npos)
            return std::nullopt;
        echoes[i] = {joined.rowOf(at), joined.rowOf(at + line.size() - 1)};
        if (i + 1 == typed.size()) {
            // The line end moved the cursor to the next row (a row filled to its end may leave
            // one blank row between).
            const bool next = echoes[i].last + 1 == cursor;
            const bool afterBlank = echoes[i].last + 2 == cursor && joined.trimmed(cursor - 1).empty();
            if (!next && !afterBlank)
                return std::nullopt;
        } else {
            const auto prompt = echoes[i + 1].first - echoes[i].last;
            if (prompt < 1 || static_cast<std::int64_t>(prompt) > RemoteShellIntegration::maximumPromptRows)
                return std::nullopt;
        }
        limit = starts[echoes[i].first];
    }
    // The first prompt is as high as the second when its upper rows are the same.
    auto top = echoes[0].first;
    if (typed.size() > 1) {
        const auto height = echoes[1].first - echoes[0].last;
        bool same = height > 1 && echoes[0].first + 1 >= height;
        for (std::size_t k = 1; same && k < height; ++k)
            same = joined.trimmed(echoes[0].first - k) == joined.trimmed(echoes[1].first - k);
        if (same)
            top = echoes[0].first - (height - 1);
    }
    // The first line typed before the shell read its terminal was also echoed by the terminal
    // itself, at the start of a row; right above the prompt it goes too.
    if (const auto early = joined.echoAtRowStart(typed.front(), top); early && early->second + 1 == top)
        top = early->first;
    return top;
}

} // namespace

RemoteShellIntegration::EraseAnswer RemoteShellIntegration::eraseAnswer(const std::vector<std::string>& rows,
                                                                        const std::vector<std::string>& typed,
                                                                        std::int64_t reachableRows)
{
    if (rows.empty() || typed.empty())
        return {};
    const JoinedRows joined(rows);
    const auto found = echoTop(joined, typed);
    if (!found || *found == joined.cursor)
        return {};
    const auto top = *found;
    const EraseAnswer erase{.up = static_cast<std::int64_t>(joined.cursor - top)};
    // The terminal's echo of the first line, typed before the greeting was out, lies above
    // other output: those rows go, the output below them moves up, and the erase goes on from
    // the prompt, where it is then. Only rows on the screen can be reached.
    const auto early = joined.echoAtRowStart(typed.front(), top);
    if (!early || early->second + 1 >= top || static_cast<std::int64_t>(joined.cursor - early->first) > reachableRows)
        return erase;
    return {.up = static_cast<std::int64_t>(joined.cursor - early->first),
            .deleted = static_cast<std::int64_t>(early->second - early->first + 1),
            .down = static_cast<std::int64_t>(top - early->second - 1)};
}

std::string RemoteShellIntegration::EraseAnswer::answer() const
{
    if (deleted == 0)
        return std::to_string(up);
    return std::to_string(up) + " " + std::to_string(deleted) + " " + std::to_string(down);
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

std::vector<std::string> RemoteShellIntegration::echoEraseCommands(std::optional<std::string_view> shell)
{
    if (TerminalCommandTracker::normalizedShellName(shell) == "fish")
        return {fishQuietInstallLine(fishEchoEraseScript().size()), fishEchoEraseScript()};
    return {quietInstallLine(echoEraseScript().size()), echoEraseScript()};
}

} // namespace corvane
