// Feed throughput of every FeedImplementation on every payload at two screen sizes.
// Names are feed/<payload>/<cols>x<rows>/<implementation>; bench/report.py prints one row
// per payload and size with each implementation's MB/s and its ratio to each peer.
#include "bench/feed/FeedTarget.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::bench {

namespace {

struct ScreenSize {
    int cols;
    int rows;
};

// Same sizes and payload names as bench/make_payloads.py.
constexpr ScreenSize screenSizes[] = {{80, 24}, {200, 50}};
// Each repetition feeds the whole 32 MiB payload at least once; the median is reported.
constexpr int repetitions = 3;
const char* const payloadKinds[] = {"ascii", "sgr", "unicode", "cursor", "scroll"};

struct Payload {
    std::string kind;
    ScreenSize size;
    std::vector<char> bytes;
};

std::filesystem::path payloadDirectory()
{
    if (const char* dir = std::getenv("CORVANE_BENCH_PAYLOADS"); dir && *dir)
        return dir;
    return CORVANE_BENCH_PAYLOAD_DIR;
}

std::vector<char> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string() + " (run bench/make_payloads.py DIR)");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The screen-addressed payloads come once per size (cursor-80x24.bin), the others once.
std::vector<char> loadPayload(const std::filesystem::path& dir, const std::string& kind, ScreenSize size)
{
    const auto sized = dir / (kind + "-" + std::to_string(size.cols) + "x" + std::to_string(size.rows) + ".bin");
    return readFile(std::filesystem::exists(sized) ? sized : dir / (kind + ".bin"));
}

void feedAll(benchmark::State& state, const FeedImplementation& implementation, const Payload& payload)
{
    const auto target = implementation.make();
    const std::span<const char> bytes(payload.bytes);
    for (auto _ : state) {
        state.PauseTiming();
        target->reset(payload.size.cols, payload.size.rows);
        state.ResumeTiming();
        for (std::size_t offset = 0; offset < bytes.size(); offset += feedChunkBytes)
            target->feed(bytes.subspan(offset, std::min(feedChunkBytes, bytes.size() - offset)));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}

} // namespace

} // namespace corvane::bench

int main(int argc, char** argv)
{
    using namespace corvane::bench;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    const auto implementations = feedImplementations();
    std::string peers;
    for (const auto& implementation : implementations)
        if (implementation.peer)
            peers += (peers.empty() ? "" : ",") + implementation.name;
    // bench/report.py pivots on the last name segment and divides by these.
    benchmark::AddCustomContext("corvane_peers", peers);

    std::vector<Payload> payloads;
    try {
        const auto dir = payloadDirectory();
        for (const char* kind : payloadKinds)
            for (const auto size : screenSizes)
                payloads.push_back({kind, size, loadPayload(dir, kind, size)});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench-feed: %s\n", e.what());
        return 1;
    }

    for (const auto& payload : payloads) {
        for (const auto& implementation : implementations) {
            const auto name = "feed/" + payload.kind + "/" + std::to_string(payload.size.cols) + "x"
                + std::to_string(payload.size.rows) + "/" + implementation.name;
            benchmark::RegisterBenchmark(name.c_str(), [&implementation, &payload](benchmark::State& state) {
                feedAll(state, implementation, payload);
            })
                ->Unit(benchmark::kMillisecond)
                ->Repetitions(repetitions)
                ->ReportAggregatesOnly(true);
        }
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
