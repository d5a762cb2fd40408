// Child output through a real pty into the headless terminal: `cat` of each payload on a
// 200x50 screen, parsed into the terminal on the reader thread, beside the raw pty read rate
// of the same `cat` (the peer "raw-pty"). Names are headless/<payload>/<implementation>.

#include "Vorlith/headless/HeadlessTerminal.h"
#include "bench/RawPtyRead.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The order is rows, then columns; the two pixel sizes are left at zero.
constexpr winsize screen{50, 200, 0, 0};
const char* const payloads[] = {"ascii", "sgr", "unicode", "cursor-200x50", "scroll-200x50"};

std::string payloadFile(const std::string& name)
{
    return (corvane::bench::payloadDirectory() / (name + ".bin")).string();
}

// Hands the child's exit from the callback to the benchmark thread. The outer optional says
// whether an exit has been reported, the inner one whether it came with a code, so an exit without
// a code still ends the wait.
struct ExitWait {
    std::mutex lock;
    std::condition_variable done;
    std::optional<std::optional<int32_t>> status;

    // An exit reported before the wait begins is not lost, because the predicate looks at the
    // stored status first. Clearing it readies the object for the next launch; otherwise the next
    // wait would return at once with the old result.
    std::optional<int32_t> wait()
    {
        std::unique_lock guard(lock);
        done.wait(guard, [&] { return status.has_value(); });
        const auto result = *status;
        status.reset();
        return result;
    }
};

void catThroughHeadless(benchmark::State& state, const std::string& file, bool directDelivery)
{
    // Shared with the exit callback, which holds its own reference, so the state lives as long as
    // either side needs it.
    auto exit = std::make_shared<ExitWait>();
    vorlith::TerminalOptions options;
    options.cols = screen.ws_col;
    options.rows = screen.ws_row;
    // One terminal serves all iterations, and its creation is not timed.
    auto headless = vorlith::HeadlessTerminal::create(nullptr, options, directDelivery, nullptr,
                                                      [exit](std::optional<int32_t> code) {
                                                          std::lock_guard guard(exit->lock);
                                                          exit->status = code;
                                                          exit->done.notify_all();
                                                      });
    const auto size = static_cast<std::size_t>(std::filesystem::file_size(file));
    std::size_t bytes = 0;
    for (auto _ : state) {
        // A true result from launch means failure here.
        if (headless->process()->launch("/bin/cat", {file})) {
            state.SkipWithError("launch failed");
            return;
        }
        // An empty optional also compares unequal to 0, so a child that ended without an exit code
        // counts as failed too.
        if (exit->wait() != 0) {
            state.SkipWithError(("cat " + file + " failed").c_str());
            return;
        }
        // Adds the size of the file, not a count of what arrived.
        bytes += size;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// Each repetition is a single `cat`, and only the aggregates over the five are reported.
void configure(benchmark::internal::Benchmark* b)
{
    // The work happens on other threads and in the kernel: wall time is what counts.
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
}

} // namespace

int main(int argc, char** argv)
{
    // All payloads are checked before anything is registered, so a missing one ends the program at
    // once and not midway through a run.
    for (const char* name : payloads) {
        if (!std::filesystem::exists(payloadFile(name))) {
            std::fprintf(stderr, "bench-headless: cannot read %s (run bench/make_payloads.py DIR)\n",
                         payloadFile(name).c_str());
            return 1;
        }
    }
    benchmark::AddCustomContext("corvane_peers", "raw-pty");
    for (const char* name : payloads) {
        // The lambdas run later, from runInterleaved, so each keeps its own copy of the path. Five
        // payloads with three implementations each give 15 benchmarks.
        const std::string file = payloadFile(name);
        const std::string prefix = std::string("headless/") + name + "/";
        configure(benchmark::RegisterBenchmark((prefix + "raw-pty").c_str(), [file](benchmark::State& s) {
            corvane::bench::catThroughRawPty(s, file, screen);
        }));
        configure(benchmark::RegisterBenchmark((prefix + "headless-direct").c_str(),
                                               [file](benchmark::State& s) { catThroughHeadless(s, file, true); }));
        configure(benchmark::RegisterBenchmark((prefix + "headless-queued").c_str(),
                                               [file](benchmark::State& s) { catThroughHeadless(s, file, false); }));
    }
    return corvane::bench::runInterleaved(argc, argv);
}
