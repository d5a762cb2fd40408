// The sidebar in a small window: with several tabs, every section open and a few SSH hosts it
// scrolls (the screenshots, in a dark and a light skin, show its scroll bar beside the controls
// and the hosts' addresses elided; WindowViews checks the same geometry widget by widget), and
// the command inspector's tooltips stay on the screen.

#include "tests/window/WindowTestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <sstream>

using namespace corvane::testing;
using Json = nlohmann::json;

namespace {

Json host(const std::string& id, const std::string& name, const std::string& address, const std::string& user,
          std::optional<std::string> environment)
{
    Json h{{"id", id}, {"name", name}, {"host", address}, {"port", 22}, {"user", user}};
    if (environment)
        h["environment"] = *environment;
    return h;
}

class SidebarLayoutWindowTest : public WindowTest, public ::testing::WithParamInterface<const char*> {
protected:
    SidebarLayoutWindowTest() { screenGeometry_ = "800x600x24"; }

    void writeDefaults(const std::string& skin)
    {
        const Json hosts = Json::array({
            host("6E1A2F00-0000-4000-8000-000000000061", "build-runner", "ci-runner-07.build.example.internal",
                 "deploy", "staging"),
            host("6E1A2F00-0000-4000-8000-000000000062", "web-prod", "web-prod.example.com", "deploy", std::nullopt),
            host("6E1A2F00-0000-4000-8000-000000000063", "db", "10.20.30.40", "postgres", "production"),
        });
        Json defaults{{"terminal.skin", skin},
                      {"ssh.connectionProfiles.v1", hosts},
                      {"sidebar.hiddenSections", Json::array()},
                      {"sidebar.sectionExpansionOverrides", {"shortcuts", "fileTransfer", "profiles", "sshHosts"}}};
        std::filesystem::create_directories(home_.defaultsFile().parent_path());
        std::ofstream(home_.defaultsFile()) << defaults.dump();
    }
};

} // namespace

TEST_P(SidebarLayoutWindowTest, theSidebarOfASmallWindowScrollsToItsLastSection)
{
    writeDefaults(GetParam());
    startWindowManager();
    startApplication();
    const auto window = windowID().value_or("");
    ASSERT_FALSE(window.empty());
    (void)ask("ready", "echo ready");
    for (std::size_t tabs = 2; tabs <= 4; ++tabs) {
        key("ctrl+shift+t");
        waitForShells(tabs);
    }
    ASSERT_EQ(runProgram({"xdotool", "windowsize", window, "800", "600"}), 0);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    screenshot(std::string("sidebar-small-") + GetParam());
    const auto top = home_.root() / "top.png", end = home_.root() / "end.png";
    ASSERT_EQ(runProgram({"import", "-window", "root", "-crop", "220x400+0+100", top.string()}), 0);
    ASSERT_EQ(runProgram({"xdotool", "mousemove", "--window", window, "100", "300"}), 0);
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(runProgram({"xdotool", "click", "5"}), 0);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    screenshot(std::string("sidebar-small-end-") + GetParam());
    ASSERT_EQ(runProgram({"import", "-window", "root", "-crop", "220x400+0+100", end.string()}), 0);
    // The list moved: the window is too short for it.
    EXPECT_NE(runProgram({"compare", "-metric", "AE", top.string(), end.string(), "null:"}), 0);
}

INSTANTIATE_TEST_SUITE_P(Skins, SidebarLayoutWindowTest, ::testing::Values("midnight", "seaSalt"));

// The command inspector's tooltips are the toolkit's own, placed inside the screen: at the
// screen's right edge the one of the card's last button opens to the left of the pointer and
// shows whole.
TEST_F(SidebarLayoutWindowTest, inspectorTooltipsStayOnTheScreen)
{
    writeDefaults("midnight");
    startWindowManager();
    startApplication();
    const auto window = windowID().value_or("");
    ASSERT_FALSE(window.empty());
    (void)ask("ready", "echo ready");
    key("ctrl+shift+f");
    ASSERT_EQ(runProgram({"xdotool", "windowsize", window, "800", "600"}), 0);
    ASSERT_EQ(runProgram({"xdotool", "windowmove", window, "0", "0"}), 0);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    screenshot("inspector-open");

    // The card's buttons, from the last (explain) leftwards, as the screenshots show them.
    for (const int x : {773, 742, 612}) {
        ASSERT_EQ(runProgram({"xdotool", "mousemove", "300", "400"}), 0);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const auto before = home_.root() / "before.png", after = home_.root() / "after.png";
        ASSERT_EQ(runProgram({"import", "-window", "root", before.string()}), 0);
        ASSERT_EQ(runProgram({"xdotool", "mousemove", std::to_string(x), "231"}), 0);
        ASSERT_EQ(runProgram({"xdotool", "mousemove", std::to_string(x + 1), "231"}), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1800));
        ASSERT_EQ(runProgram({"import", "-window", "root", after.string()}), 0);
        screenshot("inspector-tip-" + std::to_string(x));
        // What changed: the hovered button and its tooltip.
        const auto box = home_.root() / "changed.txt";
        const std::string command = "convert '" + before.string() + "' '" + after.string()
                                    + "' -compose difference -composite -colorspace gray -threshold 4% "
                                      "-format '%w %h %X %Y' -trim info: > '"
                                    + box.string() + "' 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        std::istringstream in(readText(box));
        int width = 0, height = 0, left = 0, top = 0;
        ASSERT_TRUE(in >> width >> height >> left >> top) << readText(box);
        EXPECT_GT(width, 80) << "no tooltip for the button at " << x;
        EXPECT_LT(left + width, 800) << "the tooltip at " << x << " runs off the screen";
    }
}
