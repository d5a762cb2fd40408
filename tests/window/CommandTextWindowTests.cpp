// The command texts a tab records in the real window, in real bash, zsh and fish: a line wiped
// with Ctrl+U, keys pressed in a pager and a middle-click paste (bracketed by the shell's paste
// markers) never become command text; each block holds the line the shell ran.

#include "tests/window/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace corvane;
using namespace corvane::testing;

namespace {

class CommandTextWindow : public WindowTest, public ::testing::WithParamInterface<TestShell> {
protected:
    // The selected tab's published command texts, oldest first.
    std::vector<std::string> commandTexts() const
    {
        std::vector<std::string> out;
        const auto tab = selectedTab();
        if (tab.is_object() && tab.contains("commandBlocks"))
            for (const auto& b : tab["commandBlocks"])
                out.push_back(b.value("command", ""));
        return out;
    }
    bool finished(const std::string& command) const
    {
        const auto tab = selectedTab();
        if (tab.is_object() && tab.contains("commandBlocks"))
            for (const auto& b : tab["commandBlocks"])
                if (b.value("command", "") == command && b.contains("endedAt"))
                    return true;
        return false;
    }
    std::string listed() const
    {
        std::string out;
        for (const auto& c : commandTexts())
            out += "[" + c + "]\n";
        return out;
    }
};

} // namespace

TEST_P(CommandTextWindow, editingKeysPagerKeysAndPasteMarkersNeverBecomeCommandText)
{
    const auto& shell = GetParam();
    if (::access(shell.path.c_str(), X_OK) != 0)
        GTEST_SKIP() << shell.path << " is needed";
    if (::access("/usr/bin/xclip", X_OK) != 0 || ::access("/usr/bin/less", X_OK) != 0)
        GTEST_SKIP() << "xclip and less are needed (scripts/setup.sh installs them)";
    // The default profile's shell, with the application's shell integration.
    useDefaultShell(shell);
    const auto pages = result("pages.txt");
    {
        std::ofstream out(pages);
        for (int n = 1; n <= 200; ++n)
            out << "page line " << n << "\n";
    }
    startWindowManager();
    startApplication();
    (void)ask("ready", "echo ready");

    // A line wiped with Ctrl+U, then another typed: only that one ran.
    type("echo wiped-away");
    key("ctrl+u");
    command("echo simple-ctrl-u");
    ASSERT_TRUE(waitUntil([&] { return finished("echo simple-ctrl-u"); }, 30)) << listed();

    // Arrows and q pressed in a pager, then a line at the prompt.
    const std::string pager = "less " + pages.string();
    command(pager);
    std::this_thread::sleep_for(std::chrono::seconds(1)); // the pager shows its page
    for (const char* k : {"Down", "Down", "Down", "Up", "Page_Down"})
        key(k);
    screenshot("command-text-" + shell.name + "-pager");
    key("q");
    ASSERT_TRUE(waitUntil([&] { return finished(pager); }, 30)) << listed();
    command("echo after-pager");
    ASSERT_TRUE(waitUntil([&] { return finished("echo after-pager"); }, 30)) << listed();

    // A middle-click paste of the primary selection, then Return.
    ASSERT_EQ(std::system("printf '%s' 'echo primary_word_test' | xclip -i -selection primary"), 0);
    const auto window = windowID();
    ASSERT_TRUE(window);
    ASSERT_EQ(runProgram({"xdotool", "mousemove", "--window", *window, "700", "300"}), 0);
    ASSERT_EQ(runProgram({"xdotool", "click", "2"}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    key("Return");
    ASSERT_TRUE(waitUntil([&] { return finished("echo primary_word_test"); }, 30)) << listed();

    key("ctrl+shift+f"); // the command inspector
    std::this_thread::sleep_for(std::chrono::seconds(1));
    screenshot("command-text-" + shell.name + "-inspector");

    for (const auto& text : commandTexts()) {
        EXPECT_EQ(text.find("wiped-away"), std::string::npos) << listed();
        EXPECT_EQ(text.find('\x1b'), std::string::npos) << listed();
        EXPECT_EQ(text.find("[200~"), std::string::npos) << listed();
        EXPECT_EQ(text.find("[201~"), std::string::npos) << listed();
        EXPECT_EQ(text.find("OA"), std::string::npos) << listed();
        EXPECT_EQ(text.find("OB"), std::string::npos) << listed();
        EXPECT_FALSE(text.starts_with("q")) << listed();
    }
}

INSTANTIATE_TEST_SUITE_P(Shells, CommandTextWindow,
                         ::testing::Values(TestShell{"bash", "/bin/bash"}, TestShell{"zsh", "/usr/bin/zsh"},
                                           TestShell{"fish", "/usr/bin/fish"}),
                         testShellName);
