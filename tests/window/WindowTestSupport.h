#pragma once

// The application under a private X display: a virtual screen, a temporary home, the real
// program and its real daemon; keys go in through xdotool, results come back as files the
// shells write.

#include "common/tests/TemporaryHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace corvane::testing {

inline pid_t spawnProgram(const std::vector<std::string>& argv, const std::string& outputFile = "/dev/null",
                          int keepFd = -1)
{
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    (void)keepFd;
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

inline int runProgram(const std::vector<std::string>& argv)
{
    const pid_t pid = spawnProgram(argv);
    if (pid < 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool waitUntil(const std::function<bool()>& condition, double seconds = 20)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

inline std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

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
        if (xvfb_ > 0) {
            ::kill(xvfb_, SIGTERM);
            ::waitpid(xvfb_, nullptr, 0);
        }
    }

    void startDisplay()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        // Xvfb writes its display number to the descriptor it is given.
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1400x900x24", "-nolisten",
                    "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        xvfb_ = pid;
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number.push_back(c);
        ::close(fds[0]);
        if (!number.empty())
            display_ = ":" + number;
    }

    static std::string applicationPath() { return std::string(CORVANE_BINARY_DIR) + "/app/corvane"; }

    void startApplication()
    {
        app_ = spawnProgram({applicationPath()}, (home_.root() / "app.log").string());
        ASSERT_GT(app_, 0);
        ASSERT_TRUE(waitUntil([&] { return windowID().has_value(); })) << "no main window appeared";
        waitForShells(1);
    }

    // Shells started for this home (their HOME is it), by process id.
    [[nodiscard]] std::vector<int> shells() const
    {
        std::vector<int> found;
        const std::string home = "HOME=" + home_.root().string() + std::string(1, '\0');
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            const std::string exe = readText(entry.path() / "comm");
            if (exe != "bash")
                continue;
            std::ifstream in(entry.path() / "environ");
            std::stringstream environment;
            environment << in.rdbuf();
            if (environment.str().find(home) != std::string::npos)
                found.push_back(std::stoi(name));
        }
        return found;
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
        const std::string root = (home_.root() / "data" / "Corvane" / "Runtime").string();
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::string cmdline = readText(entry.path() / "cmdline");
            for (auto& ch : cmdline)
                if (ch == '\0')
                    ch = ' ';
            if (cmdline.find("corvane-runtime") != std::string::npos && cmdline.find(root) != std::string::npos)
                ::kill(std::stoi(name), SIGKILL);
        }
    }

    std::optional<std::string> windowID() const
    {
        const auto out = home_.root() / "window-id";
        std::filesystem::remove(out);
        const std::string command = "xdotool search --onlyvisible --name '^Corvane$' 2>/dev/null | head -1 > '"
                                    + out.string() + "'";
        if (std::system(command.c_str()) != 0)
            return std::nullopt;
        const auto id = readText(out);
        return id.empty() ? std::nullopt : std::optional(id);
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
        EXPECT_TRUE(waitUntil([&] { return std::filesystem::exists(file); })) << "no answer for " << name << "\n"
                                                                              << readText(home_.root() / "app.log");
        return readText(file);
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

    TemporaryHome home_;
    std::filesystem::path runtimeDir_;
    std::filesystem::path results_;
    std::string display_;
    pid_t xvfb_ = -1;
    pid_t app_ = -1;
};

} // namespace corvane::testing
