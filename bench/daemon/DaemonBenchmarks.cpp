// Whole-program figures of corvane-runtime: output throughput beside a raw pty, keystroke
// round trip beside a raw pty (and tmux when installed), and `list` latency while 64
// sessions print at once.
#include "tests/runtime/RuntimeTestClient.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <pty.h>
#include <termios.h>

using namespace corvane::e2e;

namespace {

constexpr std::size_t payloadBytes = 32u << 20;
constexpr int roundTrips = 300;

// Plain ASCII lines, exactly payloadBytes of them, then the child waits to be closed.
std::vector<std::string> payloadCommand()
{
    return {"/bin/sh", "-c",
            "yes 'abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnop' | head -c " +
                std::to_string(payloadBytes) + "; exec sleep 600"};
}

double seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct RawPty {
    int fd = -1;
    pid_t pid = -1;
    explicit RawPty(const std::vector<std::string>& argv, bool rawMode = false)
    {
        winsize size{24, 80, 0, 0};
        pid = forkpty(&fd, nullptr, nullptr, &size);
        if (pid == 0) {
            if (rawMode) {
                termios t{};
                tcgetattr(0, &t);
                t.c_lflag &= ~static_cast<tcflag_t>(ICANON);
                tcsetattr(0, TCSANOW, &t);
            }
            std::vector<char*> args;
            for (const auto& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
    }
    ~RawPty()
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        close(fd);
    }
};

// CPU time a process has used so far, from the scheduler's own account (nanoseconds).
double cpuSeconds(pid_t pid)
{
    std::istringstream stat(readFile("/proc/" + std::to_string(pid) + "/schedstat"));
    double nanoseconds = 0;
    stat >> nanoseconds;
    return nanoseconds / 1e9;
}

void reportLatencies(benchmark::State& state, std::vector<double> samples, const char* prefix)
{
    std::sort(samples.begin(), samples.end());
    if (samples.empty())
        return;
    state.counters[std::string(prefix) + "median_us"] = samples[samples.size() / 2] * 1e6;
    state.counters[std::string(prefix) + "p99_us"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)] * 1e6;
}

void outputThroughput(benchmark::State& state)
{
    for (auto _ : state) {
        // Raw pty read rate, measured in the same run.
        double rawRate = 0;
        {
            RawPty pty(payloadCommand());
            std::size_t got = 0;
            char buffer[65536];
            const auto start = Clock::now();
            while (got < payloadBytes) {
                const ssize_t n = read(pty.fd, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                got += static_cast<std::size_t>(n);
            }
            rawRate = static_cast<double>(got) / seconds(start) / 1e6;
        }

        TempRoot root;
        Daemon daemon(root.path());
        Connection control = daemon.connect();
        Connection subscriber = daemon.connect();
        const Json created = control.request("create", {{"launch", launchOf(payloadCommand())}});
        const Json session = created["session"];
        const double cpuBefore = cpuSeconds(daemon.pid());
        const auto start = Clock::now();
        Json reply = subscriber.request("subscribe", {{"sessionID", session["id"]}, {"generation", session["generation"]}});
        std::size_t got = bytesOf(reply).size();
        bool gap = false;
        int pushes = 0;
        while (got < payloadBytes) {
            auto push = subscriber.receive(std::chrono::seconds(30));
            if (!push || (*push)["ok"] != true)
                break;
            gap = gap || push->value("hasGap", false);
            ++pushes;
            got += bytesOf(*push).size();
        }
        const double rate = static_cast<double>(got) / seconds(start) / 1e6;
        state.counters["daemon_cpu_ms_per_MB"] = (cpuSeconds(daemon.pid()) - cpuBefore) * 1e3 / (static_cast<double>(got) / 1e6);
        state.counters["daemon_MBps"] = rate;
        state.counters["raw_pty_MBps"] = rawRate;
        state.counters["ratio"] = rate / rawRate;
        state.counters["gap"] = gap ? 1 : 0;
        state.counters["pushes"] = pushes;
        // A subscriber that falls 2 MiB behind is dropped ("output_backpressure"); the rate
        // of such a run covers only what arrived before.
        state.counters["complete"] = got >= payloadBytes ? 1 : 0;
        if (got < payloadBytes) {
            const Json diagnostics = control.request("diagnostics");
            for (const auto& d : diagnostics.value("disconnects", Json::array()))
                state.SetLabel("subscriber dropped: " + d.value("reason", std::string("?")));
        }
    }
}

void keystrokeRoundTrip(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<double> raw;
        {
            RawPty pty({"/bin/cat"}, true);
            char buffer[256];
            for (int i = 0; i < roundTrips; ++i) {
                const auto start = Clock::now();
                if (write(pty.fd, "x", 1) != 1)
                    break;
                std::size_t seen = 0;
                while (seen < 1) {
                    const ssize_t n = read(pty.fd, buffer, sizeof buffer);
                    if (n <= 0)
                        break;
                    seen += static_cast<std::size_t>(std::count(buffer, buffer + n, 'x'));
                }
                raw.push_back(seconds(start));
            }
        }

        TempRoot root;
        Daemon daemon(root.path());
        Connection control = daemon.connect();
        Connection subscriber = daemon.connect();
        const Json session = control.request("create", {{"launch", launchOf({"/bin/cat"})}})["session"];
        subscriber.request("subscribe", {{"sessionID", session["id"]}, {"generation", session["generation"]}});
        std::vector<double> viaDaemon;
        const double cpuBefore = cpuSeconds(daemon.pid());
        for (int i = 0; i < roundTrips; ++i) {
            const Json input = control.make("input", {{"sessionID", session["id"]},
                                                      {"generation", session["generation"]},
                                                      {"controlEpoch", session["controlEpoch"]},
                                                      {"data", encoded("x")},
                                                      {"source", "human"},
                                                      {"inputSequence", i + 1}});
            const auto start = Clock::now();
            control.send(input);
            bool echoed = false;
            while (!echoed) {
                auto push = subscriber.receive(std::chrono::seconds(10));
                if (!push)
                    break;
                echoed = bytesOf(*push).find('x') != std::string::npos;
            }
            viaDaemon.push_back(seconds(start));
            control.receive(std::chrono::seconds(10)); // the input's reply
        }
        state.counters["daemon_cpu_us_per_key"] = (cpuSeconds(daemon.pid()) - cpuBefore) * 1e6 / roundTrips;
        reportLatencies(state, raw, "raw_pty_");
        reportLatencies(state, viaDaemon, "daemon_");

        if (access("/usr/bin/tmux", X_OK) == 0) {
            const std::string socket = root.base() + "/tmux.sock";
            RawPty client({"/usr/bin/tmux", "-S", socket, "-f", "/dev/null", "new-session", "/bin/cat"});
            char buffer[4096];
            std::vector<double> viaTmux;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            for (;;) { // drain the first screen
                pollfd p{client.fd, POLLIN, 0};
                if (poll(&p, 1, 200) <= 0 || read(client.fd, buffer, sizeof buffer) <= 0)
                    break;
            }
            for (int i = 0; i < roundTrips; ++i) {
                const auto start = Clock::now();
                if (write(client.fd, "x", 1) != 1)
                    break;
                bool echoed = false;
                while (!echoed) {
                    pollfd p{client.fd, POLLIN, 0};
                    if (poll(&p, 1, 2000) <= 0)
                        break;
                    const ssize_t n = read(client.fd, buffer, sizeof buffer);
                    if (n <= 0)
                        break;
                    echoed = std::find(buffer, buffer + n, 'x') != buffer + n;
                }
                viaTmux.push_back(seconds(start));
            }
            reportLatencies(state, viaTmux, "tmux_");
            std::system(("/usr/bin/tmux -S " + socket + " kill-server 2>/dev/null").c_str());
        }
    }
}

void listWhileSixtyFourSessionsPrint(benchmark::State& state)
{
    for (auto _ : state) {
        TempRoot root;
        Daemon daemon(root.path());
        Connection control = daemon.connect();
        std::vector<Connection> subscribers;
        for (int i = 0; i < 64; ++i) {
            const Json session = control.request("create", {{"launch", launchOf({"/usr/bin/yes", "sixty-four sessions printing at once"})}})["session"];
            subscribers.push_back(daemon.connect());
            subscribers.back().send(subscribers.back().make("subscribe", {{"sessionID", session["id"]}, {"generation", session["generation"]}}));
        }
        std::atomic<bool> done{false};
        std::atomic<std::uint64_t> received{0};
        std::thread reader([&] {
            std::vector<pollfd> set;
            for (auto& s : subscribers)
                set.push_back({s.fd(), POLLIN, 0});
            char buffer[65536];
            while (!done) {
                if (poll(set.data(), set.size(), 50) <= 0)
                    continue;
                for (auto& p : set)
                    if (p.revents & POLLIN)
                        if (const ssize_t n = read(p.fd, buffer, sizeof buffer); n > 0)
                            received += static_cast<std::uint64_t>(n);
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::vector<double> latencies;
        const auto start = Clock::now();
        for (int i = 0; i < 100; ++i) {
            const auto t = Clock::now();
            const Json list = control.request("list");
            if (list.value("sessions", Json::array()).size() != 64)
                break;
            latencies.push_back(seconds(t));
        }
        const double elapsed = seconds(start);
        done = true;
        reader.join();
        reportLatencies(state, latencies, "list_");
        state.counters["subscribers_MBps"] = static_cast<double>(received.load()) / elapsed / 1e6;
        state.counters["lists"] = static_cast<double>(latencies.size());
    }
}

} // namespace

BENCHMARK(outputThroughput)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(keystrokeRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(listWhileSixtyFourSessionsPrint)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
