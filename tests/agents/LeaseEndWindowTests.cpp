// The real application under a private X display: once an agent has given a tab back over
// `corvane mcp`, the shell's own `corvane input` and `corvane key` reach that tab as before
// the takeover, while the agent needs a new takeover before it types again.

#include "tests/agents/BridgeScriptWindow.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace corvane;
using namespace corvane::testing;
using Json = nlohmann::json;

namespace {

class LeaseEndWindow : public BridgeScriptWindow {
protected:
    // Types a command line into the tab with the shell's `corvane input` and `corvane key`, and
    // returns the tab's screen once the command's output shows.
    std::string enterThroughTheShell(const std::string& tab)
    {
        const auto typed = script("input --tab " + tab + " 'echo after-$((6*7))'");
        EXPECT_EQ(typed.status, 0) << typed.err;
        const auto entered = script("key --tab " + tab + " enter");
        EXPECT_EQ(entered.status, 0) << entered.err;
        std::string screen;
        EXPECT_TRUE(waitUntil([&] {
            screen = script("screen --tab " + tab).out;
            return screen.find("after-42") != std::string::npos;
        })) << screen;
        return screen;
    }
};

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

    const auto answers = mcp(
        {call(1, "takeover_tab", onTab), call(2, "send_text", {{"tab", tab}, {"text", "echo agent-$((2*2))\r"}}),
         call(3, "release_tab", onTab), call(4, "send_text", {{"tab", tab}, {"text", "echo again-$((2*2))\r"}})});
    ASSERT_EQ(answers.size(), 4u) << script("tabs").err;
    for (std::size_t at = 0; at < 3; ++at)
        EXPECT_TRUE(answers[at].contains("result")) << answers[at].dump();
    // The agent itself takes the tab over anew before it types again.
    EXPECT_TRUE(answers[3].contains("error")) << answers[3].dump();
    EXPECT_NE(answers[3].dump().find("Take the tab over first"), std::string::npos) << answers[3].dump();

    const std::string screen = enterThroughTheShell(tab);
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

namespace {

// An MCP connection that stays open: calls go in one at a time, answers are read as they come.
class OpenConnection {
public:
    OpenConnection(const std::filesystem::path& script, const std::filesystem::path& folder)
        : input_(folder / "mcp-in"), output_(folder / "mcp-out")
    {
        ::mkfifo(input_.c_str(), 0600);
        server_ = spawnProgram({"bash", "-c", "exec '" + script.string() + "' mcp < '" + input_.string() + "'"},
                               output_.string());
        writer_.open(input_);
    }
    ~OpenConnection()
    {
        writer_.close();
        if (server_ > 0)
            ::waitpid(server_, nullptr, 0);
    }
    // Sends the call and waits for the answer with its id.
    nlohmann::json ask(const nlohmann::json& call)
    {
        writer_ << call.dump() << "\n" << std::flush;
        nlohmann::json answer;
        EXPECT_TRUE(waitUntil([&] {
            std::istringstream lines(readText(output_));
            for (std::string line; std::getline(lines, line);) {
                auto parsed = nlohmann::json::parse(line, nullptr, false);
                if (!parsed.is_discarded() && parsed.contains("id") && parsed["id"] == call["id"]) {
                    answer = std::move(parsed);
                    return true;
                }
            }
            return false;
        })) << call.dump()
            << "\n"
            << readText(output_);
        return answer;
    }

private:
    std::filesystem::path input_;
    std::filesystem::path output_;
    pid_t server_ = -1;
    std::ofstream writer_;
};

TEST_F(LeaseEndWindow, theShellsInputReachesATabAgainOnceThePersonTookItBack)
{
    startApplication();
    (void)ask("ready", "echo ready");
    const auto tab = firstTabID();
    ASSERT_FALSE(tab.empty());
    const auto window = windowID();
    ASSERT_TRUE(window);
    OpenConnection agent(script_, home_.root());
    ASSERT_TRUE(agent.ask(call(1, "takeover_tab", {{"tab", tab}})).contains("result"));
    ASSERT_TRUE(agent.ask(call(2, "send_text", {{"tab", tab}, {"text", "echo agent-$((2*2))\r"}})).contains("result"));
    ASSERT_TRUE(waitUntil([&] {
        const auto tabs = json("tabs");
        return !tabs.is_discarded() && tabs["tabs"][0].value("aiControlled", false);
    }));
    // While the agent holds the tab, the shell's input is another owner's.
    const auto held = script("input --tab " + tab + " 'echo held'");
    EXPECT_EQ(held.status, 1);
    EXPECT_NE(held.err.find("Another agent controls this tab."), std::string::npos) << held.err;
    screenshot("agent-holds-the-tab");

    // The person takes the tab back with the mask's button, in the middle of the terminal.
    const auto [left, top] = windowOrigin(*window);
    clickAt(*window, 709 - left, 453 - top);
    ASSERT_TRUE(waitUntil([&] {
        const auto tabs = json("tabs");
        return !tabs.is_discarded() && !tabs["tabs"][0].value("aiControlled", true);
    })) << script("tabs").out;

    const std::string screen = enterThroughTheShell(tab);
    // The agent, still connected, takes the tab over anew before it types again.
    const auto refused = agent.ask(call(3, "send_text", {{"tab", tab}, {"text", "echo again-$((2*2))\r"}}));
    EXPECT_NE(refused.dump().find("Take the tab over first"), std::string::npos) << refused.dump();
    EXPECT_EQ(script("screen --tab " + tab).out.find("again-4"), std::string::npos);
    screenshot("shell-input-after-the-person-took-the-tab-back");
    // The person's keys reach the terminal again, with no click into it first.
    EXPECT_EQ(ask("person", "echo person-$((5*5))"), "person-25");
}

} // namespace
