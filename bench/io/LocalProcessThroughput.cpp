// Throughput of child output: `cat` of a 32 MiB file through LocalProcess (the delegate only
// counts bytes) beside a plain blocking read loop on a pseudo-terminal running the same `cat`.

#include "Vorlith/io/LocalProcess.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr std::size_t fileSize = 32 * 1024 * 1024;

// Lines of printable text, the shape of ordinary program output.
const std::string& inputFile()
{
    static const std::string path = [] {
        char folder[] = "/tmp/vorlith-bench-XXXXXX";
        const std::string dir = mkdtemp(folder);
        const std::string file = dir + "/output.txt";
        std::string data;
        data.reserve(fileSize);
        for (std::size_t line = 0; data.size() < fileSize; ++line) {
            for (int i = 0; i < 99; ++i)
                data.push_back(static_cast<char>('!' + (line + i) % 90));
            data.push_back('\n');
        }
        data.resize(fileSize);
        std::ofstream(file, std::ios::binary) << data;
        std::atexit([] { std::filesystem::remove_all(std::filesystem::path(path).parent_path()); });
        return file;
    }();
    return path;
}

class CountingDelegate : public vorlith::LocalProcessDelegate, public vorlith::LocalProcessBorrowedDataDelegate {
public:
    void childExited(vorlith::LocalProcess&, std::optional<std::int32_t>) override
    {
        std::lock_guard guard(lock);
        exited = true;
        done.notify_all();
    }
    void outputReceived(std::vector<std::uint8_t> bytes) override
    {
        total += bytes.size();
        ++chunks;
    }
    void borrowedOutputReceived(const std::uint8_t*, std::size_t count) override
    {
        total += count;
        ++chunks;
    }
    winsize currentWindowSize() override { return {50, 200, 0, 0}; }

    void waitForExit()
    {
        std::unique_lock guard(lock);
        done.wait(guard, [&] { return exited; });
        exited = false;
    }

    std::atomic<std::size_t> total{0};
    std::atomic<std::size_t> chunks{0};
    std::mutex lock;
    std::condition_variable done;
    bool exited = false;
};

void reportThroughput(benchmark::State& state, std::size_t bytes)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsRate);
}

void runLocalProcess(benchmark::State& state, bool direct)
{
    const auto& file = inputFile();
    auto delegate = std::make_shared<CountingDelegate>();
    auto process = vorlith::LocalProcess::create(delegate, nullptr, direct);
    std::size_t bytes = 0;
    for (auto _ : state) {
        delegate->total = 0;
        if (process->launch("/bin/cat", {file})) {
            state.SkipWithError("launch failed");
            return;
        }
        delegate->waitForExit();
        bytes += delegate->total;
    }
    reportThroughput(state, bytes);
    if (delegate->chunks > 0)
        state.counters["bytes/chunk"] = static_cast<double>(bytes) / static_cast<double>(delegate->chunks);
}

void BM_LocalProcessCatDirect(benchmark::State& state) { runLocalProcess(state, true); }
void BM_LocalProcessCatQueued(benchmark::State& state) { runLocalProcess(state, false); }

// The baseline: one thread reading the master with blocking reads as fast as it can.
void BM_RawPtyReadCat(benchmark::State& state)
{
    const auto& file = inputFile();
    std::vector<char> buffer(65536);
    std::size_t bytes = 0;
    for (auto _ : state) {
        winsize size{50, 200, 0, 0};
        int master = -1;
        const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
        if (pid == 0) {
            execl("/bin/cat", "cat", file.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid < 0) {
            state.SkipWithError("forkpty failed");
            return;
        }
        for (;;) {
            const ssize_t n = read(master, buffer.data(), buffer.size());
            if (n > 0)
                bytes += static_cast<std::size_t>(n);
            else if (n < 0 && errno == EINTR)
                continue;
            else
                break; // EIO once cat has exited and closed the terminal
        }
        close(master);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    reportThroughput(state, bytes);
}

} // namespace

BENCHMARK(BM_RawPtyReadCat)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LocalProcessCatDirect)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LocalProcessCatQueued)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

BENCHMARK_MAIN();
