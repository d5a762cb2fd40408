#include "tests/window/WindowSSHServer.h"

// The server's header has a program runner of the same name and arguments as the window
// helpers' one; inline functions of one name must be one function in a program, so the
// server's is renamed here.
#define runProgram loopbackRunProgram
#include "app/features/ssh/tests/LoopbackSSHServer.h"
#undef runProgram

#include <csignal>

namespace corvane::testing {

struct WindowSSHServer::State {
    State(const std::filesystem::path& folder, const std::string& extraConfig) : server(folder, extraConfig) {}
    LoopbackSSHServer server;
};

bool WindowSSHServer::available() { return LoopbackSSHServer::available(); }

int WindowSSHServer::unusedPort() { return unusedLoopbackPort(); }

WindowSSHServer::WindowSSHServer(const std::filesystem::path& folder, const std::string& extraConfig)
    : state_(std::make_unique<State>(folder, extraConfig))
{}

WindowSSHServer::~WindowSSHServer() = default;

int WindowSSHServer::port() const { return state_->server.port(); }
std::string WindowSSHServer::userName() const { return LoopbackSSHServer::userName(); }
std::string WindowSSHServer::userKey() const { return state_->server.userKey(); }
std::vector<std::string> WindowSSHServer::clientOptions() const { return state_->server.clientOptions(); }

int WindowSSHServer::killConnections() const
{
    return static_cast<int>(state_->server.signalConnections(SIGKILL).size());
}

std::vector<pid_t> WindowSSHServer::stopConnections() const { return state_->server.signalConnections(SIGSTOP); }

void WindowSSHServer::kill(const std::vector<pid_t>& processes)
{
    for (const pid_t pid : processes)
        (void)::kill(pid, SIGKILL);
}

} // namespace corvane::testing
