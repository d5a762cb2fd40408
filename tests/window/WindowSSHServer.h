#pragma once

// A real sshd on loopback for the window tests, kept apart from the window helpers (both name a
// program runner of their own).

#include <filesystem>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace corvane::testing {

class WindowSSHServer {
public:
    [[nodiscard]] static bool available();
    // A loopback port nothing listens on (taken and given back at once).
    [[nodiscard]] static int unusedPort();
    // `extraConfig`: further sshd_config lines.
    WindowSSHServer(const std::filesystem::path& folder, const std::string& extraConfig);
    ~WindowSSHServer();

    [[nodiscard]] int port() const;
    [[nodiscard]] std::string userName() const;
    [[nodiscard]] std::string userKey() const;
    [[nodiscard]] std::vector<std::string> clientOptions() const;
    // Kills the server's processes that serve a connection; the listener stays.
    int killConnections() const;
    // Freezes them (SIGSTOP), as a server that stops answering, and returns them for `kill`
    // (the server's end kills what is left).
    [[nodiscard]] std::vector<pid_t> stopConnections() const;
    static void kill(const std::vector<pid_t>& processes);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace corvane::testing
