/*
 * Runs real child programs under a LocalProcess and checks what its delegate sees: output, exit
 * status, launch failures, answers to sends and dump files. A Harness pairs one process with a
 * Recorder, whose callbacks store each report under a mutex and signal a condition variable. Test
 * bodies start a child, block in waitFor until the expected report is there, and then compare the
 * stored values; waiting comes first because callbacks may run on other threads. Holding the
 * recorder's gate shut blocks the delivering thread, which imitates a slow consumer.
 */
#include "Vorlith/io/LocalProcess.h"

#include "common/SerialQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vorlith;
using namespace std::chrono_literals;

namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Records everything a process reports. Output can be held back with the gate.
class Recorder : public LocalProcessDelegate {
public:
    // Copies the output seen so far under the same lock that append takes, so outputAtExit shows
    // what had arrived before the exit report and leaves out anything later.
    void childExited(LocalProcess&, std::optional<std::int32_t> exitCode) override
    {
        std::lock_guard guard(mutex);
        exits.push_back(exitCode);
        outputAtExit = output;
        changed.notify_all();
    }
    void launchFailed(LocalProcess& source, const LocalProcessError& error) override
    {
        // The mutex is not yet held here: the default report comes back as output through append,
        // which locks the same non-recursive mutex.
        if (useDefaultLaunchFailed) {
            LocalProcessDelegate::launchFailed(source, error);
            return;
        }
        std::lock_guard guard(mutex);
        failures.push_back(error);
        changed.notify_all();
    }
    void outputReceived(std::vector<std::uint8_t> bytes) override { append(bytes.data(), bytes.size()); }
    winsize currentWindowSize() override { return size; }

    // Blocks the calling thread while the gate is shut. The wait gives up the mutex, so a test can
    // still inspect the recorder, and the bytes are copied before returning, which borrowed memory
    // needs.
    void append(const std::uint8_t* bytes, std::size_t count)
    {
        std::unique_lock lock(mutex);
        gate.wait(lock, [&] { return open; });
        output.append(reinterpret_cast<const char*>(bytes), count);
        changed.notify_all();
    }

    // Evaluates the condition with the mutex held, on entry and after each signal, and returns its
    // value, false after 20 seconds without success. Conditions therefore read the fields
    // directly; calling text() or setGate() inside one would lock the mutex a second time.
    bool waitFor(const std::function<bool()>& condition)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 20s, condition);
    }
    bool waitForExit()
    {
        // An exit recorded earlier satisfies this at once, so a test with a second launch waits
        // for exits.size() == 2 instead.
        return waitFor([&] { return !exits.empty(); });
    }
    std::string text()
    {
        std::lock_guard guard(mutex);
        return output;
    }
    void setGate(bool value)
    {
        std::lock_guard guard(mutex);
        open = value;
        gate.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed, gate;
    bool open = true;
    bool useDefaultLaunchFailed = false;
    winsize size{24, 80, 0, 0};
    std::string output;
    std::string outputAtExit;
    // An entry without a value is a child that was ended by a signal; an empty list means no exit
    // was reported.
    std::vector<std::optional<std::int32_t>> exits;
    std::vector<LocalProcessError> failures;
};

// Also takes output as borrowed bytes.
class BorrowingRecorder : public Recorder, public LocalProcessBorrowedDataDelegate {
public:
    void borrowedOutputReceived(const std::uint8_t* bytes, std::size_t count) override
    {
        ++borrowedChunks;
        append(bytes, count);
    }
    std::atomic<int> borrowedChunks{0};
};

// queued passes false as the third argument of LocalProcess::create, the other two pass true.
// directBorrowed differs from direct in the recorder, which also implements the borrowed-data
// interface.
enum class Delivery { queued, direct, directBorrowed };

// Members are destroyed in reverse order, so the process reference is released before the
// recorder's.
struct Harness {
    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<LocalProcess> process;

    explicit Harness(Delivery delivery = Delivery::queued, LocalProcess::DuplicateDescriptor duplicate = {})
    {
        recorder = delivery == Delivery::directBorrowed ? std::make_shared<BorrowingRecorder>()
                                                        : std::make_shared<Recorder>();
        process = LocalProcess::create(recorder, nullptr, delivery != Delivery::queued, std::move(duplicate));
    }

    // No value in the result means that the launch was accepted. Whether the script itself worked
    // shows later, in the exit code.
    std::optional<LocalProcessError> sh(const std::string& script,
                                        std::optional<std::vector<std::string>> environment = std::nullopt)
    {
        return process->launch("/bin/sh", {"-c", script}, std::move(environment));
    }
};

// Builds printable text from '!' to 'z' without line ends, so the terminal's newline translation
// leaves its length alone. The term i * 7 repeats every 90 bytes; i / 4093 shifts it in each new
// block, which helps expose lost or swapped pieces. Index 1 gives 33 + 7 = 40, '('; index 4093
// gives 28652 % 90 = 32, so 'A', where the plain cycle would give '@'.
std::string pattern(std::size_t size)
{
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>('!' + (i * 7 + i / 4093) % 90);
    return data;
}

// A file in a fresh temporary folder, removed with the fixture.
struct TempFile {
    std::filesystem::path folder, path;
    explicit TempFile(const std::string& contents)
    {
        // mkdtemp overwrites the X characters in place, so the template has to be a writable
        // array.
        char templ[] = "/tmp/vorlith-io-XXXXXX";
        folder = mkdtemp(templ);
        path = folder / "data";
        // The unnamed stream is destroyed at the end of the statement, which flushes the contents
        // before a child can read the file.
        std::ofstream(path, std::ios::binary) << contents;
    }
    ~TempFile() { std::filesystem::remove_all(folder); }
};

// Signal 0 tests for existence without sending anything. A dead child that has not been reaped
// still has its pid, so true means it was also collected. Gives up after 2000 tries of 5 ms, about
// 10 seconds.
bool processGone(pid_t pid)
{
    for (int i = 0; i < 2000; ++i) {
        if (kill(pid, 0) != 0 && errno == ESRCH)
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

} // namespace

TEST(LocalProcess, outputReachesTheDelegateInEveryDeliveryModeBeforeTheExitIsReported)
{
    for (auto delivery : {Delivery::queued, Delivery::direct, Delivery::directBorrowed}) {
        Harness h(delivery);
        ASSERT_EQ(h.sh("printf 'hello from the child'; exit 3"), std::nullopt);
        ASSERT_TRUE(h.recorder->waitForExit());
        EXPECT_EQ(h.recorder->exits, (std::vector<std::optional<std::int32_t>>{3}));
        EXPECT_EQ(h.recorder->outputAtExit, "hello from the child") << static_cast<int>(delivery);
        // By the time the exit has been reported the process is idle again: no pid and no
        // descriptor.
        EXPECT_FALSE(h.process->isChildActive());
        EXPECT_EQ(h.process->shellPid(), 0);
        EXPECT_EQ(h.process->childfd(), -1);
        if (delivery == Delivery::directBorrowed) {
            EXPECT_GT(static_cast<BorrowingRecorder&>(*h.recorder).borrowedChunks.load(), 0);
        }
    }
}

TEST(LocalProcess, exitStatusIsTheChildsCodeOrNoneWhenASignalEndedIt)
{
    struct Case {
        std::string executable;
        std::vector<std::string> arguments;
        std::optional<std::int32_t> expected;
    };
    // $$ is the shell's own pid, so it ends itself by the signal and leaves no exit code. 255 is
    // the largest code an exit status can carry.
    const Case cases[] = {
        {"/bin/sh", {"-c", "exit 0"}, 0},
        {"/bin/sh", {"-c", "exit 255"}, 255},
        {"/bin/sh", {"-c", "kill -KILL $$"}, std::nullopt},
        {"/bin/sh", {"-c", "kill -TERM $$"}, std::nullopt},
        // execve fails in the child: no launch failure, an exit with 127.
        {"/nonexistent/program", {}, 127},
        {"/etc/hostname", {}, 127},
    };
    for (const auto& c : cases) {
        Harness h;
        ASSERT_EQ(h.process->launch(c.executable, c.arguments), std::nullopt);
        ASSERT_TRUE(h.recorder->waitForExit()) << c.executable;
        EXPECT_EQ(h.recorder->exits.front(), c.expected) << c.executable << " " << c.arguments.back();
        EXPECT_TRUE(h.recorder->failures.empty());
    }
}

TEST(LocalProcess, catEchoesSentInputAndEndsOnEndOfFile)
{
    Harness h(Delivery::direct);
    ASSERT_EQ(h.process->launch("/bin/cat", {}), std::nullopt);
    std::promise<LocalProcess::SendResult> sent;
    h.process->send(bytesOf("hello\n"), [&](const LocalProcess::SendResult& r) { sent.set_value(r); });
    EXPECT_EQ(std::get<std::size_t>(sent.get_future().get()), 6u);
    // The line discipline echoes the line, then cat writes it back.
    ASSERT_TRUE(h.recorder->waitFor([&] { return h.recorder->output == "hello\r\nhello\r\n"; })) << h.recorder->text();
    // 0x04 on an empty line is the terminal's end-of-file character: cat's read returns 0 and it
    // exits with code 0.
    h.process->send(bytesOf("\x04"));
    ASSERT_TRUE(h.recorder->waitForExit());
    EXPECT_EQ(h.recorder->exits.front(), 0);
    // 6 bytes for the line plus 1 for the end-of-file character, in two sends.
    EXPECT_EQ(h.process->counterValues().totalWritten, 7u);
    EXPECT_EQ(h.process->counterValues().sendCount, 2u);
}

TEST(LocalProcess, sendWithoutAChildFailsAtOnceAndEmptySendsUseNoId)
{
    Harness h;
    // A plain variable without a lock is enough because these sends complete before send returns;
    // each ASSERT_TRUE(result) checks that.
    std::optional<LocalProcess::SendResult> result;
    h.process->send(bytesOf(""), [&](const LocalProcess::SendResult& r) { result = r; });
    ASSERT_TRUE(result);
    EXPECT_EQ(std::get<LocalProcessError>(*result), LocalProcessError::notRunning());

    ASSERT_EQ(h.process->launch("/bin/cat", {}), std::nullopt);
    result.reset();
    h.process->send(bytesOf(""), [&](const LocalProcess::SendResult& r) { result = r; });
    ASSERT_TRUE(result);
    EXPECT_EQ(std::get<std::size_t>(*result), 0u);
    EXPECT_EQ(h.process->counterValues().sendCount, 0u);
    h.process->requestTermination();
    ASSERT_TRUE(h.recorder->waitForExit());

    result.reset();
    h.process->send(bytesOf("late"), [&](const LocalProcess::SendResult& r) { result = r; });
    ASSERT_TRUE(result);
    EXPECT_EQ(std::get<LocalProcessError>(*result), LocalProcessError::notRunning());
}

TEST(LocalProcess, aSecondLaunchIsRefusedUntilTheExitIsDeliveredThenStartsTheNextGeneration)
{
    Harness h;
    ASSERT_EQ(h.process->launch("/bin/cat", {}), std::nullopt);
    const pid_t first = h.process->shellPid();
    EXPECT_GT(first, 0);
    // The refused launch must leave the first child alone: same pid, and none of its text in the
    // output checked at the end.
    EXPECT_EQ(h.sh("printf second"), LocalProcessError::alreadyRunning());
    EXPECT_EQ(h.process->shellPid(), first);

    h.process->send(bytesOf("\x04"));
    ASSERT_TRUE(h.recorder->waitForExit());
    EXPECT_FALSE(h.process->isReportPending());

    ASSERT_EQ(h.sh("printf second; exit 7"), std::nullopt);
    EXPECT_NE(h.process->shellPid(), first);
    // The first exit is still in the list, so waitForExit would return too early here.
    ASSERT_TRUE(h.recorder->waitFor([&] { return h.recorder->exits.size() == 2; }));
    EXPECT_EQ(h.recorder->exits[1], 7);
    EXPECT_EQ(h.recorder->output, "second");
}

TEST(LocalProcess, requestTerminationEndsTheChildAndDoesNothingWhenIdle)
{
    Harness h;
    // Without a child the request is a no-op and does not block the launch that follows.
    h.process->requestTermination();
    EXPECT_FALSE(h.process->isChildActive());
    ASSERT_EQ(h.process->launch("/bin/cat", {}), std::nullopt);
    h.process->requestTermination();
    ASSERT_TRUE(h.recorder->waitForExit());
    EXPECT_EQ(h.recorder->exits.front(), std::nullopt);
}

TEST(LocalProcess, theWindowSizeComesFromTheDelegateAndFollowsResizes)
{
    Harness h(Delivery::direct);
    // The last line comes right before the exit: on a loaded machine reading it can take
    // longer than the usual half second of draining.
    h.process->setDrainTimeout(20);
    h.recorder->size = {30, 100, 0, 0};
    EXPECT_FALSE(h.process->resizeWindow({40, 120, 0, 0})); // no child yet
    // stty size prints rows, then columns. The shell stays blocked in read until the newline is
    // sent, which puts the second stty after the resize.
    ASSERT_EQ(h.sh("stty size; read line; stty size"), std::nullopt);
    ASSERT_TRUE(h.recorder->waitFor([&] { return h.recorder->output.find("30 100\r\n") != std::string::npos; }))
        << h.recorder->text();
    EXPECT_TRUE(h.process->resizeWindow({40, 120, 0, 0}));
    h.process->send(bytesOf("\n"));
    ASSERT_TRUE(h.recorder->waitForExit());
    EXPECT_NE(h.recorder->text().find("40 120\r\n"), std::string::npos) << h.recorder->text();
}

TEST(LocalProcess, withoutAnEnvironmentTheChildGetsTheFixedOneElseExactlyTheGivenOne)
{
    {
        Harness h;
        ASSERT_EQ(h.process->launch("/usr/bin/env", {}), std::nullopt);
        ASSERT_TRUE(h.recorder->waitForExit());
        const auto out = h.recorder->output;
        // rfind with position 0 matches only at the start, so this pins the first three variables
        // and their order. The \r\n comes from the terminal's output translation.
        EXPECT_EQ(out.rfind("TERM=xterm-256color\r\nCOLORTERM=truecolor\r\nLANG=en_US.UTF-8\r\n", 0), 0u) << out;
        EXPECT_EQ(out.find("PATH="), std::string::npos) << out;
    }
    {
        Harness h;
        ASSERT_EQ(h.process->launch("/usr/bin/env", {}, std::vector<std::string>{"ONLY=this"}), std::nullopt);
        ASSERT_TRUE(h.recorder->waitForExit());
        EXPECT_EQ(h.recorder->output, "ONLY=this\r\n");
    }
}

TEST(LocalProcess, programNameStartDirectoryAndInheritedDescriptors)
{
    // A descriptor this process leaks without close-on-exec must not reach the child.
    const int leaked = open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 0);
    Harness h;
    // No pipeline: while one is set up the shell itself briefly holds the pipe's descriptors.
    ASSERT_EQ(h.process->launch("/bin/sh",
                                {"-c", "pwd; tr '\\000' ' ' < /proc/$$/cmdline; echo; echo fds; ls -1 /proc/$$/fd"},
                                std::nullopt, std::string("custom-name"), std::string("/usr")),
              std::nullopt);
    ASSERT_TRUE(h.recorder->waitForExit());
    close(leaked);
    const auto out = h.recorder->output;
    // The shell's cmdline holds its arguments separated by NUL bytes, which tr turns into spaces;
    // the first is the given program name instead of the path.
    EXPECT_EQ(out.rfind("/usr\r\ncustom-name -c ", 0), 0u) << out;
    // Skips the five characters of the marker line. The list is that of the shell ($$), so the
    // descriptor ls opens to read the folder does not show up.
    const auto fdList = out.substr(out.rfind("fds\r\n") + 5);
    EXPECT_EQ(fdList, "0\r\n1\r\n2\r\n") << out;
}

TEST(LocalProcess, controlCharactersComeFromTheLineDisciplineWhileAChildRuns)
{
    Harness h;
    EXPECT_EQ(h.process->activeControlCharacters(), std::nullopt);
    ASSERT_EQ(h.process->launch("/bin/cat", {}), std::nullopt);
    const auto chars = h.process->activeControlCharacters();
    ASSERT_TRUE(chars);
    for (std::uint8_t c : {0x03, 0x04, 0x1a, 0x7f}) // VINTR, VEOF, VSUSP, VERASE
        EXPECT_TRUE(chars->count(c)) << int(c);
    for (auto c : *chars)
        EXPECT_TRUE(c < 0x20 || c == 0x7f) << int(c);
    h.process->requestTermination();
    ASSERT_TRUE(h.recorder->waitForExit());
    EXPECT_EQ(h.process->activeControlCharacters(), std::nullopt);
}

TEST(LocalProcess, aFailedWriteSideKillsTheChildAndReportsTheFailureOnce)
{
    std::atomic<int> calls{0};
    // Imitates a process that is out of descriptors: each call fails, and the errno it sets is the
    // code expected in the error.
    Harness h(Delivery::queued, [&](int) {
        ++calls;
        errno = EMFILE;
        return -1;
    });
    EXPECT_EQ(h.process->launch("/bin/cat", {}), LocalProcessError::writeChannelFailed(EMFILE));
    ASSERT_TRUE(h.recorder->waitFor([&] { return !h.recorder->failures.empty(); }));
    EXPECT_EQ(h.recorder->failures, std::vector<LocalProcessError>{LocalProcessError::writeChannelFailed(EMFILE)});
    EXPECT_TRUE(h.recorder->exits.empty());
    EXPECT_FALSE(h.process->isReportPending());

    // Without reporting, only the result tells; the process is idle again at once.
    EXPECT_EQ(h.process->launch("/bin/cat", {}, std::nullopt, std::nullopt, std::nullopt, false),
              LocalProcessError::writeChannelFailed(EMFILE));
    EXPECT_FALSE(h.process->isReportPending());
    EXPECT_EQ(h.process->launch("/bin/cat", {}, std::nullopt, std::nullopt, std::nullopt, false),
              LocalProcessError::writeChannelFailed(EMFILE));
    EXPECT_EQ(calls.load(), 3);
    EXPECT_EQ(h.recorder->failures.size(), 1u);
}

TEST(LocalProcess, theDefaultLaunchFailureReportShowsTheErrorAsOutput)
{
    Harness h(Delivery::queued, [](int) {
        errno = EMFILE;
        return -1;
    });
    h.recorder->useDefaultLaunchFailed = true;
    EXPECT_TRUE(h.process->launch("/bin/cat", {}));
    ASSERT_TRUE(h.recorder->waitFor([&] { return !h.recorder->output.empty(); }));
    EXPECT_EQ(h.recorder->output, "\r\nProcess launch failed: writeChannelFailed(" + std::to_string(EMFILE) + ")\r\n");
    EXPECT_EQ(LocalProcessError::writeFailed(5, 3).description(), "writeFailed(code: 5, bytesWritten: 3)");
    EXPECT_EQ(LocalProcessError::forkFailed(35).description(), "forkFailed(35)");
    EXPECT_EQ(LocalProcessError::alreadyRunning().description(), "alreadyRunning");
}

// The child keeps its terminal open until the test has read everything: when a writer
// closes its terminal with a large backlog still queued, this machine's kernel can strand
// the last few KiB of it, and the reader sees the end without them.
TEST(LocalProcess, megabytesOfOutputArriveCompleteAndInOrder)
{
    // 5 MiB is twenty times the pipeline's ring of 4 x 65536 bytes, so slots are reused many
    // times; the extra 17 bytes keep the total from being a whole number of slots.
    const std::string data = pattern(5 * 1024 * 1024 + 17);
    TempFile file(data);
    for (auto delivery : {Delivery::queued, Delivery::directBorrowed}) {
        Harness h(delivery);
        // exec replaces the shell with sleep, so the pid stays the same and the termination
        // request reaches sleep itself.
        ASSERT_EQ(h.sh("cat '" + file.path.string() + "'; exec sleep 60"), std::nullopt);
        ASSERT_TRUE(h.recorder->waitFor([&] { return h.recorder->output.size() >= data.size(); }))
            << h.recorder->text().size();
        EXPECT_TRUE(h.recorder->text() == data);
        h.process->requestTermination();
        ASSERT_TRUE(h.recorder->waitForExit());
        EXPECT_TRUE(h.recorder->outputAtExit == data);
    }
}

TEST(LocalProcess, aSlowConsumerHoldsTheChildBackAndLosesNothing)
{
    const std::string data = pattern(3 * 1024 * 1024);
    TempFile file(data);
    const std::filesystem::path written = file.folder / "written";
    for (auto delivery : {Delivery::queued, Delivery::direct}) {
        std::filesystem::remove(written);
        Harness h(delivery);
        h.recorder->setGate(false);
        // The marker file appears only when cat has written everything, since && runs the
        // redirection after cat succeeded.
        ASSERT_EQ(h.sh("cat '" + file.path.string() + "' && : > '" + written.string() + "'; exec sleep 60"),
                  std::nullopt);
        // However long the consumer is stuck, cat cannot get rid of 3 MiB: the ring and the
        // pty hold far less, so it must still be writing.
        std::this_thread::sleep_for(200ms);
        EXPECT_FALSE(std::filesystem::exists(written));
        // True on the first look if no exit is recorded; it works while the gate is shut because
        // append waits with the mutex released.
        EXPECT_TRUE(h.recorder->waitFor([&] { return h.recorder->exits.empty(); }));
        h.recorder->setGate(true);
        ASSERT_TRUE(h.recorder->waitFor([&] { return h.recorder->output.size() >= data.size(); }))
            << h.recorder->text().size();
        EXPECT_TRUE(h.recorder->text() == data);
        // The last bytes can reach the recorder before the shell gets to create the marker, so
        // this polls for up to 10 seconds.
        for (int i = 0; i < 2000 && !std::filesystem::exists(written); ++i)
            std::this_thread::sleep_for(5ms);
        EXPECT_TRUE(std::filesystem::exists(written));
        h.process->requestTermination();
        ASSERT_TRUE(h.recorder->waitForExit());
    }
}

TEST(LocalProcess, terminationWhileOutputFloodsDrainsAndReportsTheExit)
{
    Harness h(Delivery::direct);
    ASSERT_EQ(h.process->launch("/bin/cat", {"/dev/zero"}), std::nullopt);
    ASSERT_TRUE(h.recorder->waitFor([&] { return h.recorder->output.size() > 1024 * 1024; }));
    h.process->requestTermination();
    ASSERT_TRUE(h.recorder->waitForExit());
    EXPECT_EQ(h.recorder->exits.front(), std::nullopt);
    // Nothing more arrives once the exit has been reported.
    const auto size = h.recorder->text().size();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(h.recorder->text().size(), size);
}

TEST(LocalProcess, destroyingTheProcessEndsAChildThatIgnoresSigtermAndReportsNothing)
{
    for (bool flooding : {false, true}) {
        auto recorder = std::make_shared<Recorder>();
        auto process = LocalProcess::create(recorder, nullptr, true);
        process->setKillEscalationDelay(0.05);
        // An ignored signal stays ignored across exec, so cat and sleep inherit the trap. The word
        // ready is printed after the trap is set, so the test cannot end the child before it takes
        // effect.
        const std::string script = flooding ? "trap '' TERM; printf ready; exec cat /dev/zero"
                                            : "trap '' TERM; printf ready; exec sleep 60";
        ASSERT_EQ(process->launch("/bin/sh", {"-c", script}), std::nullopt);
        ASSERT_TRUE(recorder->waitFor([&] { return recorder->output.rfind("ready", 0) == 0; }));
        const pid_t pid = process->shellPid();
        process.reset();
        EXPECT_TRUE(processGone(pid)) << flooding;
        std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(recorder->exits.empty());
    }
}

TEST(LocalProcess, loggingDirectoryDumpsEveryChunkAndRestartsNumbering)
{
    TempFile folder("");
    Harness h;
    h.process->setLoggingDirectory(folder.folder.string());
    ASSERT_EQ(h.sh("printf one"), std::nullopt);
    ASSERT_TRUE(h.recorder->waitForExit());
    std::string dumped;
    // Joins log-0, log-1 and so on up to the first gap, so the result does not depend on how the
    // output was split into chunks.
    for (int i = 0; std::filesystem::exists(folder.folder / ("log-" + std::to_string(i))); ++i) {
        std::ifstream in(folder.folder / ("log-" + std::to_string(i)), std::ios::binary);
        dumped += std::string(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_EQ(dumped, "one");

    // Setting the directory again restarts the numbering at 0, so the new output lands in log-0
    // once more.
    h.process->setLoggingDirectory(folder.folder.string());
    ASSERT_EQ(h.sh("printf two"), std::nullopt);
    ASSERT_TRUE(h.recorder->waitFor([&] { return h.recorder->exits.size() == 2; }));
    std::ifstream in(folder.folder / "log-0", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}).substr(0, 3), "two");
}

TEST(LocalProcess, outputDumpsArePrivateFilesThatNeverWriteThroughALinkOrIntoAnotherOnesFolder)
{
    // A link planted where the first dump goes is replaced by the dump; its target stays.
    TempFile folder("victim");
    // log-0 points to the data file. A dump that followed the link would replace the word victim
    // there.
    std::filesystem::create_symlink(folder.path, folder.folder / "log-0");
    Harness h;
    h.process->setLoggingDirectory(folder.folder.string());
    ASSERT_EQ(h.sh("printf one"), std::nullopt);
    ASSERT_TRUE(h.recorder->waitForExit());
    std::ifstream victim(folder.path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "victim");
    const auto dump = folder.folder / "log-0";
    EXPECT_FALSE(std::filesystem::is_symlink(dump));
    struct stat info {};
    ASSERT_EQ(::stat(dump.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    for (const auto& entry : std::filesystem::directory_iterator(folder.folder))
        EXPECT_NE(entry.path().filename().string()[0], '.') << "a temporary file was left behind";

    // A folder others may write to, or a link to a folder, gets no dumps; output still arrives.
    for (const bool link : {false, true}) {
        TempFile other("");
        auto directory = other.folder / "shared";
        std::filesystem::create_directory(directory);
        if (link) {
            // Here the target keeps its default mode, so the link itself is what gets refused.
            std::filesystem::create_symlink(directory, other.folder / "link");
            directory = other.folder / "link";
        } else {
            ::chmod(directory.c_str(), 0777);
        }
        Harness refused;
        refused.process->setLoggingDirectory(directory.string());
        ASSERT_EQ(refused.sh("printf two"), std::nullopt);
        ASSERT_TRUE(refused.recorder->waitForExit());
        EXPECT_EQ(refused.recorder->text(), "two");
        // is_empty follows the link, so both rounds look into the real folder.
        EXPECT_TRUE(std::filesystem::is_empty(directory)) << link;
    }
}

TEST(LocalProcess, writesToAChildThatClosedItsTerminalFailWithoutEndingThisProcess)
{
    Harness h(Delivery::direct);
    h.process->setDrainTimeout(5);
    // The child closes the terminal and keeps running: once the master's buffer is full,
    // writes to it fail. The child leaves a file when its side is closed, and the test sends
    // more than any pseudo-terminal buffers (about 270 KiB here), so some writes must fail.
    const TempFile folder("");
    const std::filesystem::path closed = folder.folder / "closed";
    // The three redirections close the shell's input, output and error; the marker is created
    // after them, so its presence proves the terminal side is closed.
    ASSERT_EQ(h.sh("exec 0<&- 1>&- 2>&-; : > '" + closed.string() + "'; sleep 1"), std::nullopt);
    for (int i = 0; i < 2000 && !std::filesystem::exists(closed); ++i)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(std::filesystem::exists(closed));
    std::vector<LocalProcess::SendResult> results;
    std::mutex lock;
    // 256 sends of 4096 bytes make 1 MiB, well above the buffer size given above.
    constexpr std::size_t sends = 256;
    for (std::size_t i = 0; i < sends; ++i)
        h.process->send(std::vector<std::uint8_t>(4096, 'x'), [&](const LocalProcess::SendResult& r) {
            std::lock_guard guard(lock);
            results.push_back(r);
        });
    ASSERT_TRUE(h.recorder->waitForExit());
    EXPECT_EQ(h.recorder->exits.front(), 0);
    // Every send completes: written whole, refused by the closed terminal, or abandoned at exit.
    std::unique_lock guard(lock);
    ASSERT_EQ(results.size(), sends);
    int refused = 0;
    for (const auto& r : results) {
        if (const auto* error = std::get_if<LocalProcessError>(&r)) {
            EXPECT_EQ(error->kind, LocalProcessError::Case::writeFailed);
            EXPECT_TRUE(error->code == EIO || error->code == ECANCELED) << error->description();
            // A bool adds 0 or 1, so this counts the EIO failures; ECANCELED marks sends given up
            // at the exit.
            refused += error->code == EIO;
        } else {
            EXPECT_EQ(std::get<std::size_t>(r), 4096u);
        }
    }
    EXPECT_GT(refused, 0);
}

TEST(LocalProcess, terminationRequestedDuringTheStartEndsTheChildRightAfterItIsCreated)
{
    // The descriptor hook runs while the launch is in progress.
    std::weak_ptr<LocalProcess> self;
    // The hook is built before the process exists, so it reaches it through self, filled in
    // afterwards. A weak reference keeps the process from owning itself through its own hook.
    Harness h(Delivery::queued, [&](int fd) {
        if (auto process = self.lock())
            process->requestTermination();
        // The real duplicate is returned, so the launch succeeds and the early request shows up as
        // an exit by signal, not as a failure.
        return LocalProcess::duplicateWithCloseOnExec(fd);
    });
    self = h.process;
    ASSERT_EQ(h.process->launch("/bin/cat", {}), std::nullopt);
    ASSERT_TRUE(h.recorder->waitForExit());
    EXPECT_EQ(h.recorder->exits.front(), std::nullopt);
}

TEST(LocalProcess, textsWithAnEmbeddedNulAreRefusedInsteadOfBeingCutShort)
{
    using namespace std::string_literals;
    struct Case {
        std::string executable;
        std::vector<std::string> arguments;
        std::optional<std::vector<std::string>> environment;
        std::optional<std::string> directory;
    };
    // Each row hides a NUL in a different text: program, argument, environment entry, directory.
    // The s suffix keeps the bytes behind it; read as a C string, the first would shrink to
    // /bin/sh and run.
    const Case cases[] = {
        {"/bin/sh\0/evil"s, {"-c", "exit 0"}, std::nullopt, std::nullopt},
        {"/bin/sh", {"-c", "exit 0\0; rm -rf x"s}, std::nullopt, std::nullopt},
        {"/bin/sh", {"-c", "exit 0"}, std::vector<std::string>{"A=1\0B=2"s}, std::nullopt},
        {"/bin/sh", {"-c", "exit 0"}, std::nullopt, "/tmp\0/x"s},
    };
    for (const auto& c : cases) {
        Harness h;
        EXPECT_EQ(h.process->launch(c.executable, c.arguments, c.environment, std::nullopt, c.directory),
                  LocalProcessError::forkFailed(EINVAL));
        ASSERT_TRUE(h.recorder->waitFor([&] { return !h.recorder->failures.empty(); }));
        EXPECT_TRUE(h.recorder->exits.empty());
        // The process is usable again once the failure has been delivered.
        ASSERT_EQ(h.sh("exit 4"), std::nullopt);
        ASSERT_TRUE(h.recorder->waitForExit());
        EXPECT_EQ(h.recorder->exits.front(), 4);
    }
}
