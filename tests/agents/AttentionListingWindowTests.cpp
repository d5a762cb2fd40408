// `corvane attention` against the real window and daemon: an agent the window sees waiting on a
// tab's screen is listed with the daemon's own items, for all tabs and for its tab, and leaves
// the list when its program ends.

#include "tests/agents/BridgeScriptWindow.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::testing;
using Json = nlohmann::json;

namespace {

class AttentionListing : public BridgeScriptWindow {
protected:
    // The items of `corvane attention` with `options` of `kind`.
    std::vector<Json> listed(const std::string& kind, const std::string& options = {})
    {
        const auto answer = json("attention" + options);
        std::vector<Json> items;
        if (answer.is_object() && answer.contains("attention") && answer["attention"].is_array())
            for (const auto& item : answer["attention"])
                if (item.value("kind", "") == kind)
                    items.push_back(item);
        return items;
    }
};

TEST_F(AttentionListing, anAgentSeenWaitingOnTheScreenIsListedByTheCommandLine)
{
    const auto agent = writeWaitingAgent();
    startApplication();
    const auto waiting = firstTabID();
    ASSERT_FALSE(waiting.empty());
    // The daemon route is what the script asks for a listing.
    ASSERT_TRUE(waitUntil([&] {
        return readText(toolsFolder() / "runtime.json").find("terminal_attention_v1") != std::string::npos;
    })) << readText(toolsFolder() / "runtime.json");
    command(agent.string());
    key("ctrl+shift+t");
    waitForShells(2);

    ASSERT_TRUE(waitUntil([&] { return listed("approval").size() == 1; }, 30)) << script("attention").out;
    const auto item = listed("approval").front();
    EXPECT_EQ(item.value("tabID", ""), waiting) << item.dump();
    EXPECT_EQ(item.value("source", ""), "foregroundProcess") << item.dump();
    EXPECT_EQ(listed("approval", " --tab " + waiting).size(), 1u);
    std::string other;
    EXPECT_TRUE(waitUntil([&] {
        const auto tabs = json("tabs");
        if (tabs.is_object() && tabs.contains("tabs"))
            for (const auto& tab : tabs["tabs"])
                if (tab.value("id", "") != waiting)
                    other = tab.value("id", "");
        return !other.empty();
    })) << script("tabs").out;
    ASSERT_FALSE(other.empty());
    EXPECT_TRUE(listed("approval", " --tab " + other).empty());
    // MCP lists it the same way.
    const auto answers = mcp({call(1, "list_attention", Json::object())});
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_NE(answers[0].dump().find("foregroundProcess"), std::string::npos) << answers[0].dump();

    // The program ends: so does the wait, on the command line too.
    key("ctrl+shift+w");
    key("ctrl+c");
    EXPECT_TRUE(waitUntil([&] { return listed("approval").empty(); }, 30)) << script("attention").out;
}

} // namespace
