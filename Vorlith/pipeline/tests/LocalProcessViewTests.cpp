#include "Vorlith/pipeline/FramePipelineView.h"
#include "Vorlith/pipeline/LocalProcessViewAdapter.h"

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
