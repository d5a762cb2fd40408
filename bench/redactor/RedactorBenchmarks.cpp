// Redacting 10 MiB of command output (redactor/output-10MiB): build and test logs with a secret
// every few hundred lines, and the same with none (redactor/clean-10MiB). The peer in the same run
// is one pass over the bytes that folds their case (redactor/fold-pass-10MiB), the least any
// case-blind search of the text costs.

#include "runtime-core/text/RunbookSensitiveRedactor.h"

#include <benchmark/benchmark.h>

#include <cctype>
#include <random>
#include <string>

namespace {

constexpr std::size_t targetBytes = 10u << 20;

std::string makeOutput(bool withSecrets)
{
    static const char* const lines[] = {
        "[ 42%] Building CXX object src/CMakeFiles/core.dir/buffer/LineRing.cpp.o\n",
        "src/parser/Parser.cpp:118:17: warning: unused variable 'state' [-Wunused-variable]\n",
        "ok   github.com/example/service/internal/store   0.412s\n",
        "npm WARN deprecated inflight@1.0.6: This module is not supported\n",
        "2026-12-18T10:22:31.118Z INFO  request id=7f3a2c path=/api/v1/items status=200 took=12ms\n",
        "test result: ok. 118 passed; 0 failed; 3 ignored; 0 measured; 0 filtered out\n",
        "drwxr-xr-x  5 dev dev  4096 Dec 18 10:22 node_modules\n",
        "   Compiling serde_json v1.0.108\n",
    };
    static const char* const secrets[] = {
        "export AWS_ACCESS_KEY_ID=AKIAIOSFODNN7EXAMPLE\n",
        "curl -H 'Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl' https://api.example\n",
        "git clone https://dev:hunter2secret@git.example.com/team/repo.git\n",
        "mysql --password=s3cr3t-value -u root\n",
        "GITHUB_TOKEN=ghp_0123456789abcdefghijABCDEFGHIJ012345\n",
    };
    std::mt19937 random(7);
    std::string out;
    out.reserve(targetBytes + 256);
    while (out.size() < targetBytes) {
        if (withSecrets && random() % 300 == 0)
            out += secrets[random() % 5];
        else
            out += lines[random() % 8];
    }
    return out;
}

void redactOutput(benchmark::State& state, bool withSecrets)
{
    const std::string text = makeOutput(withSecrets);
    for (auto _ : state)
        benchmark::DoNotOptimize(corvane::RunbookSensitiveRedactor::redact(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(redactOutput, secrets, true)->Name("redactor/output-10MiB")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(redactOutput, clean, false)->Name("redactor/clean-10MiB")->Unit(benchmark::kMillisecond);

void foldPass(benchmark::State& state)
{
    const std::string text = makeOutput(true);
    for (auto _ : state) {
        std::string folded(text.size(), '\0');
        for (std::size_t i = 0; i < text.size(); ++i)
            folded[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        benchmark::DoNotOptimize(folded);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(foldPass)->Name("redactor/fold-pass-10MiB")->Unit(benchmark::kMillisecond);

} // namespace
