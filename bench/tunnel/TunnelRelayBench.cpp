// Relay throughput of the tunnel helper: random bytes go through the helper's frames on its
// standard input to a local TCP echo server and come back as frames on its standard output,
// through one channel and through 16 at once. Beside it socat relays the same bytes between a
// pipe and the same echo server (one socat per channel), which is the cost of the relay without
// frames, base64 and JSON. Names are tunnel/<workload>/<implementation>; socat is the peer.
//
// Both sides are paced the same way: at most 1 MiB per channel on its way and not yet echoed,
// as an application does without flow control in the protocol. MB/s counts the payload once.

#include "bench/RawPtyRead.h"
#include "common/Base64.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <random>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kTotalBytes = 64u << 20;
constexpr std::size_t kChunk = 12288;
constexpr std::size_t kWindow = 1u << 20;
constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A thread-per-connection echo server on 127.0.0.1, alive for the whole program.
class EchoServer {
public:
    EchoServer()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 128) != 0
            || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            std::perror("bench-tunnel: echo server");
            std::exit(1);
        }
        port_ = ntohs(address.sin_port);
        std::thread([this] { acceptLoop(); }).detach();
    }

    [[nodiscard]] int port() const { return port_; }

private:
    void acceptLoop()
    {
        for (;;) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            std::thread([fd] {
                const int on = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                std::vector<char> buffer(1u << 16);
                for (;;) {
                    const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
                    if (n <= 0 || ::send(fd, buffer.data(), static_cast<std::size_t>(n), MSG_NOSIGNAL) != n)
                        break;
                }
                ::close(fd);
            }).detach();
        }
    }

    int listener_ = -1;
    int port_ = 0;
};

EchoServer& echoServer()
{
    static EchoServer server;
    return server;
}

const std::string& randomPayload()
{
    static const std::string bytes = [] {
        std::mt19937_64 random(7);
        std::string out(kTotalBytes, '\0');
        for (std::size_t i = 0; i + 8 <= out.size(); i += 8) {
            const auto word = random();
            std::memcpy(out.data() + i, &word, 8);
        }
        return out;
    }();
    return bytes;
}

// A child with its standard input and output on pipes.
struct Child {
    pid_t pid = -1;
    int input = -1;  // we write
    int output = -1; // we read

    static Child spawn(std::vector<std::string> argv)
    {
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
            std::perror("bench-tunnel: pipe");
            std::exit(1);
        }
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        return Child{pid, in[1], out[0]};
    }

    int finish()
    {
        if (input >= 0)
            ::close(input);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(output);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

// Echoed bytes per channel, with a wait for the writer.
class Progress {
public:
    explicit Progress(std::size_t channels) : received_(channels, 0) {}

    void add(std::size_t channel, std::size_t bytes)
    {
        const std::lock_guard lock(mutex_);
        received_[channel] += bytes;
        changed_.notify_all();
    }

    void fail()
    {
        const std::lock_guard lock(mutex_);
        failed_ = true;
        changed_.notify_all();
    }

    // Waits until the predicate over the received counts holds; false when the reader failed.
    bool waitUntil(const std::function<bool(const std::vector<std::size_t>&)>& done)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return failed_ || done(received_); });
        return !failed_;
    }

    std::size_t received(std::size_t channel)
    {
        const std::lock_guard lock(mutex_);
        return received_[channel];
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::size_t> received_;
    bool failed_ = false;
};

// Sends `perChannel` bytes per channel through `send(channel, offset, length)`, round robin,
// keeping each channel within the window; returns once every byte has come back.
bool pace(Progress& progress, std::size_t channels, std::size_t perChannel,
          const std::function<bool(std::size_t, std::size_t, std::size_t)>& send)
{
    std::vector<std::size_t> sent(channels, 0);
    for (;;) {
        bool progressed = false;
        bool remaining = false;
        for (std::size_t ch = 0; ch < channels; ++ch) {
            if (sent[ch] >= perChannel)
                continue;
            remaining = true;
            const std::size_t echoed = progress.received(ch);
            while (sent[ch] < perChannel && sent[ch] - echoed < kWindow) {
                const std::size_t length = std::min(kChunk, perChannel - sent[ch]);
                if (!send(ch, sent[ch], length))
                    return false;
                sent[ch] += length;
                progressed = true;
            }
        }
        if (!remaining)
            break;
        if (!progressed && !progress.waitUntil([&](const std::vector<std::size_t>& received) {
                for (std::size_t ch = 0; ch < channels; ++ch)
                    if (sent[ch] < perChannel && sent[ch] - received[ch] < kWindow)
                        return true;
                return false;
            }))
            return false;
    }
    return progress.waitUntil([&](const std::vector<std::size_t>& received) {
        for (std::size_t ch = 0; ch < channels; ++ch)
            if (received[ch] < perChannel)
                return false;
        return true;
    });
}

std::size_t decodedLength(std::string_view base64)
{
    std::size_t n = base64.size() / 4 * 3;
    if (base64.ends_with("=="))
        n -= 2;
    else if (base64.ends_with("="))
        n -= 1;
    return n;
}

// Reads the helper's frames: counts "opened" frames and the payload bytes of "data" frames.
void readFrames(int fd, Progress& progress, std::atomic<std::size_t>& opened)
{
    std::string pending;
    std::vector<char> buffer(1u << 16);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n <= 0)
            break;
        pending.append(buffer.data(), static_cast<std::size_t>(n));
        std::size_t start = 0;
        for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string_view line(pending.data() + start, end - start);
            const auto channelAt = line.find("\"channel\":");
            if (line.find("\"type\":\"opened\"") != std::string_view::npos) {
                ++opened;
                progress.add(0, 0);
            } else if (line.find("\"type\":\"data\"") != std::string_view::npos
                       && channelAt != std::string_view::npos) {
                const std::size_t channel = std::strtoul(line.data() + channelAt + 10, nullptr, 10);
                const auto dataAt = line.find("\"data\":\"") + 8;
                progress.add(channel - 1, decodedLength(line.substr(dataAt, line.find('"', dataAt) - dataAt)));
            } else if (line.find("\"type\":\"ready\"") == std::string_view::npos
                       && line.find("\"type\":\"stopped\"") == std::string_view::npos) {
                std::fprintf(stderr, "bench-tunnel: unexpected frame %.*s\n", static_cast<int>(line.size()),
                             line.data());
                progress.fail();
            }
        }
        pending.erase(0, start);
    }
    progress.fail(); // output ended: nothing more will come
}

void throughHelper(benchmark::State& state, std::size_t channels)
{
    const std::size_t perChannel = kTotalBytes / channels;
    const std::string& payload = randomPayload();
    // The application's side of the work, done before the clock starts: every frame encoded.
    std::vector<std::vector<std::string>> frames(channels);
    for (std::size_t ch = 0; ch < channels; ++ch)
        for (std::size_t at = 0; at < perChannel; at += kChunk)
            frames[ch].push_back(std::string(R"({"v":1,"token":")") + kToken + R"(","type":"data","channel":)"
                                 + std::to_string(ch + 1) + R"(,"data":")"
                                 + corvane::base64Encode(std::string_view(payload).substr(ch * perChannel + at, kChunk))
                                 + "\"}\n");

    for (auto _ : state) {
        Child helper = Child::spawn({CORVANE_TUNNEL_HELPER, "127.0.0.1", std::to_string(echoServer().port()), kToken});
        Progress progress(channels);
        std::atomic<std::size_t> opened{0};
        std::thread reader([&] { readFrames(helper.output, progress, opened); });
        std::string opens;
        for (std::size_t ch = 1; ch <= channels; ++ch)
            opens += std::string(R"({"v":1,"token":")") + kToken + R"(","type":"open","channel":)" + std::to_string(ch)
                     + "}\n";
        bool ok = writeAll(helper.input, opens) && progress.waitUntil([&](const auto&) { return opened == channels; });

        const auto start = std::chrono::steady_clock::now();
        ok = ok && pace(progress, channels, perChannel, [&](std::size_t ch, std::size_t offset, std::size_t) {
                 return writeAll(helper.input, frames[ch][offset / kChunk]);
             });
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

        writeAll(helper.input, std::string(R"({"v":1,"token":")") + kToken + R"(","type":"shutdown"})" + "\n");
        const int status = helper.finish();
        reader.join();
        if (!ok || status != 0) {
            state.SkipWithError("the helper's relay failed");
            return;
        }
        state.SetIterationTime(elapsed.count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotalBytes));
}

void throughSocat(benchmark::State& state, std::size_t channels)
{
    const std::size_t perChannel = kTotalBytes / channels;
    const std::string& payload = randomPayload();
    const std::string target = "TCP:127.0.0.1:" + std::to_string(echoServer().port()) + ",nodelay";

    for (auto _ : state) {
        std::vector<Child> relays;
        for (std::size_t ch = 0; ch < channels; ++ch)
            relays.push_back(Child::spawn({"socat", "-b", std::to_string(kChunk), "STDIO", target}));
        Progress progress(channels);
        std::vector<std::thread> readers;
        for (std::size_t ch = 0; ch < channels; ++ch)
            readers.emplace_back([&, ch] {
                std::vector<char> buffer(1u << 16);
                std::size_t total = 0;
                for (ssize_t n; (n = ::read(relays[ch].output, buffer.data(), buffer.size())) > 0;) {
                    total += static_cast<std::size_t>(n);
                    progress.add(ch, static_cast<std::size_t>(n));
                }
                if (total < perChannel)
                    progress.fail();
            });

        const auto start = std::chrono::steady_clock::now();
        const bool ok = pace(
            progress, channels, perChannel, [&](std::size_t ch, std::size_t offset, std::size_t length) {
                return writeAll(relays[ch].input, std::string_view(payload).substr(ch * perChannel + offset, length));
            });
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

        int failures = 0;
        for (auto& relay : relays) {
            ::close(relay.input);
            relay.input = -1;
        }
        for (std::size_t ch = 0; ch < channels; ++ch) {
            readers[ch].join();
            failures += relays[ch].finish() != 0;
        }
        if (!ok || failures > 0) {
            state.SkipWithError("socat's relay failed (is socat installed?)");
            return;
        }
        state.SetIterationTime(elapsed.count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotalBytes));
}

void configure(benchmark::internal::Benchmark* b)
{
    // The work happens in other processes: the clock runs from the first byte sent to the last echoed.
    b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    echoServer();
    randomPayload();
    benchmark::AddCustomContext("corvane_peers", "socat");
    for (const std::size_t channels : {1, 16}) {
        const std::string workload = "tunnel/" + std::to_string(channels)
                                     + (channels == 1 ? "-channel/" : "-channels/");
        configure(benchmark::RegisterBenchmark((workload + "socat").c_str(),
                                               [channels](benchmark::State& s) { throughSocat(s, channels); }));
        configure(benchmark::RegisterBenchmark((workload + "corvane-tunnel").c_str(),
                                               [channels](benchmark::State& s) { throughHelper(s, channels); }));
    }
    return corvane::bench::runInterleaved(argc, argv);
}
