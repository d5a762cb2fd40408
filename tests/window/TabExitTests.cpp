// A tab whose shell exits, in the real window: the tab ends exited with the status and says
// so, keys typed into it go nowhere, Return starts the shell again, and after a restart of
// the application an ended tab comes back the same.

#include "tests/window/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace corvane;
using namespace corvane::testing;

TEST_F(WindowTest, aTabWhoseShellExitedSaysSoStartsAgainOnReturnAndStaysExitedOverARestart)
{
    startApplication();
    (void)ask("ready", "echo ready");
    const auto state = runtimeDir_ / "corvane" / "state.json";
    const auto has = [&](const std::string& text) { return readText(state).find(text) != std::string::npos; };
    const auto exited = [&] { return has("\"state\": \"exited(3)\""); };
    // The notice stands below the output of the last end, in the tab's screen text.
    const auto noticeAfterLastExit = [&] {
        const std::string text = readText(state);
        const auto end = text.rfind("# exit 3");
        return end != std::string::npos && text.find("[Process exited with status 3]", end) != std::string::npos;
    };
    command("exit 3");
    ASSERT_TRUE(waitUntil(exited)) << readText(state);
    EXPECT_TRUE(waitUntil(noticeAfterLastExit)) << readText(state);
    EXPECT_TRUE(has("Press Enter to start it again, or Ctrl+Shift+W to close the tab.")) << readText(state);
    screenshot("tab-exited");

    // Typed text after the end runs nowhere; the Return after it starts a new shell.
    command("echo after-the-end > " + result("after").string());
    waitForShells(1);
    EXPECT_TRUE(waitUntil([&] { return has("\"state\": \"running\""); })) << readText(state);
    EXPECT_EQ(ask("again", "echo again"), "again");
    EXPECT_FALSE(std::filesystem::exists(result("after")));
    screenshot("tab-restarted");

    command("exit 3");
    ASSERT_TRUE(waitUntil(exited)) << readText(state);
    EXPECT_EQ(quitApplication(), 0);
    startApplication({}, 0);
    EXPECT_TRUE(waitUntil(exited)) << readText(state);
    EXPECT_TRUE(shells().empty()) << "no shell is started for the ended tab";
    // The replayed output comes first, the notice again below it.
    EXPECT_TRUE(waitUntil(noticeAfterLastExit)) << readText(state);
    screenshot("tab-exited-after-restart");
}

TEST_F(WindowTest, aCommandTabThatEndedRunsItsCommandAgainOnReturn)
{
    const auto runs = result("runs");
    startApplication({"-e", "sh", "-c", "echo run >> '" + runs.string() + "'; exit 5"}, 0);
    const auto state = runtimeDir_ / "corvane" / "state.json";
    const auto has = [&](const std::string& text) { return readText(state).find(text) != std::string::npos; };
    ASSERT_TRUE(waitUntil([&] { return has("[Process exited with status 5]"); })) << readText(state);
    EXPECT_TRUE(has("\"state\": \"exited(5)\"")) << readText(state);
    EXPECT_EQ(readText(runs), "run");
    EXPECT_TRUE(has("\"title\": \"sh\"")) << "named after its program: " << readText(state);
    screenshot("command-tab-exited");

    key("Return");
    EXPECT_TRUE(waitUntil([&] { return readText(runs) == "run\nrun"; })) << readText(runs);
    EXPECT_TRUE(waitUntil([&] { return has("\"state\": \"exited(5)\""); })) << readText(state);
}
