// Throughput of the byte scanners a daemon session runs over every chunk of output.
#include "runtime-core/commands/TerminalBellParser.h"
#include "runtime-core/commands/TerminalOutputInsightAnalyzer.h"
#include "runtime-core/shell/TerminalShellIntegrationParser.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

using namespace corvane;

namespace {

// Plain ASCII log lines with a shell-integration marker every 4 KiB.
const std::string& logWithMarkers()
{
    // Built on first use and shared by the scanner benchmarks, so all of them read identical
    // bytes.
    static const std::string text = [] {
        std::string out;
        std::size_t nextMarker = 4096;
        std::size_t n = 0;
        // The size is tested before a line is added, so the text ends on a whole line or marker
        // slightly past 8 MiB.
        while (out.size() < (8u << 20)) {
            out += "2026-12-17 07:00:" + std::to_string(10 + n % 50) + " INFO worker[" + std::to_string(n % 16)
                   + "] handled request id=" + std::to_string(100000 + n * 7) + " status=200 in "
                   + std::to_string(n % 97) + "ms\r\n";
            // A marker follows the first line that reaches the threshold, so it never splits a
            // line. The threshold advances from its old value rather than from the current size,
            // so overshoot does not add up: the marks stay at 4096, 8192, 12288.
            if (out.size() >= nextMarker) {
                // n counts lines, not markers, so start and end need not alternate. Each marker
                // ends in BEL, and these are the only 0x07 bytes in the text, so the bell scanners
                // meet BEL only as the end of an OSC sequence.
                out += n % 2 ? "\x1b]777;Corvane;end=0\x07" : "\x1b]777;Corvane;start=6d616b65202d6a34\x07";
                nextMarker += 4096;
            }
            ++n;
        }
        return out;
    }();
    return text;
}

void markerParser(benchmark::State& state)
{
    const std::string& text = logWithMarkers();
    const auto chunk = static_cast<std::size_t>(state.range(0));
    // One parser takes the slices in order because a marker can straddle two of them. Parser and
    // offset also carry over from one pass to the next, so the offset keeps growing as in a long
    // session: the second pass starts at text.size(), not at 0.
    TerminalShellIntegrationParser parser;
    std::uint64_t offset = 0;
    std::size_t events = 0;
    for (auto _ : state) {
        for (std::size_t at = 0; at < text.size(); at += chunk) {
            const auto slice = std::string_view(text).substr(at, chunk);
            events += parser.acceptLocated(slice, offset).size();
            offset += slice.size();
        }
    }
    benchmark::DoNotOptimize(events);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
// The argument is the slice size in bytes that the function reads through state.range(0).
BENCHMARK(markerParser)->Arg(4096)->Arg(65536);

void bellParserCount(benchmark::State& state)
{
    const std::string& text = logWithMarkers();
    const auto chunk = static_cast<std::size_t>(state.range(0));
    TerminalBellParser parser;
    std::size_t bells = 0;
    for (auto _ : state)
        for (std::size_t at = 0; at < text.size(); at += chunk)
            bells += parser.accept(std::string_view(text).substr(at, chunk));
    benchmark::DoNotOptimize(bells);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(bellParserCount)->Arg(4096)->Arg(65536);

// Differs from bellParserCount in calling consume, which also gets a buffer for the visible text,
// so the gap between the two shows what producing that text costs.
void bellParserVisible(benchmark::State& state)
{
    const std::string& text = logWithMarkers();
    const auto chunk = static_cast<std::size_t>(state.range(0));
    TerminalBellParser parser;
    std::string visible;
    visible.reserve(chunk);
    std::size_t bells = 0;
    for (auto _ : state)
        for (std::size_t at = 0; at < text.size(); at += chunk) {
            // clear keeps the capacity reserved above, so the loop does not pay for a new buffer
            // on every slice.
            visible.clear();
            bells += parser.consume(std::string_view(text).substr(at, chunk), visible);
        }
    benchmark::DoNotOptimize(bells);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(bellParserVisible)->Arg(4096)->Arg(65536);

// A ledger's 16 KiB output window of a failing C++ build.
std::string compilerOutputWindow()
{
    std::string out;
    for (int n = 0; out.size() < 16384; ++n) {
        const std::string file = "src/engine/module" + std::to_string(n % 23) + ".cpp";
        out += "[" + std::to_string(n % 100) + "%] Building CXX object CMakeFiles/app.dir/" + file + ".o\n";
        out += "In file included from /usr/include/c++/12/vector:64,\n";
        out += "                 from " + file + ":3:\n";
        out += file + ":" + std::to_string(40 + n) + ":17: warning: unused variable 'count' [-Wunused-variable]\n";
        out += "   " + std::to_string(40 + n) + " |     std::size_t count = 0;\n      |                 ^~~~~\n";
        // Every fifth entry adds an error to its warning, the first at n = 4 as
        // src/engine/module4.cpp:94:5.
        if (n % 5 == 4)
            out += file + ":" + std::to_string(90 + n)
                   + ":5: error: no matching function for call to 'render(int, const char*)'\n";
    }
    out += "make[2]: *** [CMakeFiles/app.dir/build.make:76: CMakeFiles/app.dir/main.cpp.o] Error 1\n";
    // Keeps the tail, as a rolling window would: the closing make line is always inside, while the
    // start may fall in the middle of a line. The loop above guarantees at least 16384 bytes, so
    // the subtraction cannot wrap.
    return out.substr(out.size() - 16384);
}

void outputInsightSummary(benchmark::State& state)
{
    const std::string window = compilerOutputWindow();
    for (auto _ : state)
        benchmark::DoNotOptimize(TerminalOutputInsightAnalyzer::outputSummary(window));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * window.size()));
}
BENCHMARK(outputInsightSummary)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
