/*
 * Works out how a local shell is started: which executable, under what argument zero, with which
 * arguments and environment. localShellDescriptor leads the way: it resolves the profile's shell
 * to a path, lets shellEnvironment build the common variables, lays the profile's own over them,
 * and adds the start-up file for bash or fish. The environment stays a map until the end, so a
 * later assignment replaces an earlier one and the order of the steps decides which value wins.
 * runtimeLaunch then turns the finished descriptor into the daemon's record.
 */
#include "app/features/shell/LocalShellLaunch.h"

#include "app/features/shell/TerminalGraphicsPolicy.h"
#include "app/features/shell/TerminalShellIntegrationFiles.h"
#include "runtime-core/protocol/AppVersion.h"
#include "runtime-core/text/UnicodeText.h"

#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace corvane {

TerminalRuntimeLaunch LocalShellLaunchDescriptor::runtimeLaunch(std::string directory, std::int64_t columns,
                                                                std::int64_t rows) const
{
    TerminalRuntimeLaunch launch(executable, std::move(directory));
    launch.arguments = args;
    launch.executableName = execName;
    // Parsing the entries again also drops agent-context variables that a profile's own
    // environment may have brought back.
    launch.environment = LocalShellLaunch::environmentDictionary(environment);
    launch.columns = columns;
    launch.rows = rows;
    return launch;
}

namespace LocalShellLaunch {

namespace {

constexpr std::string_view agentContextVariables[] = {"CORVANE_AGENT_CONTEXT", "BREVIK_AGENT_CONTEXT"};

bool isExecutableFile(const std::string& path)
{
    struct stat st {};
    // A directory can pass the X_OK test too, so the regular-file check is needed; stat follows
    // symbolic links, so a link to a shell counts.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string trimmedText(std::string_view text)
{
    // A path may hold bytes that are not UTF-8; such a path is used untouched.
    return isValidUtf8(text) ? std::string(text::trimmed(text)) : std::string(text);
}

} // namespace

Environment processEnvironment()
{
    std::vector<std::string> entries;
    for (char** e = environ; e && *e; ++e)
        entries.emplace_back(*e);
    return environmentDictionary(entries);
}

std::optional<std::string> firstExecutablePath(const std::vector<std::string>& candidates)
{
    for (const auto& c : candidates) {
        if (isExecutableFile(c))
            return c;
    }
    return std::nullopt;
}

std::string loginShellPath()
{
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size > 0) {
        // The record's strings point into this buffer, so the shell must be copied into the
        // returned string before the buffer goes.
        std::vector<char> buffer(static_cast<std::size_t>(size));
        passwd record{};
        passwd* found = nullptr;
        // getpwuid_r also returns 0 when the user has no entry, and then only found, left null,
        // tells.
        if (::getpwuid_r(::getuid(), &record, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_shell
            && found->pw_shell[0] != '\0')
            return found->pw_shell;
    }
    // No zsh on many Linux machines: the user's own shell, then the system's.
    if (isExecutableFile("/bin/zsh"))
        return "/bin/zsh";
    if (const char* shell = std::getenv("SHELL"); shell && shell[0] == '/' && isExecutableFile(shell))
        return shell;
    return "/bin/sh";
}

// The order of the candidates is the preference: bash and fish try Homebrew first, zsh the
// system's. When nothing is found, bash still names /bin/bash, while the other kinds fall back to
// the login shell.
std::string resolveShellPath(ProfileShellKind kind, std::string_view customPath)
{
    switch (kind) {
    case ProfileShellKind::login: return loginShellPath();
    case ProfileShellKind::zsh:
        if (auto p = firstExecutablePath({"/bin/zsh", "/usr/bin/zsh", "/opt/homebrew/bin/zsh", "/usr/local/bin/zsh"}))
            return *p;
        return isExecutableFile("/bin/zsh") ? "/bin/zsh" : loginShellPath();
    case ProfileShellKind::bash:
        if (auto p = firstExecutablePath(
                {"/opt/homebrew/bin/bash", "/usr/local/bin/bash", "/bin/bash", "/usr/bin/bash"}))
            return *p;
        return "/bin/bash";
    case ProfileShellKind::fish:
        if (auto p = firstExecutablePath({"/opt/homebrew/bin/fish", "/usr/local/bin/fish", "/usr/bin/fish"}))
            return *p;
        return loginShellPath();
    case ProfileShellKind::custom:
        if (auto p = firstExecutablePath({trimmedText(customPath)}))
            return *p;
        return loginShellPath();
    }
    return loginShellPath();
}

std::vector<std::string> environmentArray(const Environment& environment)
{
    std::vector<std::string> entries;
    entries.reserve(environment.size());
    for (const auto& [name, value] : environment)
        entries.push_back(name + "=" + value);
    return entries;
}

Environment environmentDictionary(const std::vector<std::string>& entries)
{
    Environment result;
    for (const auto& entry : entries) {
        // Only the first "=" splits, so "A=b=c" gives A the value "b=c"; an entry without one is
        // skipped.
        const auto eq = entry.find('=');
        if (eq == std::string::npos)
            continue;
        result[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto name : agentContextVariables)
        result.erase(std::string(name));
    return result;
}

Environment shellEnvironment(const std::optional<std::string>& shellPath)
{
    return shellEnvironment(shellPath, processEnvironment());
}

Environment shellEnvironment(const std::optional<std::string>& shellPath, Environment environment)
{
    // The map may come straight from a caller and need not have passed through
    // environmentDictionary, so the names are removed here as well.
    for (const auto name : agentContextVariables)
        environment.erase(std::string(name));
    environment["TERM"] = "xterm-256color";
    // try_emplace keeps a value the user already has, whereas the plain assignments around it
    // replace it.
    environment.try_emplace("LANG", "en_US.UTF-8");
    environment["CORVANE_TERMINAL"] = "1";
    for (auto& [name, value] : TerminalGraphicsPolicy::environment(AppVersion::value))
        environment[name] = value;
    environment.try_emplace("POWERLEVEL9K_INSTANT_PROMPT", "off");
    const auto cache = environment.find("XDG_CACHE_HOME");
    // Must come before the next assignment, which overwrites the user's cache directory; empty
    // stands for one that was not set.
    environment["CORVANE_ORIGINAL_XDG_CACHE_HOME"] = cache == environment.end() ? "" : cache->second;
    environment["XDG_CACHE_HOME"] = TerminalShellIntegrationFiles::shellCacheDirectory();
    if (shellPath)
        TerminalShellIntegrationFiles::prepareZshIntegration(*shellPath, environment);
    return environment;
}

// Inside fish single quotes only the backslash and the quote are special: it's becomes 'it\'s'.
std::string fishQuoted(std::string_view path)
{
    std::string out = "'";
    for (const char c : path) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\'')
            out += "\\'";
        else
            out += c;
    }
    return out + "'";
}

LocalShellLaunchDescriptor localShellDescriptor(const std::optional<TerminalProfile>& profile)
{
    return localShellDescriptor(profile, processEnvironment());
}

LocalShellLaunchDescriptor localShellDescriptor(const std::optional<TerminalProfile>& given,
                                                const Environment& processEnvironment)
{
    const std::optional<TerminalProfile> profile = given ? std::optional(given->normalized()) : std::nullopt;
    const std::string shellPath = profile ? resolveShellPath(profile->shell, profile->customShellPath)
                                          : resolveShellPath(ProfileShellKind::login, "");
    // The file name alone picks the integration below, so a custom path ending in /bash is treated
    // as bash.
    const std::string shellName = std::filesystem::path(shellPath).filename().string();

    Environment environment = shellEnvironment(shellPath, processEnvironment);
    environment["SHELL"] = shellPath;
    if (profile) {
        // Applied after the common variables, so a profile can replace any of them, SHELL and TERM
        // included; the prompt variables below are set later and win over it.
        for (const auto& [name, value] : profile->environment)
            environment[name] = value;
        if (profile->promptStyle != PromptStyle::system) {
            environment["CORVANE_PROFILE_PROMPT_STYLE"] = std::string(toString(profile->promptStyle));
            if (profile->promptStyle == PromptStyle::custom && !profile->customPrompt.empty())
                environment["CORVANE_PROFILE_CUSTOM_PROMPT"] = profile->customPrompt;
        }
    }

    LocalShellLaunchDescriptor d;
    d.executable = shellPath;
    d.shellName = shellName;
    d.execName = "-" + shellName;
    if (shellName == "bash") {
        // Bash reads --rcfile only as an interactive shell that is not a login shell, so argument
        // zero loses its dash. If no file could be written, it starts as a plain login shell.
        if (auto file = TerminalShellIntegrationFiles::writeBashIntegration(environment)) {
            d.args = {"--rcfile", *file, "-i"};
            d.execName = "bash";
        }
    } else if (shellName == "fish") {
        // Fish runs the -C command after its own configuration, so it can stay a login shell and
        // keep the dash.
        if (auto file = TerminalShellIntegrationFiles::writeFishIntegration(environment))
            d.args = {"-C", "source " + fishQuoted(*file)};
    }
    d.environment = environmentArray(environment);
    return d;
}

} // namespace LocalShellLaunch

} // namespace corvane
