// The most tabs a window keeps, in the real window with the real daemon: past 64 no tab is
// made (by key, by a second start's command), the window says why, a closed tab makes room
// again, and quitting with 64 tabs works and brings all of them back.

#include "tests/window/WindowTestSupport.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::testing;

namespace {

constexpr std::size_t limit = 64;

} // namespace

class TabLimitTest : public WindowTest {
protected:
    [[nodiscard]] std::size_t publishedTabs() const
    {
        const auto state = toolState();
        return state.is_object() && state.contains("tabs") ? state["tabs"].size() : 0;
    }

    // Pixels that differ between two pictures of the screen.
    [[nodiscard]] static long differingPixels(const std::filesystem::path& a, const std::filesystem::path& b)
    {
        const auto out = a.parent_path() / "difference.txt";
        const std::string command = "compare -metric AE '" + a.string() + "' '" + b.string() + "' null: 2> '"
                                    + out.string() + "'";
        (void)std::system(command.c_str());
        return std::atol(readText(out).c_str());
    }
};

TEST_F(TabLimitTest, theTabPastTheLimitIsRefusedWithAReasonAndQuittingStillKeepsEveryTab)
{
    // A steady cursor, so that only the notice changes the picture.
    std::filesystem::create_directories(home_.defaultsFile().parent_path());
    std::ofstream(home_.defaultsFile()) << R"({"terminal.cursorBlink": false})";
    startApplication();
    (void)ask("first", "echo first");

    // One key at a time, each past the window's guard against a repeated New Tab (0.2 s); a
    // press the guard still took for a repeat is made again.
    for (std::size_t tab = 1; tab < limit; ++tab) {
        bool opened = false;
        for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            key("ctrl+shift+t");
            opened = waitUntil([&] { return shells().size() > tab; }, 10);
        }
        ASSERT_TRUE(opened) << "tab " << tab + 1 << " did not open";
    }
    ASSERT_TRUE(waitUntil([&] { return publishedTabs() == limit; })) << publishedTabs();
    const auto last = ask("last", "echo $$");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto before = grabScreen(home_.root(), "at-the-limit");

    // One more by key, and one handed over by a second start: neither is made.
    key("ctrl+shift+t");
    const auto made = result("made-past-the-limit");
    (void)runProgram({applicationPath(), "-e", "touch", made.string()});
    ASSERT_TRUE(waitUntil([&] { return differingPixels(before, grabScreen(home_.root(), "refused")) > 2000; }))
        << "no notice appeared";
    screenshot("tab-limit-refused");
    EXPECT_EQ(shells().size(), limit);
    EXPECT_EQ(publishedTabs(), limit);
    EXPECT_FALSE(std::filesystem::exists(made)) << "the handed-over command ran";
    EXPECT_EQ(ask("still-last", "echo $$"), last) << "the selected tab stays";

    // A closed tab makes room for one new tab, no more.
    ASSERT_TRUE(waitForSelectedTabIdle("still-last")) << selectedTab().dump();
    key("ctrl+shift+w");
    ASSERT_TRUE(waitUntil([&] { return ::kill(std::stoi(last), 0) != 0; })) << "the tab did not close";
    ASSERT_TRUE(waitUntil([&] { return publishedTabs() == limit - 1; })) << publishedTabs();
    key("ctrl+shift+t");
    ASSERT_TRUE(waitUntil([&] { return publishedTabs() == limit; })) << publishedTabs();
    const auto replacement = ask("replacement", "echo $$");
    EXPECT_NE(replacement, last);
    key("ctrl+shift+t");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(publishedTabs(), limit);

    // Quitting writes the record of all 64 tabs, and the next start brings them back.
    key("ctrl+shift+q");
    int status = -1;
    ASSERT_TRUE(waitUntil([&] { return ::waitpid(app_, &status, WNOHANG) == app_; }, 30))
        << "Quit did not end the program: " << readText(home_.root() / "app.log");
    app_ = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(shells().size(), limit) << "the shells stay with the daemon";
    startApplication();
    ASSERT_TRUE(waitUntil([&] { return publishedTabs() == limit; })) << publishedTabs();
    EXPECT_EQ(shells().size(), limit) << "every tab came back to its shell, none started anew";
    screenshot("tab-limit-after-restart");
}
