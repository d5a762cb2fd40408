// A Kitty image stream: one 64x64 RGBA image transmitted, then 50 steps that each move 20
// placements of it across a 200x50 grid. The engine alone (the peer "headless": parse, store and
// place) beside a shown view that also draws a frame after every step, on the CPU path
// ("view-60hz") and through the GL renderer on its render thread ("view-gl-layer"). Names are
// view/kitty-placements/<implementation>; the ratio is the window's cost of drawing the images.

#include "Vorlith/protocols/StandardProtocols.h"
#include "Vorlith/terminal/Terminal.h"
#include "Vorlith/view/TerminalGlLayerView.h"
#include "Vorlith/view/TerminalView.h"
#include "common/Base64.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>

#include <cmath>
#include <string>
#include <vector>

namespace kittystream {

constexpr int gridCols = 200;
constexpr int gridRows = 50;

// The stream in steps: the transmission first, then one string of placements per step.
std::vector<std::string> stream()
{
    std::string pixels;
    for (int i = 0; i < 64 * 64; ++i)
        pixels += std::string{static_cast<char>(i % 256), static_cast<char>(i / 64), '\x80', '\xff'};
    std::vector<std::string> steps{"\x1b_Ga=t,f=32,s=64,v=64,i=1,q=2;" + corvane::base64Encode(pixels) + "\x1b\\"};
    for (int step = 0; step < 50; ++step) {
        std::string placements;
        for (int p = 1; p <= 20; ++p) {
            const int row = 1 + (p * 7 + step * 3) % (gridRows - 4);
            const int col = 1 + (p * 37 + step * 11) % (gridCols - 8);
            placements += "\x1b[" + std::to_string(row) + ";" + std::to_string(col)
                          + "H\x1b_Ga=p,i=1,p=" + std::to_string(p) + ",q=2,C=1\x1b\\";
        }
        steps.push_back(std::move(placements));
    }
    return steps;
}

std::size_t totalBytes(const std::vector<std::string>& steps)
{
    std::size_t bytes = 0;
    for (const auto& step : steps)
        bytes += step.size();
    return bytes;
}

void throughEngine(benchmark::State& state)
{
    const auto steps = stream();
    for (auto _ : state) {
        vorlith::TerminalOptions options;
        options.cols = gridCols;
        options.rows = gridRows;
        vorlith::Terminal terminal(std::make_shared<vorlith::TerminalDelegate>(), options);
        terminal.setProtocols(vorlith::standardTerminalProtocols());
        for (const auto& step : steps)
            terminal.terminalLock.withLock([&] { terminal.feedText(step); });
    }
    state.SetBytesProcessed(static_cast<int64_t>(totalBytes(steps) * state.iterations()));
}

void throughView(benchmark::State& state, bool glLayer)
{
    const auto steps = stream();
    QMainWindow window;
    auto* view = new vorlith::TerminalView(&window);
    window.setCentralWidget(view);
    window.show();
    const QSizeF cell = *view->cellDimension();
    window.resize(static_cast<int>(std::ceil(gridCols * cell.width() + view->reservedScrollerWidth())) + 1,
                  static_cast<int>(std::ceil(gridRows * cell.height())) + 1);
    QApplication::processEvents();
    if (view->dimensions() != vorlith::FrameTerminalSize{gridCols, gridRows}) {
        state.SkipWithError("the view did not reach 200x50");
        return;
    }
    if (glLayer) {
        (void)view->setUsesGlLayerSurface(true);
        if (const auto error = view->setGlRenderingEnabled(true)) {
            state.SkipWithError(vorlith::renderSurfaceErrorText(*error));
            return;
        }
    }
    int64_t frames = 0;
    for (auto _ : state) {
        view->feed("\x1b_Ga=d,d=A,q=2\x1b\\");
        for (const auto& step : steps) {
            view->feed(step);
            view->frameTick();
            if (!glLayer) {
                benchmark::DoNotOptimize(view->captureFrame());
                ++frames;
                continue;
            }
            // The render thread presents the step's frame.
            const int64_t before = view->glLayerView()->layerSurface()->presentedFrames();
            QElapsedTimer waited;
            waited.start();
            while (view->glLayerView()->layerSurface()->presentedFrames() == before && waited.elapsed() < 2000)
                QApplication::processEvents(QEventLoop::AllEvents, 1);
            ++frames;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(totalBytes(steps) * state.iterations()));
    state.counters["frames"] = static_cast<double>(frames);
}

void configure(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);
}

[[maybe_unused]] const bool registered = [] {
    configure(benchmark::RegisterBenchmark("view/kitty-placements/headless", throughEngine));
    configure(benchmark::RegisterBenchmark("view/kitty-placements/view-60hz",
                                           [](benchmark::State& s) { throughView(s, false); }));
    configure(benchmark::RegisterBenchmark("view/kitty-placements/view-gl-layer",
                                           [](benchmark::State& s) { throughView(s, true); }));
    return true;
}();

} // namespace kittystream
