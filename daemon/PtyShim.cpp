#include "daemon/PtyShim.h"

#include "common/Descriptors.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <initializer_list>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr long fallbackDescriptorLimit = 10240;

// Read in the forked child; -1 keeps the caller's own mask.
int childFileCreationMask = -1;

bool setCloseOnExec(int fd)
{
    const int flags = fcntl(fd, F_GETFD);
    return flags >= 0 && fcntl(fd, F_SETFD, flags | FD_CLOEXEC) == 0;
}

bool setNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

void reap(pid_t pid)
{
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

namespace corvane {

void setChildFileCreationMask(mode_t mask) { childFileCreationMask = static_cast<int>(mask & 0777); }

std::optional<PtySpawn> beginPtySpawn(const char* path, char* const argv[], char* const envp[], const char* directory,
                                      int columns, int rows)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return std::nullopt;
    if (!setCloseOnExec(pipeFds[0]) || !setCloseOnExec(pipeFds[1])) {
        const int saved = errno;
        close(pipeFds[0]);
        close(pipeFds[1]);
        errno = saved;
        return std::nullopt;
    }
    long limit = sysconf(_SC_OPEN_MAX);
    if (limit < 0)
        limit = fallbackDescriptorLimit;

    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child == 0) {
        close(pipeFds[0]);
        corvane::closeDescriptorsFrom(3, pipeFds[1], limit);
        for (int sig : {SIGPIPE, SIGHUP, SIGINT, SIGTERM, SIGQUIT})
            signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (childFileCreationMask >= 0)
            umask(static_cast<mode_t>(childFileCreationMask));
        if (chdir(directory) == 0)
            execve(path, argv, envp);
        const int error = errno;
        [[maybe_unused]] const auto written = write(pipeFds[1], &error, sizeof error);
        _exit(127);
    }
    const int forkError = errno;
    close(pipeFds[1]);
    if (child < 0) {
        close(pipeFds[0]);
        errno = forkError;
        return std::nullopt;
    }
    if (!setNonBlocking(pipeFds[0])) {
        const int saved = errno;
        close(pipeFds[0]);
        close(master);
        kill(child, SIGKILL);
        reap(child);
        errno = saved;
        return std::nullopt;
    }
    return PtySpawn{master, child, pipeFds[0]};
}

int finishPtySpawn(PtySpawn& spawn, bool timedOut, bool* unreaped)
{
    int failure = 0;
    if (timedOut) {
        failure = ETIMEDOUT;
    } else {
        int reported = 0;
        ssize_t got;
        do {
            got = read(spawn.report, &reported, sizeof reported);
        } while (got < 0 && errno == EINTR);
        if (got == 0)
            failure = 0;
        else if (got == static_cast<ssize_t>(sizeof reported))
            failure = reported != 0 ? reported : EIO;
        else
            failure = got < 0 ? errno : EIO;
    }
    close(spawn.report);
    spawn.report = -1;

    if (failure == 0) {
        if (setCloseOnExec(spawn.master) && setNonBlocking(spawn.master))
            return spawn.master;
        failure = errno;
    }
    close(spawn.master);
    spawn.master = -1;
    kill(spawn.pid, SIGKILL);
    if (unreaped) {
        pid_t ended;
        do {
            ended = waitpid(spawn.pid, nullptr, WNOHANG);
        } while (ended < 0 && errno == EINTR);
        *unreaped = ended == 0;
    } else {
        reap(spawn.pid);
    }
    errno = failure;
    return -1;
}

} // namespace corvane

extern "C" int corvane_pty_spawn(const char* path, char* const argv[], char* const envp[], const char* directory,
                                 int columns, int rows, pid_t* pid)
{
    auto spawn = corvane::beginPtySpawn(path, argv, envp, directory, columns, rows);
    if (!spawn)
        return -1;
    pollfd entry{spawn->report, POLLIN, 0};
    int ready;
    do {
        ready = poll(&entry, 1, corvane::ptySpawnReportMilliseconds);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) {
        const int error = errno;
        corvane::finishPtySpawn(*spawn, true);
        errno = error;
        return -1;
    }
    const int master = corvane::finishPtySpawn(*spawn, ready == 0);
    if (master >= 0)
        *pid = spawn->pid;
    return master;
}

extern "C" int corvane_pty_resize(int fd, int columns, int rows)
{
    if (columns < 1 || columns > 1000 || rows < 1 || rows > 1000) {
        errno = EINVAL;
        return -1;
    }
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    return ioctl(fd, TIOCSWINSZ, &size);
}

extern "C" int corvane_pty_echo(int fd)
{
    termios attributes{};
    if (tcgetattr(fd, &attributes) != 0)
        return -1;
    // A line editor (readline, zle, fish) turns ECHO and ICANON off and echoes what is typed
    // itself, keeping ISIG; a password prompt turns only ECHO off; a full-screen program
    // turns ISIG off too. A secret read one key at a time (`read -s -n 4`, a program in
    // cbreak mode) looks like a line editor but leaves the terminal's input mapping alone,
    // while each editor takes carriage returns (ICRNL off, or zle's INLCR) or the literal-next
    // key (VLNEXT disabled) for itself.
    const bool echoes = (attributes.c_lflag & ECHO) != 0;
    const bool editsInput = (attributes.c_iflag & ICRNL) == 0 || (attributes.c_iflag & INLCR) != 0
                            || attributes.c_cc[VLNEXT] == _POSIX_VDISABLE;
    const bool lineEditor = (attributes.c_lflag & (ICANON | ISIG)) == ISIG && editsInput;
    return echoes || lineEditor ? 1 : 0;
}

extern "C" int corvane_pty_poll_exit(pid_t pid, int* status)
{
    int raw = 0;
    const pid_t result = waitpid(pid, &raw, WNOHANG);
    if (result <= 0)
        return static_cast<int>(result);
    if (WIFEXITED(raw))
        *status = WEXITSTATUS(raw);
    else if (WIFSIGNALED(raw))
        *status = 128 + WTERMSIG(raw);
    else
        *status = -1;
    return 1;
}
