// Tabs that come back after a restart in a window of another size, in the real window: a long
// line that the shell's line editor wrapped in a pane (bash, fish) shows whole, written at the
// size the shell had and then reflowed to the new one. And the window itself comes back at the
// size it was quit with.

#include "tests/window/WindowTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace corvane::testing;
using Json = nlohmann::json;

namespace {

class RestoredScreenWindow : public WindowTest {
protected:
    // The window's remembered size as the next start finds it in the defaults.
    void rememberWindowSize(int width, int height)
    {
        auto defaults = Json::parse(readText(home_.defaultsFile()), nullptr, false);
        if (!defaults.is_object())
            defaults = Json::object();
        defaults["mainWindow.size"] = {{"width", width}, {"height", height}, {"maximized", false}};
        std::filesystem::create_directories(home_.defaultsFile().parent_path());
        std::ofstream(home_.defaultsFile()) << defaults.dump();
    }

    // A word no shell prompt or path holds, long enough to wrap twice at any width here.
    static std::string longWord(char tag)
    {
        std::string word;
        for (int i = 0; i < 30; ++i)
            word += std::string(1, static_cast<char>('a' + i % 26)) + tag + std::to_string(100 + i);
        return word;
    }

    // The published screen of the tab whose screen holds `word`, its rows joined back into
    // lines (the rows of a wrapped line are full, so nothing is lost joining them).
    struct Screen {
        std::string rows;
        std::string joined;
        std::int64_t columns = 0;
    };
    std::optional<Screen> screenHolding(const std::string& word) const
    {
        for (const auto& tab : publishedTabs()) {
            Screen s{tab.value("screen", ""), {}, tab.value("columns", std::int64_t(0))};
            for (char c : s.rows)
                if (c != '\n')
                    s.joined += c;
            if (s.joined.find(word) != std::string::npos)
                return s;
        }
        return std::nullopt;
    }

    // Every published screen, for a failure's message.
    std::string screens() const
    {
        std::string out;
        for (const auto& tab : publishedTabs())
            out += "--- " + std::to_string(tab.value("columns", 0)) + " columns\n" + tab.value("screen", "") + "\n";
        return out;
    }

    static std::size_t occurrences(const std::string& text, const std::string& word)
    {
        std::size_t n = 0;
        for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size()))
            ++n;
        return n;
    }
};

class RestoredPaneScreen : public RestoredScreenWindow, public ::testing::WithParamInterface<TestShell> {};

} // namespace

TEST_P(RestoredPaneScreen, aLongWrappedLineInAPaneComesBackWholeInAWindowOfAnotherSize)
{
    const auto& shell = GetParam();
    if (::access(shell.path.c_str(), X_OK) != 0)
        GTEST_SKIP() << shell.path << " is needed";
    useDefaultShell(shell);
    startWindowManager();
    rememberWindowSize(1360, 820);
    startApplication();
    (void)ask("ready", "echo ready");
    // A pane beside the first tab, where the line is typed key by key: the shell's line editor
    // wraps it itself as it grows, and the output wraps at the terminal's edge.
    key("ctrl+shift+r");
    waitForShells(2);
    // From a clear screen, so that all that follows fits the narrowest pane.
    (void)ask("pane-ready", "sh -c 'clear > /dev/tty; echo pane-ready'");
    // Keys typed before the line editor has drawn its prompt are echoed by the terminal driver
    // ahead of the prompt, which puts the editor one column off.
    ASSERT_TRUE(waitForSelectedTabIdle("pane-ready")) << selectedTab().dump();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // One line typed at the window's first width, one after the window was made narrower.
    const auto wide = longWord(shell.name[0]);
    command("echo " + wide);
    std::optional<Screen> before;
    bool shown = waitUntil([&] {
        before = screenHolding(wide);
        return before && occurrences(before->joined, wide) == 2;
    });
    ASSERT_TRUE(shown) << "the line and its output are shown:\n" << screens();
    const auto window = windowID().value_or("");
    ASSERT_EQ(runProgram({"xdotool", "windowsize", window, "1160", "820"}), 0);
    std::optional<Screen> resized;
    ASSERT_TRUE(waitUntil([&] {
        resized = screenHolding(wide);
        return resized && resized->columns < before->columns;
    })) << screens();
    (void)ask("narrowed", "echo narrowed");
    ASSERT_TRUE(waitForSelectedTabIdle("narrowed")) << selectedTab().dump();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto narrow = longWord(static_cast<char>(std::toupper(shell.name[0])));
    command("echo " + narrow);
    shown = waitUntil([&] {
        before = screenHolding(narrow);
        return before && occurrences(before->joined, narrow) == 2 && occurrences(before->joined, wide) == 2;
    });
    screenshot("restored-screen-before-" + shell.name);
    ASSERT_TRUE(shown) << "both lines and their output are shown before the quit:\n" << screens();

    EXPECT_EQ(quitWithShortcut(), 0);
    rememberWindowSize(980, 860);
    startApplication({}, 0);
    const auto restarted = windowID().value_or("");
    ASSERT_FALSE(restarted.empty());
    EXPECT_EQ(windowSize(restarted), std::make_pair(980, 860)) << "the window opens at the size it was given";

    // The pane shows both lines and their output whole at its new, narrower width, each written
    // at the width it had then and reflowed.
    std::optional<Screen> after;
    const bool whole = waitUntil([&] {
        after = screenHolding(narrow);
        return after && after->columns < before->columns && occurrences(after->joined, wide) == 2
               && occurrences(after->joined, narrow) == 2;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    screenshot("restored-screen-after-" + shell.name);
    ASSERT_TRUE(whole) << before->columns << " columns before; now:\n" << screens();
    // Nothing shows that the shell never wrote: from each line on, the reflowed text is the same.
    for (const auto& word : {wide, narrow}) {
        const auto from = [&](std::string text) {
            text = text.substr(text.find(word));
            std::erase(text, ' ');
            return text.substr(0, 2 * word.size());
        };
        EXPECT_EQ(from(after->joined), from(before->joined)) << "the screen now:\n" << after->rows;
    }
    // The pane still runs its shell and takes typing.
    EXPECT_EQ(ask("after", "echo after"), "after");
}

INSTANTIATE_TEST_SUITE_P(Shells, RestoredPaneScreen,
                         ::testing::Values(TestShell{"bash", "/bin/bash"}, TestShell{"fish", "/usr/bin/fish"}),
                         testShellName);

TEST_F(RestoredScreenWindow, theWindowComesBackAtTheSizeItWasQuitWith)
{
    startWindowManager();
    startApplication();
    auto window = windowID().value_or("");
    ASSERT_FALSE(window.empty());
    EXPECT_EQ(windowSize(window), std::make_pair(1200, 760)) << "a first start opens at the default size";

    ASSERT_EQ(runProgram({"xdotool", "windowsize", window, "1040", "690"}), 0);
    ASSERT_TRUE(waitUntil([&] { return windowSize(window) == std::make_pair(1040, 690); }))
        << windowSize(window).first << "x" << windowSize(window).second;
    // The shell follows the new grid before the quit.
    (void)ask("resized", "echo resized");
    EXPECT_EQ(quitWithShortcut(), 0);

    startApplication();
    window = windowID().value_or("");
    ASSERT_FALSE(window.empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    screenshot("window-size-restored");
    EXPECT_EQ(windowSize(window), std::make_pair(1040, 690)) << "the window opens as it was quit";
    EXPECT_EQ(ask("after", "echo after"), "after");
}

TEST_F(RestoredScreenWindow, aMaximizedWindowComesBackMaximizedAndKeepsTheSizeToReturnTo)
{
    startWindowManager();
    rememberWindowSize(1040, 690);
    startApplication();
    auto window = windowID().value_or("");
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(waitUntil([&] { return windowSize(window) == std::make_pair(1040, 690); }));
    const auto maximized = [&] {
        const auto out = home_.root() / "wm-state";
        (void)std::system(("xprop -id " + window + " _NET_WM_STATE > '" + out.string() + "' 2>/dev/null").c_str());
        return readText(out).find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos;
    };
    // A double click on the title bar maximizes the window and restores it (the window
    // manager's own binding); the bar lies within the frame's top extent above the window.
    const auto toggleMaximized = [&] {
        const auto info = home_.root() / "wm-frame";
        (void)std::system(("xwininfo -id " + window + " > '" + info.string() + "' 2>/dev/null; xprop -id " + window
                           + " _NET_FRAME_EXTENTS >> '" + info.string() + "' 2>/dev/null")
                              .c_str());
        int x = 0, y = 0, left = 0, right = 0, top = 0;
        std::istringstream in(readText(info));
        for (std::string line; std::getline(in, line);) {
            if (const auto at = line.find("Absolute upper-left X:"); at != std::string::npos)
                x = std::stoi(line.substr(at + 22));
            if (const auto at = line.find("Absolute upper-left Y:"); at != std::string::npos)
                y = std::stoi(line.substr(at + 22));
            if (const auto at = line.find(" = "); at != std::string::npos && line.starts_with("_NET_FRAME_EXTENTS"))
                std::sscanf(line.c_str() + at + 3, "%d, %d, %d", &left, &right, &top);
        }
        ASSERT_GT(top, 2) << readText(info);
        ASSERT_EQ(runProgram({"xdotool", "mousemove", std::to_string(x + 300), std::to_string(y - top / 2)}), 0);
        ASSERT_EQ(runProgram({"xdotool", "click", "--repeat", "2", "--delay", "80", "1"}), 0);
    };
    toggleMaximized();
    ASSERT_TRUE(waitUntil([&] { return maximized(); })) << "the title bar's double click did not maximize";
    (void)ask("maximized", "echo maximized");
    EXPECT_EQ(quitWithShortcut(), 0);

    startApplication();
    window = windowID().value_or("");
    ASSERT_FALSE(window.empty());
    EXPECT_TRUE(waitUntil([&] { return maximized(); })) << "the window opens maximized again";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    screenshot("window-maximized-restored");
    toggleMaximized();
    EXPECT_TRUE(waitUntil([&] { return !maximized() && windowSize(window) == std::make_pair(1040, 690); }))
        << "back from maximized at " << windowSize(window).first << "x" << windowSize(window).second;
}

// A tab behind the selected one has no size of its own until it is shown: its replay lands at
// its shell's size meanwhile, and it takes the window's when it comes to the front.
TEST_F(RestoredScreenWindow, aTabInTheBackgroundComesBackWholeWhenItIsShown)
{
    startWindowManager();
    rememberWindowSize(1360, 820);
    startApplication();
    (void)ask("ready", "sh -c 'clear > /dev/tty; echo ready'");
    ASSERT_TRUE(waitForSelectedTabIdle("ready")) << selectedTab().dump();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto word = longWord('g');
    command("echo " + word);
    std::optional<Screen> before;
    ASSERT_TRUE(waitUntil([&] {
        before = screenHolding(word);
        return before && occurrences(before->joined, word) == 2;
    })) << screens();
    key("ctrl+shift+t");
    waitForShells(2);
    (void)ask("front", "echo front");
    EXPECT_EQ(quitWithShortcut(), 0);

    rememberWindowSize(980, 860);
    startApplication({}, 0);
    // The first tab stays behind the second, which was selected when the window was quit.
    ASSERT_TRUE(waitUntil([&] {
        const auto tab = selectedTab();
        return tab.is_object() && tab.value("screen", "").find("front") != std::string::npos;
    })) << screens();
    key("ctrl+shift+1");
    std::optional<Screen> after;
    const bool whole = waitUntil([&] {
        after = screenHolding(word);
        const auto tab = selectedTab();
        return after && tab.is_object() && tab.value("screen", "").find(word.substr(0, 12)) != std::string::npos
               && after->columns < before->columns && occurrences(after->joined, word) == 2;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    screenshot("restored-background-tab");
    ASSERT_TRUE(whole) << before->columns << " columns before; now:\n" << screens();
    EXPECT_EQ(ask("after", "echo after"), "after");
}
