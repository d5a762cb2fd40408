// An AI agent on the real application under a private X display: `corvane mcp` takes the
// window's tab over, types, gives it back and takes it again, as often as it needs; its screen
// reads hold what a person sees, spaces where a TAB moved the cursor. The script's token is
// paired in the private Secret Service this program runs in.

#include "app/features/cli/CorvaneCLIInstaller.h"
#include "app/features/tools/TerminalToolAccess.h"
#include "tests/window/WindowTestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

using namespace corvane;
using namespace corvane::testing;
using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

class AgentWindow : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (IsSkipped())
            return;
        (void)TerminalToolAccess::pair(std::string(TerminalToolAccess::cliClientID));
        fs::create_directories(home_.defaultsFile().parent_path());
        std::ofstream(home_.defaultsFile()) << Json{{"tools.writeEnabled", true}}.dump();
        std::ofstream(script_) << CorvaneCLIInstaller::script();
        fs::permissions(script_, fs::perms(0755), fs::perm_options::replace);
    }

    // One run of the script with `input` on its standard input; its standard output.
    std::string corvane(const std::string& arguments, const std::string& input = {})
    {
        const auto in = home_.root() / "script-in";
        const auto out = home_.root() / "script-out";
        std::ofstream(in) << input;
        const std::string line = script_.string() + " " + arguments + " < '" + in.string() + "' > '" + out.string()
                                 + "' 2>> '" + (home_.root() / "script-err").string() + "'";
        (void)std::system(line.c_str());
        std::ifstream file(out, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    static Json call(int id, const std::string& tool, const Json& arguments)
    {
        return {{"jsonrpc", "2.0"},
                {"id", id},
                {"method", "tools/call"},
                {"params", {{"name", tool}, {"arguments", arguments}}}};
    }

    // The answers of one MCP connection, one a line.
    std::vector<Json> mcp(const std::vector<Json>& calls)
    {
        std::string input;
        for (const auto& request : calls)
            input += request.dump() + "\n";
        std::vector<Json> answers;
        std::istringstream lines(corvane("mcp", input));
        for (std::string line; std::getline(lines, line);)
            answers.push_back(Json::parse(line, nullptr, false));
        return answers;
    }

    fs::path script_ = home_.root() / "corvane";
};

TEST_F(AgentWindow, anAgentTakesTheWindowsTabOverAgainAndAgainAndReadsItsScreenAsShown)
{
    startApplication();
    (void)ask("ready", "echo ready");
    std::string tab;
    ASSERT_TRUE(waitUntil([&] {
        const auto tabs = Json::parse(corvane("tabs"), nullptr, false);
        if (tabs.is_discarded() || tabs["tabs"].empty())
            return false;
        tab = tabs["tabs"][0]["id"];
        return true;
    })) << readText(home_.root() / "script-err");
    const Json onTab = {{"tab", tab}};
    auto typing = [&](int id, const std::string& line) {
        return call(id, "send_text", {{"tab", tab}, {"text", line + "\r"}});
    };

    // Two rounds in one connection, a third in a new one.
    const auto first = mcp({call(1, "takeover_tab", onTab), typing(2, "printf 'one\\t%s|\\n' $((6*7))"),
                            call(3, "release_tab", onTab), call(4, "takeover_tab", onTab),
                            typing(5, "printf 'two\\t%s|\\n' $((6*7))"), call(6, "release_tab", onTab)});
    ASSERT_EQ(first.size(), 6u) << readText(home_.root() / "script-err");
    for (const auto& answer : first)
        EXPECT_TRUE(answer.contains("result")) << answer.dump();
    const auto next = mcp({call(1, "takeover_tab", onTab), typing(2, "printf 'three\\t%s|\\n' $((6*7))")});
    ASSERT_EQ(next.size(), 2u);
    for (const auto& answer : next)
        EXPECT_TRUE(answer.contains("result")) << answer.dump();

    std::string screen;
    EXPECT_TRUE(waitUntil([&] {
        screen = corvane("screen --tab " + tab);
        return screen.find("three   42|") != std::string::npos;
    })) << screen;
    for (const auto* row : {"one     42|", "two     42|", "three   42|"})
        EXPECT_NE(screen.find(row), std::string::npos) << row << " in\n" << screen;
    EXPECT_EQ(screen.find('\0'), std::string::npos) << "the screen read holds NUL bytes";
    screenshot("agent-took-the-tab-three-times");

    // The connection gave the tab back when its input ended: the person types again.
    EXPECT_EQ(ask("person", "echo person-$((6*7))"), "person-42");
}

} // namespace
