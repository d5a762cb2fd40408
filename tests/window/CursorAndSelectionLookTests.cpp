// How the cursor and the selection look in the real window, read back from the screen, on both
// drawing paths (an opaque terminal draws through GL, a translucent one through QPainter) and in
// a dark and a light skin.

#include "tests/window/WindowTestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace corvane::testing;

namespace {

struct Look {
    const char* skin;
    double opacity;
};

std::string lookName(const Look& look) { return std::string(look.skin) + (look.opacity >= 0.999 ? "-gl" : "-painter"); }

class CursorAndSelectionLook : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (::access("/usr/bin/convert", X_OK) != 0 || ::access("/usr/bin/import", X_OK) != 0)
            GTEST_SKIP() << "ImageMagick is needed (scripts/setup.sh installs it)";
        startWindowManager();
    }

    void start(const Look& look, const char* cursorShape)
    {
        writeDefaultsShowingSection("quickPaths", {{"terminal.skin", look.skin},
                                                   {"terminal.terminalOpacity", look.opacity},
                                                   {"terminal.cursorShape", cursorShape},
                                                   {"terminal.cursorBlink", false}});
        startApplication();
        window_ = windowID();
        ASSERT_TRUE(window_);
    }

    // How many pixels of a part of the window (window coordinates) are within 1% of `colour`.
    [[nodiscard]] long pixelsOf(const std::string& colour, int x, int y, int width, int height) const
    {
        return countPixels("-fuzz 1% -fill white -opaque '" + colour + "' -fill black +opaque white", x, y, width,
                           height);
    }
    // How many pixels there are clearly red.
    [[nodiscard]] long redPixels(int x, int y, int width, int height) const
    {
        return countPixels("-fx '(r-g>0.25 && r-b>0.25) ? 1 : 0'", x, y, width, height);
    }
    // How many pixels are white once `operation` has made the counted ones white and the rest black.
    [[nodiscard]] long countPixels(const std::string& operation, int x, int y, int width, int height) const
    {
        const auto info = windowRegionInfo(*window_, {x, y, width, height},
                                           operation + " -colorspace gray -format '%[fx:mean*w*h]'");
        return info.empty() ? -1 : std::lround(std::stod("0" + info));
    }

    static void pause(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

    std::optional<std::string> window_;
};

} // namespace

// A bar or an underline cursor leaves the rest of its cell as the terminal's background: no
// black box around it, on either drawing path, in a dark and a light skin.
TEST_F(CursorAndSelectionLook, barAndUnderlineCursorsLeaveTheirCellsBackground)
{
    for (const char* shape : {"bar", "underline"}) {
        for (const Look& look :
             {Look{"midnight", 1.0}, Look{"midnight", 0.9}, Look{"seaSalt", 1.0}, Look{"seaSalt", 0.9}}) {
            SCOPED_TRACE(std::string(shape) + " " + lookName(look));
            start(look, shape);
            const auto held = result("held");
            command("clear; cat > " + held.string());
            long black = -1;
            EXPECT_TRUE(waitUntil([&] { return (black = pixelsOf("#000000", 216, 30, 480, 170)) == 0; }, 30))
                << black << " black pixels about the cursor";
            screenshot(std::string("cursor-") + shape + "-" + lookName(look));
            stopApplication(SIGKILL);
            stopDaemon();
        }
    }
}

// Selected text keeps its own colours on the selection's fill, on both paths and in a dark and
// a light skin; a find match is selected text too. (A single colour for selected text was
// black, nearly unreadable on the dark skins' fill.)
TEST_F(CursorAndSelectionLook, selectedTextKeepsItsColoursOnTheSelectionFill)
{
    for (const Look& look :
         {Look{"midnight", 1.0}, Look{"midnight", 0.9}, Look{"seaSalt", 1.0}, Look{"seaSalt", 0.9}}) {
        SCOPED_TRACE(lookName(look));
        start(look, "block");
        const auto held = result("held");
        command("clear; printf 'plain \\033[31mred\\033[0m words\\n'; cat > " + held.string());
        ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(held); }));
        pause(500);
        screenshot("before-selection-" + lookName(look));
        ASSERT_GT(redPixels(216, 40, 300, 32), 0) << "the red word before the selection";
        key("ctrl+shift+g");
        pause(400);
        type("plain red words");
        pause(600);
        key("Escape");
        pause(600);
        screenshot("selection-" + lookName(look));
        EXPECT_EQ(pixelsOf("#000000", 216, 40, 300, 32), 0) << "black text on the selection";
        EXPECT_GT(redPixels(216, 40, 300, 32), 0) << "the red word lost its colour";
        stopApplication(SIGKILL);
        stopDaemon();
    }
}
