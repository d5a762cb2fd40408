// Parse throughput of the escape-sequence parser alone, with a handler that only
// counts what it is given (the terminal's work is measured by the feed benchmarks).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Vorlith/parser/EscapeSequenceParser.h"

namespace {

using namespace vorlith;

// Does next to nothing per callback, so the measured time is almost all the parser's own.
class CountingHandler final : public ParserHandler {
public:
    std::size_t printed = 0;
    std::size_t calls = 0;

    void print(const std::uint8_t*, std::size_t count) override { printed += count; }
    void execute(std::uint8_t) override { ++calls; }
    void escDispatch(std::span<const std::uint8_t>, std::uint8_t) override { ++calls; }
    void csiDispatch(std::uint8_t, CsiParameters parameters, std::span<const std::uint8_t>) override
    {
        // Adds the number of parameters instead of one, so calls is not a plain count of
        // callbacks: a sequence with five parameters adds five, one with none adds nothing.
        calls += static_cast<std::size_t>(parameters.count());
    }
    void oscDispatch(std::int64_t, std::span<const std::uint8_t>, std::uint8_t, EscapeSequenceParser&) override
    {
        ++calls;
    }
    std::shared_ptr<DcsHandler> dcsHandlerFor(std::span<const std::uint8_t>, std::uint8_t, CsiParameters,
                                              EscapeSequenceParser&) override
    {
        // No handler is offered for DCS strings; neither payload contains one.
        return nullptr;
    }
    void apcDispatch(std::uint8_t, std::span<const std::uint8_t>) override { ++calls; }
    bool silentLog() const override { return true; }
    void clearPutbackBuffer() override {}
};

std::vector<std::uint8_t> asciiLines(std::size_t size)
{
    std::vector<std::uint8_t> out;
    out.reserve(size);
    std::uint32_t seed = 1;
    while (out.size() < size) {
        for (int k = 0; k < 79; ++k) {
            // The top byte of the wrapped seed, modulo 95, lands in 0x20 to 0x7e, so no control
            // byte can slip in. The first step gives 1,015,568,748, whose top byte is 60, hence
            // 0x5c.
            seed = seed * 1664525u + 1013904223u;
            out.push_back(static_cast<std::uint8_t>(0x20 + (seed >> 24) % 95));
        }
        out.push_back('\r');
        out.push_back('\n');
    }
    // Lines are 81 bytes long and the loop overshoots, so this trims to the exact size. For 8 MiB
    // that leaves 103,563 whole lines and five bytes of another.
    out.resize(size);
    return out;
}

std::vector<std::uint8_t> colouredLines(std::size_t size)
{
    std::vector<std::uint8_t> out;
    int n = 0;
    while (out.size() < size) {
        const std::string piece = "\x1b[38;2;" + std::to_string(n % 256) + ";10;20mword" + std::to_string(n)
                                  + "\x1b[0m ";
        out.insert(out.end(), piece.begin(), piece.end());
        if (++n % 8 == 0) {
            out.push_back('\n');
        }
    }
    // The cut can fall inside an escape sequence. parseAll keeps one parser for all passes, so the
    // next pass follows directly on whatever the cut left open.
    out.resize(size);
    return out;
}

// chunk must be above zero, or the inner loop would never advance. Parser and handler live through
// all iterations, so printed accumulates over the passes.
void parseAll(benchmark::State& state, const std::vector<std::uint8_t>& payload, std::size_t chunk)
{
    EscapeSequenceParser parser;
    CountingHandler handler;
    for (auto _ : state) {
        for (std::size_t at = 0; at < payload.size(); at += chunk) {
            parser.parse(payload.data() + at, std::min(chunk, payload.size() - at), handler);
        }
        benchmark::DoNotOptimize(handler.printed);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(payload.size()));
}

void BM_parseAscii(benchmark::State& state)
{
    // Static because the library may call this function several times while it looks for an
    // iteration count; the payload is generated only once.
    static const auto payload = asciiLines(8 << 20);
    parseAll(state, payload, 65536);
}
BENCHMARK(BM_parseAscii)->Unit(benchmark::kMillisecond);

void BM_parseSgr(benchmark::State& state)
{
    static const auto payload = colouredLines(8 << 20);
    parseAll(state, payload, 65536);
}
BENCHMARK(BM_parseSgr)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
