// Search over 100,000 lines of scrollback (80 columns, some lines soft-wrapped) beside GNU
// `grep -c` on the same text written to a file (the peer "grep"). Names are
// search/<kind>/<implementation>; MB/s counts the bytes of the text file.
//   plain:        a literal found on about 1% of the lines, every match (line cache warm)
//   plain-cold:   the same with the line cache emptied first (the texts are rebuilt)
//   plain-absent: find next of a literal that is not there (one full pass, warm)
//   caseless:     the literal without case (grep -ci)
//   regex:        an ICU regular expression that is also a POSIX extended one (grep -cE)

#include "Vorlith/selection/search/SearchEngine.h"
#include "Vorlith/selection/search/SearchLineCache.h"
#include "Vorlith/terminal/Terminal.h"
#include "Vorlith/terminal/TerminalDelegate.h"
#include "bench/RawPtyRead.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int64_t lineCount = 100000;

struct Corpus {
    std::shared_ptr<vorlith::TerminalDelegate> host = std::make_shared<vorlith::TerminalDelegate>();
    std::unique_ptr<vorlith::Terminal> terminal;
    std::unique_ptr<vorlith::SearchLineCache> cache;
    std::unique_ptr<vorlith::SearchEngine> engine;
    std::filesystem::path file;
    int64_t bytes = 0;
};

std::string logLine(std::mt19937& rng, int64_t i)
{
    static const char* const paths[] = {"/api/v1/items", "/api/v1/users", "/static/app.js", "/health",
                                        "/api/v2/search?q=terminal+emulator&page=3"};
    static const char* const levels[] = {"INFO", "INFO", "INFO", "WARN", "DEBUG"};
    std::uniform_int_distribution<int> d(0, 1 << 30);
    const int status = d(rng) % 100 == 0 ? 503 : (d(rng) % 10 == 0 ? 404 : 200);
    char text[256];
    std::snprintf(text, sizeof text, "12:%02d:%02d.%03d worker-%02d %s id=%07d %s status=%d took %dms",
                  static_cast<int>(i / 60 % 60), static_cast<int>(i % 60), d(rng) % 1000, d(rng) % 32,
                  levels[d(rng) % 5], d(rng) % 10000000, paths[d(rng) % 5], status, d(rng) % 1500);
    return text;
}

Corpus& corpus()
{
    static Corpus c = [] {
        Corpus c;
        vorlith::TerminalOptions options;
        options.cols = 80;
        options.rows = 24;
        options.scrollback = 2 * lineCount;
        c.terminal = std::make_unique<vorlith::Terminal>(c.host, options);
        c.cache = std::make_unique<vorlith::SearchLineCache>(*c.terminal);
        c.engine = std::make_unique<vorlith::SearchEngine>(*c.terminal, *c.cache);
        c.file = std::filesystem::temp_directory_path() / ("corvane-bench-search-" + std::to_string(getpid()) + ".txt");
        std::ofstream out(c.file, std::ios::binary);
        std::mt19937 rng(17);
        std::string chunk;
        c.terminal->terminalLock.withLock([&] {
            for (int64_t i = 0; i < lineCount; ++i) {
                const std::string line = logLine(rng, i);
                out << line << '\n';
                c.bytes += static_cast<int64_t>(line.size()) + 1;
                chunk += line;
                chunk += "\r\n";
                if (chunk.size() > 65536) {
                    c.terminal->feedText(chunk);
                    chunk.clear();
                }
            }
            c.terminal->feedText(chunk);
        });
        return c;
    }();
    return c;
}

void runGrep(benchmark::State& state, std::vector<std::string> args)
{
    Corpus& c = corpus();
    args.insert(args.begin(), "grep");
    args.push_back(c.file.string());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawnp(&pid, "grep", &actions, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("grep did not start");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
            state.SkipWithError("grep failed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    state.SetBytesProcessed(state.iterations() * c.bytes);
}

void runAll(benchmark::State& state, const std::string& term, vorlith::SearchOptions options, bool cold)
{
    Corpus& c = corpus();
    int64_t matches = 0;
    for (auto _ : state) {
        c.terminal->terminalLock.withLock([&] {
            if (cold)
                c.cache->clear();
            matches = static_cast<int64_t>(
                c.engine->allMatches(term, options, std::numeric_limits<int64_t>::max()).size());
        });
        benchmark::DoNotOptimize(matches);
    }
    if (c.engine->lastSearchIncomplete())
        state.SkipWithError("the search ran out of its time budget");
    state.counters["matches"] = static_cast<double>(matches);
    state.SetBytesProcessed(state.iterations() * c.bytes);
}

void runAbsent(benchmark::State& state)
{
    Corpus& c = corpus();
    for (auto _ : state) {
        c.terminal->terminalLock.withLock([&] {
            auto r = c.engine->findNext("status=999", {true, false, false}, std::nullopt, std::nullopt);
            benchmark::DoNotOptimize(r);
        });
    }
    state.SetBytesProcessed(state.iterations() * c.bytes);
}

void configure(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(3)->ReportAggregatesOnly(true);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string plain = "status=503";
    const std::string regex = "took [0-9]{4}ms";
    benchmark::AddCustomContext("corvane_peers", "grep");
    configure(benchmark::RegisterBenchmark("search/plain/vorlith", [=](benchmark::State& s) {
        runAll(s, plain, {true, false, false}, false);
    }));
    configure(benchmark::RegisterBenchmark("search/plain/grep", [=](benchmark::State& s) {
        runGrep(s, {"-c", plain});
    }));
    configure(benchmark::RegisterBenchmark("search/plain-cold/vorlith", [=](benchmark::State& s) {
        runAll(s, plain, {true, false, false}, true);
    }));
    configure(benchmark::RegisterBenchmark("search/plain-cold/grep", [=](benchmark::State& s) {
        runGrep(s, {"-c", plain});
    }));
    configure(benchmark::RegisterBenchmark("search/plain-absent/vorlith", runAbsent));
    configure(benchmark::RegisterBenchmark("search/plain-absent/grep", [](benchmark::State& s) {
        runGrep(s, {"-c", "status=999"});
    }));
    configure(benchmark::RegisterBenchmark("search/caseless/vorlith", [=](benchmark::State& s) {
        runAll(s, "STATUS=503", {false, false, false}, false);
    }));
    configure(benchmark::RegisterBenchmark("search/caseless/grep", [=](benchmark::State& s) {
        runGrep(s, {"-ci", "STATUS=503"});
    }));
    configure(benchmark::RegisterBenchmark("search/regex/vorlith", [=](benchmark::State& s) {
        runAll(s, regex, {true, true, false}, false);
    }));
    configure(benchmark::RegisterBenchmark("search/regex/grep", [=](benchmark::State& s) {
        runGrep(s, {"-cE", regex});
    }));
    corpus(); // built before timing starts
    const int rc = corvane::bench::runInterleaved(argc, argv);
    std::filesystem::remove(corpus().file);
    return rc;
}
