// The attention inbox of the real window: a bell in a tab in the background, opened from the
// sidebar's list, brings that tab to the front with the keyboard; failed and long commands in
// bash and an agent found waiting on the screen reach it from a tab in the background.

#include "tests/window/WindowTestSupport.h"

using namespace corvane::testing;

namespace {

class AttentionWindowTest : public WindowTest {
protected:
    // The tool bridge's answer to one request file.
    std::string toolRequest(nlohmann::json request)
    {
        const auto tools = home_.root() / "data" / "Corvane" / "Tools";
        const std::string id = "request-" + std::to_string(++requests_);
        request["id"] = id;
        const auto temporary = tools / "requests" / ("." + id + ".tmp");
        {
            std::ofstream(temporary) << request.dump();
        }
        std::filesystem::rename(temporary, tools / "requests" / (id + ".json"));
        const auto answer = tools / "responses" / (id + ".json");
        EXPECT_TRUE(waitUntil([&] { return std::filesystem::exists(answer); }));
        return readText(answer);
    }

    // The open attention items as the tool bridge lists them.
    std::string listAttention() { return toolRequest({{"action", "list_attention"}}); }

    // How many of the open items are of `kind`.
    int countOf(const std::string& kind)
    {
        const auto listed = nlohmann::json::parse(listAttention(), nullptr, false);
        int count = 0;
        if (listed.is_object() && listed.contains("attentionItems"))
            for (const auto& item : listed["attentionItems"])
                count += item.value("kind", "") == kind ? 1 : 0;
        return count;
    }

    int requests_ = 0;
};

} // namespace

TEST_F(AttentionWindowTest, aBellOpenedFromTheInboxBringsItsTabToTheFrontWithTheKeyboard)
{
    startApplication();
    const auto first = ask("first", "echo $$");
    ASSERT_FALSE(first.empty());
    // The bell waits until the first tab is in the background.
    const auto go = result("go");
    command("while [ ! -e " + go.string() + " ]; do sleep 0.1; done; printf '\\a'");
    key("ctrl+shift+t");
    const auto second = ask("second", "echo $$");
    ASSERT_NE(second, first);
    std::ofstream(go.string()) << "go\n";
    ASSERT_TRUE(waitUntil([&] { return listAttention().find(R"("kind": "bell")") != std::string::npos; }))
        << listAttention();

    const auto window = windowID();
    ASSERT_TRUE(window);
    const int windows = visibleWindowCount();
    clickAt(*window, 127, 47); // the inbox in the sidebar's header
    ASSERT_TRUE(waitUntil([&] { return visibleWindowCount() > windows; })) << "the inbox's list did not open";
    screenshot("attention-inbox-open");
    clickAt(*window, 248, 140); // its only row
    ASSERT_TRUE(waitUntil([&] { return visibleWindowCount() == windows; })) << "the list stayed open";
    EXPECT_TRUE(waitUntil([&] { return listAttention().find(R"("kind": "bell")") == std::string::npos; }))
        << "the bell opened is read";
    EXPECT_EQ(ask("after", "echo $$"), first) << "the keys go to the bell's tab";
    screenshot("attention-inbox-opened");
}

// The two command rules that are on by default, end to end in bash tabs in the background: a
// command that fails after at least 5 s, and one that succeeds after at least 30 s, each leave
// an attention item; a quick failure leaves none.
TEST_F(AttentionWindowTest, failedAndLongCommandsInBackgroundTabsComeToTheInbox)
{
    startApplication();
    (void)ask("first", "echo first");
    command("false");
    command("sleep 7; false");
    key("ctrl+shift+t");
    waitForShells(2);
    (void)ask("second", "echo second");
    command("sleep 31; echo finished");
    key("ctrl+shift+t");
    waitForShells(3);
    (void)ask("third", "echo third");
    const auto count = [](const std::string& text, const std::string& part) {
        std::size_t n = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    };
    std::string listing;
    ASSERT_TRUE(waitUntil(
        [&] {
            listing = listAttention();
            return count(listing, "commandFinished") >= 2;
        },
        90))
        << listing;
    screenshot("attention-commands");
    EXPECT_EQ(count(listing, "commandFinished"), 2U) << listing;
    EXPECT_NE(listing.find(R"("exitCode": 1)"), std::string::npos) << listing;
    EXPECT_NE(listing.find(R"("exitCode": 0)"), std::string::npos) << listing;
}

TEST_F(AttentionWindowTest, failedCommandsInABackgroundBashTabReachTheInboxByTheDefaultRule)
{
    startApplication();
    // A quick failure stays quiet; one that ran 5 s or more is reported.
    command("sleep 1; false");
    command("sleep 6; python3 -c 'raise SystemExit(3)'");
    key("ctrl+shift+t");
    waitForShells(2);
    ASSERT_TRUE(waitUntil([&] { return countOf("commandFailed") > 0; }, 30)) << listAttention();
    const auto listed = listAttention();
    EXPECT_EQ(countOf("commandFailed"), 1) << listed;
    EXPECT_NE(listed.find(R"("exitCode": 3)"), std::string::npos) << listed;
    screenshot("attention-failed-command-in-background");

    // Back in the first tab: the failure is seen and leaves the inbox.
    key("ctrl+shift+w");
    EXPECT_TRUE(waitUntil([&] { return countOf("commandFailed") == 0; })) << listAttention();
}

TEST_F(AttentionWindowTest, aLongCommandInABackgroundBashTabReachesTheInboxOnceItFinishes)
{
    // The shortest threshold Settings offers keeps this test short.
    writeDefaultsShowingSection("profiles", {{"notifications.longCommandThresholdSeconds", 10}});
    startApplication();
    command("sleep 1; echo quick");
    command("sleep 10.5; echo finished");
    key("ctrl+shift+t");
    waitForShells(2);
    ASSERT_TRUE(waitUntil([&] { return countOf("commandCompleted") > 0; }, 30)) << listAttention();
    EXPECT_EQ(countOf("commandCompleted"), 1) << listAttention();
}

TEST_F(AttentionWindowTest, anAgentWaitingForApprovalAtTheTopOfABackgroundTabReachesTheInbox)
{
    const auto agent = writeWaitingAgent();
    startApplication();
    command(agent.string());
    key("ctrl+shift+t");
    waitForShells(2);
    ASSERT_TRUE(waitUntil([&] { return countOf("approval") == 1; }, 30)) << listAttention();
    const auto listed = listAttention();
    EXPECT_NE(listed.find(R"("source": "foregroundProcess")"), std::string::npos) << listed;
    screenshot("attention-agent-approval-in-background");

    // The program ends: bash reports the end of its command line, so the agent's run is over
    // and so is the item.
    key("ctrl+shift+w");
    key("ctrl+c");
    EXPECT_TRUE(waitUntil([&] { return countOf("approval") == 0; }, 30)) << listAttention();
}

// The agent's approval in a background tab: the tab's agent state names the agent while it waits;
// answered, the agent works on and its program ends by itself, and the item is resolved.
TEST_F(AttentionWindowTest, anAnsweredApprovalNamesItsAgentWhileItWaitsAndIsResolvedWhenItsProgramEnds)
{
    const auto agent = writeApprovalAgent("read -r answer\n"
                                          "clear; printf 'Working on it (answer %s)\\n' \"$answer\"\n"
                                          "sleep 2\n");
    startApplication();
    ASSERT_TRUE(waitUntil([&] { return selectedTab().is_object(); }));
    const auto tabID = selectedTab().value("id", "");
    ASSERT_FALSE(tabID.empty());
    command(agent.string());
    key("ctrl+shift+t");
    waitForShells(2);
    ASSERT_TRUE(waitUntil([&] { return countOf("approval") == 1; }, 30)) << listAttention();
    const auto state = nlohmann::json::parse(toolRequest({{"action", "get_agent_state"}, {"tab", tabID}}), nullptr,
                                             false);
    ASSERT_TRUE(state.is_object()) << state.dump();
    EXPECT_EQ(state.value("ok", false), true) << state.dump();
    ASSERT_TRUE(state.contains("agent")) << state.dump();
    EXPECT_EQ(state["agent"].value("kind", ""), "claude") << state.dump();
    EXPECT_EQ(countOf("approval"), 1) << "reading the state keeps the item";

    key("ctrl+shift+w"); // back to the agent's tab
    std::this_thread::sleep_for(std::chrono::seconds(1));
    command("1");
    screenshot("attention-agent-answered");
    EXPECT_TRUE(waitUntil([&] { return countOf("approval") == 0; }, 30)) << listAttention();
    const auto after = nlohmann::json::parse(toolRequest({{"action", "get_agent_state"}, {"tab", tabID}}), nullptr,
                                             false);
    screenshot("attention-agent-ended");
    EXPECT_EQ(after.value("ok", false), true) << after.dump();
}
