// The AI command assistant in the real window: after Escape closes it, the terminal has the
// keyboard again and the next command typed runs in the shell.

#include "tests/window/WindowTestSupport.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::testing;

TEST_F(WindowTest, escapeClosesTheAssistantAndTheTerminalTakesTheKeysAgain)
{
    startWindowManager();
    startApplication();
    (void)ask("ready", "echo ready");
    // Two taps of Control open the assistant; its query field takes what is typed.
    ASSERT_EQ(runProgram({"xdotool", "key", "--delay", "60", "Control_L", "Control_L"}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    type("zzquery");
    screenshot("assistant-open");
    key("Escape");
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    screenshot("assistant-closed");
    // Typed at once, with no click: had the query reached the shell, this line would not run.
    const auto file = result("after-escape");
    command("echo typed-after-escape > " + file.string());
    EXPECT_TRUE(waitUntil([&] { return std::filesystem::exists(file); }, 10)) << "the keys went nowhere";
    EXPECT_EQ(readText(file), "typed-after-escape");
}
