// Ranking 50,000 learned commands: the palette's search of its catalogue per keystroke
// (learned/palette-filter/<query>), the index's ranked list (learned/sorted-records) and the
// catalogue built with its folded search texts (learned/catalogue).

#include "app/features/learned/CommandPaletteModel.h"
#include "app/features/learned/LearnedCommandIndex.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace corvane;

constexpr int recordCount = 50'000;
// A fixed moment instead of the clock, so the records' ages, and any ranking that depends on them,
// do not change from run to run.
const Date now = Date::fromUnixSeconds(1'800'000'000);

std::vector<LearnedCommandRecord> makeRecords()
{
    static const char* const programs[] = {"make", "git",   "npm", "cargo",   "docker",    "kubectl", "psql", "curl",
                                           "ls",   "rsync", "go",  "python3", "terraform", "ssh-add", "du",   "ps"};
    static const char* const words[] = {"build", "test", "status", "deploy", "run",  "logs", "apply", "sync",
                                        "check", "lint", "up",     "down",   "pull", "push", "fmt",   "clean"};
    // The fixed seed makes a build produce the same list each time. Adding or moving a call to
    // random() changes every record after it, and with it the figures.
    std::mt19937 random(42);
    std::vector<LearnedCommandRecord> records;
    records.reserve(recordCount);
    for (int i = 0; i < recordCount; ++i) {
        LearnedCommandRecord r;
        // Programs and words give only 16 * 16 = 256 pairs; the running number in the target keeps
        // all 50,000 commands distinct.
        r.command = std::string(programs[random() % 16]) + " " + words[random() % 16]
                    + " --target=" + std::to_string(i);
        r.context.targetFingerprint = "local";
        r.context.workingDirectory = "/home/dev/src/project" + std::to_string(i % 300);
        r.context.user = "dev";
        r.context.shell = "/bin/zsh";
        r.context.confidence = TerminalExecutionContextConfidence::observed;
        // The id is derived from the command and the context, so both must be complete before this
        // line.
        r.id = LearnedCommandRecord::makeID(r.command, r.context);
        // Observations range from 3 to 42, and at most one of them is a failure: 3 observations
        // split into 3 and 0 or into 2 and 1.
        r.observationCount = 3 + static_cast<std::int64_t>(random() % 40);
        r.successCount = r.observationCount - static_cast<std::int64_t>(random() % 2);
        r.failureCount = r.observationCount - r.successCount;
        // Spreads last use over the 90 days before now. The cast to double comes before the minus
        // sign because negating the unsigned remainder would wrap to a huge positive number.
        r.lastSeenAt = now.addingSeconds(-static_cast<double>(random() % (90 * 86400)));
        r.firstSeenAt = r.lastSeenAt.addingSeconds(-86400);
        // Pins records 0, 997, 1994 and so on up to 49,850, which makes 51.
        r.isPinned = i % 997 == 0;
        records.push_back(std::move(r));
    }
    return records;
}

const std::vector<LearnedCommandRecord>& records()
{
    static const auto list = makeRecords();
    return list;
}

CommandPaletteModel& palette()
{
    // Built on the first call, which paletteFilter makes before its loop, so the cost of the
    // catalogue stays out of the search times. The queries then share this one model.
    static CommandPaletteModel model = [] {
        CommandPaletteSources sources;
        sources.recommendedLearnedCommands = records();
        CommandPaletteModel m;
        m.setItems(CommandPaletteModel::catalogue(sources));
        return m;
    }();
    return model;
}

void paletteFilter(benchmark::State& state, const char* query)
{
    auto& model = palette();
    std::size_t matched = 0;
    for (auto _ : state) {
        auto matches = model.rankedMatches(query);
        matched = matches.size();
        benchmark::DoNotOptimize(matches);
    }
    // Holds the match count of the last iteration, not a sum, so it shows directly how selective
    // the query is.
    state.counters["matches"] = static_cast<double>(matched);
}
BENCHMARK_CAPTURE(paletteFilter, m, "m")->Name("learned/palette-filter/m")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(paletteFilter, make_test, "make test")
    ->Name("learned/palette-filter/make test")
    ->Unit(benchmark::kMillisecond);
// No generated command contains these letters side by side, but "git push" has them in order, so
// the query can only match commands as a subsequence.
BENCHMARK_CAPTURE(paletteFilter, subsequence, "gpsh")
    ->Name("learned/palette-filter/gpsh")
    ->Unit(benchmark::kMillisecond);
// No program, word or option in the generated commands contains a z, so this query has no command
// text to match.
BENCHMARK_CAPTURE(paletteFilter, none, "zzzz")->Name("learned/palette-filter/zzzz")->Unit(benchmark::kMillisecond);

void sortedRecords(benchmark::State& state)
{
    // Indexing happens before the loop; only the ranking is timed.
    const LearnedCommandIndex index(records());
    for (auto _ : state) {
        auto sorted = index.sortedRecords(now);
        benchmark::DoNotOptimize(sorted);
    }
}
BENCHMARK(sortedRecords)->Name("learned/sorted-records")->Unit(benchmark::kMillisecond);

void catalogue(benchmark::State& state)
{
    CommandPaletteSources sources;
    sources.recommendedLearnedCommands = records();
    // Each iteration builds the catalogue, hands it to a new model and destroys that model, and
    // all three are timed. The sources are copied once beforehand.
    for (auto _ : state) {
        CommandPaletteModel model;
        model.setItems(CommandPaletteModel::catalogue(sources));
        benchmark::DoNotOptimize(model);
    }
}
BENCHMARK(catalogue)->Name("learned/catalogue")->Unit(benchmark::kMillisecond);

} // namespace
