#include "app/features/tools/TerminalToolAccess.h"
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
