// The real application under a private X display: once an agent has given a tab back over
// `corvane mcp`, the shell's own `corvane input` and `corvane key` reach that tab as before
// the takeover, while the agent needs a new takeover before it types again.

#include "tests/agents/BridgeScriptWindow.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::testing;
using Json = nlohmann::json;

namespace {

class LeaseEndWindow : public BridgeScriptWindow {};

TEST_F(LeaseEndWindow, theShellsInputReachesATabAgainOnceTheAgentGaveItBack)
{
    startApplication();
    (void)ask("ready", "echo ready");
    const auto tab = firstTabID();
    ASSERT_FALSE(tab.empty());
    const Json onTab = {{"tab", tab}};

    // Before any takeover the shell's input reaches the tab.
    ASSERT_EQ(script("input --tab " + tab + " 'echo before-$((3*3))'").status, 0);
    ASSERT_EQ(script("key --tab " + tab + " enter").status, 0);
    EXPECT_TRUE(waitUntil([&] { return script("screen --tab " + tab).out.find("before-9") != std::string::npos; }));

    const auto answers = mcp({call(1, "takeover_tab", onTab),
                              call(2, "send_text", {{"tab", tab}, {"text", "echo agent-$((2*2))\r"}}),
                              call(3, "release_tab", onTab),
                              call(4, "send_text", {{"tab", tab}, {"text", "echo again-$((2*2))\r"}})});
    ASSERT_EQ(answers.size(), 4u) << script("tabs").err;
    for (std::size_t at = 0; at < 3; ++at)
        EXPECT_TRUE(answers[at].contains("result")) << answers[at].dump();
    // The agent itself takes the tab over anew before it types again.
    EXPECT_TRUE(answers[3].contains("error")) << answers[3].dump();
    EXPECT_NE(answers[3].dump().find("Take the tab over first"), std::string::npos) << answers[3].dump();

    const auto typed = script("input --tab " + tab + " 'echo after-$((6*7))'");
    EXPECT_EQ(typed.status, 0) << typed.err;
    const auto entered = script("key --tab " + tab + " enter");
    EXPECT_EQ(entered.status, 0) << entered.err;
    std::string screen;
    EXPECT_TRUE(waitUntil([&] {
        screen = script("screen --tab " + tab).out;
        return screen.find("after-42") != std::string::npos;
    })) << screen;
    EXPECT_NE(screen.find("agent-4"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("again-4"), std::string::npos) << screen;
    const auto tabs = json("tabs");
    ASSERT_FALSE(tabs.is_discarded());
    EXPECT_FALSE(tabs["tabs"][0].value("aiControlled", false)) << tabs.dump();
    screenshot("shell-input-after-the-agent-gave-the-tab-back");

    // And the person types on as ever.
    EXPECT_EQ(ask("person", "echo person-$((5*5))"), "person-25");
}

} // namespace
