// Whole-program figures of corvane-runtime: output throughput beside a raw pty, keystroke
// round trip beside a raw pty (and tmux when installed), `list` latency while 64 sessions
// print at once, and keystroke and `list` in one session beside 63 idle, then busy, ones.
// CORVANE_RUNTIME_PROGRAM runs them against another build of the daemon.
#include "tests/runtime/RuntimeTestClient.h"

#include "RawPty.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <pty.h>
#include <termios.h>

using namespace corvane::e2e;

namespace {

// 33,554,432 bytes, used both to cut the child's output and to decide when a reader has
// everything.
constexpr std::size_t payloadBytes = 32u << 20;
constexpr int roundTrips = 300;

// Plain ASCII lines, exactly payloadBytes of them, then the child waits to be closed.
std::vector<std::string> payloadCommand()
{
    // The count for head comes from payloadBytes, so the command and the read loops can't drift
    // apart. exec leaves sleep in the shell's place, holding the terminal open.
    return {"/bin/sh", "-c",
            "yes 'abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnop' | head -c "
                + std::to_string(payloadBytes) + "; exec sleep 600"};
}

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

using corvane::bench::RawPty;

// Reads and counts everything pushed to a set of subscriber connections on a thread of its own.
class SubscriberDrain {
public:
    explicit SubscriberDrain(std::vector<Connection>& subscribers)
    {
        for (auto& s : subscribers)
            set_.push_back({s.fd(), POLLIN, 0});
        // Started last, when set_ is complete, because run() walks the set without a lock.
        // Connections added to the vector afterwards wouldn't be read.
        thread_ = std::thread([this] { run(); });
    }
    SubscriberDrain(const SubscriberDrain&) = delete;
    SubscriberDrain& operator=(const SubscriberDrain&) = delete;
    ~SubscriberDrain() { stop(); }

    // May be called more than once: after the first join the thread is no longer joinable, so the
    // call from the destructor does nothing further. It can wait for the current poll, up to about
    // 50 ms.
    void stop()
    {
        done_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    // The count is atomic, so it can be read while the thread is still adding to it, as the busy
    // measurement does to get its starting value.
    [[nodiscard]] std::uint64_t received() const { return received_; }

private:
    void run()
    {
        char buffer[65536];
        while (!done_) {
            // The poll ends after 50 ms without data so that done_ is noticed. With no descriptors
            // the poll is skipped and the thread sleeps the 50 ms instead of spinning.
            if (set_.empty() || poll(set_.data(), set_.size(), 50) <= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(set_.empty() ? 50 : 0));
                continue;
            }
            // One read for each ready connection in turn, so a busy session can't keep the others
            // waiting. The bytes are counted as they come off the socket and aren't decoded, so
            // message framing is included.
            for (auto& p : set_)
                if (p.revents & POLLIN)
                    if (const ssize_t n = read(p.fd, buffer, sizeof buffer); n > 0)
                        received_ += static_cast<std::uint64_t>(n);
        }
    }

    std::vector<pollfd> set_;
    std::atomic<bool> done_{false};
    std::atomic<std::uint64_t> received_{0};
    // Declared after the two atomics and the set, so they are constructed before a thread can
    // exist that uses them.
    std::thread thread_;
};

// CPU time a process has used so far, from the scheduler's own account (nanoseconds).
double cpuSeconds(pid_t pid)
{
    std::istringstream stat(readFile("/proc/" + std::to_string(pid) + "/schedstat"));
    double nanoseconds = 0;
    // Only the first field is read, in nanoseconds: 2500000000 becomes 2.5 s. If no number can be
    // read the result is 0. Callers use the difference of two readings.
    stat >> nanoseconds;
    return nanoseconds / 1e9;
}

// Works on a copy, in seconds. With 100 samples the 99th percentile is index 99, the slowest of
// them; with 300 it is index 297. The prefix keeps several sets apart in one result, as in
// raw_pty_p99_us and daemon_p99_us.
void reportLatencies(benchmark::State& state, std::vector<double> samples, const char* prefix)
{
    std::sort(samples.begin(), samples.end());
    if (samples.empty())
        return;
    state.counters[std::string(prefix) + "median_us"] = samples[samples.size() / 2] * 1e6;
    state.counters[std::string(prefix) + "p99_us"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)]
                                                     * 1e6;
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
        // Requests and pushed output travel on separate connections, so the subscriber's stream
        // holds its subscribe reply and then pushes, without replies to other requests in between.
        Connection control = daemon.connect();
        Connection subscriber = daemon.connect();
        const Json created = control.request("create", {{"launch", launchOf(payloadCommand())}});
        const Json session = created["session"];
        const double cpuBefore = cpuSeconds(daemon.pid());
        const auto start = Clock::now();
        Json reply = subscriber.request("subscribe",
                                        {{"sessionID", session["id"]}, {"generation", session["generation"]}});
        // The child starts printing when the session is created, before anyone subscribes. What
        // the subscribe reply already carries has to be counted too, or the total would fall short
        // of the payload.
        std::size_t got = bytesOf(reply).size();
        bool gap = false;
        int pushes = 0;
        while (got < payloadBytes) {
            auto push = subscriber.receive(std::chrono::seconds(30));
            // Ends the loop on 30 s without a message or on a message that isn't ok, so a dropped
            // subscriber gives a short count and not an endless wait.
            if (!push || (*push)["ok"] != true)
                break;
            gap = gap || push->value("hasGap", false);
            ++pushes;
            got += bytesOf(*push).size();
        }
        const double rate = static_cast<double>(got) / seconds(start) / 1e6;
        // CPU seconds become milliseconds, divided by megabytes received: 0.1 s over the full
        // 33.55 MB is about 3 ms per MB.
        state.counters["daemon_cpu_ms_per_MB"] = (cpuSeconds(daemon.pid()) - cpuBefore) * 1e3
                                                 / (static_cast<double>(got) / 1e6);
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
            // Each entry sets the label anew, so the last disconnect listed is the one that shows.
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
        // Subscribed before the first key is sent, so no echo can be missed. request() takes the
        // reply off the connection, which leaves only pushes for the loop below.
        subscriber.request("subscribe", {{"sessionID", session["id"]}, {"generation", session["generation"]}});
        std::vector<double> viaDaemon;
        const double cpuBefore = cpuSeconds(daemon.pid());
        for (int i = 0; i < roundTrips; ++i) {
            // Built before the clock starts, so encoding the message isn't timed. The sequence
            // numbers run from 1 to 300, one for each key sent to this session.
            const Json input = control.make("input", {{"sessionID", session["id"]},
                                                      {"generation", session["generation"]},
                                                      {"controlEpoch", session["controlEpoch"]},
                                                      {"data", encoded("x")},
                                                      {"source", "human"},
                                                      {"inputSequence", i + 1}});
            const auto start = Clock::now();
            // Sent without waiting for the reply: the sample ends when the echo reaches the
            // subscriber, and the reply may come before or after that.
            control.send(input);
            bool echoed = false;
            while (!echoed) {
                auto push = subscriber.receive(std::chrono::seconds(10));
                if (!push)
                    break;
                echoed = bytesOf(*push).find('x') != std::string::npos;
            }
            viaDaemon.push_back(seconds(start));
            // Taken off the connection after the sample is stored. If it stayed there, the next
            // read on control would get this reply in place of its own.
            control.receive(std::chrono::seconds(10)); // the input's reply
        }
        // The CPU time of the whole loop, replies included, shared out over the keys: 0.03 s over
        // 300 keys is 100 us each.
        state.counters["daemon_cpu_us_per_key"] = (cpuSeconds(daemon.pid()) - cpuBefore) * 1e6 / roundTrips;
        reportLatencies(state, raw, "raw_pty_");
        reportLatencies(state, viaDaemon, "daemon_");

        // Without an executable tmux at this path the tmux_ counters are simply absent and the
        // other figures stand.
        if (access("/usr/bin/tmux", X_OK) == 0) {
            // A socket inside the temporary root and an empty configuration keep this tmux apart
            // from one the user is running and from the user's settings.
            const std::string socket = root.base() + "/tmux.sock";
            RawPty client({"/usr/bin/tmux", "-S", socket, "-f", "/dev/null", "new-session", "/bin/cat"});
            char buffer[4096];
            std::vector<double> viaTmux;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            // Reads until 200 ms pass in silence. An x in the first screen or status line would
            // otherwise count as the echo of the first key.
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
                    // Bounded at 2 s, so a key that brings no output can't block the run in
                    // read().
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
            // The tmux server is a process of its own and outlives the client, so it is ended
            // through its socket.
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
            const Json session = control.request(
                "create", {{"launch", launchOf({"/usr/bin/yes", "sixty-four sessions printing at once"})}})["session"];
            subscribers.push_back(daemon.connect());
            // Only sent, not awaited: the reply is left in the socket and the drain reads it along
            // with the output. Waiting here would leave earlier subscribers unread for longer
            // while their sessions already print.
            subscribers.back().send(subscribers.back().make(
                "subscribe", {{"sessionID", session["id"]}, {"generation", session["generation"]}}));
        }
        SubscriberDrain drain(subscribers);
        // Lets the sessions and the drain get up to speed, so the first list calls already meet
        // the full load.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::vector<double> latencies;
        const auto start = Clock::now();
        for (int i = 0; i < 100; ++i) {
            const auto t = Clock::now();
            const Json list = control.request("list");
            // A reply that doesn't show all 64 sessions ends the measurement and isn't counted as
            // a sample; the lists counter then stays below 100.
            if (list.value("sessions", Json::array()).size() != 64)
                break;
            latencies.push_back(seconds(t));
        }
        const double elapsed = seconds(start);
        drain.stop();
        reportLatencies(state, latencies, "list_");
        state.counters["subscribers_MBps"] = static_cast<double>(drain.received()) / elapsed / 1e6;
        state.counters["lists"] = static_cast<double>(latencies.size());
    }
}

// Keystroke round trip (input to echo pushed) and `list`, alternately, in one session.
void measureTypedSession(benchmark::State& state, Connection& control, Connection& subscriber, const Json& session,
                         std::uint64_t& sequence, const char* prefix)
{
    std::vector<double> keys;
    std::vector<double> lists;
    // Keys and lists alternate, so both sets of samples come from the same stretch of time and the
    // same load.
    for (int i = 0; i < roundTrips; ++i) {
        const Json input = control.make("input", {{"sessionID", session["id"]},
                                                  {"generation", session["generation"]},
                                                  {"controlEpoch", session["controlEpoch"]},
                                                  {"data", encoded("x")},
                                                  {"source", "human"},
                                                  {"inputSequence", ++sequence}});
        auto start = Clock::now();
        control.send(input);
        bool echoed = false;
        while (!echoed) {
            auto push = subscriber.receive(std::chrono::seconds(10));
            if (!push)
                break;
            echoed = bytesOf(*push).find('x') != std::string::npos;
        }
        // A missing echo ends the run instead of storing the 10 s wait as if it were a round trip.
        if (!echoed) {
            state.SkipWithError("no echo");
            return;
        }
        keys.push_back(seconds(start));
        // The input's reply has to be gone before the list request below, which reads its own
        // reply from the same connection.
        control.receive(std::chrono::seconds(10)); // the input's reply

        start = Clock::now();
        if (control.request("list").value("sessions", Json::array()).size() != 64) {
            state.SkipWithError("list failed");
            return;
        }
        lists.push_back(seconds(start));
    }
    // The names are put together from parts: idle_ with key_ and p99_us gives idle_key_p99_us, the
    // name the caller looks up for its ratios.
    reportLatencies(state, keys, (std::string(prefix) + "key_").c_str());
    reportLatencies(state, lists, (std::string(prefix) + "list_").c_str());
}

// One session typed into and listed while 63 others sit idle, then while the same 63 print
// flat out; with every session watched by a subscriber that reads all it is sent (as the
// application's tabs do), or with nobody watching the 63.
void keystrokeAndListBesideSixtyThreeSessions(benchmark::State& state)
{
    // The benchmark's argument: 1 gives each of the 63 sessions a subscriber, 0 leaves them
    // unwatched. The typed session has its own subscriber in both cases.
    const bool watched = state.range(0) != 0;
    for (auto _ : state) {
        TempRoot root;
        Daemon daemon(root.path());
        Connection control = daemon.connect();
        std::vector<Json> others;
        std::vector<Connection> subscribers;
        for (int i = 0; i < 63; ++i) {
            const Json created = control.request(
                "create",
                {{"launch", launchOf({"/bin/sh", "-c", "read go; exec yes 'sixty-three sessions printing at once'"})}});
            if (created.value("ok", false) != true) {
                state.SkipWithError("create failed");
                return;
            }
            others.push_back(created["session"]);
            if (watched) {
                subscribers.push_back(daemon.connect());
                subscribers.back().send(subscribers.back().make(
                    "subscribe", {{"sessionID", others.back()["id"]}, {"generation", others.back()["generation"]}}));
            }
        }
        const Json typed = control.request("create", {{"launch", launchOf({"/bin/cat"})}})["session"];
        // Kept out of the subscribers vector, because measureTypedSession() reads the echoes from
        // it and the drain would take them away.
        Connection typedSubscriber = daemon.connect();
        typedSubscriber.request("subscribe", {{"sessionID", typed["id"]}, {"generation", typed["generation"]}});

        // Created when the vector is complete. With nobody watching, the set is empty and the
        // thread only sleeps.
        SubscriberDrain drain(subscribers);

        std::uint64_t sequence = 0;
        measureTypedSession(state, control, typedSubscriber, typed, sequence, "idle_");
        // The newline completes the read in each shell and sets it printing. It is the first input
        // each of these sessions gets, so its sequence number is 1.
        for (const auto& other : others)
            control.request("input", {{"sessionID", other["id"]},
                                      {"generation", other["generation"]},
                                      {"controlEpoch", other["controlEpoch"]},
                                      {"data", encoded("\n")},
                                      {"source", "human"},
                                      {"inputSequence", 1}});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // Taken after the pause, so what was pushed while idle and while the sessions got going is
        // left out of the busy rate.
        const std::uint64_t receivedBefore = drain.received();
        const auto busyStart = Clock::now();
        measureTypedSession(state, control, typedSubscriber, typed, sequence, "busy_");
        const double busySeconds = seconds(busyStart);
        // Adds up the output offsets of all listed sessions, the typed one included; a session
        // without the field counts as 0. This shows that the others did print, even when nobody
        // was subscribed to them.
        std::uint64_t printed = 0;
        for (const auto& s : control.request("list").value("sessions", Json::array()))
            printed += s.value("outputOffset", std::uint64_t{0});
        drain.stop();
        state.counters["busy_printed_MB"] = static_cast<double>(printed) / 1e6;
        if (watched)
            state.counters["busy_subscribers_MBps"] = static_cast<double>(drain.received() - receivedBefore)
                                                      / busySeconds / 1e6;
        // Looks the names up with count(), because reading a missing one through [] would add it
        // with the value 0. The list figures need no check of their own, as they are written
        // together with the key figures. 500 us busy over 200 us idle gives 2.5.
        if (state.counters.count("idle_key_p99_us") && state.counters.count("busy_key_p99_us")) {
            state.counters["key_p99_busy_over_idle"] = state.counters["busy_key_p99_us"]
                                                       / state.counters["idle_key_p99_us"];
            state.counters["list_p99_busy_over_idle"] = state.counters["busy_list_p99_us"]
                                                        / state.counters["idle_list_p99_us"];
        }
    }
}

} // namespace

// Registered first, and run once watched and once unwatched. A single iteration is enough, as each
// pass takes 300 samples in each phase on a daemon of its own.
BENCHMARK(keystrokeAndListBesideSixtyThreeSessions)
    ->ArgName("watched")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(outputThroughput)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(keystrokeRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(listWhileSixtyFourSessionsPrint)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
