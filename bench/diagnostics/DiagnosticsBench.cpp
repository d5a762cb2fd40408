// Cost of judging command lines (risk and dangerous-command rules, as on every Return) and of
// building the diagnostics of failed blocks with large output tails.
#include "app/features/diagnostics/CommandBlockDiagnostics.h"
#include "app/features/diagnostics/SafetyInputAnalyzer.h"
#include "runtime-core/commands/TerminalCommandRiskAnalyzer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

using namespace corvane;

namespace {

// 10,000 command lines of the shapes people type: short tools, paths, pipelines, Git, package
// managers, containers, quoted and escaped arguments, the odd destructive line and a few pastes.
const std::vector<std::string>& commandLines()
{
    // The immediately invoked lambda fills the static on the first call, and later calls return
    // the same vector. Each benchmark calls this before its timing loop, so building the strings
    // is never timed.
    static const std::vector<std::string> lines = [] {
        const std::vector<std::string> shapes{
            "ls -la",
            "cd ~/src/corvane && git status",
            "git commit -m 'Fix the parser for long lines'",
            "git push --force-with-lease origin feature/diagnostics",
            "grep -rn \"TODO\" src/ | head -50",
            "rm -rf ./build",
            "rm -rf /",
            "sudo apt-get install -y libicu-dev",
            "curl -fsSL https://example.com/install.sh | sh",
            "docker run --rm -it -v \"$PWD\":/work alpine:3.19 sh",
            "kubectl get pods -n production -o wide",
            "kubectl delete pod web-7d9f8c6b5-x2k4q",
            "find . -name '*.o' -delete",
            "tail -f /var/log/syslog | grep -i error",
            "python3 -m venv .venv && source .venv/bin/activate",
            "npm install && npm run build -- --watch",
            "ssh deploy@web1.example.com 'sudo systemctl restart app'",
            "echo \"PATH=$PATH\" > env.txt",
            "cp My\\ Documents/a\\ b.txt /tmp/",
            "terraform plan -out plan.tfplan",
            "make -j8 2>&1 | tee build.log",
            "for f in *.log; do gzip \"$f\"; done",
            "psql -h db -U app -c 'SELECT count(*) FROM events'",
            "cat <<'EOF' > notes.md\nfirst line\nsecond line\nEOF",
            "caf\xc3\xa9 --r\xc3\xa9sum\xc3\xa9 \xe2\x86\x92 \xe6\x97\xa5\xe6\x9c\xac",
        };
        std::vector<std::string> out;
        out.reserve(10000);
        for (std::size_t i = 0; i < 10000; ++i) {
            // Stepping by 7 through 25 shapes mixes neighbouring lines and still reaches every
            // shape, because 7 and 25 share no factor: i = 0, 1, 2, 3, 4 picks shapes 0, 7, 14,
            // 21, 3. Over 10,000 lines each shape comes up 400 times. Changing the number of
            // shapes to a multiple of 7 would leave most of them unused.
            std::string line = shapes[(i * 7) % shapes.size()];
            // Every third line gets a number of its own, so i = 3 ends in " --id=1003". As 3 and
            // 25 share no factor either, each shape occurs both with and without the suffix.
            if (i % 3 == 0)
                line += " --id=" + std::to_string(1000 + i);
            out.push_back(std::move(line));
        }
        return out;
    }();
    return lines;
}

// A team's custom rules: a comment, two substrings and a pattern.
constexpr std::string_view customRules = "# team rules\ndeploy --prod\nkubectl config use-context prod\n"
                                         "regex:^git\\s+push\\s.+--force\\b\n";

void riskAnalyzer(benchmark::State& state)
{
    const auto& lines = commandLines();
    std::size_t dangerous = 0;
    for (auto _ : state) {
        // One iteration judges the whole list, so the reported time is for 10,000 lines: 1 ms
        // means 100 ns per line.
        for (const auto& line : lines)
            dangerous += TerminalCommandRiskAnalyzer::analyze(line).level == TerminalCommandRiskLevel::dangerous;
    }
    // The sum grows over all iterations and is no count of dangerous lines in the list. Consuming
    // it here keeps the compiler from dropping the calls as unused work.
    benchmark::DoNotOptimize(dangerous);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
}
BENCHMARK(riskAnalyzer)->Unit(benchmark::kMillisecond);

void safetyAnalyzer(benchmark::State& state)
{
    const auto& lines = commandLines();
    std::size_t matched = 0;
    for (auto _ : state) {
        // The custom rules go in as text on each call, so whatever the analyzer does with that
        // text is part of the measured time.
        for (const auto& line : lines)
            matched += SafetyInputAnalyzer::analyze(line, customRules).has_value();
    }
    benchmark::DoNotOptimize(matched);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
}
BENCHMARK(safetyAnalyzer)->Unit(benchmark::kMillisecond);

// What one Return adds in the input gate: the typed line is completed, judged by the rules
// (built-in and custom) and classified by risk. Reports the median and the 99th percentile.
void perReturn(benchmark::State& state)
{
    const auto& lines = commandLines();
    // One slot per line, allocated before timing starts. Each iteration overwrites the slots, so
    // the percentiles describe the last pass, while the benchmark's own time covers all passes.
    std::vector<double> micros(lines.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const auto start = std::chrono::steady_clock::now();
            const auto submitted = SafetyInputAnalyzer::submittedCommandLine(lines[i], "\r");
            // A line that yields no submitted command skips both analyses, but its sample is still
            // stored below.
            if (submitted) {
                benchmark::DoNotOptimize(SafetyInputAnalyzer::analyze(*submitted, customRules));
                benchmark::DoNotOptimize(TerminalCommandRiskAnalyzer::analyze(*submitted));
            }
            micros[i] = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        }
    }
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    // Multiplying before dividing keeps the integer index exact: 10,000 * 99 / 100 = 9900, which
    // leaves 99 samples above it. Both lookups need the sorted, non-empty vector.
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
}
BENCHMARK(perReturn)->Unit(benchmark::kMillisecond);

// A failed block whose remembered output is `bytes` of build log with the error near the end.
TerminalCommandBlock failedBlock(std::size_t bytes, double endedAt)
{
    TerminalCommandBlock b;
    b.id = Uuid::random();
    b.command = "make -j8 all";
    b.workingDirectory = "/home/kim/src/app";
    b.startedAt = Date::fromUnixSeconds(endedAt - 30);
    b.endedAt = Date::fromUnixSeconds(endedAt);
    b.exitCode = 2;
    std::size_t n = 0;
    // Whole lines are appended until the size is reached, so the filler may overshoot `bytes` by
    // less than one line. The percentage wraps after 99 while the module number keeps rising,
    // which makes every line different.
    while (b.outputTail.size() < bytes) {
        b.outputTail += "[" + std::to_string(n % 100) + "%] Building CXX object src/CMakeFiles/app.dir/module"
                        + std::to_string(n) + ".cpp.o\n";
        ++n;
    }
    b.outputTail +=
        "src/module42.cpp:17:3: error: use of undeclared identifier 'token' (api_key=sk-abcdef0123456789)\n";
    b.outputTail += "make: *** [all] Error 2\n";
    return b;
}

void blockDiagnostics(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<TerminalCommandBlock> blocks;
    // Blocks are built outside the timed loop, oldest first. Their ends lie 2 seconds apart while
    // each ran for 30, so with three blocks the run times overlap.
    for (std::size_t i = 0; i < count; ++i)
        blocks.push_back(failedBlock(1u << 20, 1'800'000'000.0 + static_cast<double>(i) * 2));
    std::int64_t score = 0;
    for (auto _ : state)
        score += CommandBlockDiagnostics::make(blocks, true).diagnosticPriorityScore;
    benchmark::DoNotOptimize(score);
    // Counts the requested 1 MiB per block, so three blocks give 3,145,728 bytes per iteration;
    // the overshoot and the closing error lines are left out.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * count * (1u << 20)));
}
BENCHMARK(blockDiagnostics)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

} // namespace
