// The whole application with many tabs flooding output, on a private X display, watched from
// outside like the window benchmarks (bench/window):
//
//   echo:  key press to the frame that shows its echo in a quiet tab, with 0, 10 and 30 other
//          tabs flooding (`yes`, `seq 1 50000000`, `base64 /dev/urandom` in turn), at 20,000
//          lines of scrollback (median and 90th percentile)
//   cost:  the main thread's CPU seconds per flooding tab while 10 background tabs each print
//          the same fixed output (8 MB of `seq`, `yes` or `base64`), from the first flood to
//          the main thread falling idle, at 3,000 and at 20,000 lines of scrollback
//
// CORVANE_FLOOD_BENCH_BEFORE names an earlier build's program (its daemon beside it), measured
// as corvane-before in the same run. Floods are opened as command tabs handed to the running
// window by a second start (`corvane -e ...`); Ctrl+Shift+1 then selects the quiet first tab.

#include "PlainReport.h"
#include "window/WindowScreen.h"

#include "common/tests/TemporaryHome.h"
#include "tests/window/WindowProcesses.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

using namespace corvane::testing;
using namespace corvane::bench::window;

namespace {

constexpr int echoPresses = 40;
constexpr int echoScrollback = 20000;
constexpr int costTabs = 10;
constexpr int floodCounts[] = {0, 10, 30};
constexpr int costScrollbacks[] = {3000, 20000};

struct Home {
    explicit Home(int scrollback) { prepareBenchHome(home.root(), scrollback); }
    TemporaryHome home;
};

// The program with its daemon and shells, ended together.
class Running {
public:
    Running(const std::string& program, const Home& home) : program_(program), home_(home)
    {
        pid_ = spawnProgram({program}, (home.home.root() / "program.log").string());
    }
    ~Running()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (const pid_t daemon : daemonsForHome(home_.home.root()))
            ::kill(daemon, SIGKILL);
        for (const pid_t shell : shellsForHome(home_.home.root()))
            ::kill(shell, SIGKILL);
        sleepFor(0.5);
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    [[nodiscard]] pid_t pid() const { return pid_; }
    // A command tab handed to the running window by a second start.
    [[nodiscard]] bool open(const std::vector<std::string>& command) const
    {
        std::vector<std::string> argv{program_, "-e"};
        argv.insert(argv.end(), command.begin(), command.end());
        return runProgram(argv) == 0;
    }
    // CPU seconds the main thread has used so far.
    [[nodiscard]] double mainThreadSeconds() const
    {
        std::istringstream in(readText("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/stat"));
        std::string field;
        // The name in parentheses has no spaces here ("corvane"): fields 14 and 15 are the times.
        std::vector<std::string> fields;
        while (in >> field)
            fields.push_back(field);
        if (fields.size() < 15)
            return 0;
        return (std::stod(fields[13]) + std::stod(fields[14])) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }

private:
    std::string program_;
    const Home& home_;
    pid_t pid_ = -1;
};

std::optional<Box> waitForPrompt(const ScreenReader& screen, const Running& running)
{
    const auto start = Clock::now();
    while (secondsSince(start) < 60) {
        if (screen.findPromptBlock()) {
            sleepFor(1); // the window may still lay itself out
            return screen.findPromptBlock();
        }
        if (::waitpid(running.pid(), nullptr, WNOHANG) != 0)
            return std::nullopt;
        sleepFor(0.01);
    }
    return std::nullopt;
}

std::vector<std::string> endlessFlood(int n)
{
    switch (n % 3) {
    case 0: return {"yes"};
    case 1: return {"seq", "1", "50000000"};
    default: return {"sh", "-c", "base64 /dev/urandom"};
    }
}

std::vector<std::string> fixedFlood(int n)
{
    switch (n % 3) {
    case 0: return {"sh", "-c", "yes | head -c 8000000"};
    case 1: return {"sh", "-c", "seq 1 2000000 | head -c 8000000"};
    default: return {"sh", "-c", "head -c 6000000 /dev/zero | base64"};
    }
}

struct Echo {
    std::vector<double> seconds;
    int missed = 0;
};

std::optional<Echo> measureEcho(ScreenReader& screen, const std::string& program, int floods)
{
    Home home(echoScrollback);
    Running running(program, home);
    if (!waitForPrompt(screen, running))
        return std::nullopt;
    for (int n = 0; n < floods; ++n)
        if (!running.open(endlessFlood(n)))
            return std::nullopt;
    if (floods > 0) {
        sleepFor(1);
        runProgram({"xdotool", "key", "ctrl+shift+1"});
    }
    sleepFor(3); // the floods under way, the quiet tab shown
    const auto prompt = screen.findPromptBlock();
    if (!prompt)
        return std::nullopt;
    Echo echo;
    echo.seconds = keystrokes(screen, *prompt, echoPresses, echo.missed);
    return echo;
}

// The main thread's CPU seconds per flooding tab, from the first flood until it falls idle.
std::optional<double> measureCost(ScreenReader& screen, const std::string& program, int scrollback)
{
    Home home(scrollback);
    Running running(program, home);
    if (!waitForPrompt(screen, running))
        return std::nullopt;
    sleepFor(1);
    const double before = running.mainThreadSeconds();
    for (int n = 0; n < costTabs; ++n)
        if (!running.open(fixedFlood(n)))
            return std::nullopt;
    runProgram({"xdotool", "key", "ctrl+shift+1"});
    const auto start = Clock::now();
    // Idle: less than 5 % of one second used in the last second, twice in a row.
    double last = running.mainThreadSeconds();
    int quiet = 0;
    while (secondsSince(start) < 600 && quiet < 2) {
        sleepFor(1);
        const double now = running.mainThreadSeconds();
        quiet = now - last < 0.05 ? quiet + 1 : 0;
        last = now;
    }
    if (quiet < 2)
        return std::nullopt;
    (void)screen;
    return (last - before) / costTabs;
}

} // namespace

int main(int argc, char** argv)
{
    corvane::bench::PlainReport out(argc, argv);
    const auto [xvfb, display] = startBenchDisplay("1400x900x24", {"/usr/bin/Xvfb", "/usr/bin/xdotool"},
                                                   "scripts/setup.sh installs it");
    if (display.empty())
        return 1;

    std::vector<std::pair<std::string, std::string>> programs{
        {"corvane", std::string(CORVANE_BINARY_DIR) + "/app/corvane"}};
    if (const char* before = std::getenv("CORVANE_FLOOD_BENCH_BEFORE"); before && *before)
        programs.emplace_back("corvane-before", before);

    bool failed = false;
    {
        ScreenReader screen(display);
        failed = !screen.open();
        for (const auto& [name, program] : programs) {
            if (failed)
                break;
            std::map<int, double> medians;
            for (const int floods : floodCounts) {
                const auto echo = measureEcho(screen, program, floods);
                if (!echo || echo->seconds.empty()) {
                    std::fprintf(stderr, "%s: echo with %d floods failed\n", name.c_str(), floods);
                    failed = true;
                    continue;
                }
                medians[floods] = percentile(echo->seconds, 0.5);
                out.add("floods/key-echo/" + std::to_string(floods) + "-floods/" + name, medians[floods],
                        {{"p90_seconds", percentile(echo->seconds, 0.9)},
                         {"vs_no_floods", medians.contains(0) && medians[0] > 0 ? medians[floods] / medians[0] : 0},
                         {"missed", static_cast<double>(echo->missed)}});
            }
            std::map<int, double> costs;
            for (const int scrollback : costScrollbacks) {
                const auto cost = measureCost(screen, program, scrollback);
                if (!cost) {
                    std::fprintf(stderr, "%s: cost at %d lines failed\n", name.c_str(), scrollback);
                    failed = true;
                    continue;
                }
                costs[scrollback] = *cost;
                out.add("floods/main-thread-per-flooding-tab/" + std::to_string(scrollback) + "-lines/" + name, *cost,
                        {{"vs_3000_lines", costs.contains(3000) && costs[3000] > 0 ? *cost / costs[3000] : 0}});
            }
        }
    }
    ::kill(xvfb, SIGTERM);
    ::waitpid(xvfb, nullptr, 0);
    return out.finish() && !failed ? 0 : 1;
}
