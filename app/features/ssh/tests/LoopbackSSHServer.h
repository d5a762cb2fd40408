#pragma once

#include "common/tests/LoopbackPort.h"

// A real OpenSSH server on a loopback port for one test, run as this user with a throw-away host
// key and an authorized_keys file in a temporary folder, and a program runner for the client.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace corvane::testing {

struct ProgramResult {
    int status = -1; // exit status, or -1 when killed
    std::string output{};
};

// Runs the program with stdin from /dev/null and collects stdout and stderr together.
inline ProgramResult runProgram(const std::vector<std::string>& argv)
{
    int pipes[2];
    if (::pipe2(pipes, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipes[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipes[1], 2);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipes[1]);
    if (rc != 0) {
        ::close(pipes[0]);
        throw std::runtime_error("cannot start " + argv[0]);
    }
    ProgramResult result;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipes[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipes[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

class LoopbackSSHServer {
public:
    static constexpr const char* sshd = "/usr/sbin/sshd";
    static constexpr const char* keygen = "/usr/bin/ssh-keygen";

    static bool available() { return ::access(sshd, X_OK) == 0 && ::access(keygen, X_OK) == 0; }

    // `extraConfig`: further sshd_config lines.
    explicit LoopbackSSHServer(std::filesystem::path folder, const std::string& extraConfig = {})
        : folder_(std::move(folder))
    {
        std::filesystem::create_directories(folder_);
        ::chmod(folder_.c_str(), 0700);
        generateKey(folder_ / "host_key");
        generateKey(folder_ / "user_key");
        generateKey(folder_ / "stranger_key");
        std::filesystem::copy_file(folder_ / "user_key.pub", folder_ / "authorized_keys");
        // The privilege-separation folder the server insists on.
        ::mkdir("/run/sshd", 0755);
        port_ = unusedLoopbackPort();
        std::ofstream(folder_ / "sshd_config") << "Port " << port_ << "\nListenAddress 127.0.0.1\n"
                                               << "HostKey " << (folder_ / "host_key").string() << "\n"
                                               << "AuthorizedKeysFile " << (folder_ / "authorized_keys").string()
                                               << "\nPidFile " << (folder_ / "sshd.pid").string() << "\n"
                                               << "StrictModes no\nUsePAM no\nPermitRootLogin prohibit-password\n"
                                               << "PasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                                               << extraConfig;
        const std::string config = (folder_ / "sshd_config").string();
        const std::string log = (folder_ / "sshd.log").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> argv{sshd, "-D", "-e", "-f", config};
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        const int rc = ::posix_spawn(&pid_, sshd, &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            throw std::runtime_error("cannot start sshd");
        waitUntilListening();
    }

    ~LoopbackSSHServer()
    {
        // A frozen connection would outlive the listener.
        (void)signalConnections(SIGKILL);
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    LoopbackSSHServer(const LoopbackSSHServer&) = delete;
    LoopbackSSHServer& operator=(const LoopbackSSHServer&) = delete;

    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] std::string userKey() const { return (folder_ / "user_key").string(); }
    [[nodiscard]] std::string strangerKey() const { return (folder_ / "stranger_key").string(); }
    [[nodiscard]] std::string knownHostsFile() const { return (folder_ / "known_hosts").string(); }
    // Sends `signal` to every process below the listener (each serves a connection); the
    // listener stays. SIGKILL drops a connection without a goodbye, SIGSTOP freezes it. Returns
    // the processes that got it.
    std::vector<pid_t> signalConnections(int signal) const
    {
        pid_t listener = 0;
        std::ifstream(folder_ / "sshd.pid") >> listener;
        std::map<pid_t, std::vector<pid_t>> children;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            std::getline(stat, line);
            const auto close = line.rfind(')');
            if (close == std::string::npos || close + 2 > line.size())
                continue;
            std::istringstream rest(line.substr(close + 2));
            char state = 0;
            pid_t parent = 0;
            rest >> state >> parent;
            children[parent].push_back(std::stoi(name));
        }
        std::vector<pid_t> signalled;
        std::vector<pid_t> pending = listener > 0 ? children[listener] : std::vector<pid_t>{};
        while (!pending.empty()) {
            const pid_t pid = pending.back();
            pending.pop_back();
            for (const pid_t child : children[pid])
                pending.push_back(child);
            if (::kill(pid, signal) == 0)
                signalled.push_back(pid);
        }
        return signalled;
    }
    [[nodiscard]] static std::string userName()
    {
        const passwd* pw = ::getpwuid(::getuid());
        return pw ? pw->pw_name : "root";
    }
    // Client options that keep the test away from the user's own files and prompts.
    [[nodiscard]] std::vector<std::string> clientOptions() const
    {
        return {"BatchMode yes", "StrictHostKeyChecking accept-new", "UserKnownHostsFile " + knownHostsFile(),
                "GlobalKnownHostsFile /dev/null", "ConnectTimeout 20"};
    }

private:
    void generateKey(const std::filesystem::path& path)
    {
        const auto r = runProgram({keygen, "-q", "-t", "ed25519", "-N", "", "-f", path.string()});
        if (r.status != 0)
            throw std::runtime_error("ssh-keygen failed: " + r.output);
    }

    void waitUntilListening()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                std::ifstream in(folder_ / "sshd.log");
                throw std::runtime_error("sshd ended: " + std::string(std::istreambuf_iterator<char>(in), {}));
            }
            if (corvane::testing::loopbackPortAccepts(port_))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        throw std::runtime_error("sshd did not start listening");
    }

    std::filesystem::path folder_;
    int port_ = 0;
    pid_t pid_ = -1;
};

} // namespace corvane::testing
