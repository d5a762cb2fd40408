// The dangerous-command question in the real window, in real bash, zsh and fish: after a
// line-editing key the keys no longer tell the line, so it is read from the screen where the
// shell marks its input (OSC 133) and left unjudged where it does not; no Return is held on a
// line the shell does not have, and a Cancel leaves the shell's line as it was.

#include "tests/window/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace corvane;
using namespace corvane::testing;

namespace {

struct ShellCase {
    std::string name;
    std::string path;
    bool marksInput;
};

std::string caseName(const ::testing::TestParamInfo<ShellCase>& info)
{
    return info.param.name + (info.param.marksInput ? "Marked" : "Unmarked");
}

class DangerousCommandWindow : public WindowTest, public ::testing::WithParamInterface<ShellCase> {
protected:
    // The user's own start-up files: a prompt that marks where input starts and where the
    // command's output starts, and one line in the history to recall.
    void writeStartupFiles(const std::string& recalled)
    {
        const auto& shell = GetParam();
        const auto root = home_.root();
        if (!shell.marksInput) {
            if (shell.name == "zsh")
                std::ofstream(root / ".zshrc") << "PROMPT='%# '\n"; // no first-run questions
            return;
        }
        if (shell.name == "bash") {
            std::ofstream(root / ".bashrc") << "PS1='\\[\\e]133;A\\a\\]$ \\[\\e]133;B\\a\\]'\n"
                                            << "PS0='\\e]133;C\\a'\n"
                                            << "history -s '" << recalled << "'\n";
        } else if (shell.name == "zsh") {
            std::ofstream(root / ".zshrc") << "PROMPT=$'%{\\e]133;A\\a%}$ %{\\e]133;B\\a%}'\n"
                                           << "_mark_output() { printf '\\e]133;C\\a' }\n"
                                           << "preexec_functions+=(_mark_output)\n"
                                           << "print -s '" << recalled << "'\n";
        } else {
            std::filesystem::create_directories(root / "config" / "fish");
            std::ofstream(root / "config" / "fish" / "config.fish")
                << "function fish_prompt; printf '\\e]133;A\\a$ \\e]133;B\\a'; end\n"
                << "function _mark_output --on-event fish_preexec; printf '\\e]133;C\\a'; end\n";
            std::filesystem::create_directories(root / "data" / "fish");
            std::ofstream(root / "data" / "fish" / "fish_history") << "- cmd: " << recalled << "\n  when: 1700000000\n";
        }
    }

    // A question shows up (true) or, after a wait, did not.
    bool questionAppears(int windows)
    {
        return waitUntil([&] { return visibleWindowCount() > windows; }, 3);
    }
};

} // namespace

TEST_P(DangerousCommandWindow, theQuestionFollowsTheShellsLineAndNoReturnIsHeld)
{
    const auto& shell = GetParam();
    if (::access(shell.path.c_str(), X_OK) != 0)
        GTEST_SKIP() << shell.path << " is needed";
    // A rule of the user's own, so that what matches it harms nothing.
    std::filesystem::create_directories(home_.defaultsFile().parent_path());
    std::ofstream(home_.defaultsFile()) << nlohmann::json{{"terminal.customDangerousCommandRules", "zzdanger"}}.dump();
    const auto recalledFile = result("recalled");
    writeStartupFiles("echo zzdanger-recalled > " + recalledFile.string());
    startWindowManager();
    if (shell.name == "bash") {
        startApplication(); // the login shell, with the application's shell integration
    } else {
        // zsh and fish as the command of a tab of their own, which the window selects.
        startApplication({"-e", shell.path, "-i"}, 0);
        const std::string variable = "HOME=" + home_.root().string() + std::string(1, '\0');
        ASSERT_TRUE(waitUntil([&] {
            return !processesWhere([&](const std::filesystem::path& proc) {
                        if (readText(proc / "comm") != shell.name)
                            return false;
                        std::ifstream in(proc / "environ");
                        std::stringstream environment;
                        environment << in.rdbuf();
                        return environment.str().find(variable) != std::string::npos;
                    }).empty();
        })) << shell.name
            << " did not start";
    }
    std::this_thread::sleep_for(std::chrono::seconds(2)); // the prompt is drawn
    const int windows = visibleWindowCount();

    if (shell.marksInput) {
        // Recalled with Up: the keys show nothing of it, the screen does.
        key("Up");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        screenshot("dangerous-" + caseName({shell, 0}) + "-up");
        key("Return");
        ASSERT_TRUE(questionAppears(windows)) << "a recalled dangerous line ran without a question";
        screenshot("dangerous-" + caseName({shell, 0}) + "-recalled");
        key("Escape");
        ASSERT_TRUE(waitUntil([&] { return visibleWindowCount() == windows; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_FALSE(std::filesystem::exists(recalledFile)) << "cancelled";
        key("ctrl+u");
    }

    // Typed, wiped with Ctrl+U, and another line typed: that line is the one that runs.
    const auto wiped = result("wiped");
    const auto simple = result("simple");
    type("echo zzdanger-wiped > " + wiped.string());
    key("ctrl+u");
    type("echo simple-ctrl-u > " + simple.string());
    key("Return");
    EXPECT_FALSE(questionAppears(windows)) << "asked about a line the shell does not have";
    screenshot("dangerous-" + caseName({shell, 0}) + "-ctrl-u");
    if (visibleWindowCount() > windows)
        key("Escape");
    EXPECT_TRUE(waitUntil([&] { return std::filesystem::exists(simple); }, 10)) << "the Return was held";
    EXPECT_FALSE(std::filesystem::exists(wiped));

    // Asked about, cancelled, then edited: the edited line runs, and every later Return too.
    const auto cancelled = result("cancelled");
    const auto edited = result("edited");
    type("echo zzdanger-typed > " + cancelled.string());
    key("Return");
    ASSERT_TRUE(questionAppears(windows)) << "a typed dangerous line ran without a question";
    key("Escape");
    ASSERT_TRUE(waitUntil([&] { return visibleWindowCount() == windows; }));
    key("ctrl+u");
    type("echo after-cancel > " + edited.string());
    key("Return");
    EXPECT_FALSE(questionAppears(windows)) << "the cancelled line was asked about again";
    if (visibleWindowCount() > windows)
        key("Escape");
    EXPECT_TRUE(waitUntil([&] { return std::filesystem::exists(edited); }, 10)) << "the Return was held";
    EXPECT_FALSE(std::filesystem::exists(cancelled));
    EXPECT_EQ(ask("later", "echo later"), "later");
}

INSTANTIATE_TEST_SUITE_P(Shells, DangerousCommandWindow,
                         ::testing::Values(ShellCase{"bash", "/bin/bash", false}, ShellCase{"bash", "/bin/bash", true},
                                           ShellCase{"zsh", "/usr/bin/zsh", false},
                                           ShellCase{"zsh", "/usr/bin/zsh", true},
                                           ShellCase{"fish", "/usr/bin/fish", false},
                                           ShellCase{"fish", "/usr/bin/fish", true}),
                         caseName);
