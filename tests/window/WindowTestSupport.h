#pragma once

// The application under a private X display: a virtual screen, a temporary home, the real
// program and its real daemon; keys go in through xdotool, results come back as files the
// shells write.

#include "common/tests/TemporaryHome.h"
#include "tests/window/WindowProcesses.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace corvane::testing {

// The visible window with exactly this title; `scratch` is a folder for xdotool's answer.
inline std::optional<std::string> windowTitled(const std::filesystem::path& scratch, const std::string& title)
{
    const auto out = scratch / "found-window";
    std::filesystem::remove(out);
    const std::string command = "xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null | head -1 > '"
                                + out.string() + "'";
    if (std::system(command.c_str()) != 0)
        return std::nullopt;
    const auto id = readText(out);
    return id.empty() ? std::nullopt : std::optional(id);
}

// A left click at a place in a window, in the window's own coordinates.
inline void clickAt(const std::string& window, int x, int y)
{
    ASSERT_EQ(runProgram({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y)}), 0);
    ASSERT_EQ(runProgram({"xdotool", "click", "1"}), 0);
}

// Saves the screen when CORVANE_SCREENSHOT_DIR names a folder (for looking at the window).
inline void screenshot(const std::string& name)
{
    if (const char* folder = std::getenv("CORVANE_SCREENSHOT_DIR"))
        (void)runProgram({"import", "-window", "root", std::string(folder) + "/" + name + ".png"});
}

// A part of the screen, or of a picture of it.
struct ScreenBox {
    int x = 0, y = 0, width = 0, height = 0;
};

// The box as ImageMagick's geometry, "WxH+X+Y".
inline std::string geometryOf(const ScreenBox& box)
{
    return std::to_string(box.width) + "x" + std::to_string(box.height) + "+" + std::to_string(box.x) + "+"
           + std::to_string(box.y);
}

// A picture of the whole screen as `folder`/`name`.png; no file when it cannot be taken.
inline std::filesystem::path grabScreen(const std::filesystem::path& folder, const std::string& name = "screen")
{
    const auto shot = folder / (name + ".png");
    if (runProgram({"import", "-window", "root", shot.string()}) != 0)
        std::filesystem::remove(shot);
    return shot;
}

// What ImageMagick prints of a picture once `operation`, ending in a -format, has run on it;
// empty when it fails.
inline std::string imageInfo(const std::filesystem::path& picture, const std::string& operation)
{
    const auto out = picture.parent_path() / (picture.stem().string() + "-info.txt");
    const std::string command = "convert '" + picture.string() + "' " + operation + " info: > '" + out.string()
                                + "' 2>/dev/null";
    return std::system(command.c_str()) == 0 ? readText(out) : std::string();
}

// Where the pixels of one colour (within `fuzz`) lie in a picture, if anywhere, searching only
// `within` when given; the box is in the picture's coordinates.
inline std::optional<ScreenBox> colourBox(const std::filesystem::path& picture, const std::string& colour,
                                          const std::string& fuzz = "4%",
                                          const std::optional<ScreenBox>& within = std::nullopt)
{
    const auto crop = within ? "-crop " + geometryOf(*within) + " " : std::string();
    std::istringstream in(imageInfo(picture, crop + "-fuzz " + fuzz + " -fill black +opaque '" + colour
                                                 + "' -trim -format '%w %h %X %Y'"));
    ScreenBox box;
    if (!(in >> box.width >> box.height >> box.x >> box.y) || box.width <= 1 || box.height <= 1)
        return std::nullopt;
    return box;
}

// The opening of a python program a test runs in a tab: the program's terminal (`fd`) in raw
// mode, its settings before in `saved`, and the folder of the first argument, where mark(name)
// leaves a file whole for the test and wait_for(name) waits for one the test leaves.
inline constexpr std::string_view ttyProbePrelude = R"PY(
import os, sys, termios, time, tty

folder = sys.argv[1]
fd = os.open('/dev/tty', os.O_RDWR)
saved = termios.tcgetattr(fd)
tty.setraw(fd)

def mark(name, data=b''):
    path = os.path.join(folder, name)
    with open(path + '.part', 'wb') as out:
        out.write(data)
    os.rename(path + '.part', path)

def wait_for(name):
    while not os.path.exists(os.path.join(folder, name)):
        time.sleep(0.05)
)PY";

// A shell a window test runs in, by the name a profile gives it and its program.
struct TestShell {
    std::string name;
    std::string path;
};

inline std::string testShellName(const ::testing::TestParamInfo<TestShell>& info) { return info.param.name; }

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::access("/usr/bin/Xvfb", X_OK) != 0 || ::access("/usr/bin/xdotool", X_OK) != 0)
            GTEST_SKIP() << "Xvfb and xdotool are needed (scripts/setup.sh installs them)";
        startDisplay();
        ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
        ::setenv("DISPLAY", display_.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("SHELL", "/bin/bash", 1);
        // The preview's web view (Chromium) refuses to start as root with its sandbox on.
        if (::geteuid() == 0)
            ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        runtimeDir_ = home_.root() / "run";
        std::filesystem::create_directories(runtimeDir_);
        std::filesystem::permissions(runtimeDir_, std::filesystem::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
        results_ = home_.root() / "results";
        std::filesystem::create_directories(results_);
    }

    void TearDown() override
    {
        stopApplication(SIGKILL);
        stopDaemon();
        if (windowManager_ > 0) {
            ::kill(windowManager_, SIGTERM);
            ::waitpid(windowManager_, nullptr, 0);
        }
        if (xvfb_ > 0) {
            ::kill(xvfb_, SIGTERM);
            ::waitpid(xvfb_, nullptr, 0);
        }
    }

    void startDisplay() { std::tie(xvfb_, display_) = startVirtualDisplay(screenGeometry_); }

    // The application's defaults as the window finds them at start, with the sidebar showing
    // `section` alone, opened.
    void writeDefaultsShowingSection(const std::string& section, nlohmann::json defaults = nlohmann::json::object())
    {
        auto hidden = nlohmann::json::array();
        for (const char* name : {"quickPaths", "learnedCommands", "shortcuts", "fileTransfer", "profiles", "sshHosts"})
            if (name != section)
                hidden.push_back(name);
        defaults["sidebar.hiddenSections"] = hidden;
        defaults["sidebar.sectionExpansionOverrides"] = {section};
        std::filesystem::create_directories(home_.defaultsFile().parent_path());
        std::ofstream(home_.defaultsFile()) << defaults.dump();
    }

    // Makes the shell the default profile's (bash already is) and the one shells() counts; zsh
    // gets a short prompt and no first-run questions.
    void useDefaultShell(const TestShell& shell)
    {
        shellName_ = shell.name;
        if (shell.name != "bash") {
            const nlohmann::json profile = {{"name", "Default"}, {"shell", shell.name}, {"isDefault", true}};
            std::filesystem::create_directories(home_.defaultsFile().parent_path());
            std::ofstream(home_.defaultsFile()) << nlohmann::json{{"terminal.localProfiles.v1", {profile}}}.dump();
        }
        if (shell.name == "zsh")
            std::ofstream(home_.root() / ".zshrc") << "PROMPT='%# '\n"; // no first-run questions
    }

    // A window manager on the display, for what needs one (focus, full screen).
    void startWindowManager()
    {
        if (::access("/usr/bin/openbox", X_OK) != 0)
            GTEST_SKIP() << "openbox is needed (scripts/setup.sh installs it)";
        // Openbox runs its start-up command once it manages the screen. A window mapped while it
        // is still starting can be left unmanaged and never shown.
        const auto ready = home_.root() / "openbox-ready";
        windowManager_ = spawnProgram({"openbox", "--startup", "touch " + ready.string()},
                                      (home_.root() / "openbox.log").string());
        ASSERT_GT(windowManager_, 0);
        ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(ready); }))
            << readText(home_.root() / "openbox.log");
    }

    static std::string applicationPath() { return std::string(CORVANE_BINARY_DIR) + "/app/corvane"; }

    // Waits for the window and for `shells` shells (none for a window whose tabs all ended).
    void startApplication(const std::vector<std::string>& arguments = {}, std::size_t shells = 1)
    {
        std::vector<std::string> argv{applicationPath()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        app_ = spawnProgram(argv, (home_.root() / "app.log").string());
        ASSERT_GT(app_, 0);
        ASSERT_TRUE(waitUntil([&] { return windowID().has_value(); }))
            << "no main window appeared on " << display_ << " (its server "
            << (::kill(xvfb_, 0) == 0 ? "runs" : "is gone") << "): " << readText(home_.root() / "app.log");
        if (shells > 0)
            waitForShells(shells);
    }

    // Shells started for this home (their HOME is it), by process id.
    [[nodiscard]] std::vector<int> shells() const
    {
        const auto found = shellsForHome(home_.root(), shellName_);
        return {found.begin(), found.end()};
    }

    // Waits for `count` shells and gives the newest a moment to draw its prompt.
    void waitForShells(std::size_t count)
    {
        ASSERT_TRUE(waitUntil([&] { return shells().size() >= count; })) << "no shell started";
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }

    // Asks the application to quit as the session would, and waits for it to end.
    int quitApplication()
    {
        if (app_ <= 0)
            return -1;
        ::kill(app_, SIGTERM);
        int status = 0;
        const bool ended = waitUntil([&] { return ::waitpid(app_, &status, WNOHANG) == app_; }, 20);
        app_ = -1;
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Quits with Ctrl+Shift+Q as a person would (the shells stay with the daemon) and waits for
    // the program to end; its exit status, or -1.
    int quitWithShortcut()
    {
        if (app_ <= 0)
            return -1;
        key("ctrl+shift+q");
        int status = 0;
        const bool ended = waitUntil([&] { return ::waitpid(app_, &status, WNOHANG) == app_; }, 20);
        if (!ended)
            return -1;
        app_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void stopApplication(int signal)
    {
        if (app_ > 0) {
            ::kill(app_, signal);
            ::waitpid(app_, nullptr, 0);
            app_ = -1;
        }
    }

    // The daemon started for this home, found by its root folder.
    void stopDaemon()
    {
        for (const pid_t pid : daemonsForHome(home_.root()))
            ::kill(pid, SIGKILL);
    }

    std::optional<std::string> windowID() const
    {
        const auto out = home_.root() / "window-id";
        std::filesystem::remove(out);
        // The main window's title is the selected tab's followed by " — Corvane".
        const std::string command = "xdotool search --onlyvisible --name 'Corvane$' 2>/dev/null | head -1 > '"
                                    + out.string() + "'";
        if (std::system(command.c_str()) != 0)
            return std::nullopt;
        const auto id = readText(out);
        return id.empty() ? std::nullopt : std::optional(id);
    }

    // A stand-in for an AI coding agent asking for approval, as it looks on a fresh screen: its
    // menu near the top, the rest empty; then the bash lines of `afterwards`. Returns the
    // program's path (named as the agent).
    [[nodiscard]] std::filesystem::path writeApprovalAgent(const std::string& afterwards) const
    {
        const auto bin = home_.root() / "bin";
        std::filesystem::create_directories(bin);
        const auto agent = bin / "claude";
        std::ofstream(agent) << "#!/bin/bash\n"
                                "clear\n"
                                "printf 'Do you want to proceed?\\n\\u276f 1. Yes\\n  2. No\\n'\n"
                             << afterwards;
        std::filesystem::permissions(agent, std::filesystem::perms::owner_all);
        return agent;
    }

    // The agent waiting for its approval, answered or not.
    [[nodiscard]] std::filesystem::path writeWaitingAgent() const { return writeApprovalAgent("sleep 120\n"); }

    // A window's geometry as xdotool gives it, by name ("X", "Y", "WIDTH", "HEIGHT"), read at once.
    [[nodiscard]] std::map<std::string, int> windowGeometry(const std::string& window) const
    {
        const auto out = home_.root() / "geometry";
        (void)std::system(("xdotool getwindowgeometry --shell " + window + " > '" + out.string() + "'").c_str());
        std::istringstream in(readText(out));
        std::map<std::string, int> values;
        for (std::string line; std::getline(in, line);)
            if (const auto equals = line.find('=');
                equals != std::string::npos && equals + 1 < line.size()
                && (line[equals + 1] == '-' || std::isdigit(static_cast<unsigned char>(line[equals + 1]))))
                values[line.substr(0, equals)] = std::stoi(line.substr(equals + 1));
        return values;
    }

    // A window's place on the screen (its top left corner), from xdotool.
    [[nodiscard]] std::pair<int, int> windowOrigin(const std::string& window) const
    {
        auto geometry = windowGeometry(window);
        return {geometry["X"], geometry["Y"]};
    }

    // A window's size (width, height) as the X server has it, from xdotool.
    [[nodiscard]] std::pair<int, int> windowSize(const std::string& window) const
    {
        auto geometry = windowGeometry(window);
        return {geometry["WIDTH"], geometry["HEIGHT"]};
    }

    // What ImageMagick's `operation`, ending in a -format, prints of a part of a window (in the
    // window's coordinates) as the screen shows it now; empty when it fails.
    [[nodiscard]] std::string windowRegionInfo(const std::string& window, ScreenBox region,
                                               const std::string& operation) const
    {
        const auto [x, y] = windowOrigin(window);
        region.x += x;
        region.y += y;
        return imageInfo(grabScreen(home_.root()), "-crop " + geometryOf(region) + " +repage " + operation);
    }

    static void type(const std::string& text) { ASSERT_EQ(runProgram({"xdotool", "type", "--delay", "15", text}), 0); }
    static void key(const std::string& keys) { ASSERT_EQ(runProgram({"xdotool", "key", keys}), 0); }
    // Types a command line and presses Return.
    static void command(const std::string& line)
    {
        type(line);
        key("Return");
    }

    [[nodiscard]] std::filesystem::path result(const std::string& name) const { return results_ / name; }

    // The text on the clipboard, as another program would put it there; waits until the
    // clipboard gives all of it back.
    void putOnClipboard(const std::string& text) const
    {
        const auto file = home_.root() / "clipboard.txt";
        std::ofstream(file) << text;
        ASSERT_EQ(std::system(("xclip -i -selection clipboard < '" + file.string() + "'").c_str()), 0);
        ASSERT_TRUE(waitUntil([&] {
            const auto out = home_.root() / "clipboard-check.txt";
            (void)std::system(("xclip -o -selection clipboard 2>/dev/null | wc -c > '" + out.string() + "'").c_str());
            return std::atoll(readText(out).c_str()) == static_cast<long long>(text.size());
        }));
    }

    // Runs `line` in the focused tab with its output in a result file, and waits for it. The
    // line goes into a script that the typed command sources, so the typing stays short.
    std::string ask(const std::string& name, const std::string& line)
    {
        const auto file = result(name);
        const auto script = result(name + ".sh");
        {
            std::ofstream out(script);
            out << line << " > " << file.string() << ".part && mv " << file.string() << ".part " << file.string()
                << "\n";
        }
        command(". " + script.string());
        // A window just started again may take the keys before its reattached tab has focus:
        // then the line is typed once more (running it twice writes the same answer).
        if (!waitUntil([&] { return std::filesystem::exists(file); }, 10)) {
            key("ctrl+u");
            command(". " + script.string());
        }
        EXPECT_TRUE(waitUntil([&] { return std::filesystem::exists(file); })) << "no answer for " << name << "\n"
                                                                              << readText(home_.root() / "app.log");
        return readText(file);
    }

    // What the window publishes for tools ($XDG_RUNTIME_DIR/corvane/state.json); null while
    // there is none or it is being replaced.
    [[nodiscard]] nlohmann::json toolState() const
    {
        return nlohmann::json::parse(readText(runtimeDir_ / "corvane" / "state.json"), nullptr, false);
    }

    // The selected tab as published, or null.
    [[nodiscard]] nlohmann::json selectedTab() const
    {
        const auto state = toolState();
        if (state.is_object() && state.contains("tabs"))
            for (const auto& tab : state["tabs"])
                if (tab.value("isSelected", false))
                    return tab;
        return nullptr;
    }

    // Every tab as published (panes of a project included), or an empty list.
    [[nodiscard]] std::vector<nlohmann::json> publishedTabs() const
    {
        const auto state = toolState();
        if (!state.is_object() || !state.contains("tabs"))
            return {};
        return {state["tabs"].begin(), state["tabs"].end()};
    }

    // Waits until the selected tab has seen the command of the answer `name` (see `ask`) end,
    // and no other runs: the shell is back at its prompt, as far as the window knows.
    bool waitForSelectedTabIdle(const std::string& name)
    {
        const auto script = result(name + ".sh").string();
        return waitUntil([&] {
            const auto tab = selectedTab();
            if (!tab.is_object() || !tab.contains("commandBlocks"))
                return false;
            const auto& blocks = tab["commandBlocks"];
            const bool answered = std::any_of(blocks.begin(), blocks.end(), [&](const auto& b) {
                return b.value("command", "").find(script) != std::string::npos && b.contains("endedAt");
            });
            return answered && blocks.back().value("commandLifecycleState", "") != "running";
        });
    }

    int visibleWindowCount() const
    {
        const auto out = home_.root() / "window-count";
        const std::string command = "xdotool search --onlyvisible --pid " + std::to_string(app_)
                                    + " 2>/dev/null | wc -l > '" + out.string() + "'";
        if (std::system(command.c_str()) != 0)
            return -1;
        return std::atoi(readText(out).c_str());
    }

    // The virtual screen's size and depth; a test may set it before SetUp starts the display.
    std::string screenGeometry_ = "1400x900x24";
    TemporaryHome home_;
    std::filesystem::path runtimeDir_;
    std::filesystem::path results_;
    std::string shellName_ = "bash"; // the program name shells() counts
    std::string display_;
    pid_t xvfb_ = -1;
    pid_t windowManager_ = -1;
    pid_t app_ = -1;
};

} // namespace corvane::testing
