// ZModem throughput: the real lrzsz sz sending 16 MiB of random bytes to the real rz, with the
// arguments a tab gives them, joined by two ZModemBridgeProcess (each one's output written to
// the other, as a tab relays them), beside the same two tools joined by plain pipes. Names are
// zmodem/<workload>/<implementation>; pipes is the peer that bench/report.py compares against.

#include "app/features/zmodem/ZModemBridgeProcess.h"
#include "app/features/zmodem/ZModemLocalTool.h"
#include "bench/RawPtyRead.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using corvane::ZModemBridgeEndReason;
using corvane::ZModemBridgeProcess;

// 16 × 1,048,576 = 16,777,216 bytes. The payload writer, the arrival check and the reported rate
// share this value, and the benchmark names spell it out as 16MiB, so they have to change with it.
constexpr std::size_t payloadSize = 16u << 20;

struct Tools {
    std::string sz;
    std::string rz;
    fs::path folder;
    fs::path payload;
};

// Built on the first call, which main makes before it registers a benchmark, so writing the
// payload stays out of the timings. A tool that is not found leaves an empty path, which main
// tests for.
Tools& tools()
{
    static Tools t = [] {
        Tools made{corvane::ZModemLocalTool::find("sz").value_or(""),
                   corvane::ZModemLocalTool::find("rz").value_or(""),
                   fs::temp_directory_path() / ("corvane-bench-zmodem-" + std::to_string(::getpid())),
                   {}};
        fs::create_directories(made.folder);
        made.payload = made.folder / "payload.bin";
        std::string bytes(payloadSize, '\0');
        // The fixed seed gives the same bytes at each run, which keeps runs comparable.
        std::mt19937 random(47);
        for (auto& c : bytes)
            c = static_cast<char>(random());
        // The temporary stream closes at the end of this statement, so the file is complete before
        // a tool opens it.
        std::ofstream(made.payload, std::ios::binary) << bytes;
        return made;
    }();
    return t;
}

// A fresh receiving folder.
fs::path inbox()
{
    const auto in = tools().folder / "in";
    // Both workloads receive into this folder, so a payload left by an earlier transfer would
    // otherwise make received() succeed for one that failed.
    fs::remove_all(in);
    fs::create_directories(in);
    return in;
}
// Whether the whole payload arrived there.
bool received(const fs::path& in)
{
    std::error_code error;
    // With an error_code a missing file is reported rather than thrown, and so ends as a failed
    // transfer.
    return fs::file_size(in / "payload.bin", error) == payloadSize && !error;
}

void throughBridges(benchmark::State& state)
{
    const auto& t = tools();
    for (auto _ : state) {
        const auto in = inbox();
        std::mutex lock;
        std::condition_variable changed;
        int exits = 0;
        bool failed = false;
        std::shared_ptr<ZModemBridgeProcess> receiver;
        std::shared_ptr<ZModemBridgeProcess> sender;
        // Takes the pointers by reference because both are still empty when the callbacks are
        // made; each callback looks at them only when output arrives.
        const auto relay = [&](std::shared_ptr<ZModemBridgeProcess>& self, std::shared_ptr<ZModemBridgeProcess>& peer) {
            return [&](std::string bytes) {
                std::lock_guard guard(lock);
                // The size is read here, before the move below gives the bytes away.
                if (self)
                    self->outputDelivered(bytes.size());
                if (peer)
                    peer->write(std::move(bytes));
            };
        };
        const auto exited = [&](std::int32_t status, ZModemBridgeEndReason reason) {
            // Runs once for each tool. A failure sticks even if the other tool then ends well.
            std::lock_guard guard(lock);
            failed = failed || status != 0 || reason != ZModemBridgeEndReason::none;
            ++exits;
            changed.notify_all();
        };
        {
            // Held until both pointers are set: output that arrives early waits here instead of
            // finding no peer and being dropped. The mutex is not recursive, so make must not run
            // these callbacks on the calling thread.
            std::lock_guard guard(lock);
            receiver = ZModemBridgeProcess::make(
                t.rz, {"-E", "-R", "-vv"}, in.string(), relay(receiver, sender), [](auto) {}, 30, exited);
            sender = ZModemBridgeProcess::make(
                t.sz, {"-b", "-e", "-vv", t.payload.string()}, std::nullopt, relay(sender, receiver), [](auto) {}, 30,
                exited);
        }
        std::unique_lock guard(lock);
        // Waiting gives up the lock, which the relays need to move any data. The predicate also
        // covers tools that ended before the wait began.
        changed.wait(guard, [&] { return exits == 2; });
        receiver.reset();
        sender.reset();
        if (failed || !received(in)) {
            state.SkipWithError("the bridged transfer failed");
            return;
        }
    }
    // Counts the payload once per transfer, although its bytes pass through two bridges.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payloadSize));
}

// The shell's pipe carries data from sz to rz, and a named pipe carries the replies of rz back,
// since a pipeline runs one way only.
void throughPipes(benchmark::State& state)
{
    const auto& t = tools();
    for (auto _ : state) {
        const auto in = inbox();
        const auto fifo = tools().folder / "back";
        // mkfifo fails on a name that exists, so the one from the previous transfer has to go
        // first.
        fs::remove(fifo);
        const std::string command = "mkfifo '" + fifo.string() + "' && '" + t.sz + "' -b -e -vv '" + t.payload.string()
                                    + "' < '" + fifo.string() + "' 2>/dev/null | (cd '" + in.string() + "' && '" + t.rz
                                    + "' -E -R -vv > '" + fifo.string() + "' 2>/dev/null)";
        // The shell reports the status of the pipeline's last command, the rz side; the size check
        // adds whether the payload arrived.
        if (std::system(command.c_str()) != 0 || !received(in)) {
            state.SkipWithError("the piped transfer failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payloadSize));
}

// One iteration makes each repetition one whole transfer, rather than a count picked by the
// library, and the aggregates are taken over five of them.
void configure(benchmark::internal::Benchmark* b)
{
    // The work happens in the tools and on the bridges' threads: wall time is what counts.
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
}

} // namespace

int main(int argc, char** argv)
{
    if (tools().sz.empty() || tools().rz.empty()) {
        std::fprintf(stderr, "bench-zmodem: sz and rz of lrzsz are needed (scripts/setup.sh installs them)\n");
        return 1;
    }
    benchmark::AddCustomContext("corvane_peers", "pipes");
    configure(benchmark::RegisterBenchmark("zmodem/random-16MiB/pipes", throughPipes));
    configure(benchmark::RegisterBenchmark("zmodem/random-16MiB/bridges", throughBridges));
    const int status = corvane::bench::runInterleaved(argc, argv);
    fs::remove_all(tools().folder);
    return status;
}
