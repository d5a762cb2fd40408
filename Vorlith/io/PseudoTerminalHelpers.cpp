#include "Vorlith/io/PseudoTerminalHelpers.h"

#include <cerrno>
#include <csignal>
#include <new>

#include <dirent.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/syscall.h>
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

void PseudoTerminalHelpers::closeDescriptorsFrom(int first)
{
#ifdef SYS_close_range
    if (syscall(SYS_close_range, static_cast<unsigned>(first), ~0U, 0) == 0)
        return;
#endif
    closeListedDescriptorsFrom(first);
}

void PseudoTerminalHelpers::closeListedDescriptorsFrom(int first)
{
    // Raw getdents64: no allocation, so this is safe after fork.
    const int dir = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    alignas(8) char buffer[4096];
    for (;;) {
        const long n = syscall(SYS_getdents64, dir, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (long offset = 0; offset < n;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + offset);
            offset += entry->d_reclen;
            int fd = 0;
            const char* name = entry->d_name;
            if (*name < '0' || *name > '9')
                continue;
            for (; *name >= '0' && *name <= '9'; ++name)
                fd = fd * 10 + (*name - '0');
            if (fd >= first && fd != dir)
                close(fd);
        }
    }
    close(dir);
}

std::optional<PseudoTerminalSpawn> PseudoTerminalHelpers::spawnInPseudoTerminal(
    const std::string& executable, const std::vector<std::string>& arguments,
    const std::vector<std::string>& environment, const std::optional<std::string>& directory, const winsize& size,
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
        VEOF,  VEOL,  VERASE, VINTR,   VKILL, VQUIT, VSTART, VSTOP, VSUSP, VDISCARD,
#ifdef VDSUSP
        VDSUSP,
#endif
        VEOL2, VLNEXT, VREPRINT,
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
