// In the real window: a program reads the skin's colour scheme and hears when the skin changes
// it; the Edit menu's find keys search the tab's text with the find bar open and closed.

#include "common/tests/ColourSchemeProbe.h"
#include "tests/window/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace corvane::testing;

namespace {

class FindAndSchemeWindow : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (::access("/usr/bin/xclip", X_OK) != 0)
            GTEST_SKIP() << "xclip is needed (scripts/setup.sh installs it)";
        startWindowManager();
    }

    [[nodiscard]] std::string clipboard() const
    {
        const auto out = home_.root() / "clipboard";
        std::filesystem::remove(out);
        (void)std::system(("xclip -o -selection clipboard > '" + out.string() + "' 2>/dev/null").c_str());
        return readText(out);
    }
    static void setClipboard(const std::string& text)
    {
        ASSERT_EQ(std::system(("printf %s '" + text + "' | xclip -i -selection clipboard").c_str()), 0);
    }
    static void pause(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
};

} // namespace

TEST_F(FindAndSchemeWindow, aProgramReadsTheDarkSchemeAndHearsTheLightSkinChosenInSettings)
{
    const auto probe = home_.root() / "scheme.py";
    std::ofstream(probe) << colourSchemeProbe;
    const auto answer = result("scheme");
    startApplication();
    command("python3 " + probe.string() + " " + answer.string() + " 90");
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(answer.string() + ".ready"); }))
        << readText(home_.root() / "app.log");

    key("ctrl+shift+comma");
    std::optional<std::string> settings;
    ASSERT_TRUE(waitUntil([&] { return (settings = windowTitled(home_.root(), "Settings")).has_value(); }));
    pause(500);
    // The first tile of the skin gallery is Sea Salt, a light skin.
    clickAt(*settings, 340, 250);
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(answer); })) << "no report after the skin changed";
    EXPECT_EQ(readText(answer), "ESC[?997;1n ESC[?997;2n");
    key("Escape");
    pause(300);
    screenshot("scheme-light-skin");
}

TEST_F(FindAndSchemeWindow, findKeysSearchWithTheBarOpenAndClosedAndTheEditMenuOffersThem)
{
    startApplication();
    const auto held = result("held");
    command("clear; printf 'alpha\\nneedle-one\\nbeta\\nneedle-two\\n'; cat > " + held.string());
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(held); }));
    pause(400);

    // Find opens the bar; what is typed there is searched and the match selected.
    key("ctrl+shift+g");
    pause(400);
    type("needle-t");
    pause(400);
    screenshot("find-bar-open");
    key("Escape");
    pause(300);
    setClipboard("before");
    key("ctrl+shift+c");
    EXPECT_TRUE(waitUntil([&] { return clipboard() == "needle-t"; }, 5)) << "bar search: " << clipboard();

    // With the bar closed, Find Next and Find Previous search the same text again.
    const auto window = windowID();
    ASSERT_TRUE(window);
    clickAt(*window, 300, 400); // clears the selection
    pause(200);
    setClipboard("before");
    key("ctrl+shift+c");
    EXPECT_EQ(clipboard(), "before") << "nothing selected after the click";
    key("ctrl+shift+h");
    key("ctrl+shift+c");
    EXPECT_TRUE(waitUntil([&] { return clipboard() == "needle-t"; }, 5)) << "Find Next: " << clipboard();
    clickAt(*window, 300, 400);
    pause(200);
    setClipboard("before");
    key("ctrl+shift+j");
    key("ctrl+shift+c");
    EXPECT_TRUE(waitUntil([&] { return clipboard() == "needle-t"; }, 5)) << "Find Previous: " << clipboard();

    // The Edit menu, open over a tab with a selection.
    clickAt(*window, 60, 12);
    pause(500);
    screenshot("edit-menu");
    key("Escape");
    pause(200);
    clickAt(*window, 300, 400); // the keyboard back to the terminal
    pause(200);

    key("Return");
    key("ctrl+d");
    EXPECT_EQ(ask("held-done", "echo done"), "done");
    EXPECT_EQ(readText(held), "") << "no find key reached the program";
}
