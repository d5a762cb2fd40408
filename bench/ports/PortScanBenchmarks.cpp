// One scan of the listening ports with 2,000 listening sockets held by 500 processes of this
// user (ports/scan-2000-sockets-500-processes): /proc/net/tcp, every process's fd table, the
// service names and working directories, as the task panel's scanner runs it off the main thread.

#include "app/features/ports/LocalServiceScanner.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int processCount = 500;
constexpr int socketsPerProcess = 4;

int listenOnLoopback()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0)
        return -1;
    return fd;
}

// 500 children, each listening on 4 loopback ports until killed.
class Listeners {
public:
    Listeners()
    {
        for (int i = 0; i < processCount; ++i) {
            int ready[2];
            if (::pipe(ready) != 0)
                break;
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL); // gone with the benchmark, however it ends
                ::close(ready[0]);
                int opened = 0;
                for (int s = 0; s < socketsPerProcess; ++s)
                    opened += listenOnLoopback() >= 0 ? 1 : 0;
                (void)!::write(ready[1], &opened, sizeof opened);
                for (;;)
                    ::pause();
            }
            ::close(ready[1]);
            int opened = 0;
            if (pid > 0 && ::read(ready[0], &opened, sizeof opened) == sizeof opened) {
                children_.push_back(pid);
                sockets_ += opened;
            }
            ::close(ready[0]);
        }
    }
    ~Listeners()
    {
        for (const pid_t pid : children_)
            ::kill(pid, SIGKILL);
        for (const pid_t pid : children_)
            ::waitpid(pid, nullptr, 0);
    }
    [[nodiscard]] int sockets() const { return sockets_; }
    [[nodiscard]] int processes() const { return static_cast<int>(children_.size()); }

private:
    std::vector<pid_t> children_;
    int sockets_ = 0;
};

// One set of listeners for every benchmark of the run; killed at exit.
Listeners& sharedListeners()
{
    static Listeners listeners;
    return listeners;
}

void scan(benchmark::State& state)
{
    auto& listeners = sharedListeners();
    std::size_t found = 0;
    for (auto _ : state) {
        const auto ports = corvane::listListeningPorts({.allowFallback = false});
        found = ports.size();
        benchmark::DoNotOptimize(ports.data());
    }
    state.counters["sockets"] = listeners.sockets();
    state.counters["processes"] = listeners.processes();
    state.counters["ports_found"] = static_cast<double>(found);
}
// Wall time: the scan spreads over threads and the peers run as children.
BENCHMARK(scan)
    ->Name("ports/scan-2000-sockets-500-processes")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

// Runs a listing tool directly and reads its output to the end; the bytes read.
std::size_t runTool(std::vector<std::string> argv)
{
    int out[2];
    if (::pipe(out) != 0)
        return 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> args;
    for (auto& arg : argv)
        args.push_back(arg.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::size_t total = 0;
    char buffer[65536];
    for (ssize_t n; spawned == 0 && (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        total += static_cast<std::size_t>(n);
    ::close(out[0]);
    if (spawned == 0)
        ::waitpid(pid, nullptr, 0);
    return total;
}

// Peers over the same listeners: the tools a user would run for the same list.
void peer(benchmark::State& state, std::vector<std::string> argv)
{
    auto& listeners = sharedListeners();
    if (::access(argv[0].c_str(), X_OK) != 0) {
        state.SkipWithError("tool not installed");
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state)
        bytes = runTool(argv);
    state.counters["sockets"] = listeners.sockets();
    state.counters["output_bytes"] = static_cast<double>(bytes);
}
BENCHMARK_CAPTURE(peer, ss, std::vector<std::string>{"/usr/bin/ss", "-tlnp"})
    ->Name("ports/peer-ss-tlnp-2000-sockets-500-processes")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();
BENCHMARK_CAPTURE(peer, lsof, std::vector<std::string>{"/usr/bin/lsof", "-nP", "-iTCP", "-sTCP:LISTEN"})
    ->Name("ports/peer-lsof-2000-sockets-500-processes")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

} // namespace
