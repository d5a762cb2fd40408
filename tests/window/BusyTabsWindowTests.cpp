// Tabs flooding output in the background of the real window: the tab the person types in
// still takes and shows a line, and a hidden tab's output reaches its terminal whole.

#include "tests/window/WindowTestSupport.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::testing;

TEST_F(WindowTest, aQuietTabAnswersWhileHiddenTabsFloodAndTheHiddenOutputArrivesWhole)
{
    startApplication();
    (void)ask("first", "echo first");
    const std::vector<std::vector<std::string>> floods = {
        {"yes"}, {"seq", "1", "50000000"}, {"sh", "-c", "base64 /dev/urandom"},
        {"yes"}, {"seq", "1", "50000000"}, {"sh", "-c", "base64 /dev/urandom"},
    };
    for (const auto& flood : floods) {
        std::vector<std::string> argv{applicationPath(), "-e"};
        argv.insert(argv.end(), flood.begin(), flood.end());
        ASSERT_EQ(runProgram(argv), 0);
    }
    // A hidden tab with an end: all of its output must reach its terminal.
    ASSERT_EQ(
        runProgram({applicationPath(), "-e", "sh", "-c", "seq 1 300000; echo counted-to-the-end; exec sleep 600"}), 0);
    const auto published = [&] {
        const auto state = toolState();
        return state.is_object() && state.contains("tabs") ? state["tabs"].size() : 0;
    };
    ASSERT_TRUE(waitUntil([&] { return published() == floods.size() + 2; })) << published();

    key("ctrl+shift+1");
    EXPECT_EQ(ask("typed", "echo typed-while-others-flood"), "typed-while-others-flood");
    screenshot("quiet-tab-among-floods");

    const auto counted = [&] {
        const auto state = toolState();
        if (!state.is_object() || !state.contains("tabs"))
            return false;
        const auto& last = state["tabs"].back();
        const std::string screen = last.value("screen", "");
        return screen.find("300000\ncounted-to-the-end") != std::string::npos;
    };
    EXPECT_TRUE(waitUntil(counted, 120)) << toolState()["tabs"].back().value("screen", "");
}
