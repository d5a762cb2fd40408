// Tab → Restore Workspace… in the real window while jobs run in some tabs: the question comes
// first (its text, naming those tabs, is in the screenshot and the menu's own tests), and
// declining it leaves every tab with its job. Return declines, as it does for closing a busy tab:
// on a Linux desktop the action that ends jobs is not the default.

#include "tests/window/WindowTestSupport.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::testing;

TEST_F(WindowTest, restoringAsksFirstWhileJobsRunAndReturnDeclinesAndKeepsThem)
{
    startWindowManager();
    startApplication();
    (void)ask("ready", "echo ready");
    const auto running = [&](const std::string& pattern) { return runProgram({"pgrep", "-f", pattern}) == 0; };
    command("sleep 987654");
    ASSERT_TRUE(waitUntil([&] { return running("^sleep 987654$"); }));
    key("ctrl+shift+t");
    waitForShells(2);
    command("python3 -m http.server 0 --bind 127.0.0.1 -d " + results_.string());
    ASSERT_TRUE(waitUntil([&] { return running("http.server 0 --bind 127.0.0.1 -d " + results_.string()); }));
    key("ctrl+shift+t");
    waitForShells(3);
    (void)ask("idle", "echo idle");
    // The three tabs' shells (a prompt's command substitutions are short-lived bash processes too).
    std::vector<int> shellsBefore;
    ASSERT_TRUE(waitUntil([&] { return (shellsBefore = shells()).size() == 3U; }));
    // The jobs are seen as the tabs' foreground jobs once they have been reported.
    std::this_thread::sleep_for(std::chrono::seconds(2));

    const int windows = visibleWindowCount();
    key("ctrl+alt+shift+o");
    ASSERT_TRUE(waitUntil([&] { return visibleWindowCount() > windows; })) << "no question appeared";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    screenshot("restore-question");
    key("Return");
    ASSERT_TRUE(waitUntil([&] { return visibleWindowCount() == windows; })) << "the question stays";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(running("^sleep 987654$")) << "declined: the job goes on";
    EXPECT_TRUE(running("http.server 0 --bind 127.0.0.1 -d " + results_.string()));
    std::vector<int> shellsAfter;
    EXPECT_TRUE(waitUntil([&] { return (shellsAfter = shells()) == shellsBefore; }, 5))
        << "no tab was closed or replaced: " << shellsBefore.size() << " shells before, " << shellsAfter.size()
        << " after";
    EXPECT_EQ(ask("after", "echo after"), "after");

    // Closing the tab whose job runs asks too, and Return keeps it.
    key("ctrl+shift+1");
    ASSERT_TRUE(waitUntil([&] { return visibleWindowCount() == windows; }));
    key("ctrl+shift+w");
    ASSERT_TRUE(waitUntil([&] { return visibleWindowCount() > windows; })) << "no close question appeared";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    screenshot("close-question");
    key("Return");
    ASSERT_TRUE(waitUntil([&] { return visibleWindowCount() == windows; })) << "the close question stays";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(running("^sleep 987654$")) << "Return kept the tab and its job";
    EXPECT_EQ(shells().size(), 3U);
}
