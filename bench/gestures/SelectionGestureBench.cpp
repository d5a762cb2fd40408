// Double clicks under the terminal lock: an ordinary shell line, and 64 KiB logical lines built
// to make the expression rules work hardest (scheme markers before a long run of periods, and
// quotes behind backslashes).

#include "Vorlith/selection/SelectionService.h"
#include "Vorlith/terminal/Terminal.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using vorlith::Position;
using vorlith::SelectionService;
using vorlith::Terminal;
using vorlith::TerminalOptions;

// A terminal already holding its text, and the selection service that works on it. The service is
// built from a reference to the terminal, so it is declared second and destroyed first.
struct Screen {
    std::unique_ptr<Terminal> terminal;
    std::unique_ptr<SelectionService> selection;

    Screen(int64_t cols, int64_t rows, const std::string& text)
    {
        TerminalOptions options;
        options.cols = cols;
        options.rows = rows;
        // With no scrollback the whole text must fit on the grid, or the rows clicked below would
        // hold other text.
        options.scrollback = 0;
        terminal = std::make_unique<Terminal>(std::weak_ptr<vorlith::TerminalDelegate>(), options);
        terminal->terminalLock.withLock([&] { terminal->feedText(text); });
        selection = std::make_unique<SelectionService>(*terminal, false);
    }

    void doubleClick(benchmark::State& state, Position at)
    {
        for (auto _ : state) {
            // Taking the lock is part of the timed work, and the buffer is fetched while it is
            // held.
            terminal->terminalLock.withLock(
                [&] { selection->selectWordOrExpression(at.col, at.row, terminal->buffer()); });
            benchmark::DoNotOptimize(selection->end());
        }
    }
};

// The markers fill bytes 0 to 24,575 and the periods run up to 49,151. Then 5,462 groups of two
// backslashes and a quote bring the line to 65,538 bytes. At 656 columns that wraps onto 100 rows,
// which fit the 101-row screens below.
std::string pathologicalLine()
{
    std::string line;
    while (line.size() < 24 * 1024)
        line += "a://";
    line += std::string(24 * 1024, '.');
    while (line.size() < 64 * 1024)
        line += "\\\\\"";
    return line;
}

void doubleClickOnAShellLine(benchmark::State& state)
{
    Screen screen(80, 25, "$ curl -fsSL https://example.org/a/b?c=d \"quoted arg\" ./src/main.c:12:5\r\n");
    screen.doubleClick(state, {20, 0});
}
BENCHMARK(doubleClickOnAShellLine);

void doubleClickOnASchemeMarkerOfA64KiBLine(benchmark::State& state)
{
    Screen screen(656, 101, pathologicalLine());
    // Offset 20 * 656 + 100 = 13,220 is a multiple of 4, so the click lands on the "a" of a
    // marker.
    screen.doubleClick(state, {100, 20});
}
BENCHMARK(doubleClickOnASchemeMarkerOfA64KiBLine)->Unit(benchmark::kMillisecond);

void doubleClickInThePeriodsOfA64KiBLine(benchmark::State& state)
{
    Screen screen(656, 101, pathologicalLine());
    // Offset 55 * 656 + 300 = 36,380, about the middle of the periods.
    screen.doubleClick(state, {300, 55});
}
BENCHMARK(doubleClickInThePeriodsOfA64KiBLine)->Unit(benchmark::kMillisecond);

void doubleClickOnAnEscapedQuoteOfA64KiBLine(benchmark::State& state)
{
    Screen screen(656, 101, pathologicalLine());
    // Offset 95 * 656 + 202 = 62,522 is 13,370 bytes into the last part; the remainder by 3 is 2,
    // which is the quote of its group.
    screen.doubleClick(state, {202, 95});
}
BENCHMARK(doubleClickOnAnEscapedQuoteOfA64KiBLine)->Unit(benchmark::kMillisecond);

} // namespace
