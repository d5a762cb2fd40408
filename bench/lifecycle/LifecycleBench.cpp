// Throughput of the byte scanners a daemon session runs over every chunk of output.
#include "runtime-core/commands/TerminalBellParser.h"
#include "runtime-core/shell/TerminalShellIntegrationParser.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

using namespace corvane;

namespace {

// Plain ASCII log lines with a shell-integration marker every 4 KiB.
const std::string& logWithMarkers()
{
    static const std::string text = [] {
        std::string out;
        std::size_t nextMarker = 4096;
        std::size_t n = 0;
        while (out.size() < (8u << 20)) {
            out += "2026-12-17 07:00:" + std::to_string(10 + n % 50) + " INFO worker[" + std::to_string(n % 16)
                + "] handled request id=" + std::to_string(100000 + n * 7) + " status=200 in "
                + std::to_string(n % 97) + "ms\r\n";
            if (out.size() >= nextMarker) {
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
            visible.clear();
            bells += parser.consume(std::string_view(text).substr(at, chunk), visible);
        }
    benchmark::DoNotOptimize(bells);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(bellParserVisible)->Arg(4096)->Arg(65536);

} // namespace

BENCHMARK_MAIN();
