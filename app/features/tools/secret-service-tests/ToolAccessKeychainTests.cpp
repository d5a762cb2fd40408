#include "app/features/tools/TerminalToolAccess.h"
#include "app/features/tools/TerminalToolBridge.h"
#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/workspace/tests/WorkspaceFixture.h"
#include "app/platform/CorvaneKeychain.h"

#include "runtime-core/codec/JsonCodec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace corvane;

TEST(ToolAccessKeychain, PairedTokensAuthorizeUntilRevoked)
{
    const std::string client = "agent-7";
    const std::string token = TerminalToolAccess::pair(client);
    ASSERT_EQ(token.size(), 64U);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_TRUE(TerminalToolAccess::hasToken(client));
    EXPECT_TRUE(TerminalToolAccess::isAuthorized(" agent-7\n", token));
    EXPECT_FALSE(TerminalToolAccess::isAuthorized(client, token.substr(0, 63)));
    EXPECT_FALSE(TerminalToolAccess::isAuthorized(client, token + "0"));
    EXPECT_FALSE(TerminalToolAccess::isAuthorized("agent-8", token));

    const std::string again = TerminalToolAccess::pair(client);
    EXPECT_NE(again, token);
    EXPECT_FALSE(TerminalToolAccess::isAuthorized(client, token)) << "pairing again replaces the token";
    EXPECT_TRUE(TerminalToolAccess::isAuthorized(client, again));
    TerminalToolAccess::revoke(client);
    EXPECT_FALSE(TerminalToolAccess::isAuthorized(client, again));
    EXPECT_FALSE(TerminalToolAccess::hasToken(client));
}

TEST(ToolAccessKeychain, TheCommandLineClientFallsBackToItsFormerAccountUntilPaired)
{
    const std::string cli(TerminalToolAccess::cliClientID);
    const std::string legacy(TerminalToolAccess::legacyCLIAccount);
    const std::string old(64, 'a');
    (void)CorvaneKeychain::save(old, TerminalToolAccess::keychainService(), legacy);
    EXPECT_TRUE(TerminalToolAccess::isAuthorized(cli, old));
    const std::string fresh = TerminalToolAccess::pair(cli);
    EXPECT_FALSE(TerminalToolAccess::isAuthorized(cli, old));
    EXPECT_EQ(CorvaneKeychain::read(TerminalToolAccess::keychainService(), legacy), "");
    EXPECT_TRUE(TerminalToolAccess::isAuthorized(cli, fresh));
    TerminalToolAccess::revoke(cli);
    EXPECT_FALSE(TerminalToolAccess::isAuthorized(cli, fresh));
}

TEST(ToolAccessKeychain, TheWriteGateNeedsBothTheSwitchAndThePairedToken)
{
    char pattern[] = "/tmp/corvane-gate-XXXXXX";
    const std::string dir = ::mkdtemp(pattern);
    const TerminalToolLocation location(dir);
    const std::string token = TerminalToolAccess::pair("gate-client");
    EXPECT_TRUE(TerminalToolAccess::authorizeWrite("gate-client", token, "input", true, location));
    EXPECT_FALSE(TerminalToolAccess::authorizeWrite("gate-client", token, "input", false, location));
    EXPECT_FALSE(TerminalToolAccess::authorizeWrite("gate-client", std::string(64, '0'), "input", true, location));
    TerminalToolAccess::revoke("gate-client");
    std::ifstream audit(dir + "/access-audit.jsonl");
    std::string line;
    std::vector<std::string> results;
    while (std::getline(audit, line))
        results.push_back(Json::parse(line)["result"]);
    EXPECT_EQ(results, (std::vector<std::string>{"authorized", "denied", "denied"}));
    std::filesystem::remove_all(dir);
}

namespace {

class ToolBridgeKeychain : public corvane::testing::WorkspaceTest {};

} // namespace

TEST_F(ToolBridgeKeychain, WritesNeedTheSwitchAndThePairedToken)
{
    char pattern[] = "/tmp/corvane-bridge-XXXXXX";
    const std::string root = std::string(::mkdtemp(pattern)) + "/Tools";
    auto workspace = makeWorkspace();
    auto preferences = std::make_shared<TerminalPreferences>(defaults);
    preferences->toolBridgeWritesEnabled.set(true);
    auto bridge = std::make_shared<TerminalToolBridge>(main, TerminalToolLocation(root));
    bridge->attach(workspace, preferences);
    const std::string token = TerminalToolAccess::pair("agent-9");
    ASSERT_TRUE(TerminalToolAccess::isAuthorized("agent-9", token));
    ASSERT_TRUE(preferences->toolBridgeWritesEnabled());

    const auto ask = [&](const std::string& id, const std::string& presented) {
        const Json request = {{"id", id}, {"action", "create_tab"}, {"clientID", "agent-9"}, {"authToken", presented}};
        std::ofstream(root + "/requests/" + id + ".json") << request.dump();
        bridge->tick();
        std::ifstream in(root + "/responses/" + id + ".json");
        return Json::parse(in);
    };

    const auto refused = ask("wrong", std::string(64, '0'));
    EXPECT_EQ(refused["ok"], false);
    EXPECT_TRUE(workspace->tabs().empty());

    const auto opened = ask("right", token);
    EXPECT_EQ(opened["ok"], true) << opened.dump();
    ASSERT_EQ(workspace->tabs().size(), 1U);
    EXPECT_EQ(opened["tabID"], workspace->tabs()[0]->id.toString());

    std::ifstream audit(root + "/access-audit.jsonl");
    std::vector<std::string> decisions;
    for (std::string line; std::getline(audit, line);)
        decisions.push_back(Json::parse(line)["result"].get<std::string>());
    EXPECT_EQ(decisions, (std::vector<std::string>{"denied", "authorized"}));
    std::ifstream whole(root + "/access-audit.jsonl");
    const std::string text((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find(token), std::string::npos);
    TerminalToolAccess::revoke("agent-9");
    bridge->stop();
    std::filesystem::remove_all(std::filesystem::path(root).parent_path());
}
