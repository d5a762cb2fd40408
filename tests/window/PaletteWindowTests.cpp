// A learned command run from the command palette in the real window: it runs once, in a new
// tab that comes to the front with the keyboard.

#include "tests/window/WindowTestSupport.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::testing;

TEST_F(WindowTest, aLearnedCommandFromThePaletteRunsOnceInANewTabAtTheFront)
{
    startWindowManager();
    startApplication();
    const auto first = ask("first", "echo $$");
    // Three runs that succeed make a command one the palette recommends.
    const auto log = result("learned-log");
    const std::string line = "echo learned-run >> " + log.string();
    const auto runs = [&] {
        const auto text = readText(log);
        int n = 0;
        for (auto at = text.find("learned-run"); at != std::string::npos; at = text.find("learned-run", at + 1))
            ++n;
        return n;
    };
    for (int run = 1; run <= 3; ++run) {
        command(line);
        ASSERT_TRUE(waitUntil([&] { return runs() == run; })) << readText(log);
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::filesystem::remove(log);

    const int windows = visibleWindowCount();
    key("ctrl+shift+p");
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    type("learned-run");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    screenshot("palette-learned");
    key("Return");
    // A command that writes is confirmed first.
    if (waitUntil([&] { return visibleWindowCount() > windows; }, 3)) {
        screenshot("palette-learned-confirm");
        key("Return");
    }
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(log); })) << "the learned command did not run";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    screenshot("palette-learned-ran");
    EXPECT_EQ(runs(), 1) << "run once";
    const auto front = ask("front", "echo $$");
    EXPECT_NE(front, first) << "the keys still go to the first tab: the new one stayed behind";
    // Two shells, once the prompts' own short-lived subshells are gone.
    EXPECT_TRUE(waitUntil([&] { return shells().size() == 2U; }, 5)) << shells().size() << " shells";
}
