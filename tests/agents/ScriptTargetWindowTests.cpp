// The real application under a private X display, driven over its D-Bus scripting service with
// gdbus: a command whose target names no live tab is refused and types into no tab, and the
// selection stays; only a command without target goes to the selected tab.

#include "tests/agents/BridgeScriptWindow.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace corvane;
using namespace corvane::testing;
using Json = nlohmann::json;

namespace {

constexpr const char* scriptClient = "script-window";

class ScriptTargetWindow : public BridgeScriptWindow {
protected:
    void SetUp() override
    {
        BridgeScriptWindow::SetUp();
        if (IsSkipped())
            return;
        token_ = TerminalToolAccess::pair(scriptClient);
        std::ofstream(home_.defaultsFile())
            << Json{{"tools.writeEnabled", true}, {"applescript.inputEnabled", true}}.dump();
    }

    Run application(const std::string& method, const std::string& arguments)
    {
        return dbus(scriptClient, token_, "/com/corvane/terminal", "com.corvane.terminal.Application." + method,
                    arguments);
    }
    static std::string tabPath(std::string id)
    {
        std::erase(id, '-');
        std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return std::toupper(c); });
        return "/com/corvane/terminal/tab/" + id;
    }

    std::string token_;
};

TEST_F(ScriptTargetWindow, aTargetThatNamesNoLiveTabIsRefusedAndTheSelectedTabGetsNothing)
{
    startApplication();
    (void)ask("ready", "echo ready");
    const auto tab = firstTabID();
    ASSERT_FALSE(tab.empty());

    // A tab that lived once: made and closed by script, its path well formed.
    const auto created = application("CreateTab", "\"<''>\" '{}'");
    ASSERT_EQ(created.status, 0) << created.err;
    const auto opened = created.out.find("/com/corvane/terminal/tab/");
    ASSERT_NE(opened, std::string::npos) << created.out;
    const auto closedPath = created.out.substr(opened, created.out.find('\'', opened) - opened);
    ASSERT_NE(closedPath, tabPath(tab));
    const auto closed = application("CloseTab",
                                    "\"<objectpath '" + closedPath + "'>\" \"{'skipConfirmation': <true>}\"");
    ASSERT_EQ(closed.status, 0) << closed.err;
    ASSERT_TRUE(waitUntil([&] {
        const auto tabs = json("tabs");
        return !tabs.is_discarded() && tabs["tabs"].size() == 1 && tabs.value("selectedTabID", "") == tab;
    })) << script("tabs").out;

    const std::string targets[] = {
        "<'zzz'>",
        "<objectpath '/com/corvane/terminal/tab/DEADBEEF'>",
        "<objectpath '" + closedPath + "'>",
    };
    const std::string commands[] = {
        "Execute \"<'echo never-\\$((1+1))'>\"",
        "WriteText \"<'echo never-\\$((1+1))'>\"",
        "SendKey \"<'enter'>\"",
    };
    for (const auto& target : targets) {
        for (const auto& command : commands) {
            const auto space = command.find(' ');
            const auto refused = application(command.substr(0, space),
                                             command.substr(space + 1) + " \"{'targetTab': " + target + "}\"");
            EXPECT_NE(refused.status, 0) << command << " " << target << ": " << refused.out;
            EXPECT_NE(refused.err.find("com.corvane.terminal.Error.TabNotFound"), std::string::npos)
                << command << " " << target << ": " << refused.err;
            EXPECT_NE(refused.err.find("No tab matches \"selected\"."), std::string::npos) << refused.err;
        }
    }

    // Without a target the selected tab runs it: it shows that line and none of the refused ones.
    const auto executed = application("Execute", "\"<'echo absent-\\$((3*3))'>\" '{}'");
    ASSERT_EQ(executed.status, 0) << executed.err;
    EXPECT_NE(executed.out.find("absent-9"), std::string::npos) << executed.out;
    const auto screen = script("screen --tab " + tab).out;
    EXPECT_NE(screen.find("absent-9"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("never-2"), std::string::npos) << screen;
    const auto commandsRead = script("commands --tab " + tab).out;
    EXPECT_EQ(commandsRead.find("never-"), std::string::npos) << commandsRead;
    EXPECT_EQ(json("tabs").value("selectedTabID", ""), tab);
    screenshot("script-targets-refused");
}

} // namespace
