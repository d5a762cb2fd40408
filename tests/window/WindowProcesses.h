#pragma once

// Programs under a private X display, without a test framework: starting and waiting for
// programs, the virtual screen, and the shells and daemon that belong to one home folder.
// The end-to-end window tests and the window benchmarks share them.

#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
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

// A file's bytes as they are, line breaks and all.
inline std::string readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A file's text without the line breaks at its end.
inline std::string readText(const std::filesystem::path& path)
{
    std::string s = readBytes(path);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// Starts Xvfb on a free display; returns its process and display name (":N"), or -1 and "".
// The number is claimed by Xvfb's lock file: with -displayfd it takes none, and servers started
// at once could end up sharing a number.
inline std::pair<pid_t, std::string> startVirtualDisplay(const std::string& geometry = "1400x900x24")
{
    constexpr int first = 20, count = 980;
    int number = first + static_cast<int>(::getpid() % count);
    for (int attempt = 0; attempt < 40; ++attempt, number = first + (number - first + 7) % count) {
        const std::string name = ":" + std::to_string(number);
        const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
        if (std::filesystem::exists(lock))
            continue;
        // Without -noreset the server resets whenever its last client leaves (each xdotool run
        // is one), and a program connecting during the reset is turned away.
        const pid_t pid = spawnProgram(
            {"/usr/bin/Xvfb", name, "-screen", "0", geometry, "-nolisten", "tcp", "-noreset"});
        if (pid < 0)
            return {-1, {}};
        // Ready once its socket takes connections; gone at once when the number was taken.
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        bool ended = false;
        const bool ready = waitUntil(
            [&] {
                if (::waitpid(pid, nullptr, WNOHANG) == pid) {
                    ended = true;
                    return true;
                }
                const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                // Its abstract name: a socket file of that name can be a dead server's leftover.
                std::memcpy(address.sun_path + 1, path.data(), path.size());
                const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
                const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
                ::close(fd);
                // A server that lost the number to another exits soon; until then the socket
                // that answers is the other's, so the lock file must name this one.
                return connected && std::atoi(readText(lock).c_str()) == pid;
            },
            20);
        if (ready && !ended)
            return {pid, name};
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    return {-1, {}};
}

// Processes whose command line passes `matches`, by id.
inline std::vector<pid_t> processesWhere(const std::function<bool(const std::filesystem::path& proc)>& matches)
{
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        if (matches(entry.path()))
            found.push_back(std::stoi(name));
    }
    return found;
}

// The shells named `name` started for `home` (their HOME is it).
inline std::vector<pid_t> shellsForHome(const std::filesystem::path& home, const std::string& name = "bash")
{
    const std::string variable = "HOME=" + home.string() + std::string(1, '\0');
    return processesWhere([&](const std::filesystem::path& proc) {
        if (readText(proc / "comm") != name)
            return false;
        std::ifstream in(proc / "environ");
        std::stringstream environment;
        environment << in.rdbuf();
        return environment.str().find(variable) != std::string::npos;
    });
}

// The daemon started for `home`, found by its root folder.
inline std::vector<pid_t> daemonsForHome(const std::filesystem::path& home)
{
    const std::string root = (home / "data" / "Corvane" / "Runtime").string();
    return processesWhere([&](const std::filesystem::path& proc) {
        std::string cmdline = readText(proc / "cmdline");
        for (auto& ch : cmdline)
            if (ch == '\0')
                ch = ' ';
        return cmdline.find("corvane-runtime") != std::string::npos && cmdline.find(root) != std::string::npos;
    });
}

} // namespace corvane::testing
