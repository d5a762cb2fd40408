// An agent in a real tab binds itself as a status reporter with `corvane agent bind` and MCP
// `bind_agent`, then reports through the private binding file: straight to the daemon's status
// endpoint the bind named, or through the application when the binding names none.

#include "tests/agents/BridgeScriptWindow.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace corvane;
using namespace corvane::testing;
using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

class AgentBinding : public BridgeScriptWindow {
protected:
    static unsigned mode(const fs::path& path)
    {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    }

    static Json fileJson(const fs::path& path) { return Json::parse(readText(path), nullptr, false); }

    // The tab's agent as `agent status` reads it.
    Json agentOf(const std::string& tab) { return json("agent status --tab " + tab)["agent"]; }
};

TEST_F(AgentBinding, bindWritesAPrivateFileAndReportsReachTheTabByEitherRoad)
{
    startApplication();
    (void)ask("ready", "echo ready");
    const auto tab = firstTabID();
    ASSERT_FALSE(tab.empty());

    // The command: the answer names the file, never the grant or the endpoint.
    const auto bound = script("agent bind --tab " + tab + " --kind claude");
    ASSERT_EQ(bound.status, 0) << bound.err;
    const auto answer = Json::parse(bound.out, nullptr, false);
    ASSERT_TRUE(answer.is_object()) << bound.out;
    EXPECT_EQ(answer["ok"], true);
    EXPECT_FALSE(answer.contains("agentGrant")) << bound.out;
    EXPECT_FALSE(answer.contains("agentReportRoot")) << bound.out;
    ASSERT_TRUE(answer.contains("bindingFile")) << bound.out;
    const fs::path first = answer["bindingFile"].get<std::string>();
    EXPECT_EQ(first.parent_path(), toolsFolder() / "agent-bindings");
    EXPECT_EQ(mode(first.parent_path()), 0700u);
    EXPECT_EQ(mode(first), 0600u);
    const auto binding = fileJson(first);
    EXPECT_EQ(binding["tab"], tab);
    EXPECT_EQ(binding["sequence"], 0);
    for (const auto* key : {"instanceID", "runID", "token"})
        EXPECT_TRUE(binding[key].is_string()) << key;
    EXPECT_EQ(bound.out.find(binding["token"].get<std::string>()), std::string::npos) << "the token is printed";
    // A daemon tab: reports go straight to the daemon's private status endpoint.
    ASSERT_TRUE(binding.contains("reportRoot")) << binding.dump();
    const fs::path reportRoot = binding["reportRoot"].get<std::string>();
    EXPECT_TRUE(reportRoot.is_absolute());
    EXPECT_EQ(mode(reportRoot), 0700u);
    EXPECT_EQ(agentOf(tab)["reason"], "bound");

    // MCP: a second bind, a second file; the first stays and its binding is replaced.
    const auto answers = mcp({call(1, "bind_agent", {{"tab", tab}, {"kind", "codex"}})});
    ASSERT_EQ(answers.size(), 1u);
    const auto mcpAnswer = Json::parse(answers[0]["result"]["content"][0]["text"].get<std::string>(), nullptr, false);
    ASSERT_TRUE(mcpAnswer.contains("bindingFile")) << answers[0].dump();
    EXPECT_FALSE(mcpAnswer.contains("agentGrant"));
    EXPECT_FALSE(mcpAnswer.contains("agentReportRoot"));
    const fs::path second = mcpAnswer["bindingFile"].get<std::string>();
    EXPECT_NE(second, first);
    EXPECT_TRUE(fs::exists(first)) << "a binding file is never reused or deleted";
    EXPECT_EQ(mode(second), 0600u);
    EXPECT_EQ(fileJson(second)["sequence"], 0);
    EXPECT_NE(fileJson(second)["runID"], binding["runID"]);

    // Reports through the current binding reach the tab; the first binding's are refused.
    const auto blocked = script("agent report --binding " + second.string()
                                + " --activity blocked --block-reason approval");
    EXPECT_EQ(blocked.status, 0) << blocked.err;
    EXPECT_EQ(fileJson(second)["sequence"], 1);
    auto agent = agentOf(tab);
    EXPECT_EQ(agent["kind"], "codex");
    EXPECT_EQ(agent["activity"], "blocked");
    EXPECT_EQ(agent["blockReason"], "approval");
    EXPECT_EQ(agent["source"], "integration");
    EXPECT_EQ(agent["reportSequence"], 1);
    const auto replaced = script("agent report --binding " + first.string() + " --activity working");
    EXPECT_EQ(replaced.status, 1);
    EXPECT_EQ(agentOf(tab)["activity"], "blocked") << "a replaced binding changed the tab";

    // The same binding without `reportRoot`: the report goes through the application.
    Json viaApplication = fileJson(second);
    viaApplication.erase("reportRoot");
    const auto third = toolsFolder() / "agent-bindings" / "through-the-application.json";
    std::ofstream(third) << viaApplication.dump();
    fs::permissions(third, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    const auto idle = script("agent report --binding " + third.string() + " --activity idle --result completed");
    EXPECT_EQ(idle.status, 0) << idle.err;
    EXPECT_EQ(fileJson(third)["sequence"], 2);
    EXPECT_TRUE(waitUntil([&] {
        agent = agentOf(tab);
        return agent["activity"] == "idle";
    })) << agent.dump();
    EXPECT_EQ(agent["lastResult"], "completed");
    EXPECT_EQ(agent["reportSequence"], 2);
    // The sequence is taken: the same number again is refused, whichever road it takes.
    Json again = fileJson(second);
    again["sequence"] = 1;
    std::ofstream(second, std::ios::trunc) << again.dump();
    const auto stale = script("agent report --binding " + second.string() + " --activity working");
    EXPECT_EQ(stale.status, 1);
    EXPECT_EQ(agentOf(tab)["activity"], "idle");

    // A binding readable by others is refused before anything is sent.
    fs::permissions(third, fs::perms::group_read, fs::perm_options::add);
    const auto open = script("agent report --binding " + third.string() + " --activity working");
    EXPECT_EQ(open.status, 1);
    EXPECT_EQ(open.err, "Unsafe status binding permissions.");
}

} // namespace

// An agent the window finds waiting on the screen, not bound: `agent status` and MCP
// `get_agent_state` name it, also where the daemon serves the reads.
TEST_F(AgentBinding, anAgentSeenWaitingOnTheScreenIsTheTabsAgentForBothReads)
{
    const auto agent = writeWaitingAgent();
    startApplication();
    (void)ask("ready", "echo ready");
    const auto tab = firstTabID();
    ASSERT_FALSE(tab.empty());
    command(agent.string());
    key("ctrl+shift+t");
    waitForShells(2);
    ASSERT_TRUE(waitUntil([&] { return script("attention").out.find("approval") != std::string::npos; }, 30))
        << script("attention").out << script("attention").err;
    const auto status = json("agent status --tab " + tab);
    ASSERT_TRUE(status.is_object()) << script("agent status --tab " + tab).err;
    ASSERT_TRUE(status.contains("agent")) << status.dump();
    EXPECT_EQ(status["agent"].value("kind", ""), "claude") << status.dump();
    EXPECT_EQ(status["agent"].value("activity", ""), "blocked") << status.dump();
    const auto answers = mcp({call(1, "get_agent_state", {{"tab", tab}})});
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_NE(answers[0].dump().find("claude"), std::string::npos) << answers[0].dump();
}
