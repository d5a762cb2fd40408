#include "Vorlith/pipeline/FramePipelineView.h"
#include "Vorlith/pipeline/PortableRenderHost.h"
#include "Vorlith/selection/SelectionService.h"

#include "common/tests/ManualMainQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace vorlith;

namespace {

TerminalOptions gridOptions(int64_t cols, int64_t rows)
{
    TerminalOptions options;
    options.cols = cols;
    options.rows = rows;
    options.scrollback = 100;
    return options;
}

// A view on a test main queue, ticked by hand, with everything it reports recorded.
struct ViewFixture {
    std::shared_ptr<corvane::ManualMainQueue> queue = std::make_shared<corvane::ManualMainQueue>();
    std::vector<MainFrameEffects> frames;
    std::vector<std::string> log; // titles, events, clipboard and size requests, in arrival order
    std::shared_ptr<FramePipelineView> view;
    ManualTickSource* source = nullptr;

    explicit ViewFixture(int64_t cols = 20, int64_t rows = 5)
    {
        FramePipelineView::Handlers handlers;
        handlers.frameApplied = [this](const MainFrameEffects& effects) { frames.push_back(effects); };
        handlers.titleChanged = [this](const std::string& title) { log.push_back("title " + title); };
        handlers.event = [this](TerminalEvent event) { log.push_back("event " + std::to_string(static_cast<int>(event))); };
        handlers.clipboardCopy = [this](const std::vector<uint8_t>& bytes) {
            log.push_back("clipboard " + std::string(bytes.begin(), bytes.end()));
        };
        handlers.sizeRequested = [this](FrameTerminalSize size) {
            log.push_back("size " + std::to_string(size.cols) + "x" + std::to_string(size.rows));
        };
        view = FramePipelineView::create(queue, gridOptions(cols, rows), handlers);
        FrameViewState state;
        state.viewWidth = static_cast<double>(cols) * 8;
        state.viewFrameHeight = static_cast<double>(rows) * 16;
        view->setViewState(state);
        auto manual = std::make_unique<ManualTickSource>();
        source = manual.get();
        view->attachTickSource(std::move(manual));
        queue->runUntilIdle();
        frames.clear();
        log.clear();
    }

    // Feeds from another thread, as the reader thread does, then runs the main queue.
    void feedFromIO(std::string_view bytes)
    {
        std::thread([&] { view->feed(bytes); }).join();
        queue->runUntilIdle();
    }

    // One display-link tick; the frame it produced, if any.
    std::optional<MainFrameEffects> tick()
    {
        const size_t before = frames.size();
        view->driver().displayLinkFired();
        queue->runUntilIdle();
        if (frames.size() == before)
            return std::nullopt;
        return frames.back();
    }

    std::string rowText(size_t row)
    {
        std::string text;
        view->owner().withSnapshot([&](const TerminalSnapshot& s) { text = s.rowText(row); });
        return text;
    }
};

} // namespace

TEST(FramePipeline, feedsProduceSnapshotsWithExactUpdateRanges)
{
    ViewFixture f;
    f.feedFromIO("\x1b[3;1Hhello");
    auto frame = f.tick();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->rangeChanged, (FrameChangedRange{0, 2})); // the cursor left row 0
    f.feedFromIO("\x1b[3;1Hhello");
    frame = f.tick();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->rangeChanged, (FrameChangedRange{2, 2}));
    EXPECT_EQ(f.rowText(2), "hello");
    int64_t copied = -1;
    f.view->owner().withSnapshot([&](const TerminalSnapshot& s) { copied = s.rowsCopiedLastRefresh; });

    // One more changed line: only that row is reported and copied.
    f.feedFromIO("\x1b[5;3Hxy");
    frame = f.tick();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->rangeChanged, (FrameChangedRange{2, 4})); // the cursor left row 2
    f.view->owner().withSnapshot([&](const TerminalSnapshot& s) { copied = s.rowsCopiedLastRefresh; });
    EXPECT_EQ(copied, 1);
    EXPECT_EQ(f.rowText(4), "  xy");

    // A scroll: the whole screen moves, every row gets a new source line.
    f.feedFromIO("\r\nnext");
    frame = f.tick();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->rangeChanged, (FrameChangedRange{0, 4}));
    EXPECT_EQ(f.rowText(1), "hello");
    EXPECT_EQ(f.rowText(4), "next");

    // A full clear.
    f.feedFromIO("\x1b[2J");
    frame = f.tick();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->rangeChanged, (FrameChangedRange{0, 4}));
    for (size_t row = 0; row < 5; ++row)
        EXPECT_EQ(f.rowText(row), "");

    // Nothing new: the tick only reports the cursor row, no region.
    frame = f.tick();
    EXPECT_FALSE(frame); // the driver is clean, no frame is made
}

TEST(FramePipeline, synchronizedOutputHoldsFramesUntilItEnds)
{
    ViewFixture f;
    f.feedFromIO("before");
    f.frames.clear();
    f.feedFromIO("\x1b[?2026h\x1b[2;1Hduring");
    EXPECT_FALSE(f.tick());
    EXPECT_EQ(f.rowText(1), "");
    f.feedFromIO("\x1b[4;1Hmore");
    EXPECT_FALSE(f.tick());

    f.feedFromIO("\x1b[?2026l");
    auto frame = f.tick();
    if (!frame)
        frame = f.tick();
    ASSERT_TRUE(frame);
    // Everything recorded while held, plus the first and last rows the end marks.
    EXPECT_EQ(frame->rangeChanged, (FrameChangedRange{0, 4}));
    EXPECT_EQ(f.rowText(1), "during");
    EXPECT_EQ(f.rowText(3), "more");
}

TEST(FramePipeline, resizeIsAppliedOnceToTheLastSizeAndEndsHeldOutput)
{
    ViewFixture f;
    f.feedFromIO("\x1b[?2026h");
    f.tick();
    f.view->setGridSize({30, 8});
    f.view->setGridSize({40, 10});
    f.queue->runUntilIdle();
    auto frame = f.tick();
    if (!frame)
        frame = f.tick();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->resizedTo, (FrameTerminalSize{40, 10}));
    EXPECT_EQ(frame->rangeChanged, (FrameChangedRange{0, 9}));
    EXPECT_TRUE(frame->scroller.has_value());
    EXPECT_EQ(f.view->owner().dimensions(), (FrameTerminalSize{40, 10}));
    // The terminal ends synchronized output when its size changes.
    EXPECT_FALSE(f.view->terminal().terminalLock.withLock([&] { return f.view->terminal().synchronizedOutput.synchronizedOutputActive; }));

    // The same size again only updates the pixel size: no resize is reported.
    f.feedFromIO("x");
    f.view->setGridSize({40, 10});
    f.queue->runUntilIdle();
    frame = f.tick();
    ASSERT_TRUE(frame);
    EXPECT_FALSE(frame->resizedTo);
    EXPECT_EQ(frame->rangeChanged, (FrameChangedRange{0, 0}));
}

TEST(FramePipeline, synchronizedOutputEndsByItselfAfterTheTimeout)
{
    ViewFixture f;
    auto& terminal = f.view->terminal();
    terminal.terminalLock.withLock([&] { terminal.synchronizedOutput.synchronizedOutputTimeoutSeconds = 30; });
    f.feedFromIO("\x1b[?2026h");
    auto& watchdog = f.view->owner().synchronizedOutputWatchdog;
    EXPECT_EQ(watchdog.counters().armed, 1);
    // A newer generation moves the deadline, here to a short one.
    terminal.terminalLock.withLock([&] { terminal.synchronizedOutput.synchronizedOutputTimeoutSeconds = 0.05; });
    f.feedFromIO("\x1b[?2026h");
    EXPECT_EQ(watchdog.counters().rearmed, 1);
    ASSERT_TRUE(f.queue->runUntil([&] { return watchdog.counters().fired == 1; }));
    EXPECT_FALSE(f.view->terminal().terminalLock.withLock([&] { return f.view->terminal().synchronizedOutput.synchronizedOutputActive; }));

    // Leaving the mode in time cancels: no expiry follows.
    f.view->terminal().terminalLock.withLock([&] { f.view->terminal().synchronizedOutput.synchronizedOutputTimeoutSeconds = 30; });
    f.feedFromIO("\x1b[?2026h");
    f.feedFromIO("\x1b[?2026l");
    EXPECT_EQ(watchdog.counters().cancelled, 1);
    EXPECT_FALSE(watchdog.armedGeneration());
}

TEST(FramePipeline, hostEffectsArriveOnTheMainQueueOnceEachInOrderWithTheLatestWinning)
{
    ViewFixture f;
    std::thread io([&] {
        f.view->feed("\x1b]2;first\x07\x07\x1b]2;second\x07"
                     "\x1b]52;c;b25l\x07"  // "one"
                     "\x1b[8;10;40t"
                     "\x07\x1b]52;c;dHdv\x07" // "two"
                     "\x1b[8;12;50t\x1b]2;third\x07");
    });
    io.join();
    EXPECT_TRUE(f.log.empty()); // nothing runs off the main queue
    f.queue->runUntilIdle();
    EXPECT_EQ(f.log, (std::vector<std::string>{"title third", "size 50x12", "event 2", "clipboard one",
                                               "clipboard two"}));
    f.log.clear();
    f.feedFromIO("\x1b]2;again\x07");
    EXPECT_EQ(f.log, std::vector<std::string>{"title again"});
}

TEST(FramePipeline, feedDropsASelectionWhoseTextChanged)
{
    ViewFixture f;
    f.feedFromIO("abc\r\ndef");
    auto& selection = f.view->selection();
    f.view->terminal().terminalLock.withLock([&] {
        selection.setStart({0, 0});
        selection.setEnd({2, 0});
        selection.setActive(true);
    });
    f.feedFromIO("\x1b[2;1HXY"); // another row
    EXPECT_TRUE(f.view->terminal().terminalLock.withLock([&] { return selection.active(); }));
    f.feedFromIO("\x1b[1;2HZ");
    EXPECT_FALSE(f.view->terminal().terminalLock.withLock([&] { return selection.active(); }));
}

TEST(FramePipeline, renderThreadPreparesFramesAndStopsCleanlyWithTheTerminal)
{
    auto queue = std::make_shared<corvane::ManualMainQueue>();
    std::vector<MainFrameEffects> frames;
    FramePipelineView::Handlers handlers;
    handlers.frameApplied = [&](const MainFrameEffects& e) { frames.push_back(e); };
    auto view = FramePipelineView::create(queue, gridOptions(40, 10), handlers);
    std::atomic<int> drawn{0};
    view->owner().attachDrawer([&](const TerminalSnapshot&) { ++drawn; });
    view->attachTickSource(std::make_unique<TimerTickSource>(view->signal(), std::chrono::milliseconds(4)));
    view->startRenderLoop();

    std::atomic<bool> stop{false};
    std::thread io([&] {
        for (int i = 0; !stop.load(); ++i)
            view->feed("line " + std::to_string(i) + "\r\n");
    });
    ASSERT_TRUE(queue->runUntil([&] { return frames.size() >= 5; }));
    view->shutdown();
    stop = true;
    io.join();
    EXPECT_GE(drawn.load(), 5);
    const auto loops = view->renderLoop();
    EXPECT_EQ(loops, nullptr);
    EXPECT_TRUE(view->driver().isInvalidated());
    view.reset(); // the terminal goes with it; nothing may run afterwards
    queue->runUntilIdle();
}

TEST(PortableRenderHost, viewportScrollsWithinItsRangeAndSelectionSpansFollowIt)
{
    auto terminal = std::make_shared<ViewTerminal>(std::weak_ptr<TerminalDelegate>(), gridOptions(10, 4));
    SelectionService selection(*terminal, false);
    std::string lines;
    for (int i = 0; i < 20; ++i)
        lines += "row" + std::to_string(i) + "\r\n";
    feedWithSelection(*terminal, std::span(reinterpret_cast<const uint8_t*>(lines.data()), lines.size()), &selection);
    const auto bottom = viewportState(*terminal);
    EXPECT_EQ(bottom.topRow, bottom.maximumTopRow);
    EXPECT_EQ(bottom.maximumTopRow, 17);

    terminal->terminalLock.withLock([&] { terminal->clearUpdateRange(); });
    scrollViewport(*terminal, -1000, false);
    EXPECT_EQ(viewportState(*terminal).topRow, 0);
    EXPECT_TRUE(terminal->terminalLock.withLock([&] { return terminal->userScrolling; }));
    EXPECT_EQ(terminal->terminalLock.withLock([&] { return terminal->getUpdateRange(); }),
              (std::optional<std::pair<int64_t, int64_t>>{{0, 3}}));
    scrollViewport(*terminal, 17, true);
    EXPECT_FALSE(terminal->terminalLock.withLock([&] { return terminal->userScrolling; }));

    terminal->terminalLock.withLock([&] {
        selection.setStart({2, 18});
        selection.setEnd({1, 19});
        selection.setActive(true);
    });
    const auto state = selectionState(*terminal, selection);
    EXPECT_TRUE(state.active);
    EXPECT_EQ(state.spans, (std::vector<TerminalSelectionSpan>{{1, 2, 10}, {2, 0, 2}}));

    // Output that rewrites a selected line drops the selection.
    const std::string rewrite = "\x1b[2;1HZZ";
    feedWithSelection(*terminal, std::span(reinterpret_cast<const uint8_t*>(rewrite.data()), rewrite.size()),
                      &selection);
    EXPECT_FALSE(selectionState(*terminal, selection).active);
}

TEST(FramePipeline, paletteSettingsRedrawTheWholeScreen)
{
    ViewFixture f;
    f.feedFromIO("x");
    f.tick();
    const auto other = f.view->owner().ansi256PaletteStrategy() == Ansi256PaletteStrategy::base16Lab
                           ? Ansi256PaletteStrategy::xterm
                           : Ansi256PaletteStrategy::base16Lab;
    f.view->owner().setAnsi256PaletteStrategy(other);
    EXPECT_EQ(f.view->owner().ansi256PaletteStrategy(), other);
    const size_t before = f.frames.size();
    f.view->signal()->post(FrameDriverSignal::dirty);
    f.queue->runUntilIdle();
    f.tick();
    ASSERT_EQ(f.frames.size(), before + 1);
    EXPECT_EQ(f.frames.back().rangeChanged, (FrameChangedRange{0, 4}));
}
