// The window comes back at the size it was quit with, in the real window.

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
};

} // namespace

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
