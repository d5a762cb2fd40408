/*
 * Exercises the pseudo-terminal functions against real child processes: spawning, resizing, exit
 * polling and the reading of the echo state. A successful spawn() yields a descriptor and a pid;
 * the test drives the child through them, then reaps it with waitForExit() and closes the
 * descriptor. Reaping matters across tests, because noChildrenLeft() looks at the whole process
 * and would fail on a child left by an earlier test. The helpers' waits are bounded at about 20
 * seconds, so a stuck child gives a failure and not a hang.
 */
#include "daemon/PtyShim.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <algorithm>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// After a failed spawn fd is negative and error holds its errno. After a successful one error is
// 0, and the caller has to reap pid and close fd.
struct Spawned {
    int fd = -1;
    pid_t pid = -1;
    int error = 0;
};

// The child's environment is PATH alone, so the test runner's own variables cannot change its
// behaviour. The first argument serves as both program path and argv[0], so the list must not be
// empty.
Spawned spawn(std::vector<std::string> arguments, const std::string& directory = "/", int columns = 80, int rows = 24)
{
    // The pointers lead into the by-value arguments, which are writable and live until the call
    // returns. The null pointer added last ends the list for exec.
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string path = "PATH=/usr/bin:/bin";
    char* envp[] = {path.data(), nullptr};
    Spawned s;
    s.fd = corvane_pty_spawn(argv[0], argv.data(), envp, directory.c_str(), columns, rows, &s.pid);
    // Read straight after the call, before another library call can overwrite errno.
    s.error = s.fd < 0 ? errno : 0;
    return s;
}

// Everything the child writes until the terminal hangs up.
std::string drain(int fd)
{
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buffer[4096];
        // The descriptor is non-blocking, so EAGAIN only means that nothing is there yet. On Linux
        // the read fails with EIO once the last process holding the other end has gone, and that
        // ends the loop just as an end of file does.
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0)
            out.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            break;
    }
    return out;
}

int waitForExit(pid_t pid)
{
    // 2000 polls 10 ms apart make about 20 seconds. -1000 means that the poll itself failed and
    // -2000 that the child was still running at the end; neither can be mistaken for an exit code
    // or for 128 plus a signal number.
    int status = 0;
    for (int i = 0; i < 2000; ++i) {
        const int r = corvane_pty_poll_exit(pid, &status);
        if (r != 0)
            return r == 1 ? status : -1000;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -2000;
}

// With WNOHANG, waitpid returns 0 while children still run and a pid for one that has ended
// unreaped, so only ECHILD proves that there is neither.
bool noChildrenLeft() { return waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD; }

} // namespace

TEST(PtyShim, failedSpawnsReportTheChildsErrorAndLeaveNoChild)
{
    // The program itself is the ordinary shell, so ENOENT here stands for the directory.
    const auto missingDirectory = spawn({"/bin/sh", "-c", "true"}, "/nonexistent-corvane-directory");
    EXPECT_EQ(missingDirectory.fd, -1);
    EXPECT_EQ(missingDirectory.error, ENOENT);
    EXPECT_TRUE(noChildrenLeft());

    const auto missingProgram = spawn({"/nonexistent-corvane-program"});
    EXPECT_EQ(missingProgram.fd, -1);
    EXPECT_EQ(missingProgram.error, ENOENT);

    char path[] = "/tmp/corvane-shim-XXXXXX";
    const int file = mkstemp(path); // mode 0600: not executable
    ASSERT_GE(file, 0);
    close(file);
    const auto notExecutable = spawn({path});
    unlink(path);
    EXPECT_EQ(notExecutable.fd, -1);
    EXPECT_EQ(notExecutable.error, EACCES);
    EXPECT_TRUE(noChildrenLeft());
}

TEST(PtyShim, spawnedChildRunsOnAConfiguredTerminalWithoutTheDaemonsDescriptors)
{
    const int leaked = open("/dev/null", O_RDONLY); // deliberately inheritable
    // 0 to 2 are the child's own terminal, so a leak can only be told apart from 3 upwards.
    ASSERT_GE(leaked, 3);
    // Asks from inside the child whether the leaked number is open, what size the terminal has and
    // where it runs. stty prints rows first, so 132 columns by 43 rows come back as 43 132.
    const std::string probe = "[ -e /proc/self/fd/" + std::to_string(leaked)
                              + " ] && echo inherited || echo closed; stty size; pwd";
    const auto s = spawn({"/bin/sh", "-c", probe}, "/tmp", 132, 43);
    // Closed only after the spawn: it has to be open at that moment for the child to be able to
    // inherit it.
    close(leaked);
    ASSERT_GE(s.fd, 0) << s.error;

    EXPECT_TRUE(fcntl(s.fd, F_GETFL) & O_NONBLOCK);
    EXPECT_TRUE(fcntl(s.fd, F_GETFD) & FD_CLOEXEC);
    winsize size{};
    ASSERT_EQ(ioctl(s.fd, TIOCGWINSZ, &size), 0);
    EXPECT_EQ(size.ws_col, 132);
    EXPECT_EQ(size.ws_row, 43);

    const std::string output = drain(s.fd);
    EXPECT_NE(output.find("closed"), std::string::npos) << output;
    EXPECT_NE(output.find("43 132"), std::string::npos) << output;
    EXPECT_NE(output.find("/tmp"), std::string::npos) << output;
    EXPECT_EQ(waitForExit(s.pid), 0);
    close(s.fd);
}

TEST(PtyShim, resizeAcceptsOnlyOneToAThousand)
{
    const auto s = spawn({"/bin/sleep", "30"});
    ASSERT_GE(s.fd, 0);
    EXPECT_EQ(corvane_pty_resize(s.fd, 1000, 1000), 0);
    EXPECT_EQ(corvane_pty_resize(s.fd, 1, 1), 0);
    // Each pair breaks the range in one dimension only, so a missing check on either columns or
    // rows shows up by itself.
    for (auto [columns, rows] : {std::pair{1001, 24}, {80, 0}, {0, 24}, {-5, 24}, {80, 1001}}) {
        errno = 0;
        EXPECT_EQ(corvane_pty_resize(s.fd, columns, rows), -1) << columns << "x" << rows;
        EXPECT_EQ(errno, EINVAL);
    }
    // The last accepted size was 1 by 1, so reading it back shows that the rejected calls left the
    // terminal alone.
    winsize size{};
    ASSERT_EQ(ioctl(s.fd, TIOCGWINSZ, &size), 0);
    EXPECT_EQ(size.ws_col, 1);
    EXPECT_EQ(size.ws_row, 1);

    kill(s.pid, SIGKILL);
    // 128 plus SIGKILL's number 9.
    EXPECT_EQ(waitForExit(s.pid), 137);
    close(s.fd);
}

TEST(PtyShim, exitPollReportsRunningThenSignalThenNoChild)
{
    const auto s = spawn({"/bin/sleep", "30"});
    ASSERT_GE(s.fd, 0);
    // An arbitrary marker: it must survive the first poll, since a running child has no status to
    // store.
    int status = 12345;
    EXPECT_EQ(corvane_pty_poll_exit(s.pid, &status), 0);
    EXPECT_EQ(status, 12345);
    kill(s.pid, SIGKILL);
    EXPECT_EQ(waitForExit(s.pid), 137);
    // waitForExit() has already reaped the child, so a further poll finds no such child and has to
    // say so instead of repeating the old status.
    errno = 0;
    EXPECT_EQ(corvane_pty_poll_exit(s.pid, &status), -1);
    EXPECT_EQ(errno, ECHILD);
    close(s.fd);

    const auto exits = spawn({"/bin/sh", "-c", "exit 3"});
    ASSERT_GE(exits.fd, 0);
    EXPECT_EQ(waitForExit(exits.pid), 3);
    close(exits.fd);
}

TEST(PtyShim, echoFollowsTheTerminalsLocalFlag)
{
    const auto s = spawn({"/bin/sleep", "30"});
    ASSERT_GE(s.fd, 0);
    EXPECT_EQ(corvane_pty_echo(s.fd), 1);
    termios raw{};
    ASSERT_EQ(tcgetattr(s.fd, &raw), 0);
    // Raw mode clears ECHO together with ICANON, ISIG and the input mapping. The modes belong to
    // the terminal, not to one descriptor, so setting them here has the same effect as the child
    // doing it.
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(s.fd, TCSANOW, &raw), 0);
    EXPECT_EQ(corvane_pty_echo(s.fd), 0);
    kill(s.pid, SIGKILL);
    waitForExit(s.pid);
    close(s.fd);
    EXPECT_EQ(corvane_pty_echo(s.fd), -1);
}

// Shells edit their command line with ECHO off and echo it themselves; a password prompt
// keeps the line discipline and only turns ECHO off; a secret read one key at a time keeps
// the terminal's input mapping, which every line editor takes over.
TEST(PtyShim, aShellLineEditorCountsAsEchoingAndAPasswordPromptDoesNot)
{
    const auto s = spawn({"/bin/sleep", "30"});
    ASSERT_GE(s.fd, 0);
    termios t{};
    ASSERT_EQ(tcgetattr(s.fd, &t), 0);
    const termios base = t;
    // Each row gives the changes to a fresh terminal's modes and the expected answer. ECHO is off
    // in all six, so the answer has to come from the rest: line editors also drop ICANON and
    // change the carriage-return mapping, while the full-screen row differs from readline only in
    // clearing ISIG as well.
    const struct {
        const char* name;
        tcflag_t cleared;
        tcflag_t inputCleared;
        tcflag_t inputSet;
        bool noLiteralNext;
        int echo;
    } modes[] = {
        {"readline", ECHO | ICANON, ICRNL, 0, true, 1},
        {"zle", ECHO | ICANON, 0, INLCR, true, 1},
        {"fish", ECHO | ICANON | IEXTEN, ICRNL, 0, false, 1},
        {"getpass, sudo", ECHO, 0, 0, false, 0},
        {"read -s -n 4, cbreak", ECHO | ICANON, 0, 0, false, 0},
        {"full-screen program", ECHO | ICANON | ISIG, ICRNL, 0, true, 0},
    };
    for (const auto& m : modes) {
        // Starts again from the untouched modes, so that flags cleared for one row do not carry
        // over to the next.
        t = base;
        t.c_lflag &= ~m.cleared;
        t.c_iflag = (t.c_iflag & ~m.inputCleared) | m.inputSet;
        // Disabling the character makes the terminal pass it on as ordinary input instead of
        // acting on it.
        if (m.noLiteralNext)
            t.c_cc[VLNEXT] = _POSIX_VDISABLE;
        ASSERT_EQ(tcsetattr(s.fd, TCSANOW, &t), 0);
        EXPECT_EQ(corvane_pty_echo(s.fd), m.echo) << m.name;
    }
    kill(s.pid, SIGKILL);
    waitForExit(s.pid);
    close(s.fd);
}

namespace {

// Reads the terminal until `text` appears (bounded); what was read is kept.
bool readUntil(int fd, std::string& seen, const std::string& text)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The search covers text kept from earlier calls and comes before the first read. A prompt
    // that arrived in the same read as the output before it is therefore still found.
    while (seen.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0)
            seen.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            return false;
    }
    return true;
}

// Waits (bounded) until the terminal's ECHO flag is off and its modes differ from `from`
// (when given): a program has set up its own input modes.
bool waitForEchoOff(int fd, const termios* from = nullptr)
{
    for (int i = 0; i < 400; ++i) {
        termios now{};
        if (tcgetattr(fd, &now) != 0)
            return false;
        // At a shell prompt ECHO is already off, so the flag alone cannot show that a secret read
        // has begun. A difference from the modes saved at the prompt can.
        const bool changed = !from || now.c_lflag != from->c_lflag || now.c_iflag != from->c_iflag
                             || now.c_cc[VLNEXT] != from->c_cc[VLNEXT];
        if ((now.c_lflag & ECHO) == 0 && changed)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

} // namespace

// Each real shell at its prompt counts as echoing; a secret read in it does not, and the
// prompt after it echoes again.
TEST(PtyShim, realShellsEchoAtThePromptAndNotDuringASecretRead)
{
    // The prompt's text is split by quotes in the command, so the echoed command line does not
    // contain READY> and only the printed prompt matches. The carriage return at the end stands
    // for the Enter key.
    const struct {
        std::vector<std::string> argv;
        const char* prompt;
        const char* secretRead;
    } shells[] = {
        {{"/bin/bash", "--norc", "--noprofile", "-i"}, "PS1='RE''ADY> '\r", "read -s -n 4 x; echo got-$x\r"},
        {{"/usr/bin/zsh", "-f", "-i"}, "PS1='RE''ADY> '\r", "read -s -k 4 x; echo got-$x\r"},
        {{"/usr/bin/fish", "--no-config", "-i"},
         "function fish_prompt; echo -n 'RE''ADY> '; end\r",
         "python3 -c 'import tty,sys; tty.setcbreak(0); print(\"got-\" + sys.stdin.read(4))'\r"},
    };
    for (const auto& shell : shells) {
        // A missing shell counts as a failure, not a skip, but the remaining shells are still
        // tried.
        if (access(shell.argv[0].c_str(), X_OK) != 0) {
            ADD_FAILURE() << shell.argv[0] << " is missing";
            continue;
        }
        const auto s = spawn(shell.argv, "/tmp");
        ASSERT_GE(s.fd, 0) << shell.argv[0];
        std::string seen;
        const std::string prompt = shell.prompt;
        ASSERT_EQ(write(s.fd, prompt.data(), prompt.size()), static_cast<ssize_t>(prompt.size()));
        ASSERT_TRUE(readUntil(s.fd, seen, "READY> ")) << shell.argv[0] << seen;
        // The prompt can appear before the shell has switched the terminal to its editing modes,
        // so the test waits for them before asking.
        ASSERT_TRUE(waitForEchoOff(s.fd)) << shell.argv[0];
        EXPECT_EQ(corvane_pty_echo(s.fd), 1) << shell.argv[0] << " at its prompt";
        termios editing{};
        ASSERT_EQ(tcgetattr(s.fd, &editing), 0);

        const std::string line = shell.secretRead;
        ASSERT_EQ(write(s.fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        // Drops the first prompt, which would otherwise satisfy the later wait for the prompt's
        // return.
        seen.clear();
        ASSERT_TRUE(waitForEchoOff(s.fd, &editing)) << shell.argv[0];
        EXPECT_EQ(corvane_pty_echo(s.fd), 0) << shell.argv[0] << " during the secret read";
        // No Enter follows, because the read ends by itself after four characters.
        ASSERT_EQ(write(s.fd, "abcd", 4), 4);
        ASSERT_TRUE(readUntil(s.fd, seen, "got-abcd")) << shell.argv[0] << seen;
        ASSERT_TRUE(readUntil(s.fd, seen, "READY> ")) << shell.argv[0] << seen;
        ASSERT_TRUE(waitForEchoOff(s.fd)) << shell.argv[0];
        EXPECT_EQ(corvane_pty_echo(s.fd), 1) << shell.argv[0] << " back at its prompt";
        kill(s.pid, SIGKILL);
        waitForExit(s.pid);
        close(s.fd);
    }
}

TEST(PtyShim, descriptorsNearAHighOpenFileLimitAreClosedInTheChild)
{
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    // Capped at 1048576 even where the hard limit is larger. Only the soft limit is raised, which
    // needs no privilege.
    const rlim_t high = std::min<rlim_t>(limit.rlim_max, 1 << 20);
    if (high < 4096)
        GTEST_SKIP() << "hard open-file limit too low";
    const rlimit raised{high, limit.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
    // Takes the lowest free number from high - 2 upwards, for example 1048574 under the cap.
    // F_DUPFD leaves close-on-exec off, so the child would inherit it unless it is closed there.
    const int leaked = fcntl(STDERR_FILENO, F_DUPFD, static_cast<int>(high - 2));
    ASSERT_GE(leaked, 0);
    const auto s = spawn(
        {"/bin/sh", "-c", "[ -e /proc/self/fd/" + std::to_string(leaked) + " ] && echo inherited || echo closed"});
    close(leaked);
    // Restored before the child is checked, so a failure below does not leave the raised limit to
    // later tests.
    setrlimit(RLIMIT_NOFILE, &limit);
    ASSERT_GE(s.fd, 0) << s.error;
    EXPECT_NE(drain(s.fd).find("closed"), std::string::npos);
    EXPECT_EQ(waitForExit(s.pid), 0);
    close(s.fd);
}
