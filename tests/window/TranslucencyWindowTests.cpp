// The main window's opacities against the desktop, read back from the screen: with a
// compositing manager the desktop's colour shows through the terminal and the sidebar; without
// one the window stays opaque. In a dark and a light skin.

#include "tests/window/WindowTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <sstream>
#include <string>

using namespace corvane::testing;

namespace {

class Translucency : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const char* tool : {"/usr/bin/convert", "/usr/bin/import", "/usr/bin/hsetroot", "/usr/bin/xcompmgr"})
            if (::access(tool, X_OK) != 0)
                GTEST_SKIP() << tool << " is needed (scripts/setup.sh installs it)";
        startWindowManager();
        // A desktop of pure red, set as the root pixmap that compositors draw: any red in the
        // window came through it.
        ASSERT_EQ(runProgram({"hsetroot", "-solid", "#ff0000"}), 0);
    }

    void TearDown() override
    {
        stopCompositor();
        WindowTest::TearDown();
    }

    void startCompositor()
    {
        compositor_ = spawnProgram({"xcompmgr"}, (home_.root() / "xcompmgr.log").string());
        ASSERT_GT(compositor_, 0);
        // It owns the compositing selection once it has redirected the screen.
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        ASSERT_EQ(::waitpid(compositor_, nullptr, WNOHANG), 0) << readText(home_.root() / "xcompmgr.log");
    }

    void stopCompositor()
    {
        if (compositor_ > 0) {
            ::kill(compositor_, SIGTERM);
            ::waitpid(compositor_, nullptr, 0);
            compositor_ = -1;
        }
    }

    // The window with its glass off and its sidebar and terminal at half opacity, unless
    // `settings` say otherwise.
    void start(const char* skin, const nlohmann::json& settings = nlohmann::json::object())
    {
        nlohmann::json defaults{{"terminal.skin", skin},
                                {"terminal.glassEnabled", false},
                                {"terminal.windowOpacity", 0.5},
                                {"terminal.terminalOpacity", 0.5},
                                {"terminal.cursorBlink", false}};
        defaults.update(settings);
        writeDefaultsShowingSection("quickPaths", defaults);
        startApplication();
        window_ = windowID();
        ASSERT_TRUE(window_);
        // A quiet screen: nothing but the background where the pixels are read.
        const auto held = result("held");
        command("clear; cat > " + held.string());
        ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(held); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
    }

    // The share (0 to 1) of a part of the window (window coordinates) that is clearly red.
    [[nodiscard]] double redShare(int x, int y, int width, int height) const
    {
        const auto info = windowRegionInfo(*window_, {x, y, width, height},
                                           "-fx '(r-g>0.2 && r-b>0.2) ? 1 : 0' -colorspace gray -format '%[fx:mean]'");
        return info.empty() ? -1 : std::stod("0" + info);
    }

    // The mean colour (0 to 1 for red, green and blue) of a part of the window.
    [[nodiscard]] std::array<double, 3> meanColour(int x, int y, int width, int height) const
    {
        std::istringstream in(
            windowRegionInfo(*window_, {x, y, width, height}, "-format '%[fx:mean.r] %[fx:mean.g] %[fx:mean.b]'"));
        std::array<double, 3> colour{};
        if (!(in >> colour[0] >> colour[1] >> colour[2]))
            return {-1, -1, -1};
        return colour;
    }

    // The empty terminal below the prompt, and the sidebar below its sections.
    [[nodiscard]] double terminalRed() const { return redShare(450, 250, 500, 300); }
    [[nodiscard]] double sidebarRed() const { return redShare(20, 560, 120, 100); }
    [[nodiscard]] std::array<double, 3> terminalColour() const { return meanColour(450, 250, 500, 300); }

    pid_t compositor_ = -1;
    std::optional<std::string> window_;
};

} // namespace

// With a compositing manager the half-opaque terminal and sidebar let the red desktop through.
TEST_F(Translucency, desktopShowsThroughTheWindowWithACompositor)
{
    startCompositor();
    for (const char* skin : {"midnight", "seaSalt"}) {
        SCOPED_TRACE(skin);
        start(skin);
        double terminal = 0;
        EXPECT_TRUE(waitUntil([&] { return (terminal = terminalRed()) > 0.95; }, 20))
            << terminal << " of the terminal shows the desktop";
        EXPECT_GT(sidebarRed(), 0.9) << "the sidebar hides the desktop";
        screenshot(std::string("translucent-") + skin);
        stopApplication(SIGKILL);
        stopDaemon();
    }
}

// Without one the same opacities blend inside the window: no red reaches the screen.
TEST_F(Translucency, windowStaysOpaqueWithoutACompositor)
{
    for (const char* skin : {"midnight", "seaSalt"}) {
        SCOPED_TRACE(skin);
        start(skin);
        EXPECT_EQ(terminalRed(), 0) << "the desktop shows through the terminal";
        EXPECT_EQ(sidebarRed(), 0) << "the desktop shows through the sidebar";
        screenshot(std::string("opaque-") + skin);
        stopApplication(SIGKILL);
        stopDaemon();
    }
}

// A compositor that goes away leaves a window that paints itself opaque again (the same pixels
// as a window that never had one, not the clear background an alpha channel shows as black),
// and one that comes back makes it translucent again.
TEST_F(Translucency, windowFollowsTheCompositorGoingAndComing)
{
    start("midnight");
    const auto opaque = terminalColour();
    stopApplication(SIGKILL);
    stopDaemon();

    startCompositor();
    start("midnight");
    ASSERT_TRUE(waitUntil([&] { return terminalRed() > 0.95; }, 20));
    stopCompositor();
    std::array<double, 3> colour{};
    EXPECT_TRUE(waitUntil(
        [&] {
            colour = terminalColour();
            return std::abs(colour[0] - opaque[0]) < 0.02 && std::abs(colour[1] - opaque[1]) < 0.02
                   && std::abs(colour[2] - opaque[2]) < 0.02;
        },
        20))
        << "the terminal is " << colour[0] << " " << colour[1] << " " << colour[2] << ", opaque it was " << opaque[0]
        << " " << opaque[1] << " " << opaque[2];
    screenshot("compositor-gone");
    startCompositor();
    double terminal = 0;
    EXPECT_TRUE(waitUntil([&] { return (terminal = terminalRed()) > 0.95; }, 20)) << terminal;
}

// The glass backdrop is a veil between the desktop and the window: with the defaults (glass on)
// the desktop's red still shows through the terminal and more of it through the sidebar, less
// than with the glass off; without a compositor the same settings show none.
TEST_F(Translucency, theDesktopShowsThroughTheGlassAtTheDefaults)
{
    const nlohmann::json defaults{{"terminal.glassEnabled", true},
                                  {"terminal.windowOpacity", 0.72},
                                  {"terminal.terminalOpacity", 0.86},
                                  {"terminal.glassOpacity", 0.72}};
    // How much redder than grey a part of the window is: a red desktop coming through raises it
    // on a dark skin (more red) and on a light one (less green and blue).
    const auto redness = [&](int x, int y, int width, int height) {
        const auto c = meanColour(x, y, width, height);
        return c[0] - (c[1] + c[2]) / 2;
    };
    const auto terminalRedness = [&] { return redness(450, 250, 500, 300); };
    const auto sidebarRedness = [&] { return redness(20, 560, 120, 100); };
    for (const char* skin : {"midnight", "seaSalt"}) {
        SCOPED_TRACE(skin);
        start(skin, defaults);
        const double opaqueTerminal = terminalRedness();
        const double opaqueSidebar = sidebarRedness();
        stopApplication(SIGKILL);
        stopDaemon();

        startCompositor();
        start(skin, defaults);
        double terminal = 0;
        EXPECT_TRUE(waitUntil([&] { return (terminal = terminalRedness()) - opaqueTerminal > 0.03; }, 20))
            << "terminal " << terminal << ", opaque " << opaqueTerminal;
        const double sidebar = sidebarRedness();
        EXPECT_GT(sidebar - opaqueSidebar, terminal - opaqueTerminal)
            << "sidebar " << sidebar << ", opaque " << opaqueSidebar;
        screenshot(std::string("glass-defaults-") + skin);
        stopApplication(SIGKILL);
        stopDaemon();

        // The glass off lets more through.
        auto off = defaults;
        off["terminal.glassEnabled"] = false;
        start(skin, off);
        double bare = 0;
        EXPECT_TRUE(waitUntil([&] { return (bare = terminalRedness()) > terminal + 0.01; }, 20))
            << "terminal without glass " << bare << ", with " << terminal;
        stopApplication(SIGKILL);
        stopDaemon();
        stopCompositor();
    }
}
