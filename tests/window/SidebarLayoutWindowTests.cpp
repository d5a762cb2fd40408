// The sidebar in a small window: with several tabs, every section open and a few SSH hosts it
// scrolls; its scroll bar then takes room of its own and covers no control, and the hosts'
// addresses are elided rather than cut.

#include "tests/window/WindowTestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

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

TEST_P(SidebarLayoutWindowTest, inASmallWindowTheScrollBarCoversNothingAndAddressesElide)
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
    ASSERT_EQ(runProgram({"xdotool", "mousemove", "--window", window, "100", "300"}), 0);
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(runProgram({"xdotool", "click", "5"}), 0);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    screenshot(std::string("sidebar-small-end-") + GetParam());
}

INSTANTIATE_TEST_SUITE_P(Skins, SidebarLayoutWindowTest, ::testing::Values("midnight", "seaSalt"));
