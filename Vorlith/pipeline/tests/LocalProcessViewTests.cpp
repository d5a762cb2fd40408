#include "Vorlith/pipeline/FramePipelineView.h"
#include "Vorlith/pipeline/LocalProcessViewAdapter.h"
#include "Vorlith/pipeline/LocalProcessViewSession.h"

#include "common/tests/ManualMainQueue.h"

#include <gtest/gtest.h>

using namespace vorlith;

TEST(LocalProcessView, childOutputReachesTheScreenAndItsExitTheMainQueue)
{
    auto queue = std::make_shared<corvane::ManualMainQueue>();
    std::vector<std::string> titles;
    std::shared_ptr<LocalProcess> process;
    FramePipelineView::Handlers handlers;
    handlers.titleChanged = [&](const std::string& title) { titles.push_back(title); };
    handlers.send = [&](std::span<const uint8_t> bytes) {
        if (process)
            process->send(bytes);
    };
    TerminalOptions options;
    options.cols = 30;
    options.rows = 4;
    auto view = FramePipelineView::create(queue, options, handlers);

    std::optional<std::optional<int32_t>> exit;
    auto adapter = std::make_shared<LocalProcessViewAdapter>(
        view, queue, [](const LocalProcessError&) { FAIL() << "launch failed"; },
        [&](std::optional<int32_t> code) { exit = code; });
    adapter->setWindowSize(winsize{4, 30, 240, 64});
    std::atomic<int> chunks{0};
    adapter->outputHandler.set([&] { ++chunks; });
    process = LocalProcess::create(adapter, nullptr, true);
    ASSERT_FALSE(process->launch("/bin/sh", {"-c", "stty size; printf 'hello\\033]2;from child\\007'; exit 3"}));

    ASSERT_TRUE(queue->runUntil([&] { return exit.has_value(); }, std::chrono::seconds(60)));
    EXPECT_EQ(*exit, std::optional<int32_t>(3));
    EXPECT_EQ(titles, std::vector<std::string>{"from child"});
    EXPECT_GE(chunks.load(), 1);
    const auto lines = view->owner().lineTexts(0, 4);
    ASSERT_GE(lines.size(), 2U);
    EXPECT_EQ(lines[0], "4 30");
    EXPECT_EQ(lines[1], "hello");
    view->shutdown();
    process.reset();
}

namespace {

struct RecordingDelegate final : LocalProcessViewDelegate {
    std::vector<std::string> log;
    void sizeChanged(LocalProcessViewSession&, int64_t cols, int64_t rows) override
    {
        log.push_back("size " + std::to_string(cols) + "x" + std::to_string(rows));
    }
    void setTerminalTitle(LocalProcessViewSession&, const std::string& title) override
    {
        log.push_back("title " + title);
    }
    void processTerminated(LocalProcessViewSession& session, std::optional<int32_t> code) override
    {
        // The output is drained before the exit is reported.
        std::string last;
        for (const std::string& line : session.view().owner().lineTexts(0, 10))
            if (!line.empty())
                last = line;
        log.push_back("exit " + (code ? std::to_string(*code) : std::string("none")) + " after " + last);
    }
    void processLaunchFailed(LocalProcessViewSession&, const LocalProcessError& error) override
    {
        log.push_back("failed " + error.description());
    }
};

struct SessionFixture {
    std::shared_ptr<corvane::ManualMainQueue> queue = std::make_shared<corvane::ManualMainQueue>();
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<LocalProcessViewSession> session;

    explicit SessionFixture(LocalProcess::DuplicateDescriptor duplicate = {})
    {
        TerminalOptions options;
        options.cols = 30;
        options.rows = 4;
        session = LocalProcessViewSession::create(queue, options, {}, delegate, std::move(duplicate));
        session->view().attachTickSource(std::make_unique<ManualTickSource>());
        queue->runUntilIdle();
    }
    ~SessionFixture() { session.reset(); }

    bool screenShows(int64_t row, const std::string& text)
    {
        return queue->runUntil(
            [&] {
                const auto lines = session->view().owner().lineTexts(row, row + 1);
                return !lines.empty() && lines[0] == text;
            },
            std::chrono::seconds(60));
    }
};

std::span<const uint8_t> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

} // namespace

TEST(LocalProcessViewSession, childFollowsTheGridWhileRepliesMayGoElsewhereAndItsExitComesLast)
{
    SessionFixture f;
    LocalProcessViewSession& s = *f.session;
    s.setCellMetrics(8, 16, 2);
    EXPECT_EQ(s.windowResizes(), 1);
    s.setCellMetrics(8, 16, 2); // an unchanged layout does not reach the pseudo-terminal
    EXPECT_EQ(s.windowResizes(), 1);
    const winsize size = s.computeWindowSize();
    EXPECT_EQ(size.ws_xpixel, 30 * 8 * 2);
    EXPECT_EQ(size.ws_ypixel, 4 * 16 * 2);

    ASSERT_FALSE(s.launch("/bin/sh", {"-c", "stty size; read line; stty size; echo \"got $line\"; exit 4"}));
    ASSERT_TRUE(f.screenShows(0, "4 30"));
    // One child at a time: a second launch is refused and changes nothing.
    EXPECT_EQ(s.launch("/bin/sh", {"-c", "true"}), LocalProcessError::alreadyRunning());

    // The grid grows: the child sees the new size, the delegate hears of it.
    s.view().setGridSize({40, 6});
    f.queue->runUntilIdle();
    s.view().driver().displayLinkFired();
    f.queue->runUntilIdle();
    EXPECT_EQ(s.windowResizes(), 2);

    // Replies of the terminal go to processInput; the user's input still reaches the child.
    std::vector<std::string> replies;
    s.setProcessInput([&](std::span<const uint8_t> bytes) { replies.emplace_back(bytes.begin(), bytes.end()); });
    s.view().feed("\x1b[5n"); // DSR
    EXPECT_EQ(replies, std::vector<std::string>{"\x1b[0n"});
    s.sendInput(bytesOf("go\n"));
    ASSERT_TRUE(
        f.queue->runUntil([&] { return !f.delegate->log.empty() && f.delegate->log.back().rfind("exit", 0) == 0; },
                          std::chrono::seconds(60)));
    EXPECT_EQ(f.delegate->log, (std::vector<std::string>{"size 40x6", "exit 4 after got go"}));
    const auto lines = s.view().owner().lineTexts(0, 6);
    ASSERT_GE(lines.size(), 4U);
    EXPECT_EQ(lines[1], "go"); // the terminal's echo
    EXPECT_EQ(lines[2], "6 40");
    const auto diagnostics = s.adapter().diagnostics();
    EXPECT_GE(diagnostics.batches, 1);
    EXPECT_GT(diagnostics.bytesFed, 0);
}

TEST(LocalProcessViewSession, aFailedLaunchIsShownInTheTerminalAndReported)
{
    // The pseudo-terminal's write side cannot be made: the descriptor table is full.
    SessionFixture f([](int) {
        errno = EMFILE;
        return -1;
    });
    EXPECT_EQ(f.session->launch("/bin/sh", {"-c", "true"}), LocalProcessError::writeChannelFailed(EMFILE));
    ASSERT_TRUE(f.queue->runUntil([&] { return !f.delegate->log.empty(); }, std::chrono::seconds(60)));
    const std::string error = LocalProcessError::writeChannelFailed(EMFILE).description();
    EXPECT_EQ(f.delegate->log, std::vector<std::string>{"failed " + error});
    // The message wraps at 30 columns.
    const auto lines = f.session->view().owner().lineTexts(1, 3);
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0] + lines[1], "Process launch failed: " + error);
}
