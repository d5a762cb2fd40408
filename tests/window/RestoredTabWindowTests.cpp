// Tabs that come back when the application starts again, in the real window: quit with
// Ctrl+Shift+Q, the daemon kept or ended while the window is away, started again. The restored
// tab's shell starts again on Return like any tab's, every shell gets the file-creation mask the
// application was started with (not the daemon's own), and the profile's start-up commands run
// for a shell the person starts, never again for one that only comes back.

#include "tests/window/WindowTestSupport.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

using namespace corvane::testing;
using Json = nlohmann::json;

namespace {

// How a tab comes back: its shell kept by the daemon, or the daemon gone with it meanwhile.
struct Away {
    const char* name;
    bool daemonEnds;
};

class RestoredTabWindow : public WindowTest, public ::testing::WithParamInterface<Away> {
protected:
    void SetUp() override
    {
        // A mask no default gives, so the shells can only have it from the application.
        savedMask_ = ::umask(applicationMask);
        WindowTest::SetUp();
    }
    void TearDown() override
    {
        WindowTest::TearDown();
        ::umask(savedMask_);
    }

    std::string tabState() const
    {
        const auto tab = selectedTab();
        return tab.is_object() ? tab.value("state", "") : "";
    }

    // `exit` in the selected tab, then Return as its notice says; once `started` holds, the new
    // shell's pid.
    std::string exitAndStartAgain(
        const std::string& name, const std::string& before, const std::function<bool()>& started = [] { return true; })
    {
        command("exit 7");
        EXPECT_TRUE(waitUntil([&] { return tabState() == "exited(7)"; })) << tabState();
        key("Return");
        EXPECT_TRUE(waitUntil([&] { return tabState() == "running" && started(); })) << tabState();
        const auto pid = ask(name, "echo $$");
        EXPECT_FALSE(pid.empty());
        EXPECT_NE(pid, before) << "a new shell";
        return pid;
    }

    // Quits, lets the daemon end when the case says so, and starts the window again.
    void quitAndStartAgain(const std::string& shell)
    {
        ASSERT_EQ(quitWithShortcut(), 0) << readText(home_.root() / "app.log");
        EXPECT_EQ(::kill(std::stoi(shell), 0), 0) << "the shell stays with the daemon";
        if (GetParam().daemonEnds) {
            stopDaemon();
            ASSERT_TRUE(waitUntil([&] { return ::kill(std::stoi(shell), 0) != 0; }));
        }
        startApplication();
    }

    static constexpr mode_t applicationMask = 027;
    mode_t savedMask_ = 022;
};

} // namespace

TEST_P(RestoredTabWindow, aRestoredTabStartsItsShellAgainOnReturnAndEveryShellHasTheApplicationsMask)
{
    startApplication();
    EXPECT_EQ(ask("new", "umask"), "0027") << "a new tab";
    const auto first = ask("first", "echo $$");
    const auto printed = [&] {
        const auto screen = selectedTab().value("screen", "");
        std::size_t found = 0;
        for (auto at = screen.find("before-exit-42"); at != std::string::npos;
             at = screen.find("before-exit-42", at + 1))
            ++found;
        return found;
    };
    command("echo before-exit-$((6 * 7))");
    ASSERT_TRUE(waitUntil([&] { return printed() == 1; }));
    const auto restarted = exitAndStartAgain("restarted", first);
    EXPECT_EQ(ask("restarted-mask", "umask"), "0027") << "a tab started again";
    EXPECT_EQ(printed(), 1u) << "nothing of the ended shell's output is drawn twice";
    // Files a shell makes follow its mask.
    (void)ask("made", "touch " + result("made-file").string() + " && stat -c %a " + result("made-file").string());
    EXPECT_EQ(readText(result("made")), "640");

    quitAndStartAgain(restarted);
    const auto restored = ask("restored", "echo $$");
    EXPECT_EQ(restored == restarted, !GetParam().daemonEnds) << "the shell kept, or one started anew";
    EXPECT_EQ(ask("restored-mask", "umask"), "0027") << "a restored tab";
    // The kept screen holds what the shell printed before it ended and what the new one did.
    if (!GetParam().daemonEnds) {
        const auto screen = selectedTab().value("screen", "");
        EXPECT_EQ(printed(), 1u) << screen;
        EXPECT_LT(screen.find("before-exit-42"), screen.find("restarted.sh")) << screen;
    }
    screenshot(std::string("restored-tab-") + GetParam().name);

    // The restored tab's shell ends and starts again, and takes what is typed.
    const auto again = exitAndStartAgain("restored-restarted", restored);
    EXPECT_EQ(ask("restored-restarted-mask", "umask"), "0027") << "a restored tab started again";
    EXPECT_TRUE(waitUntil([&] { return shells().size() == 1; })) << "one shell, the new one";
    screenshot(std::string("restored-tab-restarted-") + GetParam().name);
    EXPECT_EQ(ask("still", "echo $$"), again);
}

TEST_P(RestoredTabWindow, aProfilesStartupCommandsRunForAStartedShellOnlyNeverForARestoredOne)
{
    const auto log = result("startup-runs");
    const Json profile = {{"id", "5C0A3E2B-7D4F-4B8E-9A61-2F3C4D5E6F70"},
                          {"name", "Logged"},
                          {"isDefault", true},
                          {"startupCommands", {"echo ran >> " + log.string()}}};
    std::filesystem::create_directories(home_.defaultsFile().parent_path());
    std::ofstream(home_.defaultsFile()) << Json{{"terminal.localProfiles.v1", {profile}}}.dump();
    const auto runs = [&] { return readText(log); };

    startApplication();
    ASSERT_TRUE(waitUntil([&] { return runs() == "ran"; })) << runs();
    const auto first = ask("first", "echo $$");
    ASSERT_TRUE(waitForSelectedTabIdle("first"));

    quitAndStartAgain(first);
    const auto restored = ask("restored", "echo $$");
    ASSERT_TRUE(waitForSelectedTabIdle("restored"));
    EXPECT_EQ(runs(), "ran") << "the restored tab typed nothing";

    // A shell the person starts again is a new start: its commands run once, before anything
    // is typed.
    (void)exitAndStartAgain("restarted", restored, [&] { return runs() == "ran\nran"; });
    (void)ask("after", "echo after");
    ASSERT_TRUE(waitForSelectedTabIdle("after"));
    EXPECT_EQ(runs(), "ran\nran");
}

INSTANTIATE_TEST_SUITE_P(Restores, RestoredTabWindow,
                         ::testing::Values(Away{"DaemonKept", false}, Away{"DaemonEnded", true}),
                         [](const auto& info) { return std::string(info.param.name); });
