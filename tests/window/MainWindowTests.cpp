// The application end to end: a real window on a virtual display, real shells behind the
// real daemon, keys typed with xdotool.

#include "tests/window/WindowTestSupport.h"

using namespace corvane::testing;

TEST_F(WindowTest, theWindowOpensWithOneTabRunningTheShellAndTypedTextReachesIt)
{
    startApplication();
    EXPECT_EQ(ask("typed", "echo typed-through-the-window"), "typed-through-the-window");
    EXPECT_EQ(ask("shell", "basename $0"), "bash") << "the user's shell";
    EXPECT_EQ(ask("home", "pwd"), home_.root().string()) << "starts in the home folder";
}

TEST_F(WindowTest, tabsOpenSwitchAndCloseWithTheirShortcuts)
{
    startApplication();
    const auto first = ask("first", "echo $$");
    ASSERT_FALSE(first.empty());

    key("ctrl+shift+t");
    const auto second = ask("second", "echo $$");
    ASSERT_FALSE(second.empty());
    EXPECT_NE(second, first) << "a new tab runs its own shell";

    key("ctrl+shift+1");
    EXPECT_EQ(ask("back-to-first", "echo $$"), first);
    key("ctrl+shift+bracketright");
    EXPECT_EQ(ask("next", "echo $$"), second);
    key("ctrl+shift+bracketleft");
    EXPECT_EQ(ask("previous", "echo $$"), first);

    // An idle tab closes without a question; the other tab takes the keys.
    key("ctrl+shift+2");
    EXPECT_EQ(ask("on-second", "echo $$"), second);
    // The answer's file is written before the shell's end of that line reaches the window;
    // until then the tab is busy and closing it would ask first.
    ASSERT_TRUE(waitForSelectedTabIdle("on-second")) << selectedTab().dump();
    key("ctrl+shift+w");
    ASSERT_TRUE(waitUntil([&] { return ::kill(std::stoi(second), 0) != 0; })) << "closing the tab ends its shell";
    EXPECT_EQ(ask("after-close", "echo $$"), first);
}

TEST_F(WindowTest, closingATabWithARunningJobAsksFirst)
{
    startApplication();
    const auto shell = ask("shell", "echo $$");
    const int windows = visibleWindowCount();
    command("sleep 600");
    // Typing takes a while on a loaded machine: wait for the job itself, then give the tab a moment to
    // see the running command before the question can be asked.
    const pid_t shellID = std::stoi(shell);
    ASSERT_TRUE(waitUntil([&] {
        return !processesWhere([&](const std::filesystem::path& proc) {
                    if (readText(proc / "comm") != "sleep")
                        return false;
                    std::ifstream status(proc / "stat");
                    std::string pid, comm, state;
                    pid_t parent = 0;
                    status >> pid >> comm >> state >> parent;
                    return parent == shellID;
                }).empty();
    })) << "the job never started";
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    key("ctrl+shift+w");
    ASSERT_TRUE(waitUntil([&] { return visibleWindowCount() > windows; })) << "no confirmation appeared";
    key("Escape");
    ASSERT_TRUE(waitUntil([&] { return visibleWindowCount() == windows; }));
    EXPECT_EQ(::kill(std::stoi(shell), 0), 0) << "cancelled: the tab and its shell stay";
    key("ctrl+c");
    EXPECT_EQ(ask("still-there", "echo $$"), shell);
}

TEST_F(WindowTest, afterARestartTheTabsRunInTheSameShells)
{
    startApplication();
    const auto first = ask("first", "export CORVANE_MARK=kept-across-restart; echo $$");
    key("ctrl+shift+t");
    const auto second = ask("second", "export CORVANE_MARK=second-tab; echo $$");
    ASSERT_NE(first, second);
    EXPECT_EQ(quitApplication(), 0);
    EXPECT_EQ(::kill(std::stoi(first), 0), 0) << "quitting leaves the shells with the daemon";

    startApplication();
    // The second tab was selected when the application quit.
    EXPECT_EQ(ask("second-again", "echo $$ $CORVANE_MARK"), second + " second-tab");
    key("ctrl+shift+1");
    EXPECT_EQ(ask("first-again", "echo $$ $CORVANE_MARK"), first + " kept-across-restart");
}

TEST_F(WindowTest, theShownWindowPublishesItsTabsAndAnswersToolRequests)
{
    startApplication();
    (void)ask("ready", "echo ready");
    const auto tools = home_.root() / "data" / "Corvane" / "Tools";
    const auto state = runtimeDir_ / "corvane" / "state.json";
    // The state follows the window's tab once its shell reported in.
    EXPECT_TRUE(waitUntil([&] { return readText(state).find("\"shellName\": \"bash\"") != std::string::npos; }))
        << readText(state);

    const auto temporary = tools / "requests" / ".listing.tmp";
    {
        std::ofstream(temporary) << R"({"id":"listing","action":"list_session_tunnels"})";
    }
    std::filesystem::rename(temporary, tools / "requests" / "listing.json");
    const auto answer = tools / "responses" / "listing.json";
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(answer); }));
    EXPECT_NE(readText(answer).find("\"ok\": true"), std::string::npos) << readText(answer);
}
