// Child output throughput: `cat` of the 32 MiB ascii payload through LocalProcess (the
// delegate only counts bytes), beside a plain blocking read loop on a pseudo-terminal that
// runs the same `cat`. Names are io/<workload>/<implementation>; raw-pty is the peer that
// bench/report.py compares against.

#include "Vorlith/io/LocalProcess.h"
#include "bench/RawPtyRead.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr winsize screen{50, 200, 0, 0};

std::filesystem::path payload() { return corvane::bench::payloadDirectory() / "ascii.bin"; }

// Counts output through either delivery interface and lets the benchmark thread wait for the child
// to exit. The counters are atomic because they are shared between threads without the mutex; the
// exit flag and code are guarded by it.
class CountingDelegate : public vorlith::LocalProcessDelegate, public vorlith::LocalProcessBorrowedDataDelegate {
public:
    void childExited(vorlith::LocalProcess&, std::optional<std::int32_t> exitCode) override
    {
        std::lock_guard guard(lock);
        exited = true;
        status = exitCode;
        done.notify_all();
    }
    void outputReceived(std::vector<std::uint8_t> bytes) override
    {
        total += bytes.size();
        ++chunks;
    }
    // Only the length is used. The borrowed pointer is neither read nor kept, so nothing here
    // depends on how long the bytes stay valid.
    void borrowedOutputReceived(const std::uint8_t*, std::size_t count) override
    {
        total += count;
        ++chunks;
    }
    winsize currentWindowSize() override { return screen; }

    // The flag stays set if the child exits before the wait starts, so that exit is not missed. It
    // is cleared on the way out because the same delegate serves the next launch; the old code is
    // simply overwritten by the next exit.
    std::optional<std::int32_t> waitForExit()
    {
        std::unique_lock guard(lock);
        done.wait(guard, [&] { return exited; });
        exited = false;
        return status;
    }

    std::atomic<std::size_t> total{0};
    std::atomic<std::size_t> chunks{0};

private:
    std::mutex lock;
    std::condition_variable done;
    bool exited = false;
    std::optional<std::int32_t> status;
};

// The delegate and process are made once and reused, so the timed part is launching `cat`,
// receiving its output and waiting for its exit.
void catThroughLocalProcess(benchmark::State& state, bool directDelivery)
{
    const auto file = payload().string();
    auto delegate = std::make_shared<CountingDelegate>();
    auto process = vorlith::LocalProcess::create(delegate, nullptr, directDelivery);
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Only the byte total starts again with each launch. The chunk count runs on, to match the
        // bytes summed over all iterations.
        delegate->total = 0;
        // As with the exit code below, failure is the odd case out: a true result means the launch
        // did not work.
        if (process->launch("/bin/cat", {file})) {
            state.SkipWithError("launch failed");
            return;
        }
        // A child that ended without an exit code fails this test too, since an empty optional is
        // not equal to 0.
        if (delegate->waitForExit() != 0) {
            state.SkipWithError(("cat " + file + " failed").c_str());
            return;
        }
        // Adds what the delegate had received by the time the exit was seen, so the throughput
        // rests on delivered bytes and not on the file's size.
        bytes += delegate->total;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    // The guard avoids dividing by zero when no output came. For example, 32 MiB in 512 chunks
    // gives 65,536 bytes per chunk.
    if (delegate->chunks > 0)
        state.counters["bytes/chunk"] = static_cast<double>(bytes) / static_cast<double>(delegate->chunks);
}

// Gives the shared raw read loop the plain signature that registration takes, with the same
// payload and window size as the other two.
void catThroughRawPty(benchmark::State& state) { corvane::bench::catThroughRawPty(state, payload().string(), screen); }

// Six repetitions of one `cat` each, reported only as aggregates.
void configure(benchmark::internal::Benchmark* b)
{
    // The work happens on other threads and in the kernel: wall time is what counts.
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(6)->ReportAggregatesOnly(true);
}

} // namespace

int main(int argc, char** argv)
{
    // Checked before registration, so that a missing payload gives one clear message and exit
    // status 1.
    if (!std::filesystem::exists(payload())) {
        std::fprintf(stderr, "bench-io: cannot read %s (run bench/make_payloads.py DIR)\n", payload().c_str());
        return 1;
    }
    benchmark::AddCustomContext("corvane_peers", "raw-pty");
    configure(benchmark::RegisterBenchmark("io/cat-ascii/raw-pty", catThroughRawPty));
    configure(benchmark::RegisterBenchmark("io/cat-ascii/local-process-direct",
                                           [](benchmark::State& s) { catThroughLocalProcess(s, true); }));
    configure(benchmark::RegisterBenchmark("io/cat-ascii/local-process-queued",
                                           [](benchmark::State& s) { catThroughLocalProcess(s, false); }));
    return corvane::bench::runInterleaved(argc, argv);
}
