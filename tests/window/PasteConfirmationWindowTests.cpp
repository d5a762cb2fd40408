// A paste of two lines into bash in the real window: the question is about the text as it
// was pasted and says that the shell holds it; after Paste nothing runs until Return.

#include "tests/window/WindowAlerts.h"
#include "tests/window/WindowTestSupport.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::testing;

TEST_F(WindowTest, aTwoLinePasteIntoBashIsAskedAboutAsPastedAndWaitsForReturn)
{
    if (!hasXclip())
        GTEST_SKIP() << "xclip is needed (scripts/setup.sh installs it)";
    startWindowManager();
    startApplication();
    (void)ask("ready", "echo ready");
    // The paste is bracketed only once bash reads its next line: readline turns bracketed
    // paste on before it draws the prompt, so the prompt on screen says the shell is there.
    ASSERT_TRUE(waitUntil([&] {
        const auto tab = selectedTab();
        const std::string screen = tab.is_object() ? tab.value("screen", "") : "";
        const auto ready = screen.rfind("ready.sh");
        const auto last = screen.find_last_not_of(" \n");
        return ready != std::string::npos && last != std::string::npos && last > ready
               && (screen[last] == '#' || screen[last] == '$');
    })) << selectedTab().dump();
    const auto one = result("line-one");
    const auto two = result("line-two");
    const std::string pasted = "echo line-one > " + one.string() + "\necho line-two > " + two.string() + "\n";
    putOnClipboard(pasted);

    const int windows = visibleWindowCount();
    key("ctrl+shift+v");
    ASSERT_TRUE(waitUntil([&] { return visibleWindowCount() > windows; })) << "no question appeared";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    screenshot("paste-question");
    // The preview shows the lines as they were pasted, without the markers of bracketed paste.
    const auto id = windowTitled(home_.root(), "Paste several lines\\?");
    ASSERT_TRUE(id);
    key("shift+Tab");
    key("shift+Tab");
    key("ctrl+a");
    const auto preview = alertText(home_.root(), "line-two");
    EXPECT_EQ(preview + "\n", pasted) << "no marker, no line more";

    // Paste (the first button) sends the lines; bash holds them at its prompt.
    key("Tab");
    key("space");
    ASSERT_TRUE(waitUntil([&] { return visibleWindowCount() == windows; })) << "the question stays";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    screenshot("paste-held");
    EXPECT_FALSE(std::filesystem::exists(one)) << "nothing runs before Return";
    EXPECT_FALSE(std::filesystem::exists(two));
    key("Return");
    EXPECT_TRUE(waitUntil([&] { return std::filesystem::exists(one) && std::filesystem::exists(two); }))
        << "Return runs both lines";
}
