// The bridge around real child processes: shell scripts standing in for a tool, and the real
// lrzsz sz and rz joined to each other through two bridges.
#include "app/features/zmodem/ZModemBridgeProcess.h"
#include "app/features/zmodem/ZModemLocalTool.h"

#include "common/Date.h"
#include "common/Uuid.h"
#include "common/tests/RandomBytes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>

namespace corvane {
namespace {

namespace fs = std::filesystem;
// Seconds, not a fixed delay: a wait ends as soon as its condition holds. When the limit passes,
// the test fails on its ASSERT_TRUE instead of hanging.
constexpr double patience = 30;

// What one bridge reported, in order, from whichever thread.
struct Record {
    // Guards every field below. The callbacks take it on the thread that calls them, and the tests
    // take it themselves when they read a record that may still change.
    std::mutex lock;
    std::condition_variable changed;
    std::string output;
    std::vector<TerminalFileTransferProgress> progress;
    int exits = 0;
    std::int32_t status = 0;
    ZModemBridgeEndReason reason = ZModemBridgeEndReason::none;
    // A copy of the output taken inside the exit callback, so a test can tell bytes that came
    // before the exit from bytes that came after it.
    std::string outputAtExit;

    // The callbacks hold a bare pointer to this record, so it must outlive the calls. The tests
    // declare the record before the bridge, which destroys it after their own reference to the
    // bridge.
    ZModemBridgeProcess::Output onOutput()
    {
        return [this](std::string bytes) {
            std::lock_guard guard(lock);
            output += bytes;
            changed.notify_all();
        };
    }
    ZModemBridgeProcess::Progress onProgress()
    {
        return [this](TerminalFileTransferProgress p) {
            std::lock_guard guard(lock);
            progress.push_back(std::move(p));
            changed.notify_all();
        };
    }
    ZModemBridgeProcess::Exit onExit()
    {
        return [this](std::int32_t s, ZModemBridgeEndReason r) {
            std::lock_guard guard(lock);
            ++exits;
            status = s;
            reason = r;
            outputAtExit = output;
            changed.notify_all();
        };
    }
    // The condition runs with the lock held: it may read the fields directly, but must not take
    // the lock again, since std::mutex is not recursive. The result is false once the patience has
    // run out.
    bool waitUntil(const std::function<bool()>& done)
    {
        std::unique_lock guard(lock);
        // The condition is checked before the first sleep, so a change that came before this call
        // is not missed.
        return changed.wait_for(guard, std::chrono::duration<double>(patience), done);
    }
};

// Runs the script with sh -c. An idle timeout of 0 means no limit, and without a folder none is
// asked for.
std::shared_ptr<ZModemBridgeProcess> shell(Record& record, const std::string& script, double idleTimeout = 0,
                                           std::optional<std::string> folder = std::nullopt)
{
    return ZModemBridgeProcess::make("/bin/sh", {"-c", script}, folder, record.onOutput(), record.onProgress(),
                                     idleTimeout, record.onExit());
}

TEST(ZModemBridgeProcess, drainsTheLastOutputBeforeTheExit)
{
    Record record;
    // The script ends right after printing, so the exit competes with output still in the pipe.
    // The line on standard error must not show up in the output, which has to be exactly the two
    // words.
    auto bridge = shell(record, "printf 'last words'; printf 'Sending: /x/y/report.pdf\\n' >&2; exit 3");
    ASSERT_TRUE(record.waitUntil([&] { return record.exits > 0; }));
    EXPECT_EQ(record.outputAtExit, "last words");
    EXPECT_EQ(record.status, 3);
    EXPECT_EQ(record.reason, ZModemBridgeEndReason::none);
    EXPECT_FALSE(bridge->isAcceptingRemoteBytes());

    // The drain is bounded: a process the tool left behind holds its output open.
    Record orphaned;
    // The background sleep inherits standard output and keeps the pipe open for 60 seconds. The
    // exit is waited for only 30, so a bridge that waited for end of file would fail here.
    auto leaving = shell(orphaned, "sleep 60 & printf 'before the end'; exit 0");
    ASSERT_TRUE(orphaned.waitUntil([&] { return orphaned.exits > 0; }));
    EXPECT_EQ(orphaned.outputAtExit, "before the end");
    EXPECT_EQ(orphaned.status, 0);
}

TEST(ZModemBridgeProcess, relaysRemoteBytesAndReportsProgress)
{
    Record record;
    // head ends only after six bytes, so the script goes past it once both writes have arrived.
    // The file name is printed first, which gives the test something to wait for before it writes.
    auto bridge = shell(record, "printf 'Sending: /home/u/report.pdf\\n' >&2; head -c 6; "
                                "printf '\\rBytes Sent: 1024/4096' >&2; sleep 0.2; exit 0");
    ASSERT_TRUE(record.waitUntil([&] { return !record.progress.empty(); }));
    bridge->write("abc");
    // An empty write must neither add bytes nor end the input. If it closed the pipe, head would
    // stop at "abc".
    bridge->write("");
    bridge->write("def");
    ASSERT_TRUE(record.waitUntil([&] { return record.exits > 0; }));
    EXPECT_EQ(record.outputAtExit, "abcdef");
    ASSERT_FALSE(record.progress.empty());
    EXPECT_EQ(record.progress.front().fileName, "report.pdf");
    // 1024 of 4096 bytes is 0.25, so percent is a fraction of one, not of a hundred.
    EXPECT_EQ(record.progress.back().percent, 0.25);
    // The byte count line names no file, so the name has to be carried over from the earlier line.
    EXPECT_EQ(record.progress.back().fileName, "report.pdf");
}

TEST(ZModemBridgeProcess, cancelKeepsTheFirstReasonAndAlwaysSendsTheAbort)
{
    const auto& abort = ZModemBridgeProcess::cancelSequence();
    // Eight CAN bytes followed by eight backspaces, 16 bytes in all.
    std::string expected(8, '\x18');
    expected.append(8, '\x08');
    EXPECT_EQ(abort, expected);

    Record record;
    // exec puts sleep in the place of the shell, so the signal reaches the process that would
    // otherwise keep running for a minute.
    auto bridge = shell(record, "exec sleep 60");
    bridge->cancel(ZModemBridgeEndReason::userCancelled);
    // The second call changes nothing about the reason but sends the sequence again, hence two
    // aborts, 32 bytes, before the exit.
    bridge->cancel(ZModemBridgeEndReason::timedOut);
    EXPECT_FALSE(bridge->isAcceptingRemoteBytes());
    ASSERT_TRUE(record.waitUntil([&] { return record.exits > 0; }));
    EXPECT_EQ(record.reason, ZModemBridgeEndReason::userCancelled);
    EXPECT_EQ(record.outputAtExit, abort + abort);
    // Death by a signal is reported the way a shell does it: 128 plus the signal number, 143 for
    // SIGTERM.
    EXPECT_EQ(record.status, 128 + SIGTERM);

    // The output is checked without a wait, so the abort must have been passed on by the time
    // cancel returns. The record's lock is taken only afterwards, because the output callback
    // needs it.
    bridge->cancel(ZModemBridgeEndReason::userCancelled);
    std::lock_guard guard(record.lock);
    EXPECT_EQ(record.output, abort + abort + abort) << "sent again after the exit";
    EXPECT_EQ(record.exits, 1);
}

TEST(ZModemBridgeProcess, endsASilentToolAfterTheIdleTimeout)
{
    Record stalled;
    // sleep prints nothing, so 0.3 seconds of silence end it. The abort is sent once, with nobody
    // calling cancel.
    auto bridge = shell(stalled, "exec sleep 60", 0.3);
    ASSERT_TRUE(stalled.waitUntil([&] { return stalled.exits > 0; }));
    EXPECT_EQ(stalled.reason, ZModemBridgeEndReason::timedOut);
    EXPECT_EQ(stalled.outputAtExit, ZModemBridgeProcess::cancelSequence());

    // Without a time-out a silent tool is left to end by itself.
    Record quiet;
    auto patient = shell(quiet, "sleep 1; exit 0", 0);
    ASSERT_TRUE(quiet.waitUntil([&] { return quiet.exits > 0; }));
    EXPECT_EQ(quiet.reason, ZModemBridgeEndReason::none);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_TRUE(quiet.outputAtExit.empty());
}

TEST(ZModemBridgeProcess, aToolThatClosedItsInputIsEndedOnTheNextWrite)
{
    Record record;
    // The word is printed after standard input is closed, so seeing it proves that the pipe has no
    // reader left. The sleep that follows would not end by itself within the wait.
    auto bridge = shell(record, "exec 0<&-; printf closed; exec sleep 60");
    ASSERT_TRUE(record.waitUntil([&] { return record.output == "closed"; }));
    bridge->write("for nobody");
    ASSERT_TRUE(record.waitUntil([&] { return record.exits > 0; }));
    // The tool is ended with SIGTERM, yet this counts neither as a cancel nor as a timeout, so the
    // reason stays none.
    EXPECT_EQ(record.reason, ZModemBridgeEndReason::none);
    EXPECT_EQ(record.status, 128 + SIGTERM);
    EXPECT_FALSE(bridge->isAcceptingRemoteBytes());
}

TEST(ZModemBridgeProcess, aToolThatCannotStartThrowsAndCallsNothing)
{
    Record record;
    EXPECT_THROW(ZModemBridgeProcess::make("/nonexistent/sz", {}, std::nullopt, record.onOutput(), record.onProgress(),
                                           30, record.onExit()),
                 std::system_error);
    // The shell itself exists here, so only the working folder can make the start fail. It has to
    // surface as the same exception, not as an exit status.
    EXPECT_THROW(shell(record, "exit 0", 30, "/nonexistent-folder"), std::system_error);
    // Nothing was started, so nothing is left to call back.
    std::lock_guard guard(record.lock);
    EXPECT_EQ(record.exits, 0);
    EXPECT_TRUE(record.output.empty());
}

TEST(ZModemBridgeProcess, theToolWritesNoFurtherAheadThanItsOutputIsPassedOn)
{
    Record record;
    // Must be well above maxOutputInFlight plus 65536. A smaller total would let the tool finish
    // before it is ever held back.
    const std::size_t total = 5'000'000;
    auto bridge = shell(record, "head -c " + std::to_string(total) + " /dev/zero; exit 0");
    ASSERT_TRUE(record.waitUntil([&] { return record.output.size() >= ZModemBridgeProcess::maxOutputInFlight; }));
    {
        std::lock_guard guard(record.lock);
        // The limit may be overshot by the read that reaches it, but by less than 65536 bytes.
        EXPECT_LT(record.output.size(), ZModemBridgeProcess::maxOutputInFlight + 65536u);
        EXPECT_EQ(record.exits, 0) << "the tool waits for its output to be passed on";
    }
    // Passed on as it comes, the rest follows.
    std::size_t delivered = 0;
    // The condition also does the acknowledging, each time the record changes. Only the growth is
    // reported: at 1,000,000 bytes with 900,000 delivered it passes on 100,000. It runs with the
    // record's lock held, so outputDelivered must not call the output callback on this thread.
    ASSERT_TRUE(record.waitUntil([&] {
        if (record.output.size() > delivered) {
            bridge->outputDelivered(record.output.size() - delivered);
            delivered = record.output.size();
        }
        return record.exits > 0;
    }));
    EXPECT_EQ(record.outputAtExit.size(), total);
    EXPECT_EQ(record.status, 0);
}

TEST(ZModemBridgeProcess, joinsTheRealSzAndRzByteForByte)
{
    const auto sz = ZModemLocalTool::find("sz");
    const auto rz = ZModemLocalTool::find("rz");
    ASSERT_TRUE(sz && rz) << "lrzsz is installed by scripts/setup.sh";
    const auto folder = fs::temp_directory_path() / ("corvane-zmodem-bridge-" + Uuid::random().toString());
    fs::create_directories(folder / "in");
    const auto payload = testing::randomBytes(300'000, 7);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // sz opens it.
    std::ofstream(folder / "payload.bin", std::ios::binary) << payload;

    Record sender;
    Record receiver;
    std::shared_ptr<ZModemBridgeProcess> to;
    std::shared_ptr<ZModemBridgeProcess> from;
    // Guards the two pointers, which this thread sets and resets while the callbacks read them.
    std::mutex wiring;
    // Each bridge's output is written to the other and passed on at once.
    auto forward = [&wiring](std::shared_ptr<ZModemBridgeProcess>& target, std::shared_ptr<ZModemBridgeProcess>& self,
                             Record& record) {
        // The pointers are captured by reference because they are still null when the callbacks
        // are made. The size is acknowledged before the bytes are moved into the other bridge, as
        // a moved string no longer has a dependable size.
        return [&wiring, &target, &self, &record](std::string bytes) {
            record.onOutput()(bytes);
            std::lock_guard guard(wiring);
            if (self)
                self->outputDelivered(bytes.size());
            if (target)
                target->write(std::move(bytes));
        };
    };
    {
        // Held over both starts. rz may speak before sz exists; its callback then waits here until
        // both pointers are set, where it would otherwise find no target and drop the bytes.
        std::lock_guard guard(wiring);
        to = ZModemBridgeProcess::make(*rz, {"-E", "-R", "-vv"}, (folder / "in").string(), forward(from, to, receiver),
                                       receiver.onProgress(), 30, receiver.onExit());
        from = ZModemBridgeProcess::make(*sz, {"-b", "-vv", (folder / "payload.bin").string()}, std::nullopt,
                                         forward(to, from, sender), sender.onProgress(), 30, sender.onExit());
    }
    ASSERT_TRUE(sender.waitUntil([&] { return sender.exits > 0; }));
    ASSERT_TRUE(receiver.waitUntil([&] { return receiver.exits > 0; }));
    EXPECT_EQ(sender.status, 0);
    EXPECT_EQ(receiver.status, 0);
    std::ifstream in(folder / "in" / "payload.bin", std::ios::binary);
    // Compared inside EXPECT_TRUE, so a mismatch does not print 300,000 bytes of binary data.
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == payload);
    {
        std::lock_guard guard(sender.lock);
        // The name is read only from a chunk whose last line names it, so it may not come.
        EXPECT_TRUE(std::all_of(sender.progress.begin(), sender.progress.end(),
                                [](const auto& p) { return !p.fileName || *p.fileName == "payload.bin"; }));
        EXPECT_TRUE(std::any_of(sender.progress.begin(), sender.progress.end(),
                                [](const auto& p) { return p.percent && *p.percent > 0; }));
    }
    {
        // A callback that still comes after this finds null pointers and only records its bytes.
        std::lock_guard guard(wiring);
        to.reset();
        from.reset();
    }
    fs::remove_all(folder);
}

TEST(ZModemLocalTool, searchesThePathOnceThenTheUsualFolders)
{
    const char* old = std::getenv("PATH");
    // Copied into a string, because setenv may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    ::setenv("PATH", "/usr/bin::/usr/bin/", 1);
    // The empty entry is dropped and "/usr/bin/" counts as the "/usr/bin" already listed. The
    // usual folders follow, without repeating it.
    EXPECT_EQ(ZModemLocalTool::searchDirectories(),
              (std::vector<std::string>{"/usr/bin", "/opt/homebrew/bin", "/usr/local/bin", "/bin"}));
    ::unsetenv("PATH");
    // With no PATH the usual folders keep their own order, so /usr/bin moves from first to third.
    EXPECT_EQ(ZModemLocalTool::searchDirectories(),
              (std::vector<std::string>{"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin", "/bin"}));
    EXPECT_EQ(ZModemLocalTool::find("sz"), "/usr/bin/sz");
    EXPECT_EQ(ZModemLocalTool::find("no-such-zmodem-tool"), std::nullopt);
    // Joined to /usr/bin this would reach the sz just found, so it is the slash in the name that
    // rules it out.
    EXPECT_EQ(ZModemLocalTool::find("../bin/sz"), std::nullopt);
    ::setenv("PATH", saved.c_str(), 1);
}

} // namespace
} // namespace corvane
