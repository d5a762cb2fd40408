// Per-call latency of the `corvane` bridge script over a published state of four tabs: one
// process per call (`corvane tabs`, `corvane screen`, Ruby's start included) and the same reads
// as calls of one MCP session. Median and 99th percentile of each.

#include "PlainReport.h"
#include "app/features/cli/CorvaneCLIInstaller.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Takes the samples by value because it sorts them, and needs at least one. The rank is cut down
// to a whole index: of 60 samples the median is index 29 (29.5) and the 99th percentile index 58
// (58.41), the second slowest.
double percentile(std::vector<double> samples, double fraction)
{
    std::sort(samples.begin(), samples.end());
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1));
    return samples[at];
}

// Publishes a fixed state, so that each run reads the same amount. A tab has a 40-line screen, a
// history of three such screens (120 lines) and 20 command blocks with 2000 characters of output
// each, which makes 160,000 characters of block output over the four tabs.
void writeState(const fs::path& folder)
{
    nlohmann::json tabs = nlohmann::json::array();
    for (int i = 1; i <= 4; ++i) {
        std::string screen;
        for (int row = 0; row < 40; ++row)
            screen += "user@host:~/project$ make test   # row " + std::to_string(row) + " of tab " + std::to_string(i)
                      + "\n";
        nlohmann::json blocks = nlohmann::json::array();
        for (int b = 0; b < 20; ++b)
            blocks.push_back({{"id", "block-" + std::to_string(b)},
                              {"command", "make test " + std::to_string(b)},
                              {"outputTail", std::string(2000, 'x')},
                              {"commandLifecycleState", "succeeded"},
                              {"commandRiskLevel", "read_only"}});
        tabs.push_back({{"id", "0000000" + std::to_string(i) + "-0000-4000-8000-000000000000"},
                        {"index", i},
                        {"title", "tab " + std::to_string(i)},
                        {"isSelected", i == 1},
                        {"columns", 120},
                        {"rows", 40},
                        {"screen", screen},
                        {"history", screen + screen + screen},
                        {"commandBlocks", blocks}});
    }
    nlohmann::json state = {{"schemaVersion", 1},    {"app", "Corvane"}, {"version", "bench"},
                            {"snapshotSequence", 1}, {"tabs", tabs},     {"selectedTabID", tabs[0]["id"]},
                            {"eventCursor", nullptr}};
    fs::create_directories(folder);
    // The stream is a temporary: it is flushed and closed at the end of this statement, before a
    // child can read the file.
    std::ofstream(folder / "state.json") << state.dump();
}

// Wall time in seconds from just before the spawn until the child has been reaped, or -1 when it
// cannot start or does not exit with status 0. `script` must be a path, since posix_spawn does not
// search PATH.
double runOnce(const std::string& script, const std::vector<std::string>& arguments)
{
    std::vector<char*> argv{const_cast<char*>(script.c_str())};
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's output is dropped, so it neither mixes with the report on stdout nor adds a
    // terminal's drawing time.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, script.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds(start) : -1;
}

// One MCP session over pipes; each call is one line out and one line back.
struct Session {
    pid_t pid = 0;
    FILE* in = nullptr;
    FILE* out = nullptr;

    explicit Session(const std::string& script)
    {
        int toChild[2];
        int fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0)
            std::abort();
        // After the fork each side closes the pipe ends it does not use. If the child kept the
        // writing end of its own input, it would never see end of file when the parent closes
        // `in`.
        pid = ::fork();
        if (pid == 0) {
            ::dup2(toChild[0], STDIN_FILENO);
            ::dup2(fromChild[1], STDOUT_FILENO);
            ::close(toChild[1]);
            ::close(fromChild[0]);
            ::execl(script.c_str(), script.c_str(), "mcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        in = ::fdopen(toChild[1], "w");
        out = ::fdopen(fromChild[0], "r");
    }
    ~Session()
    {
        // Closing `in` comes before the wait: it gives the child end of file on its input, and
        // waitpid blocks until the child exits.
        std::fclose(in);
        std::fclose(out);
        ::waitpid(pid, nullptr, 0);
    }
    // Sends one request and blocks until a line comes back. False means the output ended or the
    // line contains the quoted word "error".
    bool call(const nlohmann::json& message)
    {
        const std::string line = message.dump() + "\n";
        std::fputs(line.c_str(), in);
        // Writes to a pipe are fully buffered: without the flush the request would stay here while
        // getline waits for its answer.
        std::fflush(in);
        char* answer = nullptr;
        std::size_t size = 0;
        // The length test must come first, as `answer` may still be null when nothing was read.
        const bool ok = ::getline(&answer, &size, out) > 0
                        && std::string_view(answer).find("\"error\"") == std::string_view::npos;
        // getline allocates the buffer, and it has to be freed even when the read failed.
        std::free(answer);
        return ok;
    }
};

} // namespace

int main(int argc, char** argv)
{
    corvane::bench::PlainReport report(argc, argv);
    // The process id gives concurrent runs folders of their own. The XDG variables are set before
    // the first child starts, because a child gets its copy of the environment at that moment.
    const fs::path root = fs::temp_directory_path() / ("corvane-cli-bench-" + std::to_string(::getpid()));
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    writeState(root / "run" / "corvane");
    fs::create_directories(root / "data" / "Corvane" / "Tools");
    const std::string script = (root / "corvane").string();
    std::ofstream(script) << corvane::CorvaneCLIInstaller::script();
    // A file made by ofstream has no execute permission, which starting the script by its path
    // needs.
    fs::permissions(script, fs::perms(0755), fs::perm_options::replace);

    bool ok = true;
    constexpr int processes = 60;
    // The peer: the interpreter starting with the script's standard-library requires and doing
    // nothing, measured in the same run, so the script's own share shows as a ratio.
    const std::string ruby = "/usr/bin/ruby";
    double rubyMedian = 0;
    // The Ruby entry has to stay first: its median is the divisor for the entries after it. With
    // 0.050 s for Ruby and 0.080 s for a script call the ratio is 1.6; Ruby's own row shows 1.
    // Without a positive Ruby median the ratio is left out.
    for (const auto& [name, program, arguments] :
         std::vector<std::tuple<std::string, std::string, std::vector<std::string>>>{
             {"cli/process/ruby-startup",
              ruby,
              {"-rjson", "-rsecurerandom", "-rfileutils", "-ropen3", "-retc", "-e", "0"}},
             {"cli/process/tabs", script, {"tabs"}},
             {"cli/process/screen", script, {"screen", "--tab", "2"}}}) {
        std::vector<double> samples;
        for (int i = 0; i < processes; ++i) {
            const double took = runOnce(program, arguments);
            // The process has already run by now, so one failure does not stop the later runs; it
            // only makes the exit status 1.
            ok = ok && took >= 0;
            samples.push_back(took);
        }
        const double median = percentile(samples, 0.5);
        if (program == ruby)
            rubyMedian = median;
        report.add(name + "/median", median,
                   rubyMedian > 0 ? std::map<std::string, double>{{"ratio_to_ruby_startup", median / rubyMedian}}
                                  : std::map<std::string, double>{});
        report.add(name + "/p99", percentile(samples, 0.99));
    }

    constexpr int calls = 500;
    Session session(script);
    // The handshake is made outside the timed loop, which keeps the interpreter's start out of the
    // per-call samples.
    ok = ok
         && session.call(
             {{"jsonrpc", "2.0"}, {"id", 0}, {"method", "initialize"}, {"params", nlohmann::json::object()}});
    // One counter serves both tools, so no request id repeats within the session; 0 went to the
    // handshake.
    int id = 1;
    for (const auto& [name, tool, arguments] : std::vector<std::tuple<std::string, std::string, nlohmann::json>>{
             {"cli/mcp/list_tabs", "list_tabs", nlohmann::json::object()},
             {"cli/mcp/read_screen", "read_screen", {{"tab", "2"}}}}) {
        std::vector<double> samples;
        for (int i = 0; i < calls; ++i) {
            const auto start = Clock::now();
            ok = ok
                 && session.call({{"jsonrpc", "2.0"},
                                  {"id", id++},
                                  {"method", "tools/call"},
                                  {"params", {{"name", tool}, {"arguments", arguments}}}});
            samples.push_back(seconds(start));
        }
        report.add(name + "/median", percentile(samples, 0.5));
        report.add(name + "/p99", percentile(samples, 0.99));
    }
    // With an error code remove_all does not throw, so a folder that cannot be removed does not
    // cost the run its report.
    std::error_code ignored;
    fs::remove_all(root, ignored);
    if (!ok)
        std::fprintf(stderr, "a call failed\n");
    // finish() stands before `ok` so that the report is written even after a failed call.
    return report.finish() && ok ? 0 : 1;
}
