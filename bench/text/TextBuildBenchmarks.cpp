// Building the text of a 200x50 snapshot: every row (a full change) and one row (a one-line
// change), through the plain-run path (falling back to segments for rows it declines) and
// through attributed segments, beside a plain copy of the same packed cells in the same run
// (text-build/<case>/<path>: time per frame).

#include "ColouredLine.h"
#include "Vorlith/pipeline/TerminalSnapshot.h"
#include "Vorlith/pipeline/ViewTerminal.h"
#include "Vorlith/render/fonts/FontLookup.h"
#include "Vorlith/render/text/SnapshotTextBuilder.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vorlith;

constexpr int64_t cols = 200;
constexpr int64_t rows = 50;

// A screen of coloured text: eight-character words in changing palette and direct colours,
// some bold, underlined or inverse; the last row has a wide character (declined by the plain path).
std::string colouredScreen()
{
    std::string out;
    for (int64_t r = 0; r < rows; ++r)
        out += "\x1b[" + std::to_string(r + 1) + ";1H"
               + colouredLine(r, cols, r == rows - 1 ? 3 : -1,
                              "\xe4\xb8\x80"
                              "abcdef");
    out += "\x1b[0m";
    return out;
}

struct Screen {
    std::shared_ptr<ViewTerminal> terminal;
    TerminalSnapshot snapshot;
    SnapshotRenderContext context;

    Screen()
    {
        TerminalOptions options;
        options.cols = cols;
        options.rows = rows;
        terminal = std::make_shared<ViewTerminal>(std::weak_ptr<TerminalDelegate>(), options);
        const std::string text = colouredScreen();
        terminal->terminalLock.withLock([&] {
            ++terminal->parseDepth;
            terminal->feedText(text);
            terminal->endParse();
            snapshot.refresh(*terminal, FrameViewState{}, {});
        });
        SnapshotNativeColors colors;
        colors.effectiveForegroundColor = {0.85, 0.85, 0.85, 1};
        colors.effectiveBackgroundColor = {0.08, 0.08, 0.1, 1};
        colors.selectedTextBackgroundColor = {0.2, 0.3, 0.8, 1};
        colors.selectedTextForegroundColor = {1, 1, 1, 1};
        for (const Color& c : terminal->palette.ansiColors)
            colors.ansiColors.push_back(RenderColor::fromColor(c));
        std::array<FontPtr, 4> fonts;
        const char* const files[] = {"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf", "DejaVuSansMono-Oblique.ttf",
                                     "DejaVuSansMono-BoldOblique.ttf"};
        for (size_t i = 0; i < 4; ++i)
            fonts[i] = FontLookup::shared().fontForFile(std::string("/usr/share/fonts/truetype/dejavu/") + files[i], 0,
                                                        12);
        context = SnapshotRenderContext::make(fonts, colors, {}, {}, cols);
    }
};

Screen& screen()
{
    static Screen s;
    return s;
}

enum class Path { plainFirst, segments, copy };

size_t buildRow(SnapshotTextBuilder& builder, const Screen& s, size_t row, Path path, std::vector<PackedCell>& copy)
{
    const TerminalSnapshot::Row& r = *s.snapshot.rows[row];
    switch (path) {
    case Path::plainFirst:
        if (auto plain = builder.plainRuns(r, static_cast<int64_t>(row), s.context))
            return plain->runs.size();
        [[fallthrough]];
    case Path::segments: return builder.attributedSegments(r, static_cast<int64_t>(row), s.context).segments.size();
    case Path::copy:
        for (int64_t c = 0; c < cols; ++c)
            copy[static_cast<size_t>(c)] = r.line->packedCell(c);
        return copy.size();
    }
    return 0;
}

void frame(benchmark::State& state, Path path, bool oneLine)
{
    Screen& s = screen();
    SnapshotTextBuilder builder(4096);
    std::vector<PackedCell> copy(static_cast<size_t>(cols));
    size_t line = 0;
    for (auto _ : state) {
        size_t produced = 0;
        if (oneLine) {
            produced += buildRow(builder, s, line, path, copy);
            line = (line + 1) % static_cast<size_t>(rows);
        } else {
            for (size_t row = 0; row < static_cast<size_t>(rows); ++row)
                produced += buildRow(builder, s, row, path, copy);
        }
        benchmark::DoNotOptimize(produced);
        benchmark::DoNotOptimize(copy.data());
    }
    state.counters["rows_per_frame"] = oneLine ? 1 : static_cast<double>(rows);
}

} // namespace

BENCHMARK_CAPTURE(frame, full / plain_runs, Path::plainFirst, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(frame, full / segments, Path::segments, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(frame, full / cell_copy, Path::copy, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(frame, one_line / plain_runs, Path::plainFirst, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(frame, one_line / segments, Path::segments, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(frame, one_line / cell_copy, Path::copy, true)->Unit(benchmark::kMicrosecond);
