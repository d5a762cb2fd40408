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
#include <map>
#include <memory>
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
    std::shared_ptr<const std::vector<char>> bytes; // shared by the sizes of a size-independent kind
};

std::filesystem::path payloadDirectory()
{
    if (const char* dir = std::getenv("CORVANE_BENCH_PAYLOADS"); dir && *dir)
        return dir;
    return CORVANE_BENCH_PAYLOAD_DIR;
}

// The screen-addressed payloads come once per size (cursor-80x24.bin), the others once.
class PayloadFiles {
public:
    explicit PayloadFiles(std::filesystem::path dir) : dir_(std::move(dir)) {}

    std::shared_ptr<const std::vector<char>> load(const std::string& kind, ScreenSize size)
    {
        auto path = dir_ / (kind + "-" + std::to_string(size.cols) + "x" + std::to_string(size.rows) + ".bin");
        if (!std::filesystem::exists(path))
            path = dir_ / (kind + ".bin");
        auto& cached = cache_[path];
        if (!cached) {
            std::ifstream in(path, std::ios::binary);
            if (!in)
                throw std::runtime_error("cannot read " + path.string() + " (run bench/make_payloads.py DIR)");
            cached = std::make_shared<const std::vector<char>>(std::istreambuf_iterator<char>(in),
                                                               std::istreambuf_iterator<char>());
        }
        return cached;
    }

private:
    std::filesystem::path dir_;
    std::map<std::filesystem::path, std::shared_ptr<const std::vector<char>>> cache_;
};

void feedAll(benchmark::State& state, const FeedImplementation& implementation, const Payload& payload)
{
    const auto target = implementation.make();
    const std::span<const char> bytes(*payload.bytes);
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
        PayloadFiles files(payloadDirectory());
        for (const char* kind : payloadKinds)
            for (const auto size : screenSizes)
                payloads.push_back({kind, size, files.load(kind, size)});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench-feed: %s\n", e.what());
        return 1;
    }

    for (const auto& payload : payloads) {
        for (const auto& implementation : implementations) {
            const auto name = "feed/" + payload.kind + "/" + std::to_string(payload.size.cols) + "x"
                              + std::to_string(payload.size.rows) + "/" + implementation.name;
            benchmark::RegisterBenchmark(
                name.c_str(),
                [&implementation, &payload](benchmark::State& state) { feedAll(state, implementation, payload); })
                ->Unit(benchmark::kMillisecond)
                ->Repetitions(repetitions)
                ->ReportAggregatesOnly(true);
        }
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
