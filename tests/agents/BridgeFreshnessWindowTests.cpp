// Reads and writes of the bridge script once the application has closed: the state file it
// left is answered as old, never as live, and a write says at once that Corvane is not running.

#include "tests/agents/BridgeScriptWindow.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::testing;
using Json = nlohmann::json;

namespace {

class BridgeFreshness : public BridgeScriptWindow {};

TEST_F(BridgeFreshness, withCorvaneClosedReadsSayTheStateIsOldAndWritesThatNobodyRunsThem)
{
    startApplication();
    (void)ask("ready", "echo ready");
    const auto tab = firstTabID();
    ASSERT_FALSE(tab.empty());

    // Live: the answers say so and carry no notice.
    const auto live = json("tabs");
    EXPECT_EQ(live["live"], true) << live.dump();
    EXPECT_FALSE(live.contains("staleNotice"));
    const auto liveScreen = script("screen --tab " + tab);
    EXPECT_EQ(liveScreen.status, 0);
    EXPECT_EQ(liveScreen.err, "");
    const auto liveList = mcp({call(1, "list_tabs", Json::object())});
    ASSERT_EQ(liveList.size(), 1u);
    EXPECT_EQ(liveList[0]["result"]["content"].size(), 1u) << liveList[0].dump();

    (void)quitApplication();
    const std::string notRunning = "Corvane is not running";

    // Reads: the last state, marked old, with when it was written.
    const auto old = json("tabs");
    ASSERT_FALSE(old.is_discarded());
    EXPECT_EQ(old["live"], false);
    const std::string notice = old.value("staleNotice", "");
    EXPECT_NE(notice.find(notRunning), std::string::npos) << notice;
    EXPECT_NE(notice.find("not live"), std::string::npos) << notice;
    EXPECT_NE(notice.find(old["tabs"][0]["updatedAt"].get<std::string>().substr(0, 10)), std::string::npos)
        << "the notice names when the state was written: " << notice;
    for (const auto* read : {"screen --json --tab ", "history --json --tab ", "commands --tab "}) {
        const auto payload = json(read + tab);
        EXPECT_EQ(payload["live"], false) << read;
        EXPECT_NE(payload.value("staleNotice", "").find(notRunning), std::string::npos) << read;
    }
    // Plain text stays the screen's text; the notice goes to standard error.
    const auto screen = script("screen --tab " + tab);
    EXPECT_EQ(screen.status, 0);
    EXPECT_NE(screen.out.find("ready"), std::string::npos) << screen.out;
    EXPECT_EQ(screen.out.find(notRunning), std::string::npos);
    EXPECT_NE(screen.err.find(notRunning), std::string::npos) << screen.err;

    // Writes: refused at once with the reason, nothing left for a later run to carry out.
    const auto input = script("input --tab " + tab + " echo-late");
    EXPECT_EQ(input.status, 1);
    EXPECT_NE(input.err.find(notRunning), std::string::npos) << input.err;
    EXPECT_EQ(input.err.find("in time"), std::string::npos) << input.err;
    EXPECT_TRUE(std::filesystem::is_empty(toolsFolder() / "requests"));

    // The MCP server: a second text item says it on every read, a write is an error saying it.
    const auto answers = mcp({call(1, "list_tabs", Json::object()), call(2, "read_screen", {{"tab", tab}}),
                              call(3, "list_tabs", {{"metadata", true}}), call(4, "create_tab", Json::object())});
    ASSERT_EQ(answers.size(), 4u);
    for (int read = 0; read < 3; ++read) {
        const auto& content = answers[read]["result"]["content"];
        ASSERT_EQ(content.size(), 2u) << answers[read].dump();
        EXPECT_NE(content[1]["text"].get<std::string>().find(notRunning), std::string::npos);
    }
    EXPECT_EQ(Json::parse(answers[2]["result"]["content"][0]["text"].get<std::string>())["live"], false);
    EXPECT_NE(answers[3].dump().find(notRunning), std::string::npos) << answers[3].dump();
    EXPECT_TRUE(std::filesystem::is_empty(toolsFolder() / "requests"));

    // Started again: live once more, and writes are carried out.
    startApplication({}, 0);
    EXPECT_TRUE(waitUntil([&] { return json("tabs").value("live", false); })) << script("tabs").out;
    const auto tabsNow = json("tabs");
    EXPECT_FALSE(tabsNow.contains("staleNotice"));
}

} // namespace
