// Child output through a real pty into a shown terminal view (offscreen platform, frames drawn
// by the view's 60 Hz clock): `cat` of each payload on a 200x50 grid, beside the headless
// terminal fed the same way in the same run (the peer "headless"), and the view again with its
// frames drawn by the GL renderer on its render thread ("view-gl-layer", llvmpipe here) beside the
// CPU path ("view-60hz"). Names are view/<payload>/<implementation>.

#include "Vorlith/headless/HeadlessTerminal.h"
#include "Vorlith/view/LocalProcessTerminalView.h"
#include "Vorlith/view/TerminalGlLayerView.h"
#include "bench/RawPtyRead.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMainWindow>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

namespace {

// Both peers run at this size: the headless terminal takes it as options, the view is resized and
// then checked against it. Two payload names and the skip message spell out 200x50 as well, so a
// new size has to be carried there too.
constexpr int gridCols = 200;
constexpr int gridRows = 50;
const char* const payloads[] = {"ascii", "sgr", "unicode", "cursor-200x50", "scroll-200x50"};

std::string payloadFile(const std::string& name)
{
    return (corvane::bench::payloadDirectory() / (name + ".bin")).string();
}

// Window, view and renderer are set up once, outside the timed loop; each iteration then times one
// whole `cat`, from its launch until the exit callback has run on this thread's event loop.
void catThroughView(benchmark::State& state, const std::string& file, bool glLayer)
{
    QMainWindow window;
    auto* view = new vorlith::LocalProcessTerminalView(&window);
    window.setCentralWidget(view);
    window.show();
    const QSizeF cell = *view->cellDimension();
    // Rounding up and adding a pixel keeps a fractional cell size from costing the last column or
    // row: cells 8.25 wide need 1650 pixels, so 1651 are asked for.
    window.resize(static_cast<int>(std::ceil(gridCols * cell.width())) + 1,
                  static_cast<int>(std::ceil(gridRows * cell.height())) + 1);
    QApplication::processEvents();
    // A different grid would make the figures incomparable with the headless peer, so the run is
    // skipped rather than measured.
    if (view->dimensions() != vorlith::FrameTerminalSize{gridCols, gridRows}) {
        state.SkipWithError("the view did not reach 200x50");
        return;
    }
    if (glLayer) {
        (void)view->setUsesGlLayerSurface(true);
        // An error skips the benchmark, so CPU frames are never reported under the GL name.
        if (const auto error = view->setGlRenderingEnabled(true)) {
            state.SkipWithError(vorlith::renderSurfaceErrorText(*error));
            return;
        }
    }
    // The outer optional says whether `cat` has ended, the inner one holds its exit code. An ended
    // process without a code compares unequal to 0 and counts as failed.
    std::optional<std::optional<int32_t>> exit;
    view->processTerminated = [&](std::optional<int32_t> code) { exit = code; };
    const auto size = static_cast<std::size_t>(std::filesystem::file_size(file));
    std::size_t bytes = 0;
    for (auto _ : state) {
        // A status left from the previous iteration would end the wait below at once.
        exit.reset();
        if (view->startProcess("/bin/cat", {file})) {
            state.SkipWithError("launch failed");
            return;
        }
        // This loop has no time limit; only the callback ends it.
        while (!exit)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (*exit != 0) {
            state.SkipWithError(("cat " + file + " failed").c_str());
            return;
        }
        bytes += size;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["frames"] = static_cast<double>(view->diagnosticsSnapshot().frames);
    if (glLayer)
        state.counters["presented"] = static_cast<double>(view->glLayerView()->layerSurface()->presentedFrames());
}

void catThroughHeadless(benchmark::State& state, const std::string& file)
{
    struct Exit {
        std::mutex lock;
        std::condition_variable done;
        std::optional<std::optional<int32_t>> status;
    };
    // The callback shares ownership, so the mutex and condition variable last as long as it does,
    // even after an early return here.
    auto exit = std::make_shared<Exit>();
    vorlith::TerminalOptions options;
    options.cols = gridCols;
    options.rows = gridRows;
    auto headless = vorlith::HeadlessTerminal::create(nullptr, options, false, nullptr,
                                                      [exit](std::optional<int32_t> code) {
                                                          std::lock_guard guard(exit->lock);
                                                          exit->status = code;
                                                          exit->done.notify_all();
                                                      });
    const auto size = static_cast<std::size_t>(std::filesystem::file_size(file));
    std::size_t bytes = 0;
    for (auto _ : state) {
        if (headless->process()->launch("/bin/cat", {file})) {
            state.SkipWithError("launch failed");
            return;
        }
        std::unique_lock guard(exit->lock);
        // The predicate catches an exit reported before the wait began and ignores spurious
        // wakeups.
        exit->done.wait(guard, [&] { return exit->status.has_value(); });
        const bool ok = *exit->status == 0;
        // Cleared under the lock, after the result is read, so the next launch starts without a
        // status.
        exit->status.reset();
        if (!ok) {
            state.SkipWithError(("cat " + file + " failed").c_str());
            return;
        }
        bytes += size;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void configure(benchmark::internal::Benchmark* b)
{
    // Wall time is used because the work happens largely in the child and on other threads.
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin when the application object is built, so this has to come
    // first.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // Qt is shown only the program name; the benchmark flags stay in argv for the runner.
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    for (const char* name : payloads) {
        if (!std::filesystem::exists(payloadFile(name))) {
            std::fprintf(stderr, "bench-view: cannot read %s (run bench/make_payloads.py DIR)\n",
                         payloadFile(name).c_str());
            return 1;
        }
    }
    benchmark::AddCustomContext("corvane_peers", "headless");
    for (const char* name : payloads) {
        // The lambdas copy this string because they run later, inside runInterleaved, when the
        // loop's variables are gone.
        const std::string file = payloadFile(name);
        const std::string prefix = std::string("view/") + name + "/";
        configure(benchmark::RegisterBenchmark((prefix + "headless").c_str(),
                                               [file](benchmark::State& s) { catThroughHeadless(s, file); }));
        configure(benchmark::RegisterBenchmark((prefix + "view-60hz").c_str(),
                                               [file](benchmark::State& s) { catThroughView(s, file, false); }));
        configure(benchmark::RegisterBenchmark((prefix + "view-gl-layer").c_str(),
                                               [file](benchmark::State& s) { catThroughView(s, file, true); }));
    }
    return corvane::bench::runInterleaved(argc, argv);
}
