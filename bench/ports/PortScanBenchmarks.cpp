// One scan of the listening ports with 2,000 listening sockets held by 500 processes of this
// user (ports/scan-2000-sockets-500-processes): /proc/net/tcp, every process's fd table, the
// service names and working directories, as the task panel's scanner runs it off the main thread.

#include "app/features/ports/LocalServiceScanner.h"

#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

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

void scan(benchmark::State& state)
{
    static Listeners listeners;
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
BENCHMARK(scan)->Name("ports/scan-2000-sockets-500-processes")->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
