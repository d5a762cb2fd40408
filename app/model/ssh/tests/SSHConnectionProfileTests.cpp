#include "app/model/ssh/SSHConnectionProfile.h"

#include <gtest/gtest.h>

using namespace corvane;

TEST(SSHConnectionProfile, normalizingTrimsClampsAndDropsWhatCannotBeUsed)
{
    SSHConnectionProfile p;
    p.name = "  prod db ";
    p.host = " db01.example.com\n";
    p.user = " deploy ";
    p.port = 70000;
    p.identityFiles = {" ~/.ssh/b ", "~/.ssh/a", "", "~/.ssh/b"};
    p.jumpHosts = {SSHJumpHost{.host = " bastion ", .port = 0}, SSHJumpHost{.host = "  "}};
    p.portForwards = {SSHPortForward{.kind = SSHPortForwardKind::local, .bindPort = 8080, .destinationHost = " "},
                      SSHPortForward{.kind = SSHPortForwardKind::dynamic, .bindPort = 1080, .destinationPort = 0}};
    p.extraOptions = {" Compression yes ", " "};
    p.keepAliveIntervalSeconds = 1;
    p.keepAliveCountMax = 99;
    p.automaticReconnectAttempts = -4;
    p.connectionOpenCount = -1;
    p.tags = {"#Prod", "prod", " PROD#", "db"};

    const auto n = p.normalized();
    EXPECT_EQ(n.id, p.id);
    EXPECT_EQ(n.name, "prod db");
    EXPECT_EQ(n.host, "db01.example.com");
    EXPECT_EQ(n.user, "deploy");
    EXPECT_EQ(n.port, 65535);
    EXPECT_EQ(n.identityFiles, (std::vector<std::string>{"~/.ssh/a", "~/.ssh/b"}));
    ASSERT_EQ(n.jumpHosts.size(), 1u);
    EXPECT_EQ(n.jumpHosts[0].host, "bastion");
    EXPECT_EQ(n.jumpHosts[0].port, 1);
    ASSERT_EQ(n.portForwards.size(), 1u);
    EXPECT_EQ(n.portForwards[0].kind, SSHPortForwardKind::dynamic);
    EXPECT_EQ(n.portForwards[0].destinationPort, 1);
    EXPECT_EQ(n.extraOptions, std::vector<std::string>{"Compression yes"});
    EXPECT_EQ(n.keepAliveIntervalSeconds, 5);
    EXPECT_EQ(n.keepAliveCountMax, 20);
    EXPECT_EQ(n.automaticReconnectAttempts, 0);
    EXPECT_EQ(n.connectionOpenCount, 0);
    EXPECT_EQ(n.tags, (std::vector<std::string>{"db", "Prod"}));
}

TEST(SSHConnectionProfile, destinationAndDisplayName)
{
    struct Case {
        const char* name;
        const char* user;
        const char* host;
        const char* destination;
        const char* displayName;
    } cases[] = {
        {"", "deploy", "web1", "deploy@web1", "deploy@web1"},
        {"  ", " ", " web1 ", "web1", "web1"},
        {" Web ", "kim", "web1", "kim@web1", "Web"},
    };
    for (const auto& c : cases) {
        SSHConnectionProfile p;
        p.name = c.name;
        p.user = c.user;
        p.host = c.host;
        EXPECT_EQ(p.destination(), c.destination) << c.host;
        EXPECT_EQ(p.displayName(), c.displayName) << c.host;
    }
}

TEST(SSHConnectionProfile, jsonRoundTripsAndMissingMembersTakeTheirDefaults)
{
    SSHConnectionProfile p;
    p.host = "db";
    p.jumpHosts = {SSHJumpHost{.name = "hop", .host = "bastion", .user = "u", .port = 2222, .identityFiles = {"k"}}};
    p.portForwards = {SSHPortForward{.kind = SSHPortForwardKind::remote,
                                     .bindHost = "h",
                                     .bindPort = 9,
                                     .destinationHost = "d",
                                     .destinationPort = 10}};
    p.lastConnectedAt = Date::fromUnixSeconds(1'700'000'000);
    p.environment = TerminalEnvironmentKind::staging;
    p.tags = {"a"};
    for (const auto form : {JsonDateForm::referenceSeconds, JsonDateForm::iso8601}) {
        const JsonCoding coding{form};
        EXPECT_EQ(SSHConnectionProfile::fromJson(p.toJson(coding), coding), p);
    }
    EXPECT_EQ(p.toJson().size(), 26u);

    const auto production = SSHConnectionProfile::fromJson(Json{{"host", "h"}, {"environment", "production"}});
    EXPECT_EQ(production.port, 22);
    EXPECT_TRUE(production.keepAliveEnabled);
    EXPECT_EQ(production.safetyPolicy, SSHSafetyConfirmationPolicy::forceConfirm);
    EXPECT_EQ(SSHConnectionProfile::fromJson(Json::object()).environment, TerminalEnvironmentKind::development);

    EXPECT_THROW((void)SSHConnectionProfile::fromJson(Json{{"port", "22"}}), JsonDecodeError);
    EXPECT_THROW((void)SSHConnectionProfile::fromJson(Json{{"environment", "moon"}}), JsonDecodeError);
}
