#pragma once

// A real sshd on loopback for the window tests, kept apart from the window helpers (both name a
// program runner of their own).

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace corvane::testing {

class WindowSSHServer {
public:
    [[nodiscard]] static bool available();
    // `extraConfig`: further sshd_config lines.
    WindowSSHServer(const std::filesystem::path& folder, const std::string& extraConfig);
    ~WindowSSHServer();

    [[nodiscard]] int port() const;
    [[nodiscard]] std::string userName() const;
    [[nodiscard]] std::string userKey() const;
    [[nodiscard]] std::vector<std::string> clientOptions() const;
    // Kills the server's processes that serve a connection; the listener stays.
    int killConnections() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace corvane::testing
