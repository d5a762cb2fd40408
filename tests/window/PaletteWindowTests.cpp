// A learned command run from the command palette in the real window, in real bash, zsh and
// fish: it runs once, in a new tab that comes to the front with the keyboard, and its line
// shows once there (typed after the shell's line editor has the terminal, so the terminal
// does not echo it before the editor draws it).

#include "tests/window/WindowTestSupport.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::testing;

namespace {

class PaletteWindow : public WindowTest, public ::testing::WithParamInterface<TestShell> {};

int occurrences(const std::string& text, const std::string& part)
{
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace

TEST_P(PaletteWindow, aLearnedCommandRunsOnceInANewTabAtTheFrontAndShowsOnce)
{
    const auto& shell = GetParam();
    if (::access(shell.path.c_str(), X_OK) != 0)
        GTEST_SKIP() << shell.path << " is needed";
    // The default profile's shell runs in every tab, the learned command's new one too.
    useDefaultShell(shell);
    startWindowManager();
    startApplication();
    const auto first = ask("first", "sh -c 'echo $PPID'");
    // Three runs that succeed make a command one the palette recommends.
    const auto log = result("learned-log");
    const std::string line = "echo learned-run >> " + log.string();
    const auto runs = [&] { return occurrences(readText(log), "learned-run"); };
    for (int run = 1; run <= 3; ++run) {
        command(line);
        ASSERT_TRUE(waitUntil([&] { return runs() == run; })) << readText(log);
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::filesystem::remove(log);

    const auto firstTab = selectedTab();
    ASSERT_TRUE(firstTab.is_object());
    const int windows = visibleWindowCount();
    key("ctrl+shift+p");
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    type("learned-run");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    screenshot("palette-learned-" + shell.name);
    key("Return");
    // A command that writes is confirmed first.
    if (waitUntil([&] { return visibleWindowCount() > windows; }, 3)) {
        screenshot("palette-learned-confirm-" + shell.name);
        key("Return");
    }
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(log); })) << "the learned command did not run";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    screenshot("palette-learned-ran-" + shell.name);
    EXPECT_EQ(runs(), 1) << "run once";
    // The new tab is the selected one; its screen holds the line once.
    std::string screen;
    ASSERT_TRUE(waitUntil([&] {
        const auto tab = selectedTab();
        if (!tab.is_object() || tab.value("id", "") == firstTab.value("id", ""))
            return false;
        screen = tab.value("screen", "");
        return screen.find(line) != std::string::npos;
    })) << "the new tab is not selected or does not show the line:\n"
        << screen;
    EXPECT_EQ(occurrences(screen, line), 1) << "the line is echoed twice:\n" << screen;
    const auto front = ask("front", "sh -c 'echo $PPID'");
    EXPECT_NE(front, first) << "the keys still go to the first tab: the new one stayed behind";
    // Two shells, once the prompts' own short-lived subshells are gone.
    EXPECT_TRUE(waitUntil([&] { return shells().size() == 2U; }, 5)) << shells().size() << " shells";
}

INSTANTIATE_TEST_SUITE_P(Shells, PaletteWindow,
                         ::testing::Values(TestShell{"bash", "/bin/bash"}, TestShell{"zsh", "/usr/bin/zsh"},
                                           TestShell{"fish", "/usr/bin/fish"}),
                         testShellName);
