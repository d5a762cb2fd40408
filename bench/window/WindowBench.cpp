// The whole application on a private X display, beside xterm measured the same way in the
// same run, watched from outside: keys go in through XTest (the way xdotool presses them) and
// frames come back from the screen with XGetImage.
//
//   start-up:  from starting the program to the first prompt drawn on the screen
//   keystroke: from a key press to the frame that shows its echo (median and 99th percentile)
//   memory:    resident size with 1 and with 20 tabs (xterm: windows), each holding 10,000
//              lines of scrollback; Corvane counts the application and its daemon, xterm
//              its windows' processes, the shells count for neither
//
// The prompt carries a block of one strong colour, so the programs are found on the screen
// without their help: its row is where the echo of typed keys appears.

#include "PlainReport.h"

#include "common/tests/TemporaryHome.h"
#include "tests/window/WindowProcesses.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

using namespace corvane::testing;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int startRuns = 5;
constexpr int keyPresses = 100;
constexpr int scrollbackLines = 10000;
constexpr int manyTabs = 20;
// A strong magenta that nothing else on the screen has, as a direct colour so that no palette
// (a skin's, or a derived 256-colour cube) changes it; xterm without direct colours takes the
// nearest palette entry, which is the same magenta.
constexpr std::string_view promptLine = R"(PS1='\[\e[48;2;255;0;255m\]    \[\e[0m\] $ ')";

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// Strong magenta (#ff00ff), allowing for blending at the block's edges.
bool isPromptColour(std::uint32_t pixel)
{
    const int r = static_cast<int>((pixel >> 16) & 0xff);
    const int g = static_cast<int>((pixel >> 8) & 0xff);
    const int b = static_cast<int>(pixel & 0xff);
    return r > 160 && b > 160 && g < 100 && std::abs(r - b) < 40;
}

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0; // inclusive
};

struct ImageDeleter {
    void operator()(XImage* image) const { XDestroyImage(image); }
};
using Image = std::unique_ptr<XImage, ImageDeleter>;

// The virtual screen as a client sees it.
class ScreenReader {
public:
    explicit ScreenReader(const std::string& name) : display_(XOpenDisplay(name.c_str()))
    {
        if (display_) {
            root_ = DefaultRootWindow(display_);
            width_ = DisplayWidth(display_, DefaultScreen(display_));
            height_ = DisplayHeight(display_, DefaultScreen(display_));
        }
    }
    ~ScreenReader()
    {
        if (display_)
            XCloseDisplay(display_);
    }
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    [[nodiscard]] bool open() const { return display_ != nullptr; }
    [[nodiscard]] int width() const { return width_; }

    [[nodiscard]] Image grab(int x, int y, int w, int h) const
    {
        return Image(
            XGetImage(display_, root_, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap));
    }

    // The prompt's colour block, anywhere on the screen.
    [[nodiscard]] std::optional<Box> findPromptBlock() const
    {
        const Image image = grab(0, 0, width_, height_);
        if (!image || image->bits_per_pixel != 32)
            return std::nullopt;
        std::optional<Box> box;
        for (int y = 0; y < height_; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(image->data + y * image->bytes_per_line);
            for (int x = 0; x < width_; ++x) {
                if (!isPromptColour(row[x]))
                    continue;
                if (!box)
                    box = Box{x, y, x, y};
                box->left = std::min(box->left, x);
                box->right = std::max(box->right, x);
                box->bottom = y;
            }
        }
        return box;
    }

    void pointAt(int x, int y)
    {
        XTestFakeMotionEvent(display_, -1, x, y, 0);
        XSync(display_, False);
    }

    void press(KeySym symbol)
    {
        const KeyCode code = XKeysymToKeycode(display_, symbol);
        XTestFakeKeyEvent(display_, code, True, 0);
        XTestFakeKeyEvent(display_, code, False, 0);
        XFlush(display_);
    }

private:
    Display* display_;
    Window root_ = 0;
    int width_ = 0;
    int height_ = 0;
};

bool sameImage(const Image& a, const Image& b)
{
    return a && b && a->height == b->height && a->bytes_per_line == b->bytes_per_line
           && std::memcmp(a->data, b->data, static_cast<std::size_t>(a->bytes_per_line) * a->height) == 0;
}

std::int64_t residentBytes(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with("VmRSS:"))
            return std::atoll(line.c_str() + 6) * 1024;
    return 0;
}

void sleepFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// A fresh home for one program: the prompt with its colour block, a steady cursor, and the
// folders the application expects.
struct BenchHome {
    BenchHome()
    {
        std::ofstream(home.root() / ".bashrc") << promptLine << "\n";
        const auto config = home.root() / "config" / "Corvane";
        std::filesystem::create_directories(config);
        std::filesystem::permissions(config, std::filesystem::perms::owner_all);
        std::ofstream(config / "defaults.json") << R"({"terminal.cursorBlink": false})"
                                                << "\n";
        const auto run = home.root() / "run";
        std::filesystem::create_directories(run);
        std::filesystem::permissions(run, std::filesystem::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
        std::filesystem::create_directories(results());
    }
    [[nodiscard]] std::filesystem::path results() const { return home.root() / "results"; }

    TemporaryHome home;
};

struct Program {
    std::string name;
    std::vector<std::string> argv;
    bool hasDaemon;
};

class Running {
public:
    Running(const Program& program, const BenchHome& home) : program_(program), home_(home)
    {
        started_ = Clock::now();
        pid_ = spawnProgram(program.argv, (home.home.root() / "program.log").string());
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
    [[nodiscard]] bool alive() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

    [[nodiscard]] std::int64_t resident() const
    {
        std::int64_t bytes = residentBytes(pid_);
        if (program_.hasDaemon)
            for (const pid_t daemon : daemonsForHome(home_.home.root()))
                bytes += residentBytes(daemon);
        return bytes;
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

// Presses x and BackSpace in turn and times each until the prompt's row changes.
std::vector<double> keystrokes(ScreenReader& screen, const Box& prompt, int& missed)
{
    const int x = prompt.right + 1;
    const int y = prompt.top;
    const int w = screen.width() - x;
    const int h = prompt.bottom - prompt.top + 1;
    screen.pointAt(x + 20, (prompt.top + prompt.bottom) / 2);
    sleepFor(0.3);
    std::vector<double> latencies;
    for (int i = 0; i < keyPresses; ++i) {
        const Image before = screen.grab(x, y, w, h);
        const auto start = Clock::now();
        screen.press(i % 2 == 0 ? XK_x : XK_BackSpace);
        bool changed = false;
        while (secondsSince(start) < 2) {
            if (!sameImage(before, screen.grab(x, y, w, h))) {
                changed = true;
                break;
            }
            sleepFor(0.0005); // leaves the X server time to draw
        }
        if (changed)
            latencies.push_back(secondsSince(start));
        else
            ++missed;
        sleepFor(0.03); // the frame settles before the next press
    }
    return latencies;
}

bool typeLine(const std::string& text)
{
    return runProgram({"xdotool", "type", "--delay", "5", text}) == 0 && runProgram({"xdotool", "key", "Return"}) == 0;
}

// Fills the focused shell's scrollback and waits until the shell has printed it all.
bool fillScrollback(const BenchHome& home, const std::string& tag)
{
    const auto done = home.results() / tag;
    if (!typeLine("seq " + std::to_string(scrollbackLines) + "; touch " + done.string()))
        return false;
    return waitUntil([&] { return std::filesystem::exists(done); }, 60);
}

struct Figures {
    std::vector<double> starts;
    std::vector<double> keys;
    int missedKeys = 0;
    std::int64_t residentOne = 0;
    std::int64_t residentMany = 0;
};

std::optional<Box> settledPrompt(const ScreenReader& screen)
{
    // The window may still lay itself out after the first frame.
    sleepFor(0.5);
    return screen.findPromptBlock();
}

// Opens the next tab (Corvane) or window (xterm) of a measurement; more windows stay open until
// the figures are taken.
using OpenAnother = std::function<bool(const Program&, BenchHome&, std::vector<std::unique_ptr<Running>>& more)>;

bool newCorvaneTab(const Program&, BenchHome&, std::vector<std::unique_ptr<Running>>&)
{
    return runProgram({"xdotool", "key", "ctrl+shift+t"}) == 0;
}

bool newXtermWindow(const Program& program, BenchHome& home, std::vector<std::unique_ptr<Running>>& more)
{
    // Each new window opens on top of the others, under the pointer, and takes the keys.
    more.push_back(std::make_unique<Running>(program, home));
    return true;
}

// Each start in a fresh home (for Corvane: with no daemon running); keys, then tabs or windows, in
// the last.
std::optional<Figures> measure(ScreenReader& screen, const Program& program, const OpenAnother& openAnother)
{
    Figures figures;
    for (int run = 0; run < startRuns; ++run) {
        BenchHome home;
        Running running(program, home);
        const auto start = waitForPrompt(screen, running);
        if (!start) {
            std::fprintf(stderr, "%s: no prompt appeared\n", program.name.c_str());
            return std::nullopt;
        }
        figures.starts.push_back(*start);
        if (run + 1 < startRuns)
            continue;

        const auto prompt = settledPrompt(screen);
        if (!prompt)
            return std::nullopt;
        figures.keys = keystrokes(screen, *prompt, figures.missedKeys);
        if (!fillScrollback(home, "tab-1"))
            return std::nullopt;
        sleepFor(1);
        figures.residentOne = running.resident();
        std::vector<std::unique_ptr<Running>> more;
        for (int tab = 2; tab <= manyTabs; ++tab) {
            if (!openAnother(program, home, more))
                return std::nullopt;
            if (!waitUntil([&] { return shellsForHome(home.home.root()).size() >= static_cast<std::size_t>(tab); }))
                return std::nullopt;
            sleepFor(0.5); // the new tab's prompt
            if (!fillScrollback(home, "tab-" + std::to_string(tab)))
                return std::nullopt;
        }
        sleepFor(1);
        figures.residentMany = running.resident();
        for (const auto& other : more)
            figures.residentMany += other->resident();
    }
    return figures;
}

void report(corvane::bench::PlainReport& out, const Figures& corvane, const Figures& xterm)
{
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
    const double start = percentile(corvane.starts, 0.5);
    const double xtermStart = percentile(xterm.starts, 0.5);
    out.add("window/start-to-prompt/corvane", start, {{"vs_xterm", ratio(start, xtermStart)}});
    out.add("window/start-to-prompt/xterm", xtermStart);

    const double median = percentile(corvane.keys, 0.5);
    const double p99 = percentile(corvane.keys, 0.99);
    const double xtermMedian = percentile(xterm.keys, 0.5);
    const double xtermP99 = percentile(xterm.keys, 0.99);
    out.add("window/keystroke-to-echo/median/corvane", median,
            {{"vs_xterm", ratio(median, xtermMedian)}, {"missed", static_cast<double>(corvane.missedKeys)}});
    out.add("window/keystroke-to-echo/median/xterm", xtermMedian, {{"missed", static_cast<double>(xterm.missedKeys)}});
    out.add("window/keystroke-to-echo/p99/corvane", p99, {{"vs_xterm", ratio(p99, xtermP99)}});
    out.add("window/keystroke-to-echo/p99/xterm", xtermP99);

    const auto mib = [](std::int64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); };
    const auto memory = [&](const std::string& name, std::int64_t bytes, std::int64_t peer) {
        out.add(
            name + "/corvane", 0,
            {{"resident_MiB", mib(bytes)}, {"vs_xterm", ratio(static_cast<double>(bytes), static_cast<double>(peer))}});
        out.add(name + "/xterm", 0, {{"resident_MiB", mib(peer)}});
    };
    memory("window/resident/1-tab", corvane.residentOne, xterm.residentOne);
    memory("window/resident/" + std::to_string(manyTabs) + "-tabs", corvane.residentMany, xterm.residentMany);
}

} // namespace

int main(int argc, char** argv)
{
    corvane::bench::PlainReport out(argc, argv);
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/xdotool", "/usr/bin/xterm"}) {
        if (::access(tool, X_OK) != 0) {
            std::fprintf(stderr, "%s is needed (scripts/setup.sh installs it)\n", tool);
            return 1;
        }
    }
    const auto [xvfb, display] = startVirtualDisplay();
    if (display.empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("SHELL", "/bin/bash", 1);

    std::optional<Figures> corvane;
    std::optional<Figures> xterm;
    {
        ScreenReader screen(display);
        if (screen.open()) {
            const Program application{"corvane", {std::string(CORVANE_BINARY_DIR) + "/app/corvane"}, true};
            const Program peer{
                "xterm", {"xterm", "-sl", std::to_string(scrollbackLines), "-geometry", "100x30+0+0"}, false};
            corvane = measure(screen, application, newCorvaneTab);
            xterm = measure(screen, peer, newXtermWindow);
        }
    }
    ::kill(xvfb, SIGTERM);
    ::waitpid(xvfb, nullptr, 0);
    if (!corvane || !xterm) {
        std::fprintf(stderr, "window benchmarks: a measurement failed\n");
        return 1;
    }
    report(out, *corvane, *xterm);
    return out.finish() ? 0 : 1;
}
