// A session tunnel in the real application under a private X display: a saved SSH host on a
// loopback sshd opens in a tab, a tunnel through that tab reaches an echo server, 64 MiB go
// through 8 channels at once byte for byte, a target that stops reading holds up only its own
// channel, and closing the tab ends the tunnel and frees the port. Once with the uploaded helper
// build, once with the python3 relay script on the far side. A person's road in a local tab too:
// the sidebar's button, the sheet's keys, the panel's stop button, and the keys back in the shell.
// The tool requests carry a token paired in the private Secret Service this program runs in.

// The sshd fixture's own program runner, apart from the window fixture's one of the same name.
#define runProgram runSSHFixtureProgram
#include "app/features/ssh/tests/LoopbackSSHServer.h"
#undef runProgram

#include "app/features/tools/TerminalToolAccess.h"
#include "app/features/tunnel/tests/TunnelSSHProfile.h"
#include "app/features/tunnel/tests/TunnelTestSupport.h"
#include "app/model/ssh/SSHConnectionProfile.h"
#include "common/Crypto.h"
#include "tests/window/WindowTestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace corvane;
using namespace corvane::testing;
using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr const char* clientID = "tunnel-e2e";

std::string digest(const std::string& bytes)
{
    const auto hash = sha256(bytes);
    return toHex(hash.data(), hash.size());
}

class SessionTunnelWindow : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (IsSkipped())
            return;
        if (!LoopbackSSHServer::available())
            GTEST_SKIP() << "openssh-server is not installed";
        token_ = TerminalToolAccess::pair(clientID);
    }

    // Lets the tool bridge write and closes busy tabs without asking, with `more` besides.
    void writeDefaults(Json more = Json::object())
    {
        Json defaults = {{"tools.writeEnabled", true}, {"terminal.skipRunningTabCloseConfirmation", true}};
        defaults.update(more);
        fs::create_directories(home_.defaultsFile().parent_path());
        std::ofstream(home_.defaultsFile()) << defaults.dump(2);
    }

    // Saves the host, then starts.
    void startWith(const LoopbackSSHServer& server)
    {
        const auto profile = loopbackTunnelProfile(server, result("remote-ready"));
        writeDefaults({{"ssh.connectionProfiles.v1", Json::array({profile.toJson()})}});
        startApplication();
    }

    // One tool request, answered through the tool folder.
    Json request(Json body)
    {
        const auto tools = home_.root() / "data" / "Corvane" / "Tools";
        const std::string id = "e2e-" + std::to_string(++requests_);
        body["id"] = id;
        body["clientID"] = clientID;
        body["authToken"] = token_;
        const auto temporary = tools / "requests" / ("." + id + ".tmp");
        std::ofstream(temporary) << body.dump();
        fs::rename(temporary, tools / "requests" / (id + ".json"));
        const auto answer = tools / "responses" / (id + ".json");
        EXPECT_TRUE(waitUntil([&] { return fs::exists(answer); }, 30)) << body.dump();
        auto parsed = Json::parse(readText(answer), nullptr, false);
        return parsed.is_discarded() ? Json::object() : parsed;
    }

    std::optional<std::string> tunnelPhase()
    {
        const auto listed = request({{"action", "list_session_tunnels"}});
        const auto tunnels = listed.value("sessionTunnels", Json::array());
        if (tunnels.empty())
            return std::nullopt;
        return tunnels[0].value("phase", std::string());
    }

    // The tunnel of the first tab that has one, as the published state file (what `corvane
    // tunnels` reads) has it; null when none has.
    // The tunnel status the window published for its tabs: empty while it has none.
    Json publishedTunnel() const
    {
        const auto state = Json::parse(readText(runtimeDir_ / "corvane" / "state.json"), nullptr, false);
        if (state.is_discarded() || !state.contains("tabs") || !state["tabs"].is_array())
            return Json::object();
        for (const auto& tab : state["tabs"])
            if (tab.contains("sessionTunnelStatus") && tab["sessionTunnelStatus"].is_object())
                return tab["sessionTunnelStatus"];
        return Json::object();
    }

    Json startTunnel(int targetPort, int localPort)
    {
        return request({{"action", "start_session_tunnel"},
                        {"tab", "selected"},
                        {"targetHost", "127.0.0.1"},
                        {"targetPort", targetPort},
                        {"localPort", localPort}});
    }

    // The SSH tab, its tunnel to `echo`, running.
    std::string openTunnel(const EchoServer& echo)
    {
        const auto opened = request({{"action", "open_ssh_profile"}, {"profile", "loopback"}});
        EXPECT_EQ(opened.value("ok", false), true) << opened.dump();
        const std::string tab = opened.value("tabID", std::string());
        EXPECT_TRUE(waitUntil([&] { return fs::exists(result("remote-ready")); }, 60))
            << readText(home_.root() / "app.log");
        const auto started = request({{"action", "start_session_tunnel"},
                                      {"tab", tab},
                                      {"tunnelName", "echo"},
                                      {"targetHost", "127.0.0.1"},
                                      {"targetPort", echo.port()},
                                      {"localPort", localPort_}});
        EXPECT_EQ(started.value("ok", false), true) << started.dump();
        EXPECT_TRUE(waitUntil([&] { return tunnelPhase() == "running"; }, 120)) << tunnelPhase().value_or("none");
        return tab;
    }

    // 8 channels at once, 8 MiB each way on each, compared by digest.
    void moveSixtyFourMegabytes()
    {
        std::vector<std::string> sent(8), echoed(8);
        std::vector<std::thread> clients;
        for (unsigned i = 0; i < 8; ++i) {
            sent[i] = randomBytes(8 << 20, 1000 + i);
            clients.emplace_back([&, i] { echoed[i] = echoThrough(localPort_, sent[i], 240); });
        }
        for (auto& client : clients)
            client.join();
        for (unsigned i = 0; i < 8; ++i) {
            EXPECT_EQ(echoed[i].size(), sent[i].size()) << "channel " << i;
            EXPECT_EQ(digest(echoed[i]), digest(sent[i])) << "channel " << i;
        }
    }

    // One channel whose target stops reading keeps taking bytes until the far side gives it up,
    // while three others move their bytes.
    void aStalledChannelHoldsUpNoOther(EchoServer& echo)
    {
        const int before = echo.accepted();
        const int stalled = connectLoopback(localPort_);
        ASSERT_GE(stalled, 0);
        // Its target connection first, so that the echo server picks the right one to stall.
        ASSERT_TRUE(waitUntil([&] { return echo.accepted() == before + 1; }, 60));
        std::atomic<bool> ended{false};
        std::thread flood([&] {
            const auto block = randomBytes(65536, 9);
            // Far more than the target's socket and the far side's queue hold.
            for (int i = 0; i < 1024 && writeAll(stalled, block); ++i) {
            }
            ended = true;
        });
        std::vector<std::string> sent(3), echoed(3);
        std::vector<std::thread> clients;
        for (unsigned i = 0; i < 3; ++i) {
            sent[i] = randomBytes(4 << 20, 2000 + i);
            clients.emplace_back([&, i] { echoed[i] = echoThrough(localPort_, sent[i], 240); });
        }
        for (auto& client : clients)
            client.join();
        for (unsigned i = 0; i < 3; ++i)
            EXPECT_EQ(digest(echoed[i]), digest(sent[i])) << "flowing channel " << i;
        EXPECT_TRUE(echo.stalled());
        // The far side closed the stalled channel: the writes into it end.
        EXPECT_TRUE(waitUntil([&] { return ended.load(); }, 240));
        ::shutdown(stalled, SHUT_RDWR);
        flood.join();
        ::close(stalled);
    }

    // Whether the far side of this test's sshd runs the relay script under python3, or the
    // uploaded helper build (from its private temporary file).
    bool farSideRuns(bool python) const
    {
        const pid_t sshd = std::atoi(readText(home_.root() / "sshd" / "sshd.pid").c_str());
        const auto below = [sshd](pid_t pid) {
            for (int depth = 0; depth < 32 && pid > 1; ++depth) {
                if (pid == sshd)
                    return true;
                std::istringstream status(readText("/proc/" + std::to_string(pid) + "/status"));
                pid_t parent = 0;
                for (std::string line; std::getline(status, line);)
                    if (line.starts_with("PPid:"))
                        parent = std::atoi(line.c_str() + 5);
                pid = parent;
            }
            return false;
        };
        return !processesWhere([&](const fs::path& proc) {
                    const auto comm = readText(proc / "comm");
                    const bool match = python ? comm == "python3"
                                                    && readText(proc / "cmdline").find("corvane-tunnel-relay")
                                                           != std::string::npos
                                              : comm.starts_with(".cvn-");
                    return match && below(std::atoi(proc.filename().c_str()));
                }).empty();
    }

    void closingTheTabFreesThePort()
    {
        key("ctrl+shift+w");
        EXPECT_TRUE(waitUntil([&] { return !tunnelPhase(); }, 30));
        EXPECT_TRUE(waitUntil([&] { return connectLoopback(localPort_) < 0; }, 30));
        // Free for another listener to take.
        const int fd = boundLoopback(localPort_);
        EXPECT_GE(fd, 0);
        ::close(fd);
    }

    // Places in the main window, in its own coordinates, as the screenshots of this test show them.
    static constexpr std::pair<int, int> tunnelButton{155, 83};
    static constexpr std::pair<int, int> stopButton{1038, 735};
    static constexpr std::pair<int, int> terminalArea{700, 400};

    std::string token_;
    int requests_ = 0;
    int localPort_ = unusedLoopbackPort();
};

TEST_F(SessionTunnelWindow, theHelperBuildCarriesATunnelThroughAnSSHTab)
{
    LoopbackSSHServer server(home_.root() / "sshd");
    // The ninth connection, after the eight of the bulk run, stops reading after 1 MiB.
    EchoServer echo(std::pair{8, std::size_t{1 << 20}});
    startWith(server);
    (void)openTunnel(echo);
    EXPECT_TRUE(farSideRuns(false));
    EXPECT_FALSE(farSideRuns(true));
    moveSixtyFourMegabytes();
    aStalledChannelHoldsUpNoOther(echo);
    closingTheTabFreesThePort();
}

TEST_F(SessionTunnelWindow, theRelayScriptCarriesATunnelWhereNoBuildFits)
{
    // A far side whose PATH has python3 and no uname: the probe names no platform.
    const auto bin = home_.root() / "far-bin";
    fs::create_directories(bin);
    fs::create_symlink("/usr/bin/python3", bin / "python3");
    LoopbackSSHServer server(home_.root() / "sshd",
                             "ForceCommand exec /usr/bin/env PATH=" + bin.string() + " /bin/bash --norc -i\n");
    EchoServer echo(std::pair{8, std::size_t{1 << 20}});
    startWith(server);
    (void)openTunnel(echo);
    EXPECT_TRUE(farSideRuns(true));
    EXPECT_FALSE(farSideRuns(false));
    moveSixtyFourMegabytes();
    aStalledChannelHoldsUpNoOther(echo);
    closingTheTabFreesThePort();
}

TEST_F(SessionTunnelWindow, aPersonStartsATunnelFromTheSidebarAndStopsItInItsPanel)
{
    EchoServer echo;
    writeDefaults();
    startApplication();
    const auto window = windowID().value_or("");
    ASSERT_FALSE(window.empty()) << readText(home_.root() / "app.log");
    (void)ask("ready", "echo ready");

    // The sidebar's tunnel button opens the sheet; the keys fill in the two ports and start.
    clickAt(window, tunnelButton.first, tunnelButton.second);
    ASSERT_TRUE(waitUntil([&] { return windowTitled(home_.root(), "New Session Tunnel").has_value(); }))
        << readText(home_.root() / "app.log");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    screenshot("session-tunnel-person-sheet");
    key("Tab");
    key("ctrl+a");
    type(std::to_string(echo.port()));
    key("Tab");
    key("ctrl+a");
    type(std::to_string(localPort_));
    key("Return");
    ASSERT_TRUE(waitUntil([&] { return tunnelPhase() == "running"; }, 60)) << tunnelPhase().value_or("none");
    const auto payload = randomBytes(1 << 20, 77);
    EXPECT_EQ(digest(echoThrough(localPort_, payload)), digest(payload));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    screenshot("session-tunnel-person-running");

    // The panel's stop button ends it, and the shell is the user's again.
    clickAt(window, stopButton.first, stopButton.second);
    EXPECT_TRUE(waitUntil([&] { return !tunnelPhase(); }, 30));
    EXPECT_TRUE(waitUntil([&] { return connectLoopback(localPort_) < 0; }, 30));
    // Without a window manager the display's own focus is not to be trusted once the sheet's
    // window has come and gone: the terminal is clicked, as a person would.
    clickAt(window, terminalArea.first, terminalArea.second);
    EXPECT_EQ(ask("after", "echo person-$((6*7))"), "person-42");
    screenshot("session-tunnel-person-stopped");
}

TEST_F(SessionTunnelWindow, theInterfaceTestFixtureRunsATunnelWithoutTypingIntoTheTab)
{
    EchoServer echo;
    writeDefaults();
    startApplication({"-ui-testing-session-tunnel-fixture"});
    (void)ask("ready", "echo ready");
    const auto started = request({{"action", "start_session_tunnel"},
                                  {"tab", "selected"},
                                  {"targetHost", "127.0.0.1"},
                                  {"targetPort", echo.port()},
                                  {"localPort", localPort_}});
    ASSERT_EQ(started.value("ok", false), true) << started.dump();
    ASSERT_TRUE(waitUntil([&] { return tunnelPhase() == "running"; }, 30)) << tunnelPhase().value_or("none");
    const int client = connectLoopback(localPort_);
    EXPECT_GE(client, 0);
    screenshot("session-tunnel-fixture-running");
    ::close(client);
    const auto stopped = request({{"action", "stop_session_tunnel"}, {"tab", "selected"}});
    EXPECT_EQ(stopped.value("ok", false), true) << stopped.dump();
    EXPECT_TRUE(waitUntil([&] { return !tunnelPhase(); }, 30));
    // The shell is as it was: nothing of a bootstrap ran in it.
    EXPECT_EQ(ask("after", "echo fixture-$((6*7))"), "fixture-42");
    // The tab's commands are in the published state, and no typed bootstrap is among them.
    const auto state = runtimeDir_ / "corvane" / "state.json";
    EXPECT_TRUE(waitUntil([&] { return readText(state).find("after.sh") != std::string::npos; }));
    EXPECT_EQ(readText(state).find("/bin/sh -c"), std::string::npos);
    EXPECT_EQ(echo.accepted(), 0);
}

TEST_F(SessionTunnelWindow, aTunnelEndsWithTheApplicationAndTheShellIsTheUsersAfterTheRestart)
{
    EchoServer echo;
    writeDefaults();
    startApplication();
    (void)ask("ready", "echo ready");
    const auto started = startTunnel(echo.port(), localPort_);
    ASSERT_EQ(started.value("ok", false), true) << started.dump();
    ASSERT_TRUE(waitUntil([&] { return tunnelPhase() == "running"; }, 60)) << tunnelPhase().value_or("none");
    const auto payload = randomBytes(1 << 20, 5);
    EXPECT_EQ(digest(echoThrough(localPort_, payload)), digest(payload));

    // Quit with the tunnel running, and start again: the tab comes back to its shell, which
    // takes the keys, and no helper is left reading them.
    EXPECT_EQ(quitApplication(), 0);
    EXPECT_LT(connectLoopback(localPort_), 0);
    startApplication();
    EXPECT_EQ(ask("alive", "echo alive"), "alive");
    EXPECT_FALSE(tunnelPhase());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    screenshot("session-tunnel-after-restart");
    EXPECT_EQ(readText(home_.root() / "app.log").find("could not hand the session tunnel"), std::string::npos);
}

TEST_F(SessionTunnelWindow, aRestartReplaysTheTabWithoutWhatItsTunnelsTook)
{
    EchoServer echo;
    writeDefaults();
    startApplication();
    (void)ask("ready", "echo ready");
    const auto history = [&] {
        const auto tab = selectedTab();
        return tab.is_object() ? tab.value("history", std::string()) : std::string();
    };
    // What the shell printed, not what was typed.
    command("echo before-$((6*7))");
    ASSERT_TRUE(waitUntil([&] { return history().find("before-42") != std::string::npos; })) << history();

    // One tunnel stopped in the usual way, a line after it, and a second one running at the quit.
    ASSERT_EQ(startTunnel(echo.port(), localPort_).value("ok", false), true);
    ASSERT_TRUE(waitUntil([&] { return tunnelPhase() == "running"; }, 60)) << tunnelPhase().value_or("none");
    const auto payload = randomBytes(256 << 10, 6);
    EXPECT_EQ(digest(echoThrough(localPort_, payload)), digest(payload));
    const auto stopped = request({{"action", "stop_session_tunnel"}, {"tab", "selected"}});
    EXPECT_EQ(stopped.value("ok", false), true) << stopped.dump();
    ASSERT_TRUE(waitUntil([&] { return !tunnelPhase(); }, 60));
    EXPECT_EQ(ask("between", "echo between"), "between");
    command("echo after-$((6*7))");
    ASSERT_TRUE(waitUntil([&] { return history().find("after-42") != std::string::npos; })) << history();
    const auto port = unusedLoopbackPort();
    ASSERT_EQ(startTunnel(echo.port(), port).value("ok", false), true);
    ASSERT_TRUE(waitUntil([&] { return tunnelPhase() == "running"; }, 60)) << tunnelPhase().value_or("none");
    EXPECT_EQ(digest(echoThrough(port, payload)), digest(payload));
    const auto live = history();
    EXPECT_EQ(live.find("\"token\""), std::string::npos) << live;

    EXPECT_EQ(quitApplication(), 0);
    startApplication();
    EXPECT_EQ(ask("alive", "echo alive"), "alive");
    command("echo again-$((6*7))");
    ASSERT_TRUE(waitUntil([&] { return history().find("again-42") != std::string::npos; })) << history();
    // The replayed screen keeps what was before, between and after the tunnels, and shows
    // nothing the tunnels took: no probe, no loader, no frame.
    const auto replayed = history();
    for (const auto* kept : {"before-42", "after-42", "again-42"})
        EXPECT_NE(replayed.find(kept), std::string::npos) << kept << " in\n" << replayed;
    for (const auto* hidden : {"\"token\"", "_cvn", "cvn-", "loader_ready", "shell_ready", "stty"})
        EXPECT_EQ(replayed.find(hidden), std::string::npos) << hidden << " in\n" << replayed;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    screenshot("session-tunnel-replay-after-restart");
}

TEST_F(SessionTunnelWindow, anSSHTabsTunnelEndsWithTheApplicationToo)
{
    LoopbackSSHServer server(home_.root() / "sshd");
    EchoServer echo;
    startWith(server);
    (void)openTunnel(echo);
    const auto payload = randomBytes(1 << 20, 8);
    EXPECT_EQ(digest(echoThrough(localPort_, payload)), digest(payload));

    EXPECT_EQ(quitApplication(), 0);
    EXPECT_LT(connectLoopback(localPort_), 0);
    // The helper on the far side ends, and the SSH tab's remote shell takes the keys again.
    EXPECT_TRUE(waitUntil([&] { return !farSideRuns(false); }, 30));
    startApplication();
    EXPECT_EQ(ask("alive", "echo alive-${SSH_CONNECTION:+remote}"), "alive-remote");
    // Nothing the tunnel took comes back with the replayed screen.
    std::string replayed;
    EXPECT_TRUE(waitUntil([&] {
        const auto tab = selectedTab();
        replayed = tab.is_object() ? tab.value("history", std::string()) : std::string();
        return replayed.find("alive.sh") != std::string::npos;
    })) << replayed;
    for (const auto* hidden : {"\"token\"", "_cvn", "cvn-", "loader_ready", "shell_ready", "stty"})
        EXPECT_EQ(replayed.find(hidden), std::string::npos) << hidden << " in\n" << replayed;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    screenshot("session-tunnel-ssh-after-restart");
}

TEST_F(SessionTunnelWindow, thePublishedStateFollowsTheTunnelAndItsFailures)
{
    EchoServer echo;
    writeDefaults();
    startApplication();
    (void)ask("ready", "echo ready");

    // A local port another program holds: the start answers the failure, and the shell was
    // never typed into.
    const int holder = boundLoopback(localPort_);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::listen(holder, 4), 0);
    const auto refused = startTunnel(echo.port(), localPort_);
    EXPECT_EQ(refused.value("ok", true), false) << refused.dump();
    EXPECT_EQ(refused.value("error", std::string()), "The local port could not be opened: Address already in use");
    EXPECT_FALSE(tunnelPhase());
    ::close(holder);
    EXPECT_EQ(ask("untouched", "echo untouched-$((6*7))"), "untouched-42");

    // A target nobody listens on, started from the sidebar's sheet so that its panel shows: the
    // connection closes, and the tunnel says why.
    const int closedTarget = unusedLoopbackPort();
    const auto window = windowID().value_or("");
    ASSERT_FALSE(window.empty());
    clickAt(window, tunnelButton.first, tunnelButton.second);
    ASSERT_TRUE(waitUntil([&] { return windowTitled(home_.root(), "New Session Tunnel").has_value(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    key("Tab");
    key("ctrl+a");
    type(std::to_string(closedTarget));
    key("Tab");
    key("ctrl+a");
    type(std::to_string(localPort_));
    key("Return");
    ASSERT_TRUE(waitUntil([&] { return tunnelPhase() == "running"; }, 60)) << tunnelPhase().value_or("none");
    const int client = connectLoopback(localPort_);
    ASSERT_GE(client, 0);
    EXPECT_EQ(readBytes(client, 1, 30), "");
    ::close(client);
    const std::string refusal = "The remote side could not connect to 127.0.0.1:" + std::to_string(closedTarget);
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto tunnel = publishedTunnel();
            return tunnel.value("phase", "") == "running" && tunnel.value("errorMessage", "").starts_with(refusal);
        },
        30))
        << publishedTunnel().dump();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    screenshot("session-tunnel-target-refused");
    EXPECT_EQ(request({{"action", "stop_session_tunnel"}, {"tab", "selected"}}).value("ok", false), true);
    EXPECT_TRUE(waitUntil([&] { return !tunnelPhase(); }, 30));
    EXPECT_TRUE(waitUntil([&] { return publishedTunnel().empty(); }, 30)) << publishedTunnel().dump();

    // A tunnel that carries bytes: the published phase and counters follow without a request.
    const auto started = startTunnel(echo.port(), localPort_);
    ASSERT_EQ(started.value("ok", false), true) << started.dump();
    EXPECT_TRUE(waitUntil([&] { return publishedTunnel().value("phase", "") == "running"; }, 60))
        << publishedTunnel().dump();
    const auto payload = randomBytes(1 << 20, 6);
    EXPECT_EQ(digest(echoThrough(localPort_, payload)), digest(payload));
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto tunnel = publishedTunnel();
            return tunnel.value("uploadedBytes", 0) == 1 << 20 && tunnel.value("downloadedBytes", 0) == 1 << 20
                   && tunnel.value("totalTransferredBytes", 0) == 2 << 20;
        },
        30))
        << publishedTunnel().dump();
}

} // namespace
