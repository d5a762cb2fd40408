// What a tab tells of its daemon session, in the real window: the banner over the terminal when
// the daemon is lost, its Reconnect and New Local Terminal clicked as a user would, a shell
// started anew after a restart saying so, input the session refused (a paste too large, keys
// typed ahead of a daemon that does not read them), and the shell of a tab opened while the
// daemon starts cold having the window's size.

#include "tests/window/WindowTestSupport.h"

#include <nlohmann/json.hpp>

#include <csignal>

using namespace corvane::testing;
using Json = nlohmann::json;

namespace {

class RuntimeIssueWindow : public WindowTest {
protected:
    // The tabs the window publishes for tools.
    Json tabs() const
    {
        const auto state = Json::parse(readText(runtimeDir_ / "corvane" / "state.json"), nullptr, false);
        return state.is_object() && state.contains("tabs") ? state["tabs"] : Json::array();
    }
    std::string tabState(std::size_t index) const
    {
        const auto list = tabs();
        return index < list.size() ? list[index].value("state", "") : "";
    }
    std::string main() const { return windowID().value_or(""); }
    void click(std::pair<int, int> at) { clickAt(main(), at.first, at.second); }

    // The colour the screen shows at (x, y) of the main window, as "#RRGGBB".
    std::string pixel(int x, int y) const
    {
        const auto out = home_.root() / "pixel.txt";
        const std::string command = "import -window " + main() + " -crop 1x1+" + std::to_string(x) + "+"
                                    + std::to_string(y) + " txt:- 2>/dev/null > '" + out.string() + "'";
        if (std::system(command.c_str()) != 0)
            return "";
        const auto text = readText(out);
        const auto at = text.find('#', text.find('\n'));
        return at == std::string::npos ? "" : text.substr(at, 7);
    }
    // The banner stands above the pane's terminal: there, right of any text, the screen shows its
    // material instead of the terminal's empty background further down.
    bool bannerShown() const
    {
        const auto inBanner = pixel(1000, 75);
        return !inBanner.empty() && inBanner != pixel(1000, 400);
    }

    // The banner's button, at the right end of the banner over the pane's terminal, in the main
    // window's own coordinates, as the screenshots of this test show it.
    static constexpr std::pair<int, int> bannerButton{1135, 60};

    // Short lines of `fill`, `count` bytes in all: what the terminal echoes of them stays left of
    // where bannerShown looks.
    static std::string lines(std::size_t count, char fill)
    {
        std::string text;
        while (text.size() < count)
            text += text.size() % 40 == 39 ? '\n' : fill;
        return text;
    }
    // A `cat` in the tab writing what reaches it into the result file `name`; ended with Ctrl+D.
    void startCat(const std::string& name)
    {
        command("cat > " + result(name).string());
        ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(result(name)); }));
    }
    // Ends the `cat`, giving it what is left of its last line first.
    void endCat()
    {
        key("ctrl+d");
        key("ctrl+d");
    }
    bool hasPrompt()
    {
        const auto marker = result("prompt-" + std::to_string(++prompts_));
        command("touch " + marker.string());
        return waitUntil([&] { return std::filesystem::exists(marker); });
    }
    int prompts_ = 0;
};

} // namespace

TEST_F(RuntimeIssueWindow, aLostDaemonShowsTheBannerWhoseReconnectEndsTheTabAndNewLocalTerminalOpensAShell)
{
    startApplication();
    const auto first = ask("first", "echo $$");
    ASSERT_FALSE(first.empty());
    screenshot("runtime-issue-dark-before");

    // The daemon goes, and with it the shell.
    stopDaemon();
    ASSERT_TRUE(waitUntil([&] { return ::kill(std::stoi(first), 0) != 0; }));
    // The subscription tries again by its policy, then the banner offers Reconnect.
    ASSERT_TRUE(waitUntil([&] { return bannerShown(); }, 30));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    screenshot("runtime-issue-dark-disconnected");
    EXPECT_EQ(tabState(0), "running") << "only lost, not known to have ended";

    // Reconnect finds out: a daemon is started again and has no such session.
    click(bannerButton);
    ASSERT_TRUE(waitUntil([&] { return tabState(0) == "exited"; }, 40))
        << tabs().dump() << readText(home_.root() / "app.log");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    screenshot("runtime-issue-dark-session-ended");

    // New Local Terminal puts a tab with a shell of its own in the ended tab's place, and it
    // takes the keys.
    click(bannerButton);
    ASSERT_TRUE(waitUntil([&] { return tabs().size() == 1 && tabState(0) == "running"; })) << tabs().dump();
    waitForShells(1);
    const auto second = ask("second", "echo $$");
    EXPECT_FALSE(second.empty());
    EXPECT_NE(second, first);
    screenshot("runtime-issue-dark-new-terminal");
}

// Several tabs when the daemon dies: each says so, one Reconnect serves them all, and the new
// terminal takes the ended tab's place.
TEST_F(RuntimeIssueWindow, whenTheDaemonDiesEveryTabSaysSoOneReconnectServesAllAndANewTerminalTakesTheTabsPlace)
{
    startApplication();
    std::vector<std::string> pids{ask("first", "echo $$")};
    for (const char* name : {"second", "third"}) {
        key("ctrl+shift+t");
        waitForShells(pids.size() + 1);
        pids.push_back(ask(name, "echo $$"));
    }
    // The published state follows within its write interval.
    ASSERT_TRUE(waitUntil([&] { return tabs().size() == 3; })) << tabs().dump();
    const auto ids = [&] {
        std::vector<std::string> list;
        for (const auto& tab : tabs())
            list.push_back(tab.value("id", ""));
        return list;
    };
    const auto before = ids();
    const auto select = [&](int tab) {
        key("ctrl+shift+" + std::to_string(tab));
        EXPECT_TRUE(waitUntil([&] { return selectedTab().value("index", 0) == tab; })) << tabs().dump();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    };
    select(2);

    stopDaemon();
    for (const auto& pid : pids)
        ASSERT_TRUE(waitUntil([&] { return ::kill(std::stoi(pid), 0) != 0; }));
    ASSERT_TRUE(waitUntil([&] { return bannerShown(); }, 30));
    screenshot("runtime-issue-daemon-died-2");
    for (const int tab : {1, 3}) {
        select(tab);
        EXPECT_TRUE(waitUntil([&] { return bannerShown(); }, 30)) << "tab " << tab << " says nothing";
        screenshot("runtime-issue-daemon-died-" + std::to_string(tab));
    }

    // One Reconnect starts the daemon again, and every tab learns that its session went with the old one.
    select(2);
    click(bannerButton);
    ASSERT_TRUE(
        waitUntil([&] { return tabState(0) == "exited" && tabState(1) == "exited" && tabState(2) == "exited"; }, 60))
        << tabs().dump() << readText(home_.root() / "app.log");
    EXPECT_FALSE(daemonsForHome(home_.root()).empty()) << "the daemon runs again";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    screenshot("runtime-issue-daemon-back");

    // New Local Terminal in the middle tab: a new tab stands there, the others keep their places.
    click(bannerButton);
    ASSERT_TRUE(waitUntil([&] { return tabs().size() == 3 && tabState(1) == "running"; })) << tabs().dump();
    waitForShells(1);
    const auto after = ids();
    EXPECT_EQ(after[0], before[0]);
    EXPECT_NE(after[1], before[1]);
    EXPECT_EQ(after[2], before[2]);
    // The sidebar lists the project's tabs in the layout's order: the new one in the middle too.
    const auto listed = [&] {
        std::vector<std::string> list;
        const auto state = toolState();
        if (state.is_object() && state.contains("projectLayout"))
            for (const auto& tab : state["projectLayout"]["projects"][0]["tabs"])
                list.push_back(tab.value("focusedTerminalID", ""));
        return list;
    };
    EXPECT_TRUE(waitUntil([&] { return listed() == after; })) << toolState().value("projectLayout", Json()).dump();
    EXPECT_EQ(selectedTab().value("index", 0), 2) << "the new tab is selected";
    EXPECT_FALSE(ask("new", "echo $$").empty());
    screenshot("runtime-issue-new-terminal-in-place");
}

TEST_F(RuntimeIssueWindow, aShellStartedAnewAfterARestartSaysSoUntilDismissed)
{
    std::filesystem::create_directories(home_.defaultsFile().parent_path());
    std::ofstream(home_.defaultsFile()) << Json{{"terminal.skin", "seaSalt"}}.dump();
    startApplication();
    const auto first = ask("first", "echo $$");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(quitApplication(), 0);
    // The shells went with the daemon while the window was away.
    stopDaemon();
    ASSERT_TRUE(waitUntil([&] { return ::kill(std::stoi(first), 0) != 0; }));

    startApplication();
    const auto again = ask("again", "echo $$");
    EXPECT_FALSE(again.empty());
    EXPECT_NE(again, first) << "a new shell in the restored tab";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    screenshot("runtime-issue-light-reopened");
    ASSERT_TRUE(bannerShown());
    // Gone, the banner gives its place back to the terminal, whose colour there differs from the
    // banner's (its own background further down may differ too where the window shows through).
    const auto bannerColour = pixel(1000, 75);
    click(bannerButton);
    EXPECT_TRUE(waitUntil([&] { return pixel(1000, 75) != bannerColour; }));
    screenshot("runtime-issue-light-dismissed");
    EXPECT_EQ(ask("still", "echo $$"), again) << "dismissing changes nothing of the tab";
}

TEST_F(RuntimeIssueWindow, theShellOfATabOpenedWhileTheDaemonStartsColdHasTheWindowsSize)
{
    // A copy of the program whose daemon takes a moment to come up, as a cold start on a busy
    // machine does: the window's grid changes before the daemon's first report.
    const auto folder = home_.root() / "slow-start";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(applicationPath(), folder / "corvane");
    std::ofstream(folder / "corvane-runtime")
        << "#!/bin/sh\nsleep 2\nexec '" << CORVANE_BINARY_DIR << "/daemon/corvane-runtime' \"$@\"\n";
    std::filesystem::permissions(folder / "corvane-runtime", std::filesystem::perms::owner_all);
    app_ = spawnProgram({(folder / "corvane").string()}, (home_.root() / "app.log").string());
    ASSERT_GT(app_, 0);
    ASSERT_TRUE(waitUntil([&] { return windowID().has_value(); })) << readText(home_.root() / "app.log");
    // The user gives the window another size while the daemon still starts.
    ASSERT_EQ(runProgram({"xdotool", "windowsize", main(), "900", "560"}), 0);
    waitForShells(1);

    const auto size = ask("size", "stty size");
    // The published state follows within its write interval.
    ASSERT_TRUE(waitUntil([&] { return tabs().size() == 1 && tabs()[0].value("rows", 0) > 0; })) << tabs().dump();
    const auto list = tabs();
    const auto grid = std::to_string(list[0].value("rows", 0)) + " " + std::to_string(list[0].value("columns", 0));
    EXPECT_EQ(size, grid);
    EXPECT_NE(size, "24 80") << "the window's grid, not the default";
}

TEST_F(RuntimeIssueWindow, aPasteTooLargeForTheSessionIsToldAndTheNextDeliveredInputClearsTheBanner)
{
    if (::access("/usr/bin/xclip", X_OK) != 0)
        GTEST_SKIP() << "xclip is needed (scripts/setup.sh installs it)";
    startApplication();
    ASSERT_FALSE(ask("shell", "echo $$").empty());
    startCat("pasted");
    EXPECT_FALSE(bannerShown());

    // More than one input request holds: nothing of it goes, and the tab says so.
    putOnClipboard(std::string(70'000, 'x'));
    key("ctrl+shift+v");
    ASSERT_TRUE(waitUntil([&] { return bannerShown(); })) << readText(home_.root() / "app.log");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    screenshot("runtime-issue-input-too-large");

    // A paste the session takes (one line: no question about line breaks) arrives whole and
    // ends the notice.
    const std::string taken(1'000, 'y');
    putOnClipboard(taken);
    key("ctrl+shift+v");
    EXPECT_TRUE(waitUntil([&] { return !bannerShown(); })) << "the notice stays after delivered input";
    endCat();
    ASSERT_TRUE(hasPrompt());
    EXPECT_EQ(readText(result("pasted")), taken) << "only the second paste arrives";
}

TEST_F(RuntimeIssueWindow, keysTypedPastWhatTheQueueHoldsWhileTheDaemonIsStoppedAreToldAndTheRestArrives)
{
    startApplication();
    ASSERT_FALSE(ask("shell", "echo $$").empty());
    startCat("typed");
    const auto daemons = daemonsForHome(home_.root());
    ASSERT_EQ(daemons.size(), 1u);

    // The daemon reads nothing for a while: the keys wait in the tab's queue until it is full.
    ASSERT_EQ(::kill(daemons[0], SIGSTOP), 0);
    const auto keys = lines(300, 'a');
    ASSERT_EQ(runProgram({"xdotool", "type", "--delay", "5", keys}), 0);
    const bool told = waitUntil([&] { return bannerShown(); });
    screenshot("runtime-issue-input-rejected");
    ASSERT_EQ(::kill(daemons[0], SIGCONT), 0);
    ASSERT_TRUE(told) << readText(home_.root() / "app.log");

    // Once the daemon reads again, what the queue held arrives and the notice goes with it.
    EXPECT_TRUE(waitUntil([&] { return !bannerShown(); }, 30)) << "the notice stays after delivered input";
    endCat();
    ASSERT_TRUE(hasPrompt());
    const auto typed = readText(result("typed"));
    EXPECT_GT(typed.size(), 200u) << typed;
    EXPECT_LT(typed.size(), keys.size()) << "some keys found no room";
    EXPECT_EQ(typed.find_first_not_of("a\n"), std::string::npos) << typed;
}
