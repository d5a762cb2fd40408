// A saved SSH host in the real window against a real sshd on loopback: a click on its row in
// the sidebar opens the tab, the remote shell reports its commands, a connection the server
// drops comes back by the host's reconnect policy, and a clean logout leaves the reconnect card.

#include "app/ui/host/tests/LoopbackResetRelay.h"
#include "common/tests/LoopbackPort.h"
#include "tests/window/WindowSSHServer.h"
#include "tests/window/WindowTestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>
#include <sstream>

using namespace corvane;
using namespace corvane::testing;

namespace {

// Where the pixels of one colour lie inside a region of the screen, if anywhere.
std::optional<ScreenBox> findColour(const std::filesystem::path& folder, const std::string& colour, ScreenBox region,
                                    const std::string& fuzz)
{
    return colourBox(grabScreen(folder), colour, fuzz, region);
}

void click(int x, int y)
{
    ASSERT_EQ(runProgram({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}), 0);
}

} // namespace

class SSHHostWindowTest : public WindowTest {
protected:
    // One saved host, a favourite (its star is what the test clicks), and only the SSH section.
    // `shared`: tabs share one connection (the default); else each tab its own, so a dropped one
    // is told from a closed one by what the client says.
    // `asksHostKey`: the client asks the person whether to trust the server's key.
    // `tracking`: remote command tracking in the preferences.
    void saveHost(const WindowSSHServer& server, int port, bool shared = false,
                  const std::vector<std::string>& extraOptions = {}, bool asksHostKey = false, bool tracking = true)
    {
        nlohmann::json options = nlohmann::json::array();
        for (const auto& o : server.clientOptions())
            if (!asksHostKey || (!o.starts_with("BatchMode") && !o.starts_with("StrictHostKeyChecking")))
                options.push_back(o);
        for (const auto& o : extraOptions)
            options.push_back(o);
        const nlohmann::json host{
            {"id", "6E1A2F00-0000-4000-8000-000000000036"},
            {"name", "loopback"},
            {"host", "127.0.0.1"},
            {"port", port},
            {"user", server.userName()},
            {"identityFiles", {server.userKey()}},
            {"extraOptions", options},
            {"startupCommands", {"echo started >> " + result("starts").string()}},
            {"automaticReconnectAttempts", 3},
            {"connectionReuseEnabled", shared},
            {"automaticReconnectDelaySeconds", 1},
            {"isFavorite", true},
        };
        nlohmann::json defaults{{"ssh.connectionProfiles.v1", {host}}};
        if (!tracking)
            defaults["ssh.remoteCommandTrackingEnabled"] = false;
        writeDefaultsShowingSection("sshHosts", defaults);
    }

    // A local forward of 127.0.0.1:`port` to the server's own port, saved with the host.
    void saveHostForwarding(const WindowSSHServer& server, int port)
    {
        nlohmann::json options = nlohmann::json::array();
        for (const auto& o : server.clientOptions())
            options.push_back(o);
        const nlohmann::json host{
            {"id", "6E1A2F00-0000-4000-8000-000000000038"},
            {"name", "forwarding"},
            {"host", "127.0.0.1"},
            {"port", server.port()},
            {"user", server.userName()},
            {"identityFiles", {server.userKey()}},
            {"extraOptions", options},
            {"startupCommands", {"echo started >> " + result("starts").string()}},
            {"portForwards",
             {{{"id", "6E1A2F00-0000-4000-8000-000000000039"},
               {"kind", "local"},
               {"bindHost", "127.0.0.1"},
               {"bindPort", port},
               {"destinationHost", "127.0.0.1"},
               {"destinationPort", server.port()}}}},
            {"isFavorite", true},
        };
        writeDefaultsShowingSection("sshHosts", {{"ssh.connectionProfiles.v1", {host}}});
    }

    [[nodiscard]] std::size_t starts() const
    {
        std::istringstream in(readText(result("starts")));
        std::size_t count = 0;
        for (std::string line; std::getline(in, line);)
            count += line == "started";
        return count;
    }

    // The selected tab's screen as published; empty while there is none.
    [[nodiscard]] std::string selectedScreen() const
    {
        const auto tab = selectedTab();
        return tab.is_object() ? tab.value("screen", "") : std::string();
    }

    // Opens the saved favourite from its row in the sidebar and waits for its start-up commands.
    void openFavouriteHost()
    {
        const auto star = findColour(home_.root(), "rgb(255,204,0)", {0, 0, 360, 900}, "6%");
        ASSERT_TRUE(star) << "no host row in the sidebar";
        click(star->x + star->width / 2, star->y + star->height / 2);
        ASSERT_TRUE(waitUntil([&] { return starts() == 1; }, 40)) << readText(home_.root() / "app.log");
    }

    // The window opens the saved host, reached through `relay`, from its row, and the remote
    // shell answers.
    void openSavedHostThroughRelay(WindowSSHServer& server, LoopbackResetRelay& relay)
    {
        saveHost(server, relay.port());
        startWindowManager();
        startApplication();
        (void)ask("local", "echo local");
        openFavouriteHost();
        ASSERT_TRUE(remote("first", "echo remote-$((6 * 7))"));
    }

    // The window opens the saved host from its row and the remote shell answers. The keep-alive
    // is faster than the profile's own range allows, so a frozen server is noticed soon.
    void openSavedHostWithFastKeepAlive(WindowSSHServer& server, bool shared)
    {
        saveHost(server, server.port(), shared, {"ServerAliveInterval 1", "ServerAliveCountMax 2"});
        startWindowManager();
        startApplication();
        (void)ask("local", "echo local");
        openFavouriteHost();
        ASSERT_TRUE(remote("first", "echo remote-$((6 * 7))"));
    }

    // The server's end of the tab's connection is frozen (the client's keep-alive gives up) or
    // killed; the tab connects again by itself and the remote shell answers there.
    void dropAndExpectReconnect(bool shared, bool freeze)
    {
        if (!WindowSSHServer::available())
            GTEST_SKIP() << "openssh-server is needed";
        WindowSSHServer server(home_.root() / "sshd", "");
        ASSERT_NO_FATAL_FAILURE(openSavedHostWithFastKeepAlive(server, shared));

        std::vector<pid_t> frozen;
        if (freeze)
            frozen = server.stopConnections();
        else
            ASSERT_GT(server.killConnections(), 0);
        const bool reconnected = waitUntil([&] { return starts() == 2; }, 60);
        WindowSSHServer::kill(frozen);
        screenshot(std::string("ssh-window-") + (shared ? "shared-" : "own-") + (freeze ? "frozen" : "killed"));
        ASSERT_TRUE(reconnected) << selectedScreen();
        const auto screen = selectedScreen();
        EXPECT_NE(screen.find("attempt 1 of 3"), std::string::npos) << screen;
        EXPECT_EQ(screen.find("Closed by the remote host"), std::string::npos) << screen;
        ASSERT_TRUE(remote("second", "echo again-$((6 * 7))"));
        EXPECT_EQ(readText(result("second")), "again-42");
    }

    // The lines typed to learn the remote shell and install its hooks never stay on the screen:
    // not after the login, not after a reconnect, not in the screen replayed after a restart. The
    // server's greeting stays, and the remote commands still become command blocks. Without
    // `tracking` the shell gets no hooks, the report line still goes, the commands still run and
    // none of them becomes a block.
    struct TypedLogin {
        std::string shell;
        std::string name;
        // The shell's way to print 6 * 7.
        std::string product = "$((6 * 7))";
        bool tracking = true;
        // The server greets after this many seconds: what is typed meanwhile the terminal echoes
        // above the greeting.
        int greetingDelay = 0;
    };
    void expectNothingTypedLeftOnTheScreen(const TypedLogin& login)
    {
        const auto& shell = login.shell;
        const auto& name = login.name;
        const auto& product = login.product;
        const bool tracking = login.tracking;
        if (!WindowSSHServer::available() || ::access(shell.substr(0, shell.find(' ')).c_str(), X_OK) != 0)
            GTEST_SKIP() << "openssh-server and " << shell << " are needed";
        const auto delay = login.greetingDelay > 0 ? "sleep " + std::to_string(login.greetingDelay) + "; "
                                                   : std::string();
        WindowSSHServer server(home_.root() / "sshd",
                               "ForceCommand " + delay + "echo welcome-$((6 * 7)); exec " + shell + "\n");
        LoopbackResetRelay relay(server.port());
        saveHost(server, relay.port(), false, {}, false, tracking);
        startWindowManager();
        startApplication();
        (void)ask("local", "echo local");
        openFavouriteHost();

        const auto shows = [&](const std::string& text) { return selectedScreen().find(text) != std::string::npos; };
        const auto count = [&](const std::string& text) {
            std::size_t found = 0;
            const auto screen = selectedScreen();
            for (auto at = screen.find(text); at != std::string::npos; at = screen.find(text, at + 1))
                ++found;
            return found;
        };
        // The greetings of the connections the screen shows (no fewer than `greetings`) stay.
        const std::vector<std::string> typed{"FISH_VERSION", "head -c", "stty", "Corvane;shell"};
        const auto expectClean = [&](std::size_t greetings) {
            const auto screen = selectedScreen();
            EXPECT_GE(count("welcome-42"), greetings) << screen;
            for (const auto& line : typed)
                EXPECT_EQ(screen.find(line), std::string::npos) << line << "\n" << screen;
        };
        const auto expectBlock = [&](const std::string& file, const std::string& line) {
            ASSERT_TRUE(remote(file, line));
            if (!tracking) {
                // A block of a line is opened when the line is taken, before its output.
                const auto tab = selectedTab();
                if (!tab.is_object() || !tab.contains("commandBlocks"))
                    return;
                for (const auto& b : tab["commandBlocks"]) {
                    const auto command = b.value("command", "");
                    EXPECT_EQ(command.find(result(file).string()), std::string::npos) << tab.dump(2);
                    for (const auto& own : typed)
                        EXPECT_EQ(command.find(own), std::string::npos) << tab.dump(2);
                }
                return;
            }
            EXPECT_TRUE(waitUntil([&] {
                const auto tab = selectedTab();
                if (!tab.is_object() || !tab.contains("commandBlocks"))
                    return false;
                const auto& blocks = tab["commandBlocks"];
                return std::any_of(blocks.begin(), blocks.end(), [&](const auto& b) {
                    return b.value("command", "").find(result(file).string()) != std::string::npos
                           && b.contains("endedAt");
                });
            })) << selectedTab().dump(2);
        };

        ASSERT_TRUE(waitUntil([&] { return shows("started >>"); })) << selectedScreen();
        expectClean(1);
        expectBlock("first", "echo remote-" + product);
        screenshot("ssh-typed-" + name + "-login");

        // The prompt after the line is on the screen before the network drops: bytes still on
        // their way are lost with the connection.
        ASSERT_TRUE(waitUntil([&] {
            const auto screen = selectedScreen();
            const auto line = screen.rfind("echo remote-");
            const auto end = line == std::string::npos ? line : screen.find('\n', line);
            return end != std::string::npos && screen.find_first_not_of(" \n", end) != std::string::npos;
        })) << selectedScreen();
        relay.reset();
        ASSERT_TRUE(waitUntil([&] { return starts() == 2; }, 40)) << selectedScreen();
        ASSERT_TRUE(waitUntil([&] { return count("started >>") == 2; })) << selectedScreen();
        expectClean(2);
        expectBlock("second", "echo again-" + product);
        screenshot("ssh-typed-" + name + "-reconnected");

        ASSERT_EQ(quitWithShortcut(), 0) << readText(home_.root() / "app.log");
        startApplication();
        ASSERT_TRUE(waitUntil([&] { return shows("echo again-"); })) << selectedScreen();
        // What the tab showed before its reconnect comes back too.
        EXPECT_TRUE(shows("echo remote-")) << selectedScreen();
        expectClean(2);
        expectBlock("restored", "echo restored-" + product);
        screenshot("ssh-typed-" + name + "-restored");
    }

    // Runs a line in the remote shell; true once its answer is in the file (the redirection makes
    // the file before the command writes to it).
    // The network drops the connection: the tab reconnects by the host's policy and the start-up
    // commands run there again. Then the server closes it: that is not retried, and the tab
    // waits on its reconnect card (the window's colour, the default skin's panel fill, at the
    // foot of the pane), whose button, at its right end, starts ssh again.
    void reconnectsAfterADropAndFromItsCard(WindowSSHServer& server, LoopbackResetRelay& relay,
                                            const std::string& shots)
    {
        const auto state = runtimeDir_ / "corvane" / "state.json";
        relay.reset();
        ASSERT_TRUE(waitUntil([&] { return starts() == 2; }, 40)) << readText(state);
        ASSERT_TRUE(remote("second", "echo again-$((6 * 7))"));
        EXPECT_EQ(readText(result("second")), "again-42");
        screenshot(shots + "-reconnected");

        ASSERT_GT(server.killConnections(), 0);
        std::optional<ScreenBox> card;
        ASSERT_TRUE(waitUntil(
            [&] {
                return (card = findColour(home_.root(), "rgb(26,31,54)", {350, 700, 1000, 160}, "1%")).has_value();
            },
            30))
            << "no reconnect card\n"
            << readText(state);
        screenshot(shots + "-reconnect-card");
        EXPECT_EQ(starts(), 2u);
        click(card->x + card->width - 45, card->y + card->height / 2);
        ASSERT_TRUE(waitUntil([&] { return starts() == 3; }, 40)) << readText(state);
        ASSERT_TRUE(remote("third", "echo back-$((6 * 7))"));
        EXPECT_EQ(readText(result("third")), "back-42");
    }

    bool remote(const std::string& name, const std::string& line)
    {
        command(line + " > " + result(name).string());
        return waitUntil([&] { return !readText(result(name)).empty(); }, 30);
    }
};

TEST_F(SSHHostWindowTest, aSavedHostOpensFromItsRowAndComesBackAfterTheConnectionDrops)
{
    if (!WindowSSHServer::available() || ::access("/usr/bin/zsh", X_OK) != 0)
        GTEST_SKIP() << "openssh-server and zsh are needed";
    // zsh on the far side: its hooks open and close a block for every command.
    WindowSSHServer server(home_.root() / "sshd", "ForceCommand exec /usr/bin/zsh -f -i\n");
    // The host is reached through a relay that can reset its connections, as a network would.
    LoopbackResetRelay relay(server.port());
    saveHost(server, relay.port());
    startWindowManager();
    startApplication();
    (void)ask("local", "echo local");
    screenshot("ssh-window-host-list");

    // The favourite's star sits on the host's row in the sidebar.
    const auto star = findColour(home_.root(), "rgb(255,204,0)", {0, 0, 360, 900}, "6%");
    ASSERT_TRUE(star) << "no host row in the sidebar";
    click(star->x + star->width / 2, star->y + star->height / 2);
    ASSERT_TRUE(waitUntil([&] { return starts() == 1; }, 40)) << readText(home_.root() / "app.log");

    const auto state = runtimeDir_ / "corvane" / "state.json";
    ASSERT_TRUE(remote("first", "echo remote-$((6 * 7))"));
    EXPECT_EQ(readText(result("first")), "remote-42");
    EXPECT_TRUE(waitUntil([&] { return readText(state).find("echo remote-$((6 * 7))") != std::string::npos; }))
        << "the remote command is a command block\n"
        << readText(state);
    screenshot("ssh-window-remote-prompt");

    reconnectsAfterADropAndFromItsCard(server, relay, "ssh-window");
}

// Through a shared connection every session ends with the client's "Shared connection to ...
// closed."; the master gone with it says the connection was lost, which may be the network's
// doing, so the tab tries again, as it does for a frozen server on its own connection. (A server
// killed on a connection of the tab's own is a remote close: the test above.)
TEST_F(SSHHostWindowTest, aFrozenServerBehindASharedConnectionIsReconnected) { dropAndExpectReconnect(true, true); }
TEST_F(SSHHostWindowTest, aFrozenServerOnTheTabsOwnConnectionIsReconnected) { dropAndExpectReconnect(false, true); }
TEST_F(SSHHostWindowTest, aKilledServerBehindASharedConnectionIsReconnected) { dropAndExpectReconnect(true, false); }

// A host opened from its row in the sidebar: the terminal has the keyboard at once, so the
// answer to the client's host-key question reaches the client, not the sidebar's search field.
TEST_F(SSHHostWindowTest, theHostKeyAnswerTypedAfterOpeningAHostFromTheSidebarReachesTheClient)
{
    if (!WindowSSHServer::available())
        GTEST_SKIP() << "openssh-server is needed";
    WindowSSHServer server(home_.root() / "sshd", "");
    saveHost(server, server.port(), true, {}, true);
    startWindowManager();
    startApplication();
    (void)ask("local", "echo local");
    const auto star = findColour(home_.root(), "rgb(255,204,0)", {0, 0, 360, 900}, "6%");
    ASSERT_TRUE(star) << "no host row in the sidebar";
    // The person looks the host up first: the search field is just above the row.
    click(star->x + 40, star->y - 30);
    type("loop");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    screenshot("ssh-window-host-searched");
    click(star->x + star->width / 2, star->y + star->height / 2);
    ASSERT_TRUE(waitUntil([&] { return selectedScreen().find("continue connecting") != std::string::npos; }, 40))
        << selectedScreen();
    screenshot("ssh-window-host-key-question");
    command("yes");
    ASSERT_TRUE(waitUntil([&] { return starts() == 1; }, 40)) << selectedScreen();
    ASSERT_TRUE(remote("first", "echo remote-$((6 * 7))"));
    screenshot("ssh-window-host-key-answered");
    // The answer was the client's, not a command: the first block is the remote command.
    nlohmann::json blocks;
    ASSERT_TRUE(waitUntil([&] {
        const auto tab = selectedTab();
        blocks = tab.is_object() ? tab.value("commandBlocks", nlohmann::json::array()) : nlohmann::json::array();
        return std::any_of(blocks.begin(), blocks.end(), [](const auto& b) {
            return b.value("command", "").find("echo remote-") != std::string::npos;
        });
    })) << blocks.dump(2);
    for (const auto& b : blocks)
        EXPECT_NE(b.value("command", ""), "yes") << blocks.dump(2);
}

// The host is edited from its row's menu while its tab is open: the editor names no known-hosts
// risk for a real user file beside GlobalKnownHostsFile /dev/null, says what a keep-alive
// interval of 2 is saved as, and the tab's next connection uses what was saved.
TEST_F(SSHHostWindowTest, anEditedHostReachesTheOpenTabsReconnect)
{
    if (!WindowSSHServer::available())
        GTEST_SKIP() << "openssh-server is needed";
    WindowSSHServer server(home_.root() / "sshd", "");
    ASSERT_NO_FATAL_FAILURE(openSavedHostWithFastKeepAlive(server, false));
    // The host's row moved down under the new tab's row.
    const auto star = findColour(home_.root(), "rgb(255,204,0)", {0, 0, 360, 900}, "6%");
    ASSERT_TRUE(star) << "no host row in the sidebar";
    // Its keys are kept in the user known-hosts file beside GlobalKnownHostsFile /dev/null: the
    // row has no warning badge (orange) for them.
    EXPECT_FALSE(findColour(home_.root(), "rgb(255,149,0)", {star->x, star->y - 10, 120, star->height + 20}, "8%"))
        << "a known-hosts warning on the row";

    // The row's menu button at its right end; Edit is its third entry (after the favourite
    // and recent ones).
    click(star->x + 126, star->y + star->height / 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    key("Down");
    key("Down");
    key("Down");
    key("Return");
    std::optional<std::string> sheet;
    ASSERT_TRUE(waitUntil([&] { return (sheet = windowTitled(home_.root(), "SSH Host")).has_value(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    screenshot("ssh-editor-open");
    // Places in the sheet: the keep-alive interval's field and the reconnect attempts' field.
    constexpr std::pair<int, int> interval{202, 366}, attempts{204, 526};
    const auto retype = [&](std::pair<int, int> at, const std::string& value) {
        clickAt(*sheet, at.first, at.second);
        key("ctrl+a");
        type(value);
    };
    // Where the editor's note stands: under the keep-alive fields, in a dimmed orange.
    const ScreenBox notes{530, 505, 420, 30};
    const std::string noteColour = "rgb(128,84,30)";
    // The attempts first: the note moves the rows below it.
    retype(attempts, "5");
    EXPECT_FALSE(findColour(home_.root(), noteColour, notes, "8%")) << "a note for numbers in range";
    retype(interval, "2");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    screenshot("ssh-editor-keep-alive-note");
    EXPECT_TRUE(findColour(home_.root(), noteColour, notes, "8%")) << "no note for a keep-alive of 2";
    key("Return");
    ASSERT_TRUE(waitUntil([&] { return !windowTitled(home_.root(), "SSH Host"); }));

    // The server freezes: the tab reconnects with the host as saved, five attempts.
    const auto frozen = server.stopConnections();
    const bool reconnected = waitUntil([&] { return starts() == 2; }, 60);
    WindowSSHServer::kill(frozen);
    screenshot("ssh-window-edited-reconnect");
    ASSERT_TRUE(reconnected) << selectedScreen();
    EXPECT_NE(selectedScreen().find("attempt 1 of 5"), std::string::npos) << selectedScreen();
}

// The host's shared connection outlives its last tab for the next one, but the forward that tab
// opened ends with it.
TEST_F(SSHHostWindowTest, closingTheLastTabOfAHostStopsItsForward)
{
    if (!WindowSSHServer::available())
        GTEST_SKIP() << "openssh-server is needed";
    WindowSSHServer server(home_.root() / "sshd", "");
    const int forwarded = WindowSSHServer::unusedPort();
    saveHostForwarding(server, forwarded);
    const auto listening = [&] { return corvane::testing::loopbackPortAccepts(forwarded); };
    startWindowManager();
    startApplication();
    (void)ask("local", "echo local");
    openFavouriteHost();
    ASSERT_TRUE(remote("first", "echo remote-$((6 * 7))"));
    ASSERT_TRUE(waitUntil(listening)) << "the forward is not listening";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    key("ctrl+shift+w");
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    screenshot("ssh-window-forward-tab-closed");
    EXPECT_TRUE(waitUntil([&] { return !listening(); })) << "the forward outlived the host's last tab";
}

TEST_F(SSHHostWindowTest, remoteFishCommandsBecomeCommandBlocksWithTheirStatusAndOutput)
{
    if (!WindowSSHServer::available() || ::access("/usr/bin/fish", X_OK) != 0)
        GTEST_SKIP() << "openssh-server and fish are needed";
    // Fish on the far side without being the login shell, as when a user's start-up file runs it.
    WindowSSHServer server(home_.root() / "sshd", "ForceCommand exec /usr/bin/fish -i\n");
    saveHost(server, server.port());
    startWindowManager();
    startApplication();
    (void)ask("local", "echo local");
    const auto star = findColour(home_.root(), "rgb(255,204,0)", {0, 0, 360, 900}, "6%");
    ASSERT_TRUE(star) << "no host row in the sidebar";
    click(star->x + star->width / 2, star->y + star->height / 2);
    ASSERT_TRUE(waitUntil([&] { return starts() == 1; }, 40)) << readText(home_.root() / "app.log");

    const std::string line = "echo fish-(math 40 + 2); sh -c 'exit 3'";
    command(line);
    nlohmann::json found;
    ASSERT_TRUE(waitUntil([&] {
        const auto tab = selectedTab();
        if (!tab.is_object() || !tab.contains("commandBlocks"))
            return false;
        for (const auto& b : tab["commandBlocks"])
            if (b.value("command", "") == line && b.contains("endedAt"))
                found = b;
        return found.is_object();
    })) << selectedTab().dump(2);
    EXPECT_EQ(found.value("exitCode", -1), 3) << found.dump(2);
    EXPECT_EQ(found.value("commandLifecycleState", ""), "failed") << found.dump(2);
    EXPECT_NE(found.value("outputTail", "").find("fish-42"), std::string::npos) << found.dump(2);
    EXPECT_TRUE(found.contains("durationMilliseconds")) << found.dump(2);
    // The start-up lines and the bootstrap are no blocks of their own.
    for (const auto& b : selectedTab()["commandBlocks"]) {
        EXPECT_EQ(b.value("command", "").find("_corvane"), std::string::npos) << b.dump(2);
        EXPECT_EQ(b.value("command", "").find("stty"), std::string::npos) << b.dump(2);
    }
    screenshot("ssh-window-fish-blocks");
}

// A probe of the route plan staged into the local tab and run there: its pasted output is read
// with the status the tab's command block ended with. nc's answer for a name nobody knows says
// nothing the reader knows, so only the status tells a failure from an unknown result.
TEST_F(SSHHostWindowTest, aPlanProbeRunInTheLocalTabIsReadWithItsExitStatus)
{
    const nlohmann::json host{
        {"id", "6E1A2F00-0000-4000-8000-000000000037"},
        {"name", "nowhere"},
        {"host", "no-such-host.invalid"},
        {"isFavorite", true},
    };
    writeDefaultsShowingSection("sshHosts", {{"ssh.connectionProfiles.v1", {host}}});
    startWindowManager();
    startApplication();
    (void)ask("local", "echo local");
    const auto star = findColour(home_.root(), "rgb(255,204,0)", {0, 0, 360, 900}, "6%");
    ASSERT_TRUE(star) << "no host row in the sidebar";
    const auto openPlan = [&] {
        // The row's menu button at its right end; the plan is the entry above the last (Delete).
        click(star->x + 126, star->y + star->height / 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        key("Up");
        key("Up");
        key("Return");
        std::optional<std::string> sheet;
        EXPECT_TRUE(
            waitUntil([&] { return (sheet = windowTitled(home_.root(), "Route Diagnostic Plan")).has_value(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return sheet.value_or("");
    };
    // Places in the sheet: the second step's (the port check's) read and stage buttons, and Copy Results.
    constexpr std::pair<int, int> readStep{597, 241}, stageStep{628, 241}, copyResults{508, 496};
    auto sheet = openPlan();
    ASSERT_FALSE(sheet.empty());
    clickAt(sheet, stageStep.first, stageStep.second);
    screenshot("plan-staged");
    key("Escape");
    ASSERT_TRUE(waitUntil([&] { return !windowTitled(home_.root(), "Route Diagnostic Plan"); }));

    // The person runs the staged line and copies what it printed.
    const std::string probe = "nc -vz -w 5 'no-such-host.invalid' 22";
    key("Return");
    nlohmann::json block;
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& b : selectedTab().value("commandBlocks", nlohmann::json::array()))
            if (b.value("command", "") == probe && b.contains("exitCode"))
                block = b;
        return block.is_object();
    })) << selectedTab().dump(2);
    ASSERT_NE(block.value("exitCode", 0), 0) << block.dump(2);
    const auto printed = block.value("outputTail", "");
    ASSERT_FALSE(printed.empty()) << block.dump(2);
    {
        std::ofstream(result("printed")) << printed;
    }
    ASSERT_EQ(std::system(("xclip -selection clipboard -i < '" + result("printed").string() + "'").c_str()), 0);

    sheet = openPlan();
    ASSERT_FALSE(sheet.empty());
    clickAt(sheet, readStep.first, readStep.second);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    screenshot("plan-read-with-status");
    clickAt(sheet, copyResults.first, copyResults.second);
    std::string report;
    ASSERT_TRUE(waitUntil([&] {
        (void)std::system(("xclip -selection clipboard -o > '" + result("report").string() + "' 2>/dev/null").c_str());
        report = readText(result("report"));
        return report.find("# ") == 0;
    })) << report;
    // Without the status the same text reads as unknown.
    EXPECT_NE(report.find("1 of 4 checks read: 0 passed, 1 failed, 0 need attention, 0 unknown"), std::string::npos)
        << printed << "\n"
        << report;
}

// The same host tab after the application quit (Ctrl+Shift+Q) and started again: the restored tab
// comes back after a drop by the policy, and after the server closes it the card's Reconnect
// starts ssh again.
TEST_F(SSHHostWindowTest, aRestoredHostTabComesBackAfterTheConnectionDropsAndReconnectsFromItsCard)
{
    if (!WindowSSHServer::available() || ::access("/usr/bin/zsh", X_OK) != 0)
        GTEST_SKIP() << "openssh-server and zsh are needed";
    WindowSSHServer server(home_.root() / "sshd", "ForceCommand exec /usr/bin/zsh -f -i\n");
    LoopbackResetRelay relay(server.port());
    ASSERT_NO_FATAL_FAILURE(openSavedHostThroughRelay(server, relay));

    ASSERT_EQ(quitWithShortcut(), 0) << readText(home_.root() / "app.log");
    startApplication();
    const auto state = runtimeDir_ / "corvane" / "state.json";
    ASSERT_TRUE(waitUntil([&] { return selectedTab().value("title", "").find("loopback") != std::string::npos; }))
        << readText(state);
    ASSERT_TRUE(remote("restored", "echo restored-$((6 * 7))"));
    EXPECT_EQ(readText(result("restored")), "restored-42");
    screenshot("ssh-window-restored");

    reconnectsAfterADropAndFromItsCard(server, relay, "ssh-window-restored");
}

TEST_F(SSHHostWindowTest, nothingTypedIntoAnUntrackedRemoteBashStaysOnTheScreen)
{
    expectNothingTypedLeftOnTheScreen({.shell = "/bin/bash --norc -i", .name = "bash-untracked", .tracking = false});
}
TEST_F(SSHHostWindowTest, nothingTypedIntoAnUntrackedRemoteZshStaysOnTheScreen)
{
    expectNothingTypedLeftOnTheScreen({.shell = "/usr/bin/zsh -f -i", .name = "zsh-untracked", .tracking = false});
}
TEST_F(SSHHostWindowTest, nothingTypedIntoAnUntrackedRemoteFishStaysOnTheScreen)
{
    expectNothingTypedLeftOnTheScreen(
        {.shell = "/usr/bin/fish -i", .name = "fish-untracked", .product = "(math 6 \\* 7)", .tracking = false});
}

TEST_F(SSHHostWindowTest, nothingTypedIntoARemoteBashStaysOnTheScreen)
{
    expectNothingTypedLeftOnTheScreen({.shell = "/bin/bash --norc -i", .name = "bash"});
}
TEST_F(SSHHostWindowTest, nothingTypedIntoARemoteZshStaysOnTheScreen)
{
    expectNothingTypedLeftOnTheScreen({.shell = "/usr/bin/zsh -f -i", .name = "zsh"});
}
TEST_F(SSHHostWindowTest, nothingTypedIntoARemoteFishStaysOnTheScreen)
{
    expectNothingTypedLeftOnTheScreen({.shell = "/usr/bin/fish -i", .name = "fish", .product = "(math 6 \\* 7)"});
}

// The connection drops while a full-screen program runs: the tab leaves its screen and modes
// behind before the next login, and does so again where a replay after a restart gets there,
// so the restored tab shows the shell's screen, not the program's.
TEST_F(SSHHostWindowTest, aHostTabThatDroppedInAFullScreenProgramComesBackToItsShellAfterARestart)
{
    if (!WindowSSHServer::available() || ::access("/usr/bin/zsh", X_OK) != 0)
        GTEST_SKIP() << "openssh-server and zsh are needed";
    WindowSSHServer server(home_.root() / "sshd", "ForceCommand exec /usr/bin/zsh -f -i\n");
    LoopbackResetRelay relay(server.port());
    ASSERT_NO_FATAL_FAILURE(openSavedHostThroughRelay(server, relay));
    const auto shows = [&](const std::string& text) { return selectedScreen().find(text) != std::string::npos; };
    command("printf '\\033[?1049h\\033[?25l\\033[?1000h'; echo full-screen-$((6 * 7)); sleep 600");
    ASSERT_TRUE(waitUntil([&] { return shows("full-screen-42") && !shows("echo remote-"); })) << selectedScreen();

    relay.reset();
    ASSERT_TRUE(waitUntil([&] { return starts() == 2; }, 40)) << selectedScreen();
    ASSERT_TRUE(remote("second", "echo again-$((6 * 7))"));
    const auto expectShellScreen = [&] {
        EXPECT_TRUE(waitUntil([&] { return shows("echo again-$((6 * 7)) >"); })) << selectedScreen();
        const auto screen = selectedScreen();
        EXPECT_NE(screen.find("echo remote-"), std::string::npos) << screen;
        EXPECT_NE(screen.find("echo again-"), std::string::npos) << screen;
        EXPECT_EQ(screen.find("full-screen-42"), std::string::npos) << screen;
    };
    expectShellScreen();
    screenshot("ssh-full-screen-reconnected");

    ASSERT_EQ(quitWithShortcut(), 0) << readText(home_.root() / "app.log");
    startApplication();
    ASSERT_TRUE(waitUntil([&] { return shows("echo again-"); })) << selectedScreen();
    expectShellScreen();
    ASSERT_TRUE(remote("restored", "echo restored-$((6 * 7))"));
    EXPECT_EQ(readText(result("restored")), "restored-42");
    screenshot("ssh-full-screen-restored");
}
// A server slow to greet: the lines typed before it did were echoed by the terminal above the
// greeting, and go too.
TEST_F(SSHHostWindowTest, nothingTypedBeforeASlowGreetingOfARemoteFishStaysOnTheScreen)
{
    expectNothingTypedLeftOnTheScreen(
        {.shell = "/usr/bin/fish -i", .name = "fish-slow", .product = "(math 6 \\* 7)", .greetingDelay = 3});
}
TEST_F(SSHHostWindowTest, nothingTypedBeforeASlowGreetingOfAnUntrackedRemoteBashStaysOnTheScreen)
{
    expectNothingTypedLeftOnTheScreen(
        {.shell = "/bin/bash --norc -i", .name = "bash-slow-untracked", .tracking = false, .greetingDelay = 3});
}
