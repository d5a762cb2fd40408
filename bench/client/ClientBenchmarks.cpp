// Figures of the runtime client against the real corvane-runtime: output through a session
// handle's subscription beside the raw pty read rate, keystroke round trips through the
// client and the daemon beside a direct pty, and the time to attach 64 existing sessions.
#include "app/runtime/TerminalRuntimeInputQueue.h"
#include "app/runtime/TerminalRuntimeService.h"
#include "app/runtime/TerminalRuntimeSessionHandle.h"
#include "common/LoopMainQueue.h"

#include "RawPty.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace corvane;

namespace {

// 32u << 20 is 33,554,432 bytes. The same constant cuts the child's output and ends both read
// loops, so the raw and client figures cover the same amount of work.
constexpr std::size_t payloadBytes = 32u << 20;
constexpr int roundTrips = 300;
constexpr int tabs = 64;

// CORVANE_BINARY_DIR is a macro set by the build, so the daemon run here is the one under that
// build tree and not one found through PATH.
std::string daemonExecutable()
{
    return (std::filesystem::path(CORVANE_BINARY_DIR) / "daemon" / "corvane-runtime").string();
}

// head ends the endless yes after payloadBytes bytes. The shell then becomes sleep, so the
// terminal stays open once the payload is out and the readers stop on their byte count, not on an
// end of file.
std::string payloadScript()
{
    return "yes 'abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnop' | head -c "
           + std::to_string(payloadBytes) + "; exec sleep 600";
}

// argv must hold at least the program, since front() is taken unchecked. {"/bin/sh", "-c", script}
// gives the program /bin/sh with the arguments -c and script. The environment is fixed, so the
// caller's own shell settings don't change what the child does.
TerminalRuntimeLaunch launchOf(const std::vector<std::string>& argv)
{
    TerminalRuntimeLaunch launch(argv.front(), "/tmp");
    launch.arguments.assign(argv.begin() + 1, argv.end());
    launch.environment = {{"PATH", "/usr/bin:/bin"}, {"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}};
    return launch;
}

// A private root with the daemon the client starts; every session closed at the end.
class Root {
public:
    // The daemon is brought up here, before a benchmark takes its start time, so launching it
    // isn't part of the measured figures. The result of the call isn't kept; later users reach the
    // daemon through path().
    Root()
    {
        // mkdtemp writes the chosen name over the X characters, so the pattern has to be a
        // writable array and not a string literal.
        char pattern[] = "/tmp/cvbench-XXXXXX";
        base_ = ::mkdtemp(pattern);
        path_ = base_ + "/Runtime";
        TerminalRuntimeService::connectOrLaunch(path_, daemonExecutable());
    }
    // Declare a Root before the main queue and the handles that use it: locals are destroyed in
    // reverse order, so the handles are gone before the sessions are closed and the directory is
    // deleted.
    ~Root()
    {
        // A destructor that lets an exception out ends the program, so a failed connection or
        // request is swallowed here and the directory is still removed below.
        try {
            TerminalRuntimeConnection connection(path_);
            const auto listed = connection.send(TerminalRuntimeRequest(TerminalRuntimeAction::list));
            // A reply without a session list counts as an empty one, which leads straight to the
            // shutdown request.
            for (const auto& s : listed.sessions.value_or(std::vector<TerminalRuntimeSessionInfo>{})) {
                TerminalRuntimeRequest close(TerminalRuntimeAction::close);
                // The close names the session by id, generation and control epoch, all copied from
                // the list reply just received. The sessions go first because the shutdown asked
                // for afterwards is for an empty daemon.
                close.sessionID = s.id;
                close.generation = s.generation;
                close.controlEpoch = s.controlEpoch;
                (void)connection.send(close);
            }
            (void)connection.send(TerminalRuntimeRequest(TerminalRuntimeAction::shutdownIfEmpty));
        } catch (const std::exception&) {
        }
        // Leaves the daemon a moment to finish before its directory is taken away. The error_code
        // form of remove_all reports a failure without throwing, as this still runs inside the
        // destructor.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::error_code ignored;
        std::filesystem::remove_all(base_, ignored);
    }
    [[nodiscard]] const std::string& path() const { return path_; }

private:
    std::string base_;
    std::string path_;
};

using corvane::bench::RawPty;

// The samples come in seconds and by value, so sorting leaves the caller's order alone. With 300
// samples the median is index 150 and the 99th percentile is index 300 * 99 / 100 = 297, the third
// largest. An empty set adds no counters.
void reportLatencies(benchmark::State& state, std::vector<double> samples, const std::string& prefix)
{
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    state.counters[prefix + "median_us"] = samples[samples.size() / 2] * 1e6;
    state.counters[prefix + "p99_us"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)] * 1e6;
}

// Takes the same element as the median counter above, but stays in seconds, which is enough for
// the ratios built from it. Empty input gives 0.
double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0 : samples[samples.size() / 2];
}

void outputThroughput(benchmark::State& state)
{
    for (auto _ : state) {
        double rawRate = 0;
        {
            // The inner block ends the raw pty's life before the client's part begins, so the two
            // measurements don't run side by side.
            RawPty pty({"/bin/sh", "-c", payloadScript()}, false);
            std::vector<char> buffer(65536);
            std::size_t got = 0;
            const double start = monotonicSeconds();
            while (got < payloadBytes) {
                const ssize_t n = read(pty.fd, buffer.data(), buffer.size());
                if (n <= 0)
                    break;
                // A read may return far less than the buffer holds, so progress is counted in
                // bytes. An error or end of file leaves the loop early, and the rate then uses
                // what did arrive.
                got += static_cast<std::size_t>(n);
            }
            rawRate = static_cast<double>(got) / (monotonicSeconds() - start) / 1e6;
        }

        Root root;
        LoopMainQueue main;
        auto handle = TerminalRuntimeSessionHandle::make(main, Uuid::random(), root.path(), daemonExecutable());
        std::size_t got = 0;
        bool gap = false;
        int batches = 0;
        // The callback works on locals by reference and is called while the main queue runs. Each
        // batch is acknowledged as soon as it is counted, so the figures contain no drawing or
        // parsing by a consumer. A gap seen once stays recorded.
        handle->onOutput = [&](const TerminalRuntimeResponse& response, std::int64_t, auto acknowledge) {
            got += response.data ? response.data->size() : 0;
            gap = gap || response.hasGap.value_or(false);
            ++batches;
            acknowledge();
        };
        // The clock starts before start(), so creating the session and making its first connection
        // are part of the client's rate.
        const double start = monotonicSeconds();
        handle->start(launchOf({"/bin/sh", "-c", payloadScript()}), std::nullopt, false, std::nullopt, std::nullopt,
                      false, std::nullopt);
        main.runUntil([&] { return got >= payloadBytes; }, 300);
        // The rate is built from the bytes received, so it has a value even when the wait ended
        // early; the complete counter tells the two cases apart. 33,554,432 bytes in 0.1 s would
        // read as about 336 MB/s.
        const double rate = static_cast<double>(got) / (monotonicSeconds() - start) / 1e6;
        state.counters["client_MBps"] = rate;
        state.counters["raw_pty_MBps"] = rawRate;
        state.counters["ratio"] = rate / rawRate;
        state.counters["gap"] = gap ? 1 : 0;
        state.counters["batches"] = batches;
        state.counters["complete"] = got >= payloadBytes ? 1 : 0;
        // The handle is closed and the queue run a little longer while got, gap and batches still
        // exist, because onOutput refers to them.
        handle->close();
        main.runFor(0.2);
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
                const double start = monotonicSeconds();
                if (write(pty.fd, "x", 1) != 1)
                    break;
                bool seen = false;
                while (!seen) {
                    const ssize_t n = read(pty.fd, buffer, sizeof buffer);
                    if (n <= 0)
                        break;
                    // One read can bring other bytes than the key, so the wait goes on until an x
                    // turns up in what was read.
                    seen = std::find(buffer, buffer + n, 'x') != buffer + n;
                }
                raw.push_back(monotonicSeconds() - start);
            }
        }

        Root root;
        LoopMainQueue main;
        auto handle = TerminalRuntimeSessionHandle::make(main, Uuid::random(), root.path(), daemonExecutable());
        // A running total over both loops below. Each key notes the total before it is sent and
        // waits for it to grow, so the counter never has to be reset between keys.
        std::size_t echoes = 0;
        handle->onOutput = [&](const TerminalRuntimeResponse& response, std::int64_t, auto acknowledge) {
            if (response.data)
                echoes += static_cast<std::size_t>(std::count(response.data->begin(), response.data->end(), 'x'));
            acknowledge();
        };
        handle->start(launchOf({"/bin/cat"}), std::nullopt, false, std::nullopt, std::nullopt, false, std::nullopt);
        // Waits for the connection first, so that the first key's time doesn't include starting
        // the session.
        main.runUntil([&] { return handle->connected(); }, 30);

        // Unqueued input: one request (list and input on the tab's kept connection).
        std::vector<double> direct;
        for (int i = 0; i < roundTrips; ++i) {
            const std::size_t before = echoes;
            const double start = monotonicSeconds();
            if (!handle->sendDirect("x", TerminalRuntimeInputSource::human, std::nullopt))
                break;
            main.runUntil([&] { return echoes > before; }, 10);
            direct.push_back(monotonicSeconds() - start);
            // Runs after the sample is stored: the wait for pending input to reach zero isn't
            // timed, and the next key starts with none outstanding.
            main.runUntil([&] { return handle->io().pendingInputBytes() == 0; }, 10);
        }
        // Typed keys: through the input queue (inspection, approval, input).
        auto queue = TerminalRuntimeInputQueue::make(
            main, handle, [](auto&&...) { return true; }, [](auto&&...) {}, [](auto&&...) {});
        std::vector<double> queued;
        for (int i = 0; i < roundTrips; ++i) {
            const std::size_t before = echoes;
            bool done = false;
            const double start = monotonicSeconds();
            if (!queue->enqueue("x", TerminalRuntimeInputSource::human, std::nullopt, std::nullopt, false, false, false,
                                [&](const auto&) { done = true; }))
                break;
            // The sample ends at the echo, as in the direct loop, while done reports the queue's
            // own completion. That is awaited only after the sample is taken, so one key has
            // finished before the next is queued.
            main.runUntil([&] { return echoes > before; }, 10);
            queued.push_back(monotonicSeconds() - start);
            main.runUntil([&] { return done; }, 10);
        }
        reportLatencies(state, raw, "raw_pty_");
        reportLatencies(state, direct, "client_direct_");
        reportLatencies(state, queued, "client_queue_");
        // Both ratios use the raw median of the same pass as their base: 60 us through the client
        // over 20 us raw gives 3.
        state.counters["direct_over_raw"] = median(direct) / median(raw);
        state.counters["queue_over_raw"] = median(queued) / median(raw);
        // The queue was built on the handle, so it is stopped before the handle is closed.
        queue->stop();
        handle->close();
        main.runFor(0.2);
    }
}

// Works in two phases: it creates the sessions and lets go of their handles, then times new
// handles that attach to the same ids. Only the second phase lies between the clock readings.
void attachExistingSessions(benchmark::State& state)
{
    for (auto _ : state) {
        Root root;
        LoopMainQueue main;
        std::vector<std::pair<Uuid, TerminalRuntimeSessionInfo>> existing;
        {
            std::vector<std::shared_ptr<TerminalRuntimeSessionHandle>> created;
            for (int i = 0; i < tabs; ++i) {
                created.push_back(
                    TerminalRuntimeSessionHandle::make(main, Uuid::random(), root.path(), daemonExecutable()));
                created.back()->onOutput = [](const auto&, std::int64_t, auto acknowledge) { acknowledge(); };
                // seq leaves 2000 lines, 8,893 bytes counting one newline each, as output for a
                // later attach to deliver. cat then keeps the session alive without printing more.
                created.back()->start(launchOf({"/bin/sh", "-c", "seq 1 2000; exec cat"}), std::nullopt, false,
                                      std::nullopt, std::nullopt, false, std::nullopt);
            }
            // info() is dereferenced below without a check, so each handle has to be connected
            // before its details are copied out.
            main.runUntil(
                [&] {
                    return std::all_of(created.begin(), created.end(), [](const auto& h) { return h->connected(); });
                },
                120);
            for (const auto& h : created)
                existing.emplace_back(h->id(), *h->info());
        } // detached: the sessions keep running

        const double start = monotonicSeconds();
        std::vector<std::shared_ptr<TerminalRuntimeSessionHandle>> attached;
        int delivered = 0;
        // Handles are made and started one after another without waiting, so the attaches overlap
        // and the figure is the time for the whole set, not a sum of single attaches.
        for (const auto& [id, info] : existing) {
            attached.push_back(TerminalRuntimeSessionHandle::make(main, id, root.path(), daemonExecutable()));
            auto* counter = &delivered;
            // delivered counts sessions, not batches: a tab that gets three batches adds 1. The
            // flag sits behind a shared_ptr so that copies of the callback share it, and so that
            // the lambda can change it without being mutable.
            attached.back()->onOutput = [counter, first = std::make_shared<bool>(true)](const auto&, std::int64_t,
                                                                                        auto acknowledge) {
                if (*first)
                    ++*counter;
                *first = false;
                acknowledge();
            };
            // The recorded generation and the true after it set this call apart from the one that
            // created the sessions. With them the handle takes up the existing session under that
            // id.
            attached.back()->start(launchOf({"/bin/cat"}), info.generation, true, std::nullopt, std::nullopt, false,
                                   std::nullopt);
        }
        main.runUntil([&] { return delivered == tabs; }, 120);
        // The time is in seconds, so 0.085 reads as 85 ms. The attached counter shows whether all
        // 64 delivered something before the wait ended.
        state.counters["attach64_ms"] = (monotonicSeconds() - start) * 1e3;
        state.counters["attached"] = delivered;
        for (const auto& h : attached)
            h->close();
        main.runFor(0.5);
    }
}

} // namespace

// One iteration each, since a pass sets up its own daemon and gathers its own samples. The
// counters carry the results; the time the library prints also spans setup and cleanup. Real time
// is used because much of the work happens in other processes.
BENCHMARK(outputThroughput)->Name("client/output")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(keystrokeRoundTrip)->Name("client/keystroke")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(attachExistingSessions)->Name("client/attach64")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
