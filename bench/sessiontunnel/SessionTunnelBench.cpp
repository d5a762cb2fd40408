// Session tunnel throughput through an SSH tab, beside `ssh -L` to the same echo server in the
// same run. The tab is the application's own: its host controller on the offscreen platform, its
// shell in the real daemon, the OpenSSH client reaching a real sshd on loopback. Through its
// terminal the tunnel runs the uploaded helper build, or on a second host whose PATH has python3
// and no uname, the relay script. Random bytes go out on 1 channel and on 8 at once and come back
// from the echo server; MB/s counts the payload once. Names are
// sessiontunnel/<workload>/<implementation>; ssh-L is the peer. For scale, session-typing is what
// a terminal session carries at all: bytes typed into `ssh -tt` on a pseudo-terminal and read by
// `head` on the far side, one way, without frames.

#include "PlainReport.h"
#include "Vorlith/view/QtMainQueue.h"
#include "app/features/ssh/tests/LoopbackSSHServer.h"
#include "app/features/tunnel/tests/TunnelSSHProfile.h"
#include "app/features/tunnel/tests/TunnelTestSupport.h"
#include "app/model/session/TerminalSession.h"
#include "app/runtime/TerminalRuntimeConnection.h"
#include "app/platform/UserDefaults.h"
#include "app/ui/host/FocusableLocalProcessTerminalView.h"
#include "app/ui/host/TerminalHostController.h"
#include "common/Date.h"
#include "common/tests/TemporaryHome.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <thread>

extern char** environ;

using namespace corvane;
using namespace corvane::testing;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t totalBytes = 64u << 20;

bool spinUntil(const std::function<bool()>& done, double seconds)
{
    const double deadline = monotonicSeconds() + seconds;
    while (!done()) {
        if (monotonicSeconds() > deadline)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Echoes `channels` payloads that add up to totalBytes through `port` at once; the seconds it
// took, or a negative number when a byte came back wrong.
double echoRun(int port, int channels)
{
    std::vector<std::string> sent, echoed(static_cast<std::size_t>(channels));
    for (int i = 0; i < channels; ++i)
        sent.push_back(randomBytes(totalBytes / static_cast<std::size_t>(channels), 500 + static_cast<unsigned>(i)));
    std::atomic<int> done{0};
    const double start = monotonicSeconds();
    std::vector<std::thread> clients;
    for (int i = 0; i < channels; ++i)
        clients.emplace_back([&, i] {
            echoed[static_cast<std::size_t>(i)] = echoThrough(port, sent[static_cast<std::size_t>(i)], 600);
            ++done;
        });
    // The tab's host controller lives on this thread's event loop.
    (void)spinUntil([&] { return done == channels; }, 900);
    const double seconds = monotonicSeconds() - start;
    for (auto& client : clients)
        client.join();
    return echoed == sent ? seconds : -1;
}

// An SSH tab of the application with a running tunnel to the echo server on `localPort`.
class TunnelTab {
public:
    TunnelTab(ui::TerminalHostEnvironment& environment, MainQueue& main, const SSHConnectionProfile& profile,
              const fs::path& ready, int echoPort, int localPort)
    {
        session_ = TerminalSession::make(main, 1, TerminalLaunchConfiguration::ssh(profile), Uuid::random(),
                                         [&environment](std::weak_ptr<TerminalSession> s) {
                                             return std::make_unique<ui::TerminalHostController>(environment,
                                                                                                 std::move(s));
                                         });
        auto* view = ui::hostController(*session_)->terminalView();
        window_.resize(900, 560);
        view->setParent(&window_);
        view->setGeometry(0, 0, 900, 560);
        window_.show();
        session_->startProcessIfNeeded();
        if (!spinUntil([&] { return fs::exists(ready); }, 60))
            throw std::runtime_error("the SSH tab did not reach its remote shell");
        session_->startSessionTunnel(
            {.name = "bench", .targetHost = "127.0.0.1", .targetPort = echoPort, .localPort = localPort});
        if (!spinUntil(
                [&] {
                    const auto& status = session_->sessionTunnelStatus();
                    return status && status->phase == SessionTunnelPhase::running;
                },
                180))
            throw std::runtime_error("the tunnel did not start");
    }
    ~TunnelTab()
    {
        session_->stopSessionTunnel();
        (void)spinUntil([&] { return !session_->sessionTunnelStatus(); }, 10);
        session_->close();
        (void)spinUntil([] { return false; }, 0.2);
    }

private:
    QWidget window_;
    std::shared_ptr<TerminalSession> session_;
};

// Seconds to type totalBytes into an interactive ssh session whose far side reads them raw.
double typingRun(const LoopbackSSHServer& server)
{
    std::mutex lock;
    std::string output;
    std::vector<std::string> argv{"/usr/bin/ssh", "-tt", "-p", std::to_string(server.port()), "-i", server.userKey()};
    for (const auto& option : server.clientOptions()) {
        argv.emplace_back("-o");
        argv.push_back(option.substr(0, option.find(' ')) + "=" + option.substr(option.find(' ') + 1));
    }
    argv.push_back(LoopbackSSHServer::userName() + "@127.0.0.1");
    argv.push_back("stty raw -echo; echo TYPING-READY; head -c " + std::to_string(totalBytes)
                   + " > /dev/null; echo TYPING-DONE");
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        environment.emplace_back(*e);
    PtyShell session(argv, environment, [&](std::string bytes) {
        std::lock_guard guard(lock);
        output += bytes;
    });
    const auto saw = [&](const char* text) {
        std::lock_guard guard(lock);
        return output.find(text) != std::string::npos;
    };
    if (!spinUntil([&] { return saw("TYPING-READY"); }, 30))
        return -1;
    const std::string block(65536, 'x');
    const double start = monotonicSeconds();
    for (std::size_t sent = 0; sent < totalBytes; sent += block.size())
        session.write(block);
    if (!spinUntil([&] { return saw("TYPING-DONE"); }, 600))
        return -1;
    return monotonicSeconds() - start;
}

// `ssh -L` from `localPort` to the echo server, through the same sshd.
class SSHForward {
public:
    SSHForward(const LoopbackSSHServer& server, int echoPort, int localPort)
    {
        std::vector<std::string> argv{
            "/usr/bin/ssh", "-N",
            "-o",           "ExitOnForwardFailure=yes",
            "-L",           "127.0.0.1:" + std::to_string(localPort) + ":127.0.0.1:" + std::to_string(echoPort),
            "-p",           std::to_string(server.port()),
            "-i",           server.userKey()};
        for (const auto& option : server.clientOptions()) {
            argv.emplace_back("-o");
            argv.push_back(option.substr(0, option.find(' ')) + "=" + option.substr(option.find(' ') + 1));
        }
        argv.push_back(LoopbackSSHServer::userName() + "@127.0.0.1");
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        if (::posix_spawn(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0)
            throw std::runtime_error("cannot start ssh -L");
        const double deadline = monotonicSeconds() + 30;
        for (;;) {
            const int fd = connectLoopback(localPort);
            if (fd >= 0) {
                ::close(fd);
                break;
            }
            if (monotonicSeconds() > deadline)
                throw std::runtime_error("ssh -L did not listen");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~SSHForward()
    {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
};

// Asks the daemon this bench started to leave, now that its tabs are closed.
void stopDaemon(const std::string& root)
{
    try {
        TerminalRuntimeConnection connection(root);
        (void)connection.send(TerminalRuntimeRequest(TerminalRuntimeAction::shutdownIfEmpty));
    } catch (const std::exception&) {
    }
}

} // namespace

int main(int argc, char** argv)
{
    bench::PlainReport report(argc, argv);
    if (!LoopbackSSHServer::available()) {
        std::fprintf(stderr, "bench-sessiontunnel: openssh-server is not installed\n");
        return report.finish() ? 0 : 1;
    }
    TemporaryHome home;
    fs::create_directories(home.root() / "run");
    ::setenv("XDG_RUNTIME_DIR", (home.root() / "run").c_str(), 1);
    ::setenv("SHELL", "/bin/bash", 1);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    char name[] = "bench-sessiontunnel";
    char* qtArgv[] = {name, nullptr};
    QApplication application(qtArgc, qtArgv);
    const auto root = (home.root() / "Runtime").string();
    UserDefaults defaults(home.defaultsFile().string());
    TerminalPreferences preferences(defaults);
    vorlith::QtMainQueue main;
    ui::TerminalHostEnvironment environment{main, root, std::string(CORVANE_BINARY_DIR) + "/daemon/corvane-runtime",
                                            &preferences};
    EchoServer echo;

    const auto measure = [&](const std::string& implementation, int port) {
        for (const int channels : {1, 8}) {
            const double seconds = echoRun(port, channels);
            const auto workload = channels == 1 ? "1-channel" : "8-channels";
            if (seconds < 0) {
                std::fprintf(stderr, "bench-sessiontunnel: %s %s: bytes came back wrong\n", implementation.c_str(),
                             workload);
                return false;
            }
            report.add("sessiontunnel/" + std::string(workload) + "/" + implementation, seconds,
                       {{"bytes_per_second", static_cast<double>(totalBytes) / seconds}});
        }
        return true;
    };

    bool ok = true;
    try {
        LoopbackSSHServer helperHost(home.root() / "sshd-helper");
        {
            const int port = unusedLoopbackPort();
            SSHForward forward(helperHost, echo.port(), port);
            ok = measure("ssh-L", port) && ok;
        }
        if (const double seconds = typingRun(helperHost); seconds > 0)
            report.add("sessiontunnel/1-channel/session-typing", seconds,
                       {{"bytes_per_second", static_cast<double>(totalBytes) / seconds}});
        {
            const int port = unusedLoopbackPort();
            TunnelTab tab(environment, main, loopbackTunnelProfile(helperHost, home.root() / "ready-helper"),
                          home.root() / "ready-helper", echo.port(), port);
            ok = measure("tunnel-helper", port) && ok;
        }
        const auto bin = home.root() / "far-bin";
        fs::create_directories(bin);
        fs::create_symlink("/usr/bin/python3", bin / "python3");
        LoopbackSSHServer relayHost(home.root() / "sshd-relay",
                                    "ForceCommand exec /usr/bin/env PATH=" + bin.string() + " /bin/bash --norc -i\n");
        {
            const int port = unusedLoopbackPort();
            TunnelTab tab(environment, main, loopbackTunnelProfile(relayHost, home.root() / "ready-relay"),
                          home.root() / "ready-relay", echo.port(), port);
            ok = measure("tunnel-relay-script", port) && ok;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench-sessiontunnel: %s\n", e.what());
        ok = false;
    }
    stopDaemon(root);
    return report.finish() && ok ? 0 : 1;
}
