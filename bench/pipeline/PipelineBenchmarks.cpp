// The frame pipeline at 200x50: what one snapshot refresh costs for a full change, a one-line
// change and a one-line scroll (pipeline-refresh/<case>: time per frame, rows copied), and the
// feed rate of each payload through a view whose frame clock runs at 60 Hz with a render
// thread, beside the plain headless feed of the same bytes (pipeline-feed/<payload>/<how>).

#include "Vorlith/pipeline/FramePipelineView.h"
#include "Vorlith/pipeline/TerminalSnapshot.h"
#include "Vorlith/pipeline/ViewTerminal.h"
#include "bench/RawPtyRead.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int64_t cols = 200;
constexpr int64_t rows = 50;
constexpr size_t chunk = 65536; // one reader batch

vorlith::TerminalOptions screenOptions()
{
    vorlith::TerminalOptions options;
    options.cols = cols;
    options.rows = rows;
    return options;
}

// A file that cannot be opened yields an empty vector rather than an error, so callers must test
// for empty before they measure.
std::vector<uint8_t> readPayload(const std::string& name)
{
    std::ifstream in(corvane::bench::payloadDirectory() / (name + ".bin"), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A main thread of its own: runs posted work in order, delayed work when due.
class ThreadMainQueue final : public corvane::MainQueue {
public:
    ThreadMainQueue() : thread_([this] { run(); }) {}
    // The flag is set under the mutex so the thread cannot miss it between its test and its wait.
    // The guard must be gone before join, since run needs the mutex to leave. Work still queued is
    // dropped without running, and the last owner must not let go on the queue's own thread, which
    // cannot join itself.
    ~ThreadMainQueue() override
    {
        {
            std::lock_guard guard(mutex_);
            stopping_ = true;
            changed_.notify_all();
        }
        thread_.join();
    }
    void post(Work work) override { postAfter(0, std::move(work)); }
    void postAfter(double seconds, Work work) override
    {
        std::lock_guard guard(mutex_);
        const auto due = std::chrono::steady_clock::now()
                         + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                             std::chrono::duration<double>(std::max(seconds, 0.0)));
        // The sequence number orders work with the same due time by posting order. It also keeps
        // keys unique; without it, emplace would silently discard a second item due at the same
        // instant.
        work_.emplace(std::pair{due, sequence_++}, std::move(work));
        // The new item may be due before the one the thread is sleeping for, so it has to wake and
        // look at the front again.
        changed_.notify_all();
    }
    [[nodiscard]] bool isCurrent() const override { return std::this_thread::get_id() == thread_.get_id(); }

    // Runs body on the queue's thread and blocks until its result, or the exception it threw,
    // comes back through the future. Capturing the local task by reference relies on that wait.
    // Calling this from the queue's own thread would deadlock, as the thread would wait for work
    // only it can run.
    template <typename Body>
    auto runSync(Body body)
    {
        std::packaged_task<decltype(body())()> task(std::move(body));
        auto result = task.get_future();
        post([&task] { task(); });
        return result.get();
    }

private:
    void run()
    {
        std::unique_lock guard(mutex_);
        while (!stopping_) {
            if (work_.empty()) {
                // After either wait the loop starts over, so a stop request, a spurious wake-up or
                // an earlier item is handled by the same checks.
                changed_.wait(guard);
                continue;
            }
            const auto due = work_.begin()->first.first;
            if (due > std::chrono::steady_clock::now()) {
                changed_.wait_until(guard, due);
                continue;
            }
            // The item is taken out of the map while the lock is held, then run without it. Work
            // may post more work, which locks the same mutex and would otherwise deadlock.
            auto work = std::move(work_.begin()->second);
            work_.erase(work_.begin());
            guard.unlock();
            work();
            guard.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::pair<std::chrono::steady_clock::time_point, uint64_t>, Work> work_;
    uint64_t sequence_ = 0;
    bool stopping_ = false;
    // Must stay the last member: the thread starts in the constructor and at once uses the mutex,
    // the map and the flag, which have to be initialised first.
    std::thread thread_;
};

// Binds like a real renderer but draws nothing: the pipeline's own cost is measured.
class IdleRenderer final : public vorlith::TerminalFrameRenderer {
public:
    void setPreparedSnapshot(std::shared_ptr<const vorlith::TerminalSnapshot> snapshot) override
    {
        prepared_ = std::move(snapshot);
    }
    // Counts a frame as completed as soon as it is drawn, so completedRenderCount never lags
    // behind the draws.
    void draw() override { ++completed_; }
    int64_t completedRenderCount() override { return completed_; }

private:
    std::shared_ptr<const vorlith::TerminalSnapshot> prepared_;
    int64_t completed_ = 0;
};

void feedLocked(vorlith::Terminal& terminal, std::string_view text)
{
    terminal.terminalLock.withLock([&] { terminal.feedText(text); });
}

// --- Snapshot refresh ---

void refreshCase(benchmark::State& state, const std::function<std::string(int64_t)>& change)
{
    auto terminal = std::make_shared<vorlith::ViewTerminal>(std::weak_ptr<vorlith::TerminalDelegate>(),
                                                            screenOptions());
    vorlith::TerminalSnapshot snapshot;
    const vorlith::FrameViewState view;
    // A full screen of text first, so every row holds cells.
    std::string fill = "\x1b[H";
    // Each row gets 199 letters, one short of the width, so no row wraps. The last row has no line
    // break, because one there would scroll the first row away.
    for (int64_t r = 0; r < rows; ++r)
        fill += std::string(static_cast<size_t>(cols - 1), static_cast<char>('a' + r % 26))
                + (r + 1 < rows ? "\r\n" : "");
    feedLocked(*terminal, fill);
    // Takes the snapshot's first copy of the screen outside the timed part.
    terminal->terminalLock.withLock([&] { snapshot.refresh(*terminal, view, {}); });
    int64_t frame = 0;
    int64_t copied = 0;
    for (auto _ : state) {
        feedLocked(*terminal, change(frame++));
        // Only the refresh and the reset of the update range are timed, including taking the lock;
        // feeding the change is not. The cases are registered with UseManualTime so that the time
        // set below is the one reported.
        const auto start = std::chrono::steady_clock::now();
        terminal->terminalLock.withLock([&] {
            snapshot.refresh(*terminal, view, {});
            // Clears the range under the same lock as the refresh, so this frame's changes are not
            // counted again in the next one.
            terminal->clearUpdateRange();
        });
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        copied += snapshot.rowsCopiedLastRefresh;
    }
    state.counters["rows_copied"] = benchmark::Counter(static_cast<double>(copied), benchmark::Counter::kAvgIterations);
}

void BM_refreshFullChange(benchmark::State& state)
{
    refreshCase(state, [](int64_t frame) {
        std::string text = "\x1b[H";
        // The letter moves on with the frame number, so every row differs from the frame before:
        // row 0 is A in frame 0 and B in frame 1. The starting text is lower case, so the first
        // frame changes every row too.
        for (int64_t r = 0; r < rows; ++r)
            text += std::string(static_cast<size_t>(cols - 1), static_cast<char>('A' + (frame + r) % 26))
                    + (r + 1 < rows ? "\r\n" : "");
        return text;
    });
}

void BM_refreshOneLine(benchmark::State& state)
{
    refreshCase(state, [](int64_t frame) {
        return "\x1b[20;1H" + std::string(static_cast<size_t>(cols - 1), static_cast<char>('A' + frame % 26));
    });
}

void BM_refreshOneLineScroll(benchmark::State& state)
{
    refreshCase(state, [](int64_t frame) {
        // Row 50 is the bottom row, so the line break scrolls the screen by one line before the
        // new text fills the freed row.
        return "\x1b[50;1H\r\n" + std::string(static_cast<size_t>(cols - 1), static_cast<char>('A' + frame % 26));
    });
}

BENCHMARK(BM_refreshFullChange)->Name("pipeline-refresh/full-change")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_refreshOneLine)->Name("pipeline-refresh/one-line")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_refreshOneLineScroll)
    ->Name("pipeline-refresh/one-line-scroll")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// --- Feed throughput ---

void feedHeadless(benchmark::State& state, const std::string& name)
{
    const auto payload = readPayload(name);
    if (payload.empty()) {
        state.SkipWithError("payload missing");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming(); // as for the view: the terminal is made outside the timed part
        auto terminal = std::make_shared<vorlith::Terminal>(std::weak_ptr<vorlith::TerminalDelegate>(),
                                                            screenOptions());
        state.ResumeTiming();
        for (size_t at = 0; at < payload.size(); at += chunk) {
            const std::span<const uint8_t> piece(payload.data() + at, std::min(chunk, payload.size() - at));
            // Raising parseDepth, feeding and endParse share one hold of the lock, so no other
            // holder sees a batch half done.
            terminal->terminalLock.withLock([&] {
                ++terminal->parseDepth;
                terminal->feedBytes(piece);
                terminal->endParse();
            });
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * payload.size()));
}

void feedPipeline(benchmark::State& state, const std::string& name)
{
    const auto payload = readPayload(name);
    if (payload.empty()) {
        state.SkipWithError("payload missing");
        return;
    }
    auto queue = std::make_shared<ThreadMainQueue>();
    int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Shared and atomic because the handler keeps its own reference and may count on another
        // thread while this one reads the total.
        auto frameCount = std::make_shared<std::atomic<int64_t>>(0);
        // The view is created, given its renderer and tick source, and started on the queue's
        // thread, which plays the main thread; the feeding below runs on the benchmark's thread.
        auto view = queue->runSync([&] {
            vorlith::FramePipelineView::Handlers handlers;
            handlers.frameApplied = [frameCount](const vorlith::MainFrameEffects&) { ++*frameCount; };
            auto made = vorlith::FramePipelineView::create(queue, screenOptions(), handlers);
            made->owner().attachRenderer(std::make_shared<IdleRenderer>(), true);
            made->attachTickSource(
                std::make_unique<vorlith::TimerTickSource>(made->signal(), std::chrono::nanoseconds(16'666'667)));
            made->startRenderLoop();
            return made;
        });
        state.ResumeTiming();
        for (size_t at = 0; at < payload.size(); at += chunk)
            view->feed(std::span<const uint8_t>(payload.data() + at, std::min(chunk, payload.size() - at)));
        // Timing stops when the last feed returns; no wait for a final frame is included.
        state.PauseTiming();
        // Shutdown and the release of this reference also run on the queue's thread. view is
        // captured by reference, so the reset really drops it here, before the next iteration
        // builds another.
        queue->runSync([&] {
            view->shutdown();
            view.reset();
            return 0;
        });
        frames += frameCount->load();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * payload.size()));
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}

// The initialiser runs before main, so the benchmarks are registered by the time the library looks
// for them. The lambdas copy only the pointer name, which stays valid because it points to a
// string literal. Real time is used because the pipeline also works on threads whose CPU time the
// benchmark's thread does not show.
const int registered = [] {
    for (const char* name : {"ascii", "sgr", "unicode", "cursor-200x50", "scroll-200x50"}) {
        benchmark::RegisterBenchmark((std::string("pipeline-feed/") + name + "/headless").c_str(),
                                     [name](benchmark::State& s) { feedHeadless(s, name); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((std::string("pipeline-feed/") + name + "/pipeline-60hz").c_str(),
                                     [name](benchmark::State& s) { feedPipeline(s, name); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return 0;
}();

} // namespace
