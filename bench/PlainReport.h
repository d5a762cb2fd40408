#pragma once

// Results of a plain (not Google Benchmark) benchmark program, written in Google Benchmark's
// JSON shape so that bench/run.sh and bench/report.py treat every program alike:
//
//     corvane::bench::PlainReport report(argc, argv);
//     report.add("daemon/pty-throughput", seconds, {{"bytes_per_second", bytes / seconds}});
//     return report.finish() ? 0 : 1;

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace corvane::bench {

class PlainReport {
public:
    // Takes --benchmark_out=FILE; other --benchmark_* flags are accepted and ignored.
    PlainReport(int argc, char** argv)
    {
        constexpr std::string_view flag = "--benchmark_out=";
        for (int i = 1; i < argc; ++i) {
            const std::string_view arg = argv[i];
            if (arg.starts_with(flag))
                out_ = arg.substr(flag.size());
        }
        json_["context"] = {{"executable", argc > 0 ? argv[0] : ""}};
        json_["benchmarks"] = nlohmann::json::array();
    }

    // One measured run: its wall time and counters (bytes_per_second and items_per_second
    // are shown as rates; any other name as a plain figure).
    void add(const std::string& name, double seconds, const std::map<std::string, double>& counters = {})
    {
        nlohmann::json run = {
            {"name", name},      {"run_name", name},           {"run_type", "iteration"},
            {"iterations", 1},   {"real_time", seconds * 1e3}, {"cpu_time", seconds * 1e3},
            {"time_unit", "ms"},
        };
        std::printf("%-50s %12.3f ms", name.c_str(), seconds * 1e3);
        for (const auto& [key, value] : counters) {
            run[key] = value;
            std::printf("  %s=%g", key.c_str(), value);
        }
        std::printf("\n");
        json_["benchmarks"].push_back(std::move(run));
    }

    // Writes the JSON file when one was asked for; false when that fails.
    [[nodiscard]] bool finish()
    {
        std::fflush(stdout);
        if (out_.empty())
            return true;
        std::ofstream file(out_);
        file << json_.dump(2) << '\n';
        if (!file) {
            std::fprintf(stderr, "cannot write %s\n", out_.c_str());
            return false;
        }
        return true;
    }

private:
    std::string out_;
    nlohmann::json json_;
};

} // namespace corvane::bench
