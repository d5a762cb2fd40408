#include "Vorlith/pipeline/FramePipelineView.h"
#include "Vorlith/pipeline/PortableRenderHost.h"
#include "Vorlith/selection/SelectionService.h"
#include "Vorlith/selection/search/SearchService.h"

#include "Vorlith/pipeline/tests/TextCaptureRenderer.h"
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
        handlers.event = [this](TerminalEvent event) {
            log.push_back("event " + std::to_string(static_cast<int>(event)));
        };
        handlers.clipboardCopy = [this](const std::vector<uint8_t>& bytes) {
            log.push_back("clipboard " + std::string(bytes.begin(), bytes.end()));
        };
        handlers.sizeRequested = [this](FrameTerminalSize size) {
            log.push_back("size " + std::to_string(size.cols) + "x" + std::to_string(size.rows));
        };
        view = FramePipelineView::create(queue, gridOptions(cols, rows), handlers);
        // A clock that moves only between ticks: a frame costs nothing and every tick finds the
        // frame gap passed, so a loaded machine cannot defer a tick's frame.
        view->driver().nowUptimeNs = [this] { return nowNs.load(); };
        view->signal()->nowUptimeNs = [this] { return nowNs.load(); };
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

    // One display-link tick; the first frame since the last tick, if any. Output fed when the
    // last frame is older than a frame interval (a loaded machine) is drawn at once, before the tick.
    std::optional<MainFrameEffects> tick()
    {
        if (observed > frames.size())
            observed = 0; // the test cleared the frames
        nowNs += 1'000'000'000;
        view->driver().displayLinkFired();
        queue->runUntilIdle();
        if (frames.size() <= observed)
            return std::nullopt;
        const MainFrameEffects first = frames[observed];
        observed = frames.size();
        return first;
    }
    size_t observed = 0;
    std::atomic<uint64_t> nowNs = 1'000'000'000;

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
    EXPECT_FALSE(f.view->terminal().terminalLock.withLock(
        [&] { return f.view->terminal().synchronizedOutput.synchronizedOutputActive; }));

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
    EXPECT_FALSE(f.view->terminal().terminalLock.withLock(
        [&] { return f.view->terminal().synchronizedOutput.synchronizedOutputActive; }));

    // Leaving the mode in time cancels: no expiry follows.
    f.view->terminal().terminalLock.withLock(
        [&] { f.view->terminal().synchronizedOutput.synchronizedOutputTimeoutSeconds = 30; });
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
                     "\x1b]52;c;b25l\x07" // "one"
                     "\x1b[8;10;40t"
                     "\x07\x1b]52;c;dHdv\x07" // "two"
                     "\x1b[8;12;50t\x1b]2;third\x07");
    });
    io.join();
    EXPECT_TRUE(f.log.empty()); // nothing runs off the main queue
    f.queue->runUntilIdle();
    EXPECT_EQ(f.log,
              (std::vector<std::string>{"title third", "size 50x12", "event 2", "clipboard one", "clipboard two"}));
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
    auto renderer = std::make_shared<TextCaptureRenderer>();
    ASSERT_TRUE(view->owner().attachRenderer(renderer, true));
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
    EXPECT_GE(renderer->completedRenderCount(), 5);
    EXPECT_EQ(view->owner().completedRenderCount(), renderer->completedRenderCount());
    const auto drawn = renderer->lastFrame();
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.front().rfind("line ", 0), 0U);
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
    // The end column is exclusive unless it is the last one.
    EXPECT_EQ(state.spans, (std::vector<TerminalSelectionSpan>{{1, 2, 10}, {2, 0, 1}}));

    // Output beside the selected columns keeps it; output that rewrites selected cells drops it.
    const std::string beside = "\x1b[2;1HZZ";
    feedWithSelection(*terminal, std::span(reinterpret_cast<const uint8_t*>(beside.data()), beside.size()), &selection);
    EXPECT_TRUE(selectionState(*terminal, selection).active);
    const std::string rewrite = "\x1b[2;4HZZ";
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

namespace {

// Three prompts with one line of output each: prompts on buffer rows 0, 2, 4, 6, ...
std::string promptsAndOutput(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "\x1b]133;A\x07$ c" + std::to_string(i) + "\r\nout\r\n";
    return text;
}

template <typename F>
auto underLock(FramePipelineView& view, F body)
{
    return view.terminal().terminalLock.withLock(body);
}

} // namespace

TEST(RenderOwner, adjacentPromptRowLooksAboveAndBelowTheViewportTop)
{
    ViewFixture f(20, 5);
    f.feedFromIO(promptsAndOutput(10)); // 20 lines and the cursor's: the viewport starts at line 16
    auto& owner = f.view->owner();
    ASSERT_EQ(owner.viewStateSnapshot().viewportRow, 16);
    EXPECT_EQ(owner.adjacentPromptRow(true), 14); // the top row itself does not count
    EXPECT_EQ(owner.adjacentPromptRow(false), 18);

    scrollViewport(f.view->terminal(), 0, true);
    EXPECT_EQ(owner.adjacentPromptRow(true), std::nullopt);
    EXPECT_EQ(owner.adjacentPromptRow(false), 2);

    scrollViewport(f.view->terminal(), 16, true);
    f.feedFromIO("\r\n\r\n\r\n\r\n\r\n\r\n"); // the last prompt scrolls above the top
    ASSERT_EQ(owner.viewStateSnapshot().viewportRow, 22);
    EXPECT_EQ(owner.adjacentPromptRow(true), 18);
    EXPECT_EQ(owner.adjacentPromptRow(false), std::nullopt);

    f.feedFromIO("\x1b[?1049h\x1b]133;A\x07$ \r\n\x1b]133;A\x07$ ");
    EXPECT_EQ(owner.adjacentPromptRow(true), std::nullopt);
    EXPECT_EQ(owner.adjacentPromptRow(false), std::nullopt);
}

TEST(RenderOwner, viewStateSnapshotReadsTheTerminalUnderOneLock)
{
    TerminalRenderOwner detached;
    const TerminalViewStateSnapshot none = detached.viewStateSnapshot();
    EXPECT_EQ(none, TerminalViewStateSnapshot{});
    EXPECT_EQ(none.currentBidiState, BidiPresentationState::defaultState());
    EXPECT_EQ(detached.adjacentPromptRow(true), std::nullopt);

    ViewFixture f(6, 4);
    f.feedFromIO("ab\xe7\x95\x8c" // a wide character at columns 2-3
                 "\r\nlong line!" // wraps onto the third row
                 "\x1b[?2004h\x1b[?1243h\x1b[?2500h\x1b[5 q\x1b[3;2H");
    const TerminalViewStateSnapshot s = f.view->owner().viewStateSnapshot();
    EXPECT_EQ(s.dimensions, (FrameTerminalSize{6, 4}));
    EXPECT_EQ(s.cursor, (Position{1, 2}));
    EXPECT_EQ(s.viewportRow, 0);
    EXPECT_TRUE(s.bracketedPasteMode);
    EXPECT_TRUE(s.bidiArrowKeySwap);
    EXPECT_TRUE(s.currentBidiState.boxMirroring);
    EXPECT_EQ(s.cursorStyle, CursorStyle::blinkBar);
    EXPECT_EQ(s.ansi256PaletteStrategy, f.view->owner().ansi256PaletteStrategy());

    ASSERT_EQ(s.visibleRows.size(), 4u);
    EXPECT_EQ(s.visibleRows[0].text, "ab\xe7\x95\x8c");
    EXPECT_EQ(s.visibleRows[0].cellWidths, (std::vector<int>{1, 1, 2, 0, 1, 1}));
    EXPECT_EQ(s.visibleRows[1].text, "long l");
    EXPECT_FALSE(s.visibleRows[1].isWrapped);
    EXPECT_EQ(s.visibleRows[2].text, "ine!");
    EXPECT_TRUE(s.visibleRows[2].isWrapped);
    for (size_t i = 0; i < s.visibleRows.size(); ++i)
        EXPECT_EQ(s.visibleRows[i].row, static_cast<int64_t>(i));
}

TEST(RenderOwner, feedsKeepOrDropTheSelectionAndAlwaysDropTheLastSearch)
{
    ViewFixture f(20, 5);
    f.feedFromIO("alpha beta\r\ngamma delta\r\n");
    auto& selection = f.view->selection();
    auto& search = f.view->search();
    const auto select = [&](Position a, Position b) {
        underLock(*f.view, [&] {
            selection.setStart(a);
            selection.setEnd(b);
            selection.setActive(true);
        });
    };
    const auto active = [&] { return underLock(*f.view, [&] { return selection.active(); }); };

    select({0, 1}, {5, 1}); // "gamma"
    ASSERT_TRUE(underLock(*f.view, [&] { return search.findNext("beta", {}).has_value(); }));
    f.feedFromIO("\x1b[1;1Hxx\x1b[2;7Hyy"); // another row, and the same row beside the selection
    EXPECT_TRUE(active());
    EXPECT_FALSE(underLock(*f.view, [&] { return search.lastResult.has_value(); }));
    EXPECT_FALSE(underLock(*f.view, [&] { return search.lastSelection.has_value(); }));

    f.feedFromIO("\x1b[2;3HM"); // inside the selected cells
    EXPECT_FALSE(active());

    select({0, 0}, {4, 0});
    f.feedFromIO(""); // nothing parsed: nothing changes
    EXPECT_TRUE(active());
    f.feedFromIO("\x1b[?1049h");
    EXPECT_FALSE(active()); // another buffer
}

TEST(PortableRenderHost, selectionEventsAndSelectedTextThroughTheViewsSession)
{
    ViewFixture f(20, 5);
    f.feedFromIO("one two three\r\nfour five");
    auto& terminal = f.view->terminal();
    auto& selection = *f.view->owner().session()->selection;

    // Out of range: nothing happens.
    EXPECT_FALSE(applySelectionEvent(terminal, selection, 4, 0, 0, 0));
    EXPECT_FALSE(applySelectionEvent(terminal, selection, 0, 0, 0, 4));
    EXPECT_FALSE(applySelectionEvent(terminal, selection, -1, 0, 0, 0));
    EXPECT_FALSE(applySelectionEvent(terminal, selection, 0, 20, 0, 0)); // past the last column
    EXPECT_FALSE(applySelectionEvent(terminal, selection, 0, 0, 5, 0));  // below the screen
    ViewTerminal other(std::weak_ptr<TerminalDelegate>(), gridOptions(20, 5));
    EXPECT_FALSE(applySelectionEvent(other, selection, 3, 0, 0, 0));
    EXPECT_FALSE(underLock(*f.view, [&] { return selection.active(); }));
    EXPECT_EQ(selectedText(terminal, selection), "");

    // A word by a double click, then a drag to the next row.
    EXPECT_TRUE(applySelectionEvent(terminal, selection, 0, 5, 0, 1));
    EXPECT_EQ(selectedText(terminal, selection), "two");
    EXPECT_TRUE(applySelectionEvent(terminal, selection, 1, 2, 1, 0));
    EXPECT_EQ(selectedText(terminal, selection), "two three\nfour");

    // Character granularity from one cell to another.
    EXPECT_TRUE(applySelectionEvent(terminal, selection, 0, 4, 0, 0));
    EXPECT_TRUE(applySelectionEvent(terminal, selection, 1, 8, 0, 0));
    EXPECT_EQ(selectedText(terminal, selection), "two t"); // the cell under the pointer too

    EXPECT_TRUE(applySelectionEvent(terminal, selection, 3, 0, 0, 0));
    EXPECT_EQ(selectedText(terminal, selection), "one two three\nfour five");
    EXPECT_TRUE(selectionState(terminal, selection).active);

    EXPECT_TRUE(applySelectionEvent(terminal, selection, 2, 0, 0, 0));
    EXPECT_EQ(selectedText(terminal, selection), "");
    EXPECT_FALSE(selectionState(terminal, selection).active);
    EXPECT_TRUE(applySelectionEvent(terminal, selection, 2, 0, 0, 0)); // clearing twice is fine
    // Extending without a selection does nothing.
    EXPECT_TRUE(applySelectionEvent(terminal, selection, 1, 3, 1, 0));
    EXPECT_EQ(selectedText(terminal, selection), "");
}

TEST(FramePipeline, framesCarryRowLayoutsResolvedAfterTheTerminalLock)
{
    ViewFixture f(10, 3);
    f.feedFromIO("\x1b[2 k\x1b[?2501lab");
    ASSERT_TRUE(f.tick());
    std::optional<BidiRowLayout> layout;
    size_t pending = 1;
    f.view->owner().withSnapshot([&](const TerminalSnapshot& s) {
        layout = s.row(0)->bidiLayout;
        pending = s.pendingBidi.size();
    });
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->logicalToVisualCol.at(0), 8);
    EXPECT_EQ(pending, 0u);
}

TEST(RenderOwner, rendererIsReplacedOrRemovedOnlyWhenNoFrameIsInFlight)
{
    ViewFixture f;
    TerminalRenderOwner& owner = f.view->owner();
    auto first = std::make_shared<TextCaptureRenderer>();
    auto second = std::make_shared<TextCaptureRenderer>();
    ASSERT_TRUE(owner.attachRenderer(first, true));

    // A frame stuck in flight: both operations give up and the binding stays.
    first->frameSemaphore.acquire();
    owner.rendererBusyTimeout = std::chrono::milliseconds(20);
    EXPECT_FALSE(owner.detachRenderer());
    EXPECT_FALSE(owner.attachRenderer(second, true));
    EXPECT_EQ(owner.renderer(), first);

    // The frame completes while the owner waits: the replacement goes through.
    owner.rendererBusyTimeout = std::chrono::seconds(30);
    std::thread gpu([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        first->frameSemaphore.release();
    });
    EXPECT_TRUE(owner.attachRenderer(second, true));
    gpu.join();
    EXPECT_EQ(owner.renderer(), second);
    EXPECT_TRUE(first->frameSemaphore.try_acquire()); // the count was only borrowed
    first->frameSemaphore.release();

    EXPECT_TRUE(owner.detachRenderer());
    EXPECT_EQ(owner.renderer(), nullptr);
    EXPECT_EQ(owner.completedRenderCount(), 0);
    EXPECT_TRUE(owner.detachRenderer()); // nothing bound
}

TEST(RenderOwner, externalDrawsAndTicksHandTheSnapshotToTheRenderer)
{
    ViewFixture f;
    TerminalRenderOwner& owner = f.view->owner();
    FrameViewState state;
    EXPECT_FALSE(owner.refreshForExternalDraw(state)); // no renderer

    auto renderer = std::make_shared<TextCaptureRenderer>();
    ASSERT_TRUE(owner.attachRenderer(renderer, false));
    f.feedFromIO("hello");
    ASSERT_TRUE(owner.refreshForExternalDraw(state));
    renderer->draw();
    EXPECT_EQ(renderer->lastFrame().at(0), "hello");
    owner.clearPreparedSnapshot();
    EXPECT_FALSE(renderer->hasPreparedSnapshot());

    // Held by synchronized output, the renderer is handed the previous content again.
    f.feedFromIO("\x1b[?2026h\x1b[1;1Hbye");
    ASSERT_TRUE(owner.refreshForExternalDraw(state));
    renderer->draw();
    EXPECT_EQ(renderer->lastFrame().at(0), "hello");
    owner.clearPreparedSnapshot();

    // A frame prepared at a tick is handed over too; the surface draws it by itself.
    f.feedFromIO("\x1b[?2026l");
    auto frame = f.tick();
    if (!frame)
        frame = f.tick();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(renderer->hasPreparedSnapshot());
    EXPECT_EQ(renderer->completedRenderCount(), 2);
    renderer->draw();
    EXPECT_EQ(renderer->lastFrame().at(0), "byelo");
    EXPECT_EQ(owner.completedRenderCount(), 3);
}

TEST(RenderOwnerDeathTest, bindingARendererWhileHoldingTheTerminalLockStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            TerminalRenderOwner owner;
            auto terminal = std::make_shared<ViewTerminal>(std::weak_ptr<TerminalDelegate>(), gridOptions(10, 3));
            owner.attach(terminal, nullptr, nullptr);
            terminal->terminalLock.withLock([&] { owner.detachRenderer(); });
        },
        "");
}

TEST(RenderOwner, redrawRegionCoversTheWholeParagraphOfAChangedRow)
{
    ViewFixture f; // 20x5 cells of 8x16 points
    const std::string text = std::string(45, 'a').append("\r\n\r\nend");
    f.feedFromIO(text); // rows 0-2 are one wrapped paragraph
    f.tick();
    FrameViewState state;
    state.viewWidth = 160;
    state.viewFrameHeight = 80;
    struct Case {
        const char* name;
        const char* cursorTo; // first, so that only the written row is dirty
        const char* bytes;
        FrameChangedRange changed;
        FrameRect region; // rows of the paragraph plus one row below, bottom-up coordinates
    };
    const std::vector<Case> cases = {
        {"a row inside the paragraph", "\x1b[2;1H", "\x1b[2;5HX", {1, 1}, {0, 16, 160, 64}},
        {"a row outside it", "\x1b[4;1H", "Y", {3, 3}, {0, 0, 160, 32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.feedFromIO(c.cursorTo);
        const FrameRequest request{state, std::nullopt, true, false};
        f.view->owner().prepareFrame(request);
        // Fed without running the main queue: a frame it could draw at once would take the
        // changed rows before this one does.
        std::thread([&] { f.view->feed(c.bytes); }).join();
        const auto frame = f.view->owner().prepareFrame(request);
        f.queue->runUntilIdle();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->mainEffects.rangeChanged, c.changed);
        EXPECT_EQ(frame->region, c.region);
    }
}
