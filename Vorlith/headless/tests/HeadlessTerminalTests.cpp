/*
 * Runs real child programs on a pseudo-terminal and checks what reaches the screen, the child and
 * the callbacks. Callbacks can arrive on other threads, so they store their results in a shared
 * Outcome under its mutex and wake the waiting test. Screen contents have no such signal and are
 * polled under the terminal lock. Waits end after 20 seconds, so a missing event fails the test
 * instead of hanging it.
 */
#include "Vorlith/headless/HeadlessTerminal.h"
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include "common/SerialQueue.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace vorlith;
using namespace vorlith::testing;
using namespace std::chrono_literals;

namespace {

// What the headless terminal's callbacks report, waited for with a generous deadline.
struct Outcome {
    std::mutex mutex;
    std::condition_variable changed;
    // Two levels: the outer one is empty until the end handler has run, the inner one is empty
    // when it ran without an exit code.
    std::optional<std::optional<int32_t>> exit;
    std::vector<LocalProcessError> failures;
    std::vector<std::string> events;

    bool waitFor(const std::function<bool()>& condition)
    {
        std::unique_lock lock(mutex);
        // The condition is evaluated with the mutex held, so it may read the fields but must not
        // lock the mutex again. The result is false if the deadline passes first.
        return changed.wait_for(lock, 20s, condition);
    }
};

struct Fixture {
    // The callbacks capture their own copy of this pointer, so the results stay valid even if a
    // callback runs after the fixture is gone.
    std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
    std::shared_ptr<HeadlessTerminal> headless;

    explicit Fixture(bool directDelivery = true, bool handleFailure = false, int64_t cols = 40, int64_t rows = 8)
    {
        // Stays empty unless handleFailure is set; an empty handler is what makes a launch failure
        // print to the screen.
        HeadlessTerminal::LaunchFailureHandler onFailure;
        if (handleFailure)
            onFailure = [outcome = outcome](const LocalProcessError& error) {
                std::lock_guard guard(outcome->mutex);
                outcome->failures.push_back(error);
                outcome->changed.notify_all();
            };
        // No queue is passed, so the terminal creates its own, which the tests reach through
        // deliveryQueue().
        headless = HeadlessTerminal::create(nullptr, smallOptions(cols, rows), directDelivery, onFailure,
                                            [outcome = outcome](std::optional<int32_t> code) {
                                                std::lock_guard guard(outcome->mutex);
                                                outcome->exit = code;
                                                outcome->changed.notify_all();
                                            });
    }

    // launch returns an error only on failure. A failed assertion leaves this helper but not the
    // calling test, which then goes on to its own waits.
    void run(const std::string& script) { ASSERT_FALSE(headless->process()->launch("/bin/sh", {"-c", script})); }

    std::optional<int32_t> waitForExit()
    {
        EXPECT_TRUE(outcome->waitFor([&] { return outcome->exit.has_value(); }));
        std::lock_guard guard(outcome->mutex);
        // Flattens the two levels, so a timeout and an end without a code both give nullopt; the
        // expectation above tells them apart.
        return outcome->exit.value_or(std::nullopt);
    }

    std::string row(int64_t screenRow)
    {
        Terminal& t = headless->terminal();
        // Output may be parsed on another thread, so the row is read under the lock and returned
        // as a copy.
        t.terminalLock.lock();
        std::string text = rowText(t, screenRow);
        t.terminalLock.unlock();
        return text;
    }

    // Polls the screen until row shows text.
    bool waitForRow(int64_t screenRow, const std::string& text)
    {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (row(screenRow) == text)
                return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
};

} // namespace

TEST(HeadlessTerminal, programOutputLandsOnTheScreenAndTheExitCodeIsReported)
{
    for (const bool direct : {true, false}) {
        Fixture f(direct);
        // The double backslashes leave the escapes for the shell's printf to expand. The colour
        // sequences must take up no cells, so row 1 reads just "world".
        f.run("printf 'hello\\r\\n\\033[1;31mworld\\033[0m'; exit 3");
        EXPECT_EQ(f.waitForExit(), std::optional<int32_t>(3)) << direct;
        // Read right after the exit wait without polling, so this also checks that output is
        // parsed before the end is reported, in both delivery modes.
        EXPECT_EQ(f.row(0), "hello") << direct;
        EXPECT_EQ(f.row(1), "world") << direct;
    }
}

TEST(HeadlessTerminal, inputReachesTheChildAndItsEchoIsShown)
{
    Fixture f;
    ASSERT_FALSE(f.headless->process()->launch("/bin/cat", {}));
    // The carriage return acts as Enter: the line discipline turns it into a newline, which
    // completes the line for cat.
    f.headless->send(std::string_view("ping\r"));
    // The line discipline echoes "ping", cat writes it back on the next row.
    EXPECT_TRUE(f.waitForRow(1, "ping"));
    EXPECT_EQ(f.row(0), "ping");
    // Ctrl-D on an empty line means end of input, so cat ends by itself with code 0.
    f.headless->send(std::string_view("\x04"));
    EXPECT_EQ(f.waitForExit(), std::optional<int32_t>(0));
}

TEST(HeadlessTerminal, childSeesTheTerminalSizeWithSixteenPixelCells)
{
    Fixture f(true, false, 100, 24);
    const winsize size = f.headless->getWindowSize();
    EXPECT_EQ(size.ws_row, 24);
    EXPECT_EQ(size.ws_col, 100);
    EXPECT_EQ(size.ws_xpixel, 16);
    EXPECT_EQ(size.ws_ypixel, 16);

    f.run("stty size");
    EXPECT_EQ(f.waitForExit(), std::optional<int32_t>(0));
    // stty prints rows before columns, the reverse of the fixture's argument order.
    EXPECT_EQ(f.row(0), "24 100");
}

// Raw mode lets head read the reply without a line end, and -echo keeps the reply itself off the
// screen. od prints each of the four bytes, ESC [ 0 n, right-aligned in four columns.
TEST(HeadlessTerminal, terminalRepliesGoToTheChild)
{
    Fixture f;
    // The child asks for a status report (DSR 5) and prints the four reply bytes it reads.
    f.run("stty raw -echo; printf '\\033[5n'; head -c 4 | od -An -c; stty sane");
    EXPECT_EQ(f.waitForExit(), std::optional<int32_t>(0));
    EXPECT_EQ(f.row(0), " 033   [   0   n");
}

// Each report is 9 bytes long, so head waits for exactly two of them, 18 bytes. tr turns the
// escape byte into E so that the reports show as plain text instead of being parsed again.
TEST(HeadlessTerminal, visibilityChangesAreReportedOnlyWhenEnabled)
{
    Fixture f;
    // Enabling the reports sends the current state at once.
    f.run("stty raw -echo; printf '\\033[?2033h'; head -c 18 | tr '\\033' E; stty sane");
    Terminal& t = f.headless->terminal();
    const auto enabled = [&] {
        t.terminalLock.lock();
        const bool on = t.visibilityReportsEnabled;
        t.terminalLock.unlock();
        return on;
    };
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // Without this wait the change could be stored before reports are on. It would then not be
    // sent as a change, and the child could be left waiting for its second report.
    while (!enabled() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(enabled());
    f.headless->setVisibility(TerminalVisibility::potentiallyVisible); // unchanged: nothing sent
    f.headless->setVisibility(TerminalVisibility::notVisible);
    EXPECT_EQ(f.waitForExit(), std::optional<int32_t>(0));
    EXPECT_EQ(f.row(0), "E[?999;1nE[?999;2n");
}

TEST(HeadlessTerminal, sentLinesSubmitTheArmedInputAndSnapshotsTakeTheLock)
{
    for (const bool direct : {true, false}) {
        // Repeated for both modes because the input scan runs in a different place in each.
        Fixture f(direct);
        // The script turns on bracketed paste and wraps "$ " in prompt marks, after which the
        // input is armed. Echo is off, so the typed "ls" never shows and the later output follows
        // the prompt on the same row.
        f.run("stty -echo; printf '\\033[?2004h\\033]133;A\\007$ \\033]133;B\\007'; read line; printf 'got %s' "
              "\"$line\"");
        Terminal& t = f.headless->terminal();
        const auto input = [&] {
            t.terminalLock.lock();
            const SemanticInputState state = t.buffer().semanticInput;
            t.terminalLock.unlock();
            return state;
        };
        const auto waitForInput = [&](SemanticInputState wanted) {
            const auto deadline = std::chrono::steady_clock::now() + 20s;
            while (input() != wanted && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(5ms);
            return input() == wanted;
        };
        // The line must not be sent earlier: only armed input can become submitted.
        ASSERT_TRUE(waitForInput(SemanticInputState::armed)) << direct;
        EXPECT_TRUE(f.headless->inputStateSnapshot().bracketedPasteMode) << direct;
        const TerminalContentSnapshot screen = f.headless->contentSnapshot(TerminalContentRegion::viewport(),
                                                                           Terminal::BufferKind::active);
        ASSERT_FALSE(screen.rows.empty());
        // The snapshot keeps the written trailing space, which the row helper would trim.
        EXPECT_EQ(screen.rows[0].text(), "$ ") << direct;

        f.headless->send(std::string_view("ls\r"));
        if (direct) {
            EXPECT_EQ(input(), SemanticInputState::submitted); // scanned before send returned
        }
        // In queued mode the scan may still be pending when send returns, so the state is polled.
        EXPECT_TRUE(waitForInput(SemanticInputState::submitted)) << direct;
        EXPECT_EQ(f.waitForExit(), std::optional<int32_t>(0)) << direct;
        EXPECT_TRUE(f.waitForRow(0, "$ got ls")) << direct << " " << f.row(0);
    }
}

TEST(HeadlessTerminal, launchFailureIsShownOnANewLineWithoutAHandler)
{
    // The message is 45 characters long when EMFILE is 24 and would wrap in the default 40
    // columns.
    Fixture f(true, false, 60);
    // Leaves the cursor behind a prompt, so the test can tell whether the message starts on a new
    // row.
    feed(f.headless->terminal(), "$ ");
    // The function passed in stands for a failing system call: it sets errno and returns -1, and
    // launch reports that errno without starting a child.
    auto failing = LocalProcess::create(f.headless, f.headless->deliveryQueue(), true, [](int) {
        errno = EMFILE;
        return -1;
    });
    f.headless->setProcess(failing);
    EXPECT_EQ(failing->launch("/bin/true", {}), LocalProcessError::writeChannelFailed(EMFILE));
    EXPECT_TRUE(f.waitForRow(1, "Process launch failed: writeChannelFailed(" + std::to_string(EMFILE) + ")"));
    EXPECT_EQ(f.row(0), "$");
}

TEST(HeadlessTerminal, launchFailureGoesToTheHandlerWhenSet)
{
    Fixture f(true, true);
    auto failing = LocalProcess::create(f.headless, f.headless->deliveryQueue(), true, [](int) {
        errno = EMFILE;
        return -1;
    });
    f.headless->setProcess(failing);
    failing->launch("/bin/true", {});
    ASSERT_TRUE(f.outcome->waitFor([&] { return !f.outcome->failures.empty(); }));
    EXPECT_EQ(f.outcome->failures[0], LocalProcessError::writeChannelFailed(EMFILE));
    // Waits for work queued so far, so a message wrongly sent to the screen would have arrived
    // before row 1 is checked.
    f.headless->deliveryQueue()->sync([] {});
    EXPECT_EQ(f.row(1), "");
}

TEST(HeadlessTerminal, openProgramStatusesEndBeforeTheEndHandlerRuns)
{
    auto outcome = std::make_shared<Outcome>();
    std::shared_ptr<HeadlessTerminal> headless;
    std::optional<size_t> statusesAtEnd;
    // Captures locals by reference, so the test must not return before this has run; the wait on
    // exit below ensures that. Taking the terminal lock here works only because it is released
    // before the handler is called.
    headless = HeadlessTerminal::create(nullptr, smallOptions(20, 4), true, nullptr, [&](std::optional<int32_t> code) {
        Terminal& t = headless->terminal();
        t.terminalLock.lock();
        const size_t left = t.programStatusStore.records.size();
        t.terminalLock.unlock();
        std::lock_guard guard(outcome->mutex);
        // Stored before exit under the same mutex, so a test that sees exit also sees the count.
        statusesAtEnd = left;
        outcome->exit = code;
        outcome->changed.notify_all();
    });
    Terminal& t = headless->terminal();
    t.terminalLock.lock();
    // Working and blocked count as open and are removed at the end; done is kept, so three records
    // shrink to one.
    for (const auto& [id, state] :
         {std::pair{"build", TerminalProgramStatusState::working},
          std::pair{"ask", TerminalProgramStatusState::blocked}, std::pair{"lint", TerminalProgramStatusState::done}}) {
        TerminalProgramStatus status;
        status.id = id;
        status.state = state;
        t.programStatusStore.records[id] = status;
        // The records are filled by hand, so the order list has to be kept in step with the map.
        t.programStatusStore.updateOrder.push_back(id);
    }
    t.terminalLock.unlock();

    ASSERT_FALSE(headless->process()->launch("/bin/true", {}));
    ASSERT_TRUE(outcome->waitFor([&] { return outcome->exit.has_value(); }));
    EXPECT_EQ(statusesAtEnd, std::optional<size_t>(1));
    EXPECT_EQ(t.programStatusStore.updateOrder, std::vector<std::string>{"lint"});
}

TEST(HeadlessTerminal, rasterImagesAreKeptInArrivalOrder)
{
    Fixture f;
    // Width times height times 4 bytes per pixel: 2 * 1 * 4 gives the 8 bytes checked below.
    std::vector<uint8_t> first(2 * 1 * 4, 0xFF);
    std::vector<uint8_t> second(1 * 3 * 4, 0x10);
    Terminal& t = f.headless->terminal();
    // The callback appends without locking, so the test holds the lock as the terminal would while
    // parsing.
    t.terminalLock.lock();
    f.headless->placeRasterImage(t, first, 2, 1);
    f.headless->placeRasterImage(t, second, 1, 3);
    t.terminalLock.unlock();
    const auto images = f.headless->images();
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].width, 2);
    EXPECT_EQ(images[0].height, 1);
    EXPECT_EQ(images[0].rgba.size(), 8u);
    EXPECT_EQ(images[1].width, 1);
    EXPECT_EQ(images[1].height, 3);
}

TEST(HeadlessTerminal, scrollbackLengthChangesReachTheTerminal)
{
    Fixture f(true, false, 20, 8);
    f.headless->changeScrollback(3);
    f.run("seq 1 50");
    EXPECT_EQ(f.waitForExit(), std::optional<int32_t>(0));
    // The newline after 50 moves the cursor to the last row, 7, so the number itself stands on row
    // 6.
    EXPECT_EQ(f.row(6), "50");
    Terminal& t = f.headless->terminal();
    t.terminalLock.lock();
    // 50 numbers and the empty cursor row make 51 lines, but only the 8 screen rows and 3 of
    // scrollback are kept.
    EXPECT_EQ(t.buffer().lines().count(), 8 + 3);
    t.terminalLock.unlock();
}
