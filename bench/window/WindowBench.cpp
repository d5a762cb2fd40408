// The whole application on a private X display, beside xterm, kitty and alacritty measured the
// same way in the same run, watched from outside: keys go in through XTest (the way xdotool
// presses them) and frames come back from the screen with XGetImage (XShmGetImage for the
// screen-wide search).
//
//   start-up:   from starting the program to the first prompt drawn on the screen; Corvane
//               also with its daemon already running; bash alone beside them as the floor
//   keystroke:  from a key press to the frame that shows its echo (median and 99th percentile)
//   cat:        bytes per second of `cat` of the 32 MiB payloads (plain, SGR colour, Unicode),
//               to the frame that shows the line printed after them
//   memory:     resident size idle, with 10,000 lines of 80 columns, and with 20 tabs (peers:
//               windows) each holding that; Corvane counts the application and its daemon,
//               the peers their windows' processes, the shells count for neither; idle and with
//               the lines also by kind (ResidentKinds.h), with the proportional share beside
//
// Keys and cat run at 80x24 and at 200x50 (each program's shell reports its grid through
// `stty size`; Corvane's window is resized from outside until the grid fits), memory at 200x50.
// The prompt carries a block of one strong colour, so the programs are found on the screen
// without their help: its row is where the echo of typed keys appears.

#include "PlainReport.h"
#include "ResidentKinds.h"
#include "window/WindowScreen.h"

#include "common/tests/TemporaryHome.h"
#include "tests/window/WindowProcesses.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

using namespace corvane::testing;

namespace {

using namespace corvane::bench::window;

constexpr int startRuns = 5;
// CORVANE_WINDOW_BENCH_KEY_PRESSES=N presses N keys instead.
int keyPresses = 100;
constexpr int scrollbackLines = 10000;
constexpr int manyTabs = 20;
// CORVANE_WINDOW_BENCH_CAT_ONLY=1 measures only `cat` throughput (no start-up, keys or memory).
bool catOnly = false;
// CORVANE_WINDOW_BENCH_KEYS_ONLY=1 measures only key press to echo (no start-up, cat or memory).
bool keysOnly = false;
// CORVANE_WINDOW_BENCH_MEMORY_ONLY=1 measures only memory (no start-up, keys or cat).
bool memoryOnly = false;

std::int64_t residentBytes(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with("VmRSS:"))
            return std::atoll(line.c_str() + 6) * 1024;
    return 0;
}

// A fresh home for one program: the prompt with its colour block, a steady cursor, and the
// folders the application expects.
struct BenchHome {
    BenchHome()
    {
        // The same scrollback as the peers are given, so that all of the 10,000 lines stay.
        prepareBenchHome(home.root(), scrollbackLines);
        std::filesystem::create_directories(results());
    }
    [[nodiscard]] std::filesystem::path results() const { return home.root() / "results"; }

    TemporaryHome home;
};

struct Grid {
    int columns = 0;
    int rows = 0;
    [[nodiscard]] std::string name() const { return std::to_string(columns) + "x" + std::to_string(rows); }
};
constexpr Grid grids[] = {{80, 24}, {200, 50}};
// Memory is taken at the larger grid.
constexpr Grid memoryGrid{200, 50};
constexpr const char* payloads[] = {"ascii", "sgr", "unicode"};

struct Program {
    std::string name;
    std::function<std::vector<std::string>(const Grid&, const BenchHome&)> argv; // a window of the grid
    bool hasDaemon = false;
    bool sizedFromOutside = false; // no grid option: the window is resized until the grid fits
};

class Running {
public:
    Running(const Program& program, const Grid& grid, const BenchHome& home) : program_(program), home_(home)
    {
        started_ = Clock::now();
        pid_ = spawnProgram(program.argv(grid, home), (home.home.root() / "program.log").string());
    }
    ~Running()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (program_.hasDaemon)
            for (const pid_t daemon : daemonsForHome(home_.home.root()))
                ::kill(daemon, SIGKILL);
        for (const pid_t shell : shellsForHome(home_.home.root()))
            ::kill(shell, SIGKILL);
        // The window is gone from the screen before the next program starts.
        sleepFor(0.3);
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    [[nodiscard]] pid_t pid() const { return pid_; }
    [[nodiscard]] Clock::time_point started() const { return started_; }
    // Ends the program and leaves its daemon and shells running.
    void stopProgramOnly()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    [[nodiscard]] bool alive() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

    [[nodiscard]] std::int64_t resident() const
    {
        std::int64_t bytes = 0;
        for (const pid_t pid : processes())
            bytes += residentBytes(pid);
        return bytes;
    }
    // The program and, for Corvane, its daemon.
    [[nodiscard]] std::vector<pid_t> processes() const
    {
        std::vector<pid_t> pids{pid_};
        if (program_.hasDaemon)
            for (const pid_t daemon : daemonsForHome(home_.home.root()))
                pids.push_back(daemon);
        return pids;
    }

private:
    const Program& program_;
    const BenchHome& home_;
    pid_t pid_ = -1;
    Clock::time_point started_;
};

// Polls the screen until the prompt's block shows; the seconds since the start.
std::optional<double> waitForPrompt(const ScreenReader& screen, const Running& running)
{
    while (secondsSince(running.started()) < 60) {
        if (screen.findPromptBlock())
            return secondsSince(running.started());
        if (!running.alive())
            return std::nullopt;
        sleepFor(0.005);
    }
    return std::nullopt;
}

bool typeLine(const std::string& text)
{
    return runProgram({"xdotool", "type", "--delay", "5", text}) == 0 && runProgram({"xdotool", "key", "Return"}) == 0;
}

std::optional<Box> settledPrompt(const ScreenReader& screen)
{
    // The window may still lay itself out after the first frame.
    sleepFor(0.5);
    return screen.findPromptBlock();
}

struct GridFigures {
    Grid actual;
    std::vector<double> keys;
    int missedKeys = 0;
    int missedCats = 0;
    std::map<std::string, std::vector<double>> bytesPerSecond; // by payload
    std::int64_t residentIdle = 0;
    std::int64_t residentOne = 0;
    std::int64_t residentMany = 0;
    using Kinds = std::map<std::string, corvane::bench::ResidentShare>;
    Kinds kindsIdle; // the program's own process, by kind
    Kinds kindsOne;
    Kinds daemonKindsIdle; // Corvane's daemon
    Kinds daemonKindsOne;
};

struct Figures {
    std::vector<double> starts;
    std::vector<double> warmStarts; // the daemon already running (Corvane only)
    std::map<std::string, GridFigures> grids;
};

std::string captureOutput(const std::vector<std::string>& argv)
{
    std::string command;
    for (const auto& a : argv)
        command += "'" + a + "' ";
    std::string out;
    if (FILE* pipe = ::popen((command + "2>/dev/null").c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        ::pclose(pipe);
    }
    return out;
}

// The largest shown window that names `pid` as its owner, with its box on the screen.
std::optional<std::pair<unsigned long, Box>> windowOf(pid_t pid)
{
    std::optional<std::pair<unsigned long, Box>> best;
    std::istringstream ids(captureOutput({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}));
    for (unsigned long id = 0; ids >> id;) {
        std::istringstream shell(captureOutput({"xdotool", "getwindowgeometry", "--shell", std::to_string(id)}));
        std::map<std::string, int> value;
        for (std::string line; std::getline(shell, line);)
            if (const auto eq = line.find('='); eq != std::string::npos)
                value[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
        const Box box{value["X"], value["Y"], value["X"] + value["WIDTH"] - 1, value["Y"] + value["HEIGHT"] - 1};
        const auto area = [](const Box& b) { return (b.right - b.left + 1) * (b.bottom - b.top + 1); };
        if (!best || area(box) > area(best->second))
            best = std::make_pair(id, box);
    }
    return best;
}

// The grid the focused shell sees, from `stty size`.
std::optional<Grid> shellGrid(const BenchHome& home)
{
    const auto file = home.results() / "stty-size";
    std::filesystem::remove(file);
    if (!typeLine("stty size > " + file.string() + ".part && mv " + file.string() + ".part " + file.string()))
        return std::nullopt;
    if (!waitUntil([&] { return std::filesystem::exists(file); }, 20))
        return std::nullopt;
    std::istringstream in(readText(file));
    Grid grid;
    in >> grid.rows >> grid.columns;
    return grid.rows > 0 ? std::optional<Grid>(grid) : std::nullopt;
}

// Resizes the program's window from outside until its shell sees `want`.
std::optional<Grid> resizeToGrid(const Running& running, const BenchHome& home, const Grid& want)
{
    auto window = windowOf(running.pid());
    auto grid = shellGrid(home);
    if (!window || !grid)
        return std::nullopt;
    const auto resize = [&](int width, int height) {
        runProgram(
            {"xdotool", "windowsize", std::to_string(window->first), std::to_string(width), std::to_string(height)});
        sleepFor(0.7); // the new size reaches the shell
        window = windowOf(running.pid());
        return window ? shellGrid(home) : std::nullopt;
    };
    int width = window->second.right - window->second.left + 1;
    int height = window->second.bottom - window->second.top + 1;
    // One step of known size gives the cell's size.
    const auto stepped = resize(width + 300, height + 200);
    if (!stepped || stepped->columns == grid->columns || stepped->rows == grid->rows)
        return std::nullopt;
    const double cellWidth = 300.0 / (stepped->columns - grid->columns);
    const double cellHeight = 200.0 / (stepped->rows - grid->rows);
    width += 300;
    height += 200;
    grid = stepped;
    // Then whole cells at a time, aiming at the middle of a cell.
    width += static_cast<int>((want.columns - grid->columns + 0.5) * cellWidth);
    height += static_cast<int>((want.rows - grid->rows + 0.5) * cellHeight);
    grid = resize(width, height);
    for (int attempt = 0; attempt < 6 && grid && (grid->columns != want.columns || grid->rows != want.rows);
         ++attempt) {
        width += static_cast<int>((want.columns - grid->columns) * cellWidth);
        height += static_cast<int>((want.rows - grid->rows) * cellHeight);
        grid = resize(width, height);
    }
    return grid;
}

// A row of the end marker's colour across most of the grid's width.
bool markerRowShown(const ScreenReader& screen, const Box& area, int minimumRun)
{
    const Image image = screen.grab(area.left, area.top, area.right - area.left + 1, area.bottom - area.top + 1);
    if (!image || image->bits_per_pixel != 32)
        return false;
    for (int y = 0; y < image->height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(image->data + y * image->bytes_per_line);
        int run = 0;
        for (int x = 0; x < image->width; ++x) {
            run = isPromptColour(row[x]) ? run + 1 : 0;
            if (run >= minimumRun)
                return true;
        }
    }
    return false;
}

// `cat` of a payload in the shell, from the Return that starts it to the frame that shows the
// row the shell prints after it: the whole payload went through the terminal (and, for
// Corvane, the daemon) by then. The marker row is an erase-in-line in the prompt's colour,
// which no payload draws across a whole row.
std::optional<double> catThroughput(ScreenReader& screen, const BenchHome& home, const Box& area, int minimumRun,
                                    const std::string& payload)
{
    const std::string path = std::string(std::getenv("CORVANE_BENCH_PAYLOADS") ? std::getenv("CORVANE_BENCH_PAYLOADS")
                                                                               : CORVANE_BENCH_PAYLOAD_DIR)
                             + "/" + payload + ".bin";
    const auto bytes = std::filesystem::file_size(path);
    const auto script = home.results() / ("cat-" + payload + ".sh");
    // The payload can paint a row like the marker's itself (a terminal that fills scrolled-in
    // rows with the current background), so the marker counts only once the shell has written it.
    const auto written = home.results() / ("cat-" + payload + ".written");
    std::filesystem::remove(written);
    std::ofstream(script) << "cat '" << path << "'; printf '\\033[0m\\n\\033[48;2;255;0;255m\\033[K\\033[0m\\n'; : > '"
                          << written.string() << "'\n";
    if (!typeLine("clear") || !waitUntil([&] { return !markerRowShown(screen, area, minimumRun); }, 30))
        return std::nullopt;
    sleepFor(0.3);
    if (runProgram({"xdotool", "type", "--delay", "5", "sh " + script.string()}) != 0)
        return std::nullopt;
    sleepFor(0.2);
    const auto start = Clock::now();
    screen.press(XK_Return);
    while (secondsSince(start) < 180) {
        if (std::filesystem::exists(written) && markerRowShown(screen, area, minimumRun))
            return static_cast<double>(bytes) / secondsSince(start);
        sleepFor(0.01);
    }
    return std::nullopt;
}

// The shell's own start, the floor of any terminal's start-up: an interactive bash reading the
// bench's .bashrc, with no terminal around it.
double shellStart(int runs)
{
    std::vector<double> seconds;
    for (int run = 0; run < runs; ++run) {
        BenchHome home;
        const auto start = Clock::now();
        runProgram({"bash", "-i", "-c", "exit"});
        seconds.push_back(secondsSince(start));
    }
    return percentile(seconds, 0.5);
}

// Opens the next tab (Corvane) or window (peers) of a measurement; more windows stay open until
// the figures are taken.
using OpenAnother =
    std::function<bool(const Program&, const Grid&, BenchHome&, std::vector<std::unique_ptr<Running>>& more)>;

bool newCorvaneTab(const Program&, const Grid&, BenchHome&, std::vector<std::unique_ptr<Running>>&)
{
    return runProgram({"xdotool", "key", "ctrl+shift+t"}) == 0;
}

bool newPeerWindow(const Program& program, const Grid& grid, BenchHome& home,
                   std::vector<std::unique_ptr<Running>>& more)
{
    // Each new window opens on top of the others, under the pointer, and takes the keys.
    more.push_back(std::make_unique<Running>(program, grid, home));
    return true;
}

bool fillScrollbackWithLines(const BenchHome& home, const std::string& tag)
{
    const auto done = home.results() / tag;
    const auto lines = home.results() / "lines.txt";
    if (!std::filesystem::exists(lines)) {
        std::ofstream out(lines);
        for (int i = 0; i < scrollbackLines; ++i) {
            std::string line = std::to_string(i) + " ";
            while (line.size() < 80)
                line += static_cast<char>('a' + line.size() % 26);
            out << line << "\n";
        }
    }
    if (!typeLine("cat " + lines.string() + "; touch " + done.string()))
        return false;
    return waitUntil([&] { return std::filesystem::exists(done); }, 60);
}

void takeKinds(const Running& running, GridFigures::Kinds& program, GridFigures::Kinds& daemon)
{
    std::vector<pid_t> pids = running.processes();
    program = corvane::bench::residentKinds({pids.front()});
    pids.erase(pids.begin());
    daemon = corvane::bench::residentKinds(pids);
}

// One window at `grid`: keys, `cat` throughput, then (at the memory grid) the resident size
// idle, with 10,000 lines of 80 columns, and with that in every one of 20 tabs or windows.
std::optional<GridFigures> measureGrid(ScreenReader& screen, const Program& program, const OpenAnother& openAnother,
                                       const Grid& grid, int catRuns)
{
    GridFigures figures;
    BenchHome home;
    Running running(program, grid, home);
    if (!waitForPrompt(screen, running)) {
        std::fprintf(stderr, "%s %s: no prompt appeared\n", program.name.c_str(), grid.name().c_str());
        return std::nullopt;
    }
    auto prompt = settledPrompt(screen);
    if (!prompt)
        return std::nullopt;
    screen.pointAt(prompt->right + 20, (prompt->top + prompt->bottom) / 2);
    sleepFor(0.3);
    const auto actual = program.sizedFromOutside ? resizeToGrid(running, home, grid) : shellGrid(home);
    if (!actual) {
        std::fprintf(stderr, "%s %s: the grid could not be read or set\n", program.name.c_str(), grid.name().c_str());
        return std::nullopt;
    }
    figures.actual = *actual;
    if (!typeLine("clear"))
        return std::nullopt;
    sleepFor(1);
    // CORVANE_WINDOW_BENCH_MEMORY=0 leaves the memory figures out (a quicker run for keys and cat).
    const char* memory = std::getenv("CORVANE_WINDOW_BENCH_MEMORY");
    const bool measuresMemory = grid.columns == memoryGrid.columns && grid.rows == memoryGrid.rows
                                && !(memory && std::string_view(memory) == "0") && !keysOnly;
    if (measuresMemory) {
        sleepFor(1);
        figures.residentIdle = running.resident(); // before any output but the prompt
        takeKinds(running, figures.kindsIdle, figures.daemonKindsIdle);
    }
    prompt = screen.findPromptBlock();
    // The area the marker row is looked for in: the program's window, else the whole screen.
    const auto window = windowOf(running.pid());
    const Box area = window ? window->second : Box{0, 0, screen.width() - 1, screen.height() - 1};
    if (!prompt)
        return std::nullopt;
    if (!catOnly && !memoryOnly)
        figures.keys = keystrokes(screen, *prompt, keyPresses, figures.missedKeys);
    if (keysOnly)
        return figures;

    // The prompt's block is four cells wide; the marker row spans the grid.
    const int cellWidth = std::max(1, (prompt->right - prompt->left + 1) / 4);
    const int minimumRun = cellWidth * actual->columns * 7 / 10;
    for (const char* payload : payloads)
        for (int run = 0; run < (memoryOnly ? 0 : catRuns); ++run) {
            const auto rate = catThroughput(screen, home, area, minimumRun, payload);
            if (!rate) {
                // The run is left out of the figures and counted.
                std::fprintf(stderr, "%s %s: cat of %s did not finish\n", program.name.c_str(), grid.name().c_str(),
                             payload);
                ++figures.missedCats;
                continue;
            }
            figures.bytesPerSecond[payload].push_back(*rate);
        }

    if (!measuresMemory || catOnly)
        return figures;
    if (!typeLine("clear"))
        return std::nullopt;
    sleepFor(1);
    if (!fillScrollbackWithLines(home, "tab-1"))
        return std::nullopt;
    sleepFor(1);
    figures.residentOne = running.resident();
    takeKinds(running, figures.kindsOne, figures.daemonKindsOne);
    std::vector<std::unique_ptr<Running>> more;
    for (int tab = 2; tab <= manyTabs; ++tab) {
        if (!openAnother(program, grid, home, more))
            return std::nullopt;
        if (!waitUntil([&] { return shellsForHome(home.home.root()).size() >= static_cast<std::size_t>(tab); }))
            return std::nullopt;
        sleepFor(0.5); // the new tab's prompt
        if (!fillScrollbackWithLines(home, "tab-" + std::to_string(tab)))
            return std::nullopt;
    }
    sleepFor(1);
    figures.residentMany = running.resident();
    for (const auto& other : more)
        figures.residentMany += other->resident();
    return figures;
}

// Starts in fresh homes (for Corvane: with no daemon running, then again with the daemon left
// running from the start before), then each grid in a window of its own.
std::optional<Figures> measure(ScreenReader& screen, const Program& program, const OpenAnother& openAnother,
                               int catRuns)
{
    Figures figures;
    for (int run = 0; run < (catOnly || keysOnly || memoryOnly ? 0 : startRuns); ++run) {
        BenchHome home;
        Running running(program, grids[0], home);
        const auto start = waitForPrompt(screen, running);
        if (!start) {
            std::fprintf(stderr, "%s: no prompt appeared\n", program.name.c_str());
            return std::nullopt;
        }
        figures.starts.push_back(*start);
        if (!program.hasDaemon)
            continue;
        // The application alone again, its daemon and shell still running.
        sleepFor(0.5);
        running.stopProgramOnly();
        sleepFor(0.3);
        Running again(program, grids[0], home);
        const auto warm = waitForPrompt(screen, again);
        if (!warm) {
            std::fprintf(stderr, "%s: no prompt appeared with the daemon running\n", program.name.c_str());
            return std::nullopt;
        }
        figures.warmStarts.push_back(*warm);
    }
    for (const Grid& grid : grids) {
        if (memoryOnly && grid.name() != memoryGrid.name())
            continue;
        auto one = measureGrid(screen, program, openAnother, grid, catRuns);
        if (!one)
            return std::nullopt;
        figures.grids[grid.name()] = *one;
    }
    return figures;
}

double median(const std::vector<double>& values) { return percentile(values, 0.5); }

// Every figure of every program, with its ratio to Corvane's where Corvane is a peer.
void report(corvane::bench::PlainReport& out, const std::vector<std::pair<std::string, Figures>>& all,
            double shellSeconds)
{
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
    const auto mib = [](std::int64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); };
    const Figures& corvane = all.front().second;
    if (!catOnly && !keysOnly && !memoryOnly)
        out.add("window/start-to-prompt/bash-alone", shellSeconds);
    for (const auto& [name, f] : all) {
        if (!f.starts.empty())
            out.add("window/start-to-prompt/" + name, median(f.starts),
                    {{"vs_corvane", ratio(median(f.starts), median(corvane.starts))},
                     {"vs_bash_alone", ratio(median(f.starts), shellSeconds)}});
        if (!f.warmStarts.empty())
            out.add("window/start-to-prompt/daemon-running/" + name, median(f.warmStarts),
                    {{"vs_bash_alone", ratio(median(f.warmStarts), shellSeconds)}});
        for (const auto& [gridName, g] : f.grids) {
            const GridFigures& c = corvane.grids.at(gridName);
            const std::string grid = "/" + gridName + "/";
            const double keyMedian = median(g.keys);
            if (!g.keys.empty())
                out.add("window/keystroke-to-echo" + grid + "median/" + name, keyMedian,
                        {{"corvane_vs_this", ratio(median(c.keys), keyMedian)},
                         {"missed", static_cast<double>(g.missedKeys)},
                         {"columns", g.actual.columns},
                         {"rows", g.actual.rows}});
            if (!g.keys.empty())
                out.add("window/keystroke-to-echo" + grid + "p99/" + name, percentile(g.keys, 0.99),
                        {{"p99_vs_median", ratio(percentile(g.keys, 0.99), keyMedian)}});
            for (const auto& [payload, rates] : g.bytesPerSecond) {
                const double rate = median(rates);
                const auto mine = c.bytesPerSecond.find(payload);
                out.add("window/cat" + grid + payload + "/" + name, static_cast<double>(32 << 20) / rate,
                        {{"MB_per_s", rate / 1e6},
                         {"corvane_vs_this", mine == c.bytesPerSecond.end() ? 0 : ratio(median(mine->second), rate)},
                         {"missed", static_cast<double>(g.missedCats)}});
            }
            if (g.residentOne > 0) {
                out.add("window/resident" + grid + "idle/" + name, 0,
                        {{"resident_MiB", mib(g.residentIdle)},
                         {"corvane_vs_this",
                          ratio(static_cast<double>(c.residentIdle), static_cast<double>(g.residentIdle))}});
                out.add("window/resident" + grid + "10000-lines/" + name, 0,
                        {{"resident_MiB", mib(g.residentOne)},
                         {"corvane_vs_this",
                          ratio(static_cast<double>(c.residentOne), static_cast<double>(g.residentOne))}});
                out.add("window/resident" + grid + std::to_string(manyTabs) + "-tabs/" + name, 0,
                        {{"resident_MiB", mib(g.residentMany)},
                         {"corvane_vs_this",
                          ratio(static_cast<double>(c.residentMany), static_cast<double>(g.residentMany))}});
            }
            // Idle and with the lines, by kind: the resident MiB of each and the proportional
            // share of all of them; Corvane's daemon on a line of its own.
            const auto kinds = [&](const std::string& what, const GridFigures::Kinds& k) {
                if (k.empty())
                    return;
                std::map<std::string, double> counters;
                std::int64_t pss = 0;
                for (const auto& [kind, share] : k) {
                    counters[kind + "_MiB"] = mib(share.rss);
                    pss += share.pss;
                }
                counters["all_pss_MiB"] = mib(pss);
                out.add("window/resident-kinds" + grid + what, 0, counters);
            };
            kinds("idle/" + name, g.kindsIdle);
            kinds("idle/" + name + "-daemon", g.daemonKindsIdle);
            kinds("10000-lines/" + name, g.kindsOne);
            kinds("10000-lines/" + name + "-daemon", g.daemonKindsOne);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    corvane::bench::PlainReport out(argc, argv);
    // Room for a 200x50 window of every program.
    const auto [xvfb, display] = startBenchDisplay(
        "2400x1400x24", {"/usr/bin/Xvfb", "/usr/bin/xdotool", "/usr/bin/xterm", "/usr/bin/kitty", "/usr/bin/alacritty"},
        "make bench installs bench/packages.txt");
    if (display.empty())
        return 1;
    // CORVANE_WINDOW_BENCH_ONLY=corvane,xterm measures only those programs.
    const std::string only = std::getenv("CORVANE_WINDOW_BENCH_ONLY") ? std::getenv("CORVANE_WINDOW_BENCH_ONLY") : "";
    const int catRuns = std::getenv("CORVANE_WINDOW_BENCH_CAT_RUNS")
                            ? std::atoi(std::getenv("CORVANE_WINDOW_BENCH_CAT_RUNS"))
                            : 3;
    memoryOnly = std::getenv("CORVANE_WINDOW_BENCH_MEMORY_ONLY")
                 && std::string_view(std::getenv("CORVANE_WINDOW_BENCH_MEMORY_ONLY")) == "1";
    catOnly = std::getenv("CORVANE_WINDOW_BENCH_CAT_ONLY")
              && std::string_view(std::getenv("CORVANE_WINDOW_BENCH_CAT_ONLY")) == "1";
    keysOnly = std::getenv("CORVANE_WINDOW_BENCH_KEYS_ONLY")
               && std::string_view(std::getenv("CORVANE_WINDOW_BENCH_KEYS_ONLY")) == "1";
    if (const char* presses = std::getenv("CORVANE_WINDOW_BENCH_KEY_PRESSES"); presses && std::atoi(presses) > 0)
        keyPresses = std::atoi(presses);

    const auto lines = std::to_string(scrollbackLines);
    std::vector<std::pair<Program, OpenAnother>> programs = {
        {{"corvane",
          // CORVANE_WINDOW_BENCH_PROGRAM names another build's program (its daemon beside it),
          // to measure two builds side by side.
          [](const Grid&, const BenchHome&) {
              const char* other = std::getenv("CORVANE_WINDOW_BENCH_PROGRAM");
              return std::vector<std::string>{other ? std::string(other)
                                                    : std::string(CORVANE_BINARY_DIR) + "/app/corvane"};
          },
          true, true},
         newCorvaneTab},
        {{"xterm",
          [lines](const Grid& g, const BenchHome&) {
              return std::vector<std::string>{"xterm", "-sl", lines, "-geometry", g.name() + "+0+0"};
          }},
         newPeerWindow},
        {{"kitty",
          [lines](const Grid& g, const BenchHome&) {
              return std::vector<std::string>{"kitty",
                                              "--config",
                                              "NONE",
                                              "-o",
                                              "initial_window_width=" + std::to_string(g.columns) + "c",
                                              "-o",
                                              "initial_window_height=" + std::to_string(g.rows) + "c",
                                              "-o",
                                              "remember_window_size=no",
                                              "-o",
                                              "scrollback_lines=" + lines,
                                              "-o",
                                              "shell_integration=disabled",
                                              "-o",
                                              "cursor_blink_interval=0"};
          }},
         newPeerWindow},
        {{"alacritty",
          // alacritty gives its shell the home of the user's account: the bench's comes back
          // through env, so the shell reads the bench's .bashrc and is found by its home.
          [lines](const Grid& g, const BenchHome& home) {
              return std::vector<std::string>{"alacritty",
                                              "-o",
                                              "window.dimensions.columns=" + std::to_string(g.columns),
                                              "-o",
                                              "window.dimensions.lines=" + std::to_string(g.rows),
                                              "-o",
                                              "scrolling.history=" + lines,
                                              "-e",
                                              "/usr/bin/env",
                                              "HOME=" + home.home.root().string(),
                                              "/bin/bash",
                                              "-i"};
          }},
         newPeerWindow},
    };

    // CORVANE_WINDOW_BENCH_BEFORE names an earlier build's program, measured as corvane-before
    // right after this build's, for a before/after pair in one run.
    if (const char* before = std::getenv("CORVANE_WINDOW_BENCH_BEFORE"); before && *before)
        programs.insert(programs.begin() + 1, {{"corvane-before",
                                                [program = std::string(before)](const Grid&, const BenchHome&) {
                                                    return std::vector<std::string>{program};
                                                },
                                                true, true},
                                               newCorvaneTab});

    std::vector<std::pair<std::string, Figures>> all;
    bool failed = false;
    double shellSeconds = 0;
    {
        ScreenReader screen(display);
        failed = !screen.open();
        shellSeconds = catOnly || keysOnly || memoryOnly ? 0 : shellStart(startRuns);
        for (const auto& [program, openAnother] : programs) {
            if (!screen.open()
                || (!only.empty() && only.find(program.name) == std::string::npos
                    && !program.name.starts_with("corvane")))
                continue;
            auto figures = measure(screen, program, openAnother, catRuns);
            if (!figures) {
                // A peer that fails leaves the others' figures; without Corvane's there are none.
                std::fprintf(stderr, "window benchmarks: %s failed\n", program.name.c_str());
                failed = true;
                if (program.name == "corvane")
                    break;
                continue;
            }
            all.emplace_back(program.name, std::move(*figures));
        }
    }
    ::kill(xvfb, SIGTERM);
    ::waitpid(xvfb, nullptr, 0);
    if (all.empty() || all.front().first != "corvane") {
        std::fprintf(stderr, "window benchmarks: a measurement failed\n");
        return 1;
    }
    report(out, all, shellSeconds);
    return out.finish() && !failed ? 0 : 1;
}
