// Saved SSH hosts: the host list's search over 2,000 profiles for one keystroke, and the import
// of a 2,000-host OpenSSH configuration spread over included files.
#include "app/features/ssh/OpenSSHConfigImporter.h"
#include "app/features/ssh/SSHProfileTexts.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace corvane;

// Fields follow from the index, so apart from the jump hosts' random ids the list is the same in
// each run. Profile 10, for instance, is deploy at host10.region3 in team-10.
std::vector<SSHConnectionProfile> profiles(int count)
{
    std::vector<SSHConnectionProfile> out;
    for (int i = 0; i < count; ++i) {
        SSHConnectionProfile p;
        p.name = "service-" + std::to_string(i);
        p.host = "host" + std::to_string(i) + ".region" + std::to_string(i % 7) + ".example.net";
        p.user = i % 3 ? "deploy" : "ops";
        p.groupName = "team-" + std::to_string(i % 12);
        p.tags = {"prod", "db" + std::to_string(i % 5)};
        if (i % 4 == 0)
            p.jumpHosts = {SSHJumpHost{Uuid::random(), "bastion", "bastion.example.net", "", 22, {}}};
        out.push_back(std::move(p));
    }
    return out;
}

void searchOneKeystroke(benchmark::State& state)
{
    const auto list = profiles(2000);
    // The words come from three different fields: user, host and name. Profile 10 holds all of
    // them; profile 3 is in region3 too, but its user is ops.
    const std::string query = "deploy region3 serv";
    for (auto _ : state) {
        // Built inside the loop, because a keystroke changes the query and its preparation belongs
        // to the cost.
        const SSHProfileSearchQuery search(query, std::nullopt);
        int hits = 0;
        for (const auto& p : list)
            hits += search.matches(p);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(searchOneKeystroke)->Unit(benchmark::kMicrosecond);

void importWithIncludes(benchmark::State& state)
{
    std::string folder = (std::filesystem::temp_directory_path() / "cvssh-bench-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so folder holds the real name afterwards.
    if (!::mkdtemp(folder.data())) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    std::filesystem::create_directories(folder + "/conf.d");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // import reads it.
    std::ofstream(folder + "/config") << "Host *\n  ServerAliveInterval 20\n  IdentityFile ~/.ssh/id_%r\n"
                                      << "Include conf.d/*\n";
    for (int file = 0; file < 20; ++file) {
        std::ofstream out(folder + "/conf.d/hosts" + std::to_string(file));
        for (int i = 0; i < 100; ++i) {
            // Numbers run on across files, so no host repeats: file 3 with i 7 gives web307 at
            // 10.0.3.7.
            const auto n = std::to_string(file * 100 + i);
            out << "Host web" << n << "\n  HostName 10.0." << file << "." << i << "\n  User deploy\n"
                << "  Port 22\n  LocalForward 80" << i % 10 << " localhost:80\n  ProxyJump bastion\n\n";
        }
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(OpenSSHConfigImporter::importProfiles(folder + "/config"));
    state.SetItemsProcessed(state.iterations() * 2000);
    std::filesystem::remove_all(folder);
}
BENCHMARK(importWithIncludes)->Unit(benchmark::kMillisecond);

} // namespace
