#include "tests/window/WindowSSHServer.h"

// The server's header has a program runner of the same name and arguments as the window
// helpers' one; inline functions of one name must be one function in a program, so the
// server's is renamed here.
#define runProgram loopbackRunProgram
#include "app/features/ssh/tests/LoopbackSSHServer.h"
#undef runProgram

#include <csignal>
#include <fstream>
#include <map>
#include <sstream>

namespace corvane::testing {

struct WindowSSHServer::State {
    State(const std::filesystem::path& folder, const std::string& extraConfig)
        : folder(folder), server(folder, extraConfig)
    {}
    [[nodiscard]] pid_t listener() const
    {
        pid_t pid = 0;
        std::ifstream(folder / "sshd.pid") >> pid;
        return pid;
    }
    std::filesystem::path folder;
    LoopbackSSHServer server;
};

bool WindowSSHServer::available() { return LoopbackSSHServer::available(); }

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
    // Every process below the listener serves a connection; SIGKILL drops it without a goodbye
    // to the client.
    const pid_t listener = state_->listener();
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
    int killed = 0;
    std::vector<pid_t> pending = listener > 0 ? children[listener] : std::vector<pid_t>{};
    while (!pending.empty()) {
        const pid_t pid = pending.back();
        pending.pop_back();
        for (const pid_t child : children[pid])
            pending.push_back(child);
        if (::kill(pid, SIGKILL) == 0)
            ++killed;
    }
    return killed;
}

} // namespace corvane::testing
