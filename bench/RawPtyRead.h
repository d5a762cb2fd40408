#pragma once

// The raw pseudo-terminal read rate: `cat FILE` on a pty read by one thread with blocking reads
// as fast as it can. Benchmarks of child output report it beside their own rate as the peer
// "raw-pty".

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane::bench {

// Where bench/make_payloads.py put the payloads: $CORVANE_BENCH_PAYLOADS or the build's folder.
inline std::filesystem::path payloadDirectory()
{
    if (const char* dir = std::getenv("CORVANE_BENCH_PAYLOADS"); dir && *dir)
        return dir;
    return CORVANE_BENCH_PAYLOAD_DIR;
}

inline void catThroughRawPty(benchmark::State& state, const std::string& file, winsize screen)
{
    std::vector<char> buffer(65536);
    std::size_t bytes = 0;
    for (auto _ : state) {
        winsize size = screen;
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
                break; // EIO once cat has exited and the terminal is closed
        }
        close(master);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError(("cat " + file + " failed").c_str());
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// Runs the registered benchmarks with their repetitions interleaved, so that a busy machine
// weighs on the peer and the measured path alike; flags on the command line come later and win.
inline int runInterleaved(int argc, char** argv)
{
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace corvane::bench
