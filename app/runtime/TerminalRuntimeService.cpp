#include "app/runtime/TerminalRuntimeService.h"

#include "app/runtime/CorvaneLegacyCompatibility.h"
#include "app/runtime/TerminalRuntimeConnection.h"
#include "common/Date.h"
#include "common/Descriptors.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace corvane::TerminalRuntimeService {

namespace {

using Kind = TerminalRuntimeConnectionError::Kind;

constexpr std::array<std::string_view, 7> inheritedVariables{"PATH",   "HOME", "USER",  "LOGNAME",
                                                             "TMPDIR", "LANG", "LC_ALL"};

// True only when lstat fails because nothing is there.
bool absent(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

std::string withoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Tells whether a process that is not our child still runs: a pidfd where the kernel has
// them, else a signal-0 probe.
class DetachedProcess {
public:
    explicit DetachedProcess(pid_t pid) : pid_(pid)
    {
#ifdef SYS_pidfd_open
        pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#endif
    }
    ~DetachedProcess()
    {
        if (pidfd_ >= 0)
            ::close(pidfd_);
    }
    DetachedProcess(const DetachedProcess&) = delete;
    DetachedProcess& operator=(const DetachedProcess&) = delete;

    bool running() const
    {
        if (pidfd_ >= 0) {
            pollfd p{pidfd_, POLLIN, 0};
            return ::poll(&p, 1, 0) == 0;
        }
        return ::kill(pid_, 0) == 0 || errno == EPERM;
    }

private:
    pid_t pid_;
    int pidfd_ = -1;
};

// The root's inotify watch; until the root is made, its nearest existing ancestor's.
class RootWatch {
public:
    explicit RootWatch(std::string root)
        : root_(withoutTrailingSlash(std::move(root))), fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
    {
        arm();
    }
    ~RootWatch()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    RootWatch(const RootWatch&) = delete;
    RootWatch& operator=(const RootWatch&) = delete;

    bool wait(double seconds)
    {
        if (watch_ < 0) {
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            return false;
        }
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::ceil(std::max(seconds, 0.0) * 1000)));
        if (ready <= 0)
            return false;
        // A watch given up (IN_IGNORED, when the watch moves to a nearer folder) is no change.
        bool changed = false;
        alignas(inotify_event) char events[4096];
        for (ssize_t n; (n = ::read(fd_, events, sizeof events)) > 0;)
            for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                changed = changed || !(event->mask & IN_IGNORED);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        if (!watchingRoot_)
            arm(); // a folder on the way may have been made meanwhile
        return changed;
    }

private:
    void arm()
    {
        if (fd_ < 0)
            return;
        const int previous = watch_;
        watch_ = ::inotify_add_watch(fd_, root_.c_str(),
                                     IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB | IN_ONLYDIR);
        watchingRoot_ = watch_ >= 0;
        for (std::string folder = root_; watch_ < 0 && errno == ENOENT;) {
            const auto slash = folder.rfind('/');
            if (slash == std::string::npos || folder.size() <= 1)
                break;
            folder = slash == 0 ? "/" : folder.substr(0, slash);
            watch_ = ::inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
        }
        // The same folder gives back the same watch; a nearer one replaces it.
        if (previous >= 0 && previous != watch_)
            ::inotify_rm_watch(fd_, previous);
    }

    const std::string root_;
    const int fd_;
    int watch_ = -1;
    bool watchingRoot_ = false;
};

} // namespace

RootWaiter watchRoot(const std::string& root)
{
    auto watch = std::make_shared<RootWatch>(root);
    return [watch](double seconds) { return watch->wait(seconds); };
}

std::string runtimeRoot() { return CorvaneLegacyCompatibility::applicationSupportDirectory("Runtime"); }

std::string helperExecutable()
{
    const std::string self = ownProgram();
    return self.empty() ? "corvane-runtime" : helperExecutable(self);
}

std::string ownProgram()
{
    std::string self(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    self.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return self;
}

std::string helperExecutable(const std::string& program) { return privateFile(program, "corvane-runtime", X_OK); }

std::string privateFile(const std::string& program, const std::string& name, int mode)
{
    const std::string folder = program.substr(0, program.rfind('/') + 1);
    const std::string beside = folder + name;
    if (::access(beside.c_str(), mode) == 0)
        return beside;
    const std::string installed = folder + CORVANE_PRIVATE_PROGRAMS_FROM_BIN "/" + name;
    if (::access(installed.c_str(), mode) == 0)
        return installed;
    return beside;
}

bool startupFilesAreMissing(const std::string& root)
{
    struct stat st {};
    if (::lstat(root.c_str(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
        return false;
    return absent(root + "/ui-capability");
}

std::vector<std::string> launchEnvironment()
{
    std::vector<std::string> result;
    for (const auto name : inheritedVariables) {
        const std::string key(name);
        if (const char* value = std::getenv(key.c_str()))
            result.push_back(key + "=" + value);
    }
    return result;
}

IsRunning launch(const std::string& root, const std::string& executable)
{
    struct stat st {};
    if (::stat(executable.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(executable.c_str(), X_OK) != 0)
        throw TerminalRuntimeConnectionError(Kind::unavailable);

    // Everything the children use is prepared before the fork: after it only
    // async-signal-safe calls run.
    const std::string rootArgument = withoutTrailingSlash(root);
    std::vector<std::string> environment = launchEnvironment();
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = executable;
    std::string flag = "--root";
    std::string rootCopy = rootArgument;
    std::array<char*, 4> argv{program.data(), flag.data(), rootCopy.data(), nullptr};

    // The grandchild reports its pid, then its exec error if any; exec closes the pipe.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe");
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        ::setsid();
        const pid_t daemon = ::fork();
        if (daemon != 0) {
            if (daemon < 0) {
                const int error = errno;
                const pid_t none = -1;
                (void)!::write(report[1], &none, sizeof none);
                (void)!::write(report[1], &error, sizeof error);
            }
            ::_exit(0);
        }
        const pid_t self = ::getpid();
        (void)!::write(report[1], &self, sizeof self);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        closeDescriptorsFrom(3, report[1], 4096);
        for (int signal = 1; signal < NSIG; ++signal)
            ::signal(signal, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        pthread_sigmask(SIG_SETMASK, &none, nullptr);
        ::execve(argv[0], argv.data(), envp.data());
        const int error = errno;
        (void)!::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    const int forkError = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::close(report[1]);
    if (child < 0) {
        ::close(report[0]);
        throw std::system_error(forkError, std::generic_category(), "fork");
    }
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_t daemon = -1;
    int execError = 0;
    auto readExactly = [&](void* out, std::size_t size) {
        auto* bytes = static_cast<char*>(out);
        std::size_t got = 0;
        while (got < size) {
            const ssize_t n = ::read(report[0], bytes + got, size - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            got += static_cast<std::size_t>(n);
        }
        return true;
    };
    const bool gotPid = readExactly(&daemon, sizeof daemon);
    const bool gotError = readExactly(&execError, sizeof execError);
    ::close(report[0]);
    if (!gotPid || daemon <= 0)
        throw std::system_error(gotError ? execError : ECHILD, std::generic_category(), "fork");
    if (gotError)
        throw std::system_error(execError, std::generic_category(), "exec");
    auto process = std::make_shared<DetachedProcess>(daemon);
    return [process] { return process->running(); };
}

StartupOperations defaultStartupOperations()
{
    return {
        .connect = [](const std::string& root) { TerminalRuntimeConnection connection(root); },
        .startupFilesAreMissing = [](const std::string& root) { return startupFilesAreMissing(root); },
        .launch = [](const std::string& root, const std::string& executable) { return launch(root, executable); },
        .uptime = [] { return monotonicSeconds(); },
        .sleep = [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); },
        .watchRoot = [](const std::string& root) { return watchRoot(root); },
    };
}

bool attemptConnection(const std::string& root, const StartupOperations& operations)
{
    const bool missing = operations.startupFilesAreMissing(root);
    try {
        operations.connect(root);
        return true;
    } catch (const TerminalRuntimeConnectionError& error) {
        if (error.kind() == Kind::unavailable)
            return false;
        if (error.kind() != Kind::invalidCapability || !missing)
            throw;
    }
    // The files were missing: the daemon may just have published them.
    if (operations.startupFilesAreMissing(root))
        return false;
    try {
        operations.connect(root);
        return true;
    } catch (const TerminalRuntimeConnectionError& error) {
        if (error.kind() == Kind::unavailable)
            return false;
        throw;
    }
}

void connectOrLaunch(const std::string& root, const std::string& executable)
{
    connectOrLaunch(root, executable, defaultStartupOperations());
}

void connectOrLaunch(const std::string& root, const std::string& executable, const StartupOperations& operations)
{
    if (attemptConnection(root, operations))
        return;
    // Watched from before the launch: each wait ends when the daemon publishes a file.
    const RootWaiter waitForRoot = operations.watchRoot ? operations.watchRoot(root) : nullptr;
    const IsRunning running = operations.launch(root, executable);
    const double deadline = operations.uptime() + launchDeadline;
    while (operations.uptime() < deadline) {
        if (attemptConnection(root, operations))
            return;
        if (waitForRoot)
            (void)waitForRoot(retryInterval);
        else
            operations.sleep(retryInterval);
    }
    throw TerminalRuntimeConnectionError(running && running() ? Kind::timedOut : Kind::unavailable);
}

} // namespace corvane::TerminalRuntimeService
