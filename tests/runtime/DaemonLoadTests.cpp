// The daemon under load: slow and stalled subscribers, many busy sessions, no descriptors left.
#include "tests/runtime/RuntimeTestClient.h"

#include "common/tests/DeterministicStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <sys/resource.h>

using namespace corvane::e2e;
using corvane::testing::deterministicStreamBytes;
using corvane::testing::deterministicStreamProgram;
using corvane::testing::sha256Hex;

namespace {

// Takes both values from the same copy of the session, because the daemon matches a request
// against the id and the generation together. A copy made before a restart therefore names the old
// generation.
Json subscribeFields(const Json& session)
{
    return {{"sessionID", session["id"]}, {"generation", session["generation"]}};
}

// The session's entry in `list`, asked on a connection of its own.
Json listed(Daemon& daemon, const Json& session)
{
    Connection c = daemon.connect();
    for (const auto& s : c.request("list").value("sessions", Json::array()))
        if (s["id"] == session["id"])
            return s;
    // A null Json means that the id is not in the list.
    return Json();
}

std::uint64_t outputOffset(Daemon& daemon, const Json& session)
{
    // Needs a session that is still listed. The default of 0 covers an entry without the field,
    // but value() on the null Json of an unlisted session throws.
    return listed(daemon, session).value("outputOffset", std::uint64_t{0});
}

// Looks for one entry that matches both the reason and whether the connection was subscribed. It
// asks on a fresh connection, so it can be polled while the test's other connections are stalled
// or in the middle of a stream.
bool disconnectRecorded(Daemon& daemon, const std::string& reason, bool subscribed)
{
    Connection c = daemon.connect();
    for (const auto& d : c.request("diagnostics").value("disconnects", Json::array()))
        if (d["reason"] == reason && d["subscribed"] == subscribed)
            return true;
    return false;
}

// CPU seconds the process has used, from the scheduler's own account.
double cpuSeconds(pid_t pid)
{
    // The first number in schedstat is the time spent on the CPU in nanoseconds, and the
    // extraction stops after it. Empty text leaves the result at 0.
    std::istringstream stat(readFile("/proc/" + std::to_string(pid) + "/schedstat"));
    double nanoseconds = 0;
    stat >> nanoseconds;
    return nanoseconds / 1e9;
}

// Counts the entries of the process's fd folder, one for each open descriptor. The descriptor used
// for reading the folder belongs to the test process, so it does not add to the daemon's count.
std::size_t openDescriptors(pid_t pid)
{
    const std::filesystem::path folder("/proc/" + std::to_string(pid) + "/fd");
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
}

// Sorts its own copy and picks the element at size times fraction, rounded down. With 20 samples,
// 0.5 gives index 10 and 0.99 gives 19.8, so index 19, the largest. The min keeps a fraction of 1
// inside the vector.
double percentile(std::vector<double> samples, double fraction)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1,
                            static_cast<std::size_t>(static_cast<double>(samples.size()) * fraction))];
}

} // namespace

// The program writes a digest of its stream to a file while the test reads the same stream slowly.
// Equal digests at the end show that no byte was lost, changed or moved.
TEST(DaemonLoad, subscriberSlowerThanTheProgramReceivesEveryByte)
{
    DaemonFixture f;
    const std::string script = f.root.base() + "/stream.py";
    const std::string digestPath = f.root.base() + "/stream.sha256";
    const std::string go = f.root.base() + "/go";
    {
        // The inner block closes the file, so the whole script is on disk before the session can
        // run it.
        std::ofstream out(script);
        out << deterministicStreamProgram;
    }
    // The program starts only once the subscription is in place, so nothing precedes it.
    const Json session = f.create(
        {"/bin/sh", "-c",
         "while [ ! -e " + go + " ]; do sleep 0.02; done; exec /usr/bin/python3 " + script + " " + digestPath});
    ASSERT_FALSE(session.is_null());
    Connection subscriber = f.daemon.connect();
    const Json first = subscriber.request("subscribe", subscribeFields(session));
    ASSERT_EQ(first["ok"], true);
    // Creating this file ends the shell's waiting loop. It has to come after the subscribe reply,
    // or output could run ahead of the subscription.
    std::ofstream(go).put('\n');

    // Read at 10 MB/s, far below what the program and the daemon manage.
    constexpr double bytesPerSecond = 10e6;
    // The subscribe reply can already carry output, so its bytes count as the start of the stream.
    std::string received = bytesOf(first);
    bool gap = false;
    const auto start = Clock::now();
    while (received.size() < deterministicStreamBytes) {
        auto push = subscriber.receive(std::chrono::seconds(60));
        ASSERT_TRUE(push.has_value()) << "subscriber dropped after " << received.size() << " bytes";
        ASSERT_EQ((*push)["ok"], true) << push->dump().substr(0, 300);
        // Remembers a gap reported by any push, not just by the last one.
        gap = gap || push->value("hasGap", false);
        received += bytesOf(*push);
        // The due time comes from the total received since the start, not from the last push, so a
        // late wake-up is made up for. After 5,000,000 bytes it is start plus 0.5 s, and a time
        // already past does not sleep at all.
        const auto due = start + std::chrono::duration<double>(static_cast<double>(received.size()) / bytesPerSecond);
        std::this_thread::sleep_until(std::chrono::time_point_cast<Clock::duration>(due));
    }
    EXPECT_FALSE(gap);
    // The loop ends at the expected size or beyond it, so this also catches surplus bytes.
    ASSERT_EQ(received.size(), deterministicStreamBytes);
    const auto deadline = Clock::now() + patience;
    // The last bytes can arrive before the program has written its digest file.
    while (!std::filesystem::exists(digestPath) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(sha256Hex(received), readFile(digestPath));
    EXPECT_FALSE(disconnectRecorded(f.daemon, "output_backpressure", true));
}

// Goes through four stages: the session comes to a stop, it stays stopped, the daemon drops the
// stalled subscriber, and output flows again. Each stage relies on the offset or the state found
// by the one before.
TEST(DaemonLoad, subscriberThatStopsReadingHoldsTheSessionUntilTheDeadlineDropsIt)
{
    DaemonFixture f;
    const Json session = f.create({"/usr/bin/yes", "corvane-stalled-subscriber-line"});
    ASSERT_FALSE(session.is_null());
    Connection stalled = f.daemon.connect();
    // Sends without waiting for the reply. Nothing is read from this connection at any point in
    // the test, so what the daemon writes to it piles up.
    ASSERT_TRUE(stalled.send(stalled.make("subscribe", subscribeFields(session))));

    // The session stops where the subscriber's unread output fills the journal: the child waits.
    std::uint64_t held = 0;
    int unchanged = 0;
    const auto deadline = Clock::now() + patience;
    // Two equal comparisons in a row count as stopped. Samples of 5, 9, 9 and 9 MB take the
    // counter through 0, 0, 1 and 2. Starting from the largest value keeps the first sample from
    // matching, even if it is 0.
    for (std::uint64_t last = ~0ull; unchanged < 2 && Clock::now() < deadline; last = held) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        held = outputOffset(f.daemon, session);
        unchanged = held == last ? unchanged + 1 : 0;
    }
    ASSERT_EQ(unchanged, 2) << "the session never stopped";
    // A session that had printed nothing would look stopped too, at offset 0.
    ASSERT_GT(held, 0u);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(outputOffset(f.daemon, session), held) << "nothing is read while the subscriber holds the session";
    EXPECT_EQ(f.control.request("list")["ok"], true) << "others are served meanwhile";
    EXPECT_TRUE(listed(f.daemon, session)["running"].get<bool>());

    // After the write deadline the subscriber is dropped and the session goes on printing.
    const auto dropBy = Clock::now() + std::chrono::seconds(30) + patience;
    bool dropped = false;
    while (!dropped && Clock::now() < dropBy) {
        dropped = disconnectRecorded(f.daemon, "write_deadline", true);
        if (!dropped)
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    ASSERT_TRUE(dropped);
    std::uint64_t resumed = held;
    const auto resumedBy = Clock::now() + patience;
    // Asks for more than 4 MiB, 4194304 bytes, beyond the held offset, so a few late bytes do not
    // pass for a session that is printing again.
    while (resumed <= held + 4 * 1048576 && Clock::now() < resumedBy) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        resumed = outputOffset(f.daemon, session);
    }
    EXPECT_GT(resumed, held + 4 * 1048576);
}

TEST(DaemonLoad, sessionWithoutSubscriberKeepsItsChildPrintingAHundredMegabytes)
{
    DaemonFixture f;
    // Zero bytes contain no line feed for the terminal to turn into CR LF, so the offset must end
    // at exactly the number of bytes that head wrote.
    const Json session = f.create({"/bin/sh", "-c", "head -c 100000000 /dev/zero"});
    ASSERT_FALSE(session.is_null());
    Json info;
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    while (Clock::now() < deadline) {
        // Waits for the exit and the full offset together, since either may show first. After a
        // timeout the checks below judge the last copy fetched.
        info = f.info(session["id"]);
        if (info.value("running", true) == false && info.value("outputOffset", std::uint64_t{0}) >= 100000000)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(info["exitStatus"], 0);
    EXPECT_EQ(info["outputOffset"], 100000000);
}

TEST(DaemonLoad, keystrokesAndListStayAnsweredWhileSixtyThreeSessionsPrint)
{
    DaemonFixture f;
    for (int i = 0; i < 63; ++i)
        ASSERT_FALSE(f.create({"/usr/bin/yes", "sixty-three sessions printing flat out"}).is_null()) << i;
    // The 64th session, and the one whose response times are measured.
    const Json typed = f.create({"/bin/cat"});
    ASSERT_FALSE(typed.is_null());
    Connection subscriber = f.daemon.connect();
    ASSERT_EQ(subscriber.request("subscribe", subscribeFields(typed))["ok"], true);

    std::vector<double> echoes;
    std::vector<double> lists;
    for (int i = 0; i < 20; ++i) {
        // The semicolon ends each key, so "k1;" is not found inside "k10;". There is no line feed,
        // so cat has no finished line to print and what comes back is the terminal's echo.
        const std::string key = "k" + std::to_string(i) + ";";
        const auto start = Clock::now();
        // Input sequences start at 1 and rise by one with each accepted input, hence i + 1.
        ASSERT_EQ(f.input(typed, key, static_cast<std::uint64_t>(i + 1))["ok"], true);
        ASSERT_NE(receiveUntil(subscriber, key).find(key), std::string::npos) << key;
        echoes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());

        const auto listStart = Clock::now();
        const Json list = f.control.request("list");
        lists.push_back(std::chrono::duration<double, std::milli>(Clock::now() - listStart).count());
        // The 63 printing sessions and the cat session make 64.
        ASSERT_EQ(list.value("sessions", Json::array()).size(), 64u);
    }
    // Figures only; the benchmark measures them properly.
    std::printf("with 63 sessions printing: input+echo median %.2f ms, p99 %.2f ms; list median %.2f ms, p99 %.2f ms\n",
                percentile(echoes, 0.5), percentile(echoes, 0.99), percentile(lists, 0.5), percentile(lists, 0.99));
}

// Subscribers of printing sessions that read all the time keep a pass busy with pushes; the
// session typed into is pushed first and between them. Every subscriber still gets its
// stream whole and in order, and the typed session's echo exactly once.
TEST(DaemonLoad, typedEchoAndEveryPrintingSubscriberStreamStayWholeWhileSubscribersReadFlatOut)
{
    DaemonFixture f;
    constexpr int printing = 8;
    std::vector<Json> sessions;
    for (int i = 0; i < printing; ++i) {
        // seq prints 1, 2, 3 and so on, so the reader knows which line is due and a lost, repeated
        // or misplaced byte shows up as a wrong number.
        sessions.push_back(f.create({"/usr/bin/seq", "1", "100000000"}));
        ASSERT_FALSE(sessions.back().is_null()) << i;
    }
    std::atomic<bool> stop = false;
    // Each reader writes to its own element of these two vectors, whose sizes stay fixed, and the
    // main thread reads them after the joins. That is why they need no lock, while the shared stop
    // flag is atomic.
    std::vector<std::string> faults(printing);
    std::vector<std::uint64_t> received(printing, 0);
    std::vector<std::thread> readers;
    for (int i = 0; i < printing; ++i) {
        // The index is captured by value, because the loop goes on changing its own i while the
        // thread runs.
        readers.emplace_back([&, i] {
            Connection subscriber = f.daemon.connect();
            Json push = subscriber.request("subscribe", subscribeFields(sessions[static_cast<std::size_t>(i)]));
            std::uint64_t expected = 1;
            std::string line;
            std::uint64_t offset = 0;
            while (!stop && faults[static_cast<std::size_t>(i)].empty()) {
                if (push.value("ok", false) != true || push.value("hasGap", false)) {
                    faults[static_cast<std::size_t>(i)] = "push: " + push.dump().substr(0, 200);
                    break;
                }
                const std::string bytes = bytesOf(push);
                const std::uint64_t end = push["cursor"].value("offset", std::uint64_t{0});
                // The cursor gives the stream position after the push, so it must equal the
                // previous position plus the bytes carried. After a push ending at 100, one with
                // 50 bytes has to end at 150.
                if (end != offset + bytes.size()) {
                    faults[static_cast<std::size_t>(i)] = "push of " + std::to_string(bytes.size()) + " bytes ends at "
                                                          + std::to_string(end) + ", after " + std::to_string(offset);
                    break;
                }
                offset = end;
                received[static_cast<std::size_t>(i)] = offset;
                for (const char c : bytes) {
                    if (c == '\r') // the terminal ends lines with CR LF
                        continue;
                    if (c != '\n') {
                        line += c;
                        continue;
                    }
                    if (line != std::to_string(expected)) {
                        faults[static_cast<std::size_t>(i)] = "line " + line + " where " + std::to_string(expected)
                                                              + " was due";
                        // Leaves just the loop over the bytes. The reader waits for one more push
                        // before the outer loop sees the fault and ends.
                        break;
                    }
                    line.clear();
                    ++expected;
                }
                auto next = subscriber.receive(std::chrono::seconds(5));
                if (!next) {
                    faults[static_cast<std::size_t>(i)] = "no push for 5 s";
                    break;
                }
                push = std::move(*next);
            }
        });
    }

    const Json typed = f.create({"/bin/cat"});
    ASSERT_FALSE(typed.is_null());
    Connection subscriber = f.daemon.connect();
    Json push = subscriber.request("subscribe", subscribeFields(typed));
    ASSERT_EQ(push["ok"], true);
    std::string echoed = bytesOf(push);
    std::string typedKeys;
    for (int i = 0; i < 30; ++i) {
        const std::string key = "k" + std::to_string(i) + ";";
        typedKeys += key;
        ASSERT_EQ(f.input(typed, key, static_cast<std::uint64_t>(i + 1))["ok"], true);
        // Waits for just the part still missing. With "k0;" echoed and "k0;k1;" typed, that is
        // "k1;".
        echoed += receiveUntil(subscriber, typedKeys.substr(echoed.size()));
        ASSERT_EQ(echoed, typedKeys) << "after " << key;
    }
    // The terminal echoes each key once: nothing more arrives.
    while (const auto more = subscriber.receive(std::chrono::milliseconds(300)))
        echoed += bytesOf(*more);
    EXPECT_EQ(echoed, typedKeys);

    stop = true;
    // The readers must have ended before their results are read.
    for (auto& reader : readers)
        reader.join();
    for (int i = 0; i < printing; ++i) {
        EXPECT_EQ(faults[static_cast<std::size_t>(i)], "") << "subscriber " << i;
        // A reader stopped before its first bytes would report no fault either.
        EXPECT_GT(received[static_cast<std::size_t>(i)], 0u) << "subscriber " << i;
    }
}

TEST(DaemonLoad, outOfDescriptorsNewClientsAreClosedWhileSessionsGoOnAndTheLoopRests)
{
    DaemonFixture f;
    const Json session = f.create({"/bin/cat"});
    ASSERT_FALSE(session.is_null());
    Connection subscriber = f.daemon.connect();
    ASSERT_EQ(subscriber.request("subscribe", subscribeFields(session))["ok"], true);

    // Room for two more descriptors at most (fewer where numbers below are taken).
    rlimit limit{};
    // With no new limit given, prlimit just reads the current one, which is kept for restoring at
    // the end.
    ASSERT_EQ(prlimit(f.daemon.pid(), RLIMIT_NOFILE, nullptr, &limit), 0);
    rlimit tight = limit;
    // Lowers the soft limit and leaves the hard one, so it can be raised again later. If
    // descriptors 0 to 19 are open, the limit becomes 22, which leaves 20 and 21.
    tight.rlim_cur = openDescriptors(f.daemon.pid()) + 2;
    ASSERT_EQ(prlimit(f.daemon.pid(), RLIMIT_NOFILE, &tight, nullptr), 0);

    std::vector<Connection> extra;
    bool closed = false;
    for (int i = 0; i < 10 && !closed; ++i) {
        // The connections are kept in the vector so that those the daemon accepted go on using up
        // its descriptors.
        extra.push_back(f.daemon.connect());
        ASSERT_TRUE(extra.back().connected());
        // Connecting can succeed before the daemon accepts, so the missing reply is what tells a
        // refused client from a served one.
        closed = !extra.back().request("list").contains("ok");
    }
    EXPECT_TRUE(closed) << "a connection past the limit is closed unanswered";

    // No connection left waiting to spin on: the loop sleeps in poll.
    const double before = cpuSeconds(f.daemon.pid());
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // A loop that kept spinning would use close to 2 s of CPU time over this pause.
    EXPECT_LT(cpuSeconds(f.daemon.pid()) - before, 0.5);

    // The session and the connections made before go on as before.
    ASSERT_EQ(f.input(session, "still here\n", 1)["ok"], true);
    EXPECT_NE(receiveUntil(subscriber, "still here").find("still here"), std::string::npos);
    EXPECT_EQ(f.control.request("list")["ok"], true);

    ASSERT_EQ(prlimit(f.daemon.pid(), RLIMIT_NOFILE, &limit, nullptr), 0);
    EXPECT_EQ(f.daemon.connect().request("list")["ok"], true) << "new clients are served once descriptors are free";
}
