// A saved SSH host in the real window against a real sshd on loopback: a click on its row in
// the sidebar opens the tab, the remote shell reports its commands, a connection the server
// drops comes back by the host's reconnect policy, and a clean logout leaves the reconnect card.

#include "tests/window/WindowSSHServer.h"
#include "tests/window/WindowTestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

using namespace corvane;
using namespace corvane::testing;

namespace {

void screenshot(const std::string& name)
{
    if (const char* folder = std::getenv("CORVANE_SCREENSHOT_DIR"))
        (void)runProgram({"import", "-window", "root", std::string(folder) + "/" + name + ".png"});
}

// The centre of the pixels of one colour inside a region of the screen, if any.
std::optional<std::pair<int, int>> findColour(const std::filesystem::path& folder, const std::string& colour,
                                              const std::string& region)
{
    const auto shot = folder / "screen.png";
    const auto info = folder / "found.txt";
    if (runProgram({"import", "-window", "root", shot.string()}) != 0)
        return std::nullopt;
    const std::string command = "convert '" + shot.string() + "' -crop " + region + " -fuzz 6% -fill black +opaque '"
                                + colour + "' -trim -format '%w %h %X %Y' info: > '" + info.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return std::nullopt;
    std::istringstream in(readText(info));
    int w = 0, h = 0, x = 0, y = 0;
    if (!(in >> w >> h >> x >> y) || w <= 1 || h <= 1)
        return std::nullopt;
    return std::pair{x + w / 2, y + h / 2};
}

} // namespace

class SSHHostWindowTest : public WindowTest {
protected:
    // One saved host, a favourite (its star is what the test clicks), and only the SSH section.
    void saveHost(const WindowSSHServer& server)
    {
        nlohmann::json options = nlohmann::json::array();
        for (const auto& o : server.clientOptions())
            options.push_back(o);
        const nlohmann::json host{
            {"id", "6E1A2F00-0000-4000-8000-000000000036"},
            {"name", "loopback"},
            {"host", "127.0.0.1"},
            {"port", server.port()},
            {"user", server.userName()},
            {"identityFiles", {server.userKey()}},
            {"extraOptions", options},
            {"startupCommands", {"echo started >> " + result("starts").string()}},
            {"automaticReconnectAttempts", 3},
            {"automaticReconnectDelaySeconds", 1},
            {"isFavorite", true},
        };
        const nlohmann::json defaults{
            {"ssh.connectionProfiles.v1", {host}},
            {"sidebar.hiddenSections", {"quickPaths", "learnedCommands", "shortcuts", "fileTransfer", "profiles"}},
        };
        const auto file = home_.root() / "config" / "Corvane" / "defaults.json";
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << defaults.dump();
    }

    [[nodiscard]] std::size_t starts() const
    {
        std::istringstream in(readText(result("starts")));
        std::size_t count = 0;
        for (std::string line; std::getline(in, line);)
            count += line == "started";
        return count;
    }

    // Runs a line in the remote shell; true once it wrote its answer.
    bool remote(const std::string& name, const std::string& line)
    {
        command(line + " > " + result(name).string());
        return waitUntil([&] { return std::filesystem::exists(result(name)); }, 30);
    }
};

TEST_F(SSHHostWindowTest, aSavedHostOpensFromItsRowAndComesBackAfterTheServerDropsIt)
{
    if (!WindowSSHServer::available() || ::access("/usr/bin/zsh", X_OK) != 0)
        GTEST_SKIP() << "openssh-server and zsh are needed";
    // zsh on the far side: its hooks open and close a block for every command.
    WindowSSHServer server(home_.root() / "sshd", "ForceCommand exec /usr/bin/zsh -f -i\n");
    saveHost(server);
    startWindowManager();
    startApplication();
    (void)ask("local", "echo local");
    screenshot("ssh-window-host-list");

    // The favourite's star sits on the host's row in the sidebar.
    const auto star = findColour(home_.root(), "rgb(255,204,0)", "360x900+0+0");
    ASSERT_TRUE(star) << "no host row in the sidebar";
    ASSERT_EQ(runProgram({"xdotool", "mousemove", std::to_string(star->first + 40), std::to_string(star->second),
                          "click", "1"}),
              0);
    ASSERT_TRUE(waitUntil([&] { return starts() == 1; }, 40)) << readText(home_.root() / "app.log");

    const auto state = runtimeDir_ / "corvane" / "state.json";
    ASSERT_TRUE(remote("first", "echo remote-$((6 * 7))"));
    EXPECT_EQ(readText(result("first")), "remote-42");
    EXPECT_TRUE(waitUntil([&] { return readText(state).find("echo remote-$((6 * 7))") != std::string::npos; }))
        << "the remote command is a command block\n"
        << readText(state);
    screenshot("ssh-window-remote-prompt");

    // The server drops the connection: the tab reconnects by itself and the host's start-up
    // commands run there again.
    ASSERT_GT(server.killConnections(), 0);
    ASSERT_TRUE(waitUntil([&] { return starts() == 2; }, 40)) << readText(home_.root() / "app.log");
    ASSERT_TRUE(remote("second", "echo again-$((6 * 7))"));
    EXPECT_EQ(readText(result("second")), "again-42");
    screenshot("ssh-window-reconnected");

    // A clean logout is not retried: the tab waits on its reconnect card.
    command("exit");
    ASSERT_TRUE(waitUntil([&] { return readText(state).find("exited(0)") != std::string::npos; }, 30))
        << readText(state);
    screenshot("ssh-window-reconnect-card");
    EXPECT_EQ(starts(), 2u);
}
