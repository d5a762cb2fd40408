#include "Vorlith/io/PseudoTerminalHelpers.h"

#include "common/Descriptors.h"

#include <cerrno>
#include <csignal>
#include <new>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace vorlith {

namespace {

// NULL-terminated array of pointers into strings that outlive it.
std::vector<char*> cStringArray(const std::vector<std::string>& strings)
{
    std::vector<char*> result;
    result.reserve(strings.size() + 1);
    for (const auto& s : strings)
        result.push_back(const_cast<char*>(s.c_str()));
    result.push_back(nullptr);
    return result;
}

[[noreturn]] void runChild(const char* path, char* const* argv, char* const* envp, const char* directory)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int sig = 1; sig <= 31; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP)
            sigaction(sig, &action, nullptr);
    }
    sigset_t empty;
    sigemptyset(&empty);
    if (sigprocmask(SIG_SETMASK, &empty, nullptr) != 0)
        _exit(127);
    if (directory && chdir(directory) != 0) {
        // Start where we are.
    }
    PseudoTerminalHelpers::closeDescriptorsFrom(3);
    execve(path, argv, envp);
    _exit(127);
}

} // namespace

void PseudoTerminalHelpers::closeDescriptorsFrom(int first) { corvane::closeDescriptorsFrom(first); }

void PseudoTerminalHelpers::closeListedDescriptorsFrom(int first) { (void)corvane::closeListedDescriptorsFrom(first); }

std::optional<PseudoTerminalSpawn>
PseudoTerminalHelpers::spawnInPseudoTerminal(const std::string& executable, const std::vector<std::string>& arguments,
                                             const std::vector<std::string>& environment,
                                             const std::optional<std::string>& directory, const winsize& size,
                                             int& error)
{
    std::vector<char*> argv, envp;
    try {
        argv = cStringArray(arguments);
        envp = cStringArray(environment);
    } catch (const std::bad_alloc&) {
        error = ENOMEM;
        return std::nullopt;
    }
    const char* directoryText = directory ? directory->c_str() : nullptr;
    winsize windowSize = size;

    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &windowSize);
    if (pid < 0) {
        error = errno;
        return std::nullopt;
    }
    if (pid == 0)
        runChild(executable.c_str(), argv.data(), envp.data(), directoryText);

    // forkpty opens the master without close-on-exec.
    const int flags = fcntl(master, F_GETFD);
    if (flags >= 0)
        fcntl(master, F_SETFD, flags | FD_CLOEXEC);
    return PseudoTerminalSpawn{pid, master};
}

std::optional<std::set<std::uint8_t>> PseudoTerminalHelpers::activeControlCharacters(int fd)
{
    if (fd < 0)
        return std::nullopt;
    termios settings{};
    if (tcgetattr(fd, &settings) != 0)
        return std::nullopt;
    const long disabled = fpathconf(fd, _PC_VDISABLE);
    static constexpr int indices[] = {
        VEOF,    VEOL,   VERASE,   VINTR, VKILL, VQUIT, VSTART, VSTOP, VSUSP, VDISCARD,
#ifdef VDSUSP
        VDSUSP,
#endif
        VEOL2,   VLNEXT, VREPRINT,
#ifdef VSTATUS
        VSTATUS,
#endif
        VWERASE,
    };
    std::set<std::uint8_t> result;
    for (int index : indices) {
        const auto c = static_cast<std::uint8_t>(settings.c_cc[index]);
        if (c == 0 || (disabled >= 0 && disabled < 256 && c == disabled))
            continue;
        if (c < 0x20 || c == 0x7f)
            result.insert(c);
    }
    return result;
}

} // namespace vorlith
