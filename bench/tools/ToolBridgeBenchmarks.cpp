// The tool bridge's file work: encoding the state of 20 tabs with full histories (240,000
// characters and 50 command blocks each), writing it through the private writer, and taking
// one request file in (open, checks, read, decode, removal).
// Peers: a plain JSON dump and a plain file write of the same document.
// (tool-bridge/<case>: time per state or per request)

#include "app/features/tools/TerminalToolJson.h"
#include "app/features/tools/TerminalToolLocation.h"
#include "app/features/tools/TerminalToolRequestIntake.h"
#include "app/features/tools/TerminalToolState.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace corvane;

TerminalToolState fullState()
{
    TerminalToolState state;
    state.snapshotSequence = 1;
    state.updatedAt = Date::now();
    for (int t = 0; t < 20; ++t) {
        TerminalToolTabSnapshot tab;
        tab.id = Uuid::random();
        tab.index = t + 1;
        tab.title = "tab " + std::to_string(t);
        tab.state = "running";
        tab.columns = 200;
        tab.rows = 50;
        std::string line = "build step " + std::to_string(t) + ": compiling module with \"quotes\" and \\ slashes\n";
        while (tab.history.size() < 240000)
            tab.history += line;
        tab.history.resize(240000);
        tab.screen = tab.history.substr(tab.history.size() - 50 * 80);
        for (int b = 0; b < 50; ++b) {
            TerminalToolCommandBlockSnapshot block;
            block.id = Uuid::random();
            block.command = "make -j4 target" + std::to_string(b);
            block.startedAt = Date::now();
            block.endedAt = Date::now();
            block.exitCode = b % 3;
            block.commandLifecycleState = "failed";
            block.commandRiskLevel = "mutating";
            block.commandBoundaryConfidence = "high";
            block.commandBoundaryReasons = {"shell_integration_start", "shell_integration_completion"};
            block.outputTail = line + line + line;
            block.outputCharacterCount = 4096;
            tab.commandBlocks.push_back(std::move(block));
        }
        state.tabs.push_back(std::move(tab));
    }
    return state;
}

struct Folder {
    Folder()
    {
        char pattern[] = "/tmp/corvane-tool-bench-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::string path;
};

void encodeState(benchmark::State& s)
{
    const auto state = fullState();
    std::size_t bytes = 0;
    for (auto _ : s) {
        const std::string text = encodeToolJson(state.toJson(toolJsonCoding));
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    s.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(encodeState)->Name("tool-bridge/state-encode-20-tabs")->Unit(benchmark::kMillisecond);

void writeState(benchmark::State& s)
{
    const Folder folder;
    const std::string text = encodeToolJson(fullState().toJson(toolJsonCoding));
    for (auto _ : s)
        TerminalToolPrivateWriter::write(text, folder.path + "/state.json");
}
BENCHMARK(writeState)->Name("tool-bridge/state-write-20-tabs")->Unit(benchmark::kMillisecond);

// Peers: the same document already built, dumped compactly by the JSON library, and the same
// bytes written in place by a plain stream (no private temporary file, mode or rename).
void dumpStatePeer(benchmark::State& s)
{
    const Json json = fullState().toJson(toolJsonCoding);
    for (auto _ : s) {
        const std::string text = json.dump();
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(dumpStatePeer)->Name("tool-bridge/peer-json-dump-20-tabs")->Unit(benchmark::kMillisecond);

void plainWritePeer(benchmark::State& s)
{
    const Folder folder;
    const std::string text = encodeToolJson(fullState().toJson(toolJsonCoding));
    for (auto _ : s)
        std::ofstream(folder.path + "/state.json", std::ios::binary | std::ios::trunc) << text;
}
BENCHMARK(plainWritePeer)->Name("tool-bridge/peer-plain-write-20-tabs")->Unit(benchmark::kMillisecond);

void takeRequest(benchmark::State& s)
{
    const Folder folder;
    const std::string request =
        R"({"id":"r1","action":"input","tab":"selected","text":"ls -la\n","controlID":"agent","clientID":"corvane-cli","authToken":")"
        + std::string(64, 'a') + "\"}";
    for (auto _ : s) {
        s.PauseTiming();
        std::ofstream(folder.path + "/r1.json") << request;
        s.ResumeTiming();
        auto taken = TerminalToolRequestIntake::take(folder.path, "r1.json");
        benchmark::DoNotOptimize(taken);
    }
}
BENCHMARK(takeRequest)->Name("tool-bridge/request-intake")->Unit(benchmark::kMicrosecond);

} // namespace
