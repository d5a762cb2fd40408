/*
 * Pins down how SSH profile values are cleaned, stored and turned into text. Values enter by three
 * routes: members set directly, which nothing checks; JSON, which fromJson refuses on a wrong type
 * or a control character; and editor lines, which give no forward when they cannot be read.
 * normalized() then trims, clamps and drops on a copy, and the display, route and file texts are
 * derived from the profile. The tests share no state, as each builds its own values.
 */
#include "app/model/ssh/SSHConnectionProfile.h"

#include "app/model/L10n.h"

#include <gtest/gtest.h>

using namespace corvane;

TEST(SSHConnectionProfile, normalizingTrimsClampsAndDropsWhatCannotBeUsed)
{
    SSHConnectionProfile p;
    p.name = "  prod db ";
    p.host = " db01.example.com\n";
    p.user = " deploy ";
    // Above the highest port, so it clamps to 65535; the hop's port 0 below clamps the other way,
    // to 1.
    p.port = 70000;
    // Trimming comes before the duplicate check: " ~/.ssh/b " and "~/.ssh/b" become one entry. The
    // empty entry goes, and the rest is sorted, so a precedes b although b was entered first.
    p.identityFiles = {" ~/.ssh/b ", "~/.ssh/a", "", "~/.ssh/b"};
    p.jumpHosts = {SSHJumpHost{.host = " bastion ", .port = 0}, SSHJumpHost{.host = "  "}};
    // The local forward has a blank destination host, so it is dropped. A dynamic one needs no
    // destination and stays, yet its unused destination port is still clamped from 0 to 1.
    p.portForwards = {SSHPortForward{.kind = SSHPortForwardKind::local, .bindPort = 8080, .destinationHost = " "},
                      SSHPortForward{.kind = SSHPortForwardKind::dynamic, .bindPort = 1080, .destinationPort = 0}};
    p.extraOptions = {" Compression yes ", " "};
    // These numbers fall outside SSHProfileNumberRanges and move to the nearest bound: 1 becomes
    // 5, 99 becomes 20 and -4 becomes 0.
    p.keepAliveIntervalSeconds = 1;
    p.keepAliveCountMax = 99;
    p.automaticReconnectAttempts = -4;
    p.connectionOpenCount = -1;
    // A "#" at either end is stripped and case is ignored when comparing, so the first three tags
    // are one, kept in its first spelling "Prod". The order ignores case too: by bytes "Prod"
    // would come before "db".
    p.tags = {"#Prod", "prod", " PROD#", "db"};

    const auto n = p.normalized();
    // The id must survive normalizing, since configURL() names the configuration file after it.
    EXPECT_EQ(n.id, p.id);
    EXPECT_EQ(n.name, "prod db");
    EXPECT_EQ(n.host, "db01.example.com");
    EXPECT_EQ(n.user, "deploy");
    EXPECT_EQ(n.port, 65535);
    EXPECT_EQ(n.identityFiles, (std::vector<std::string>{"~/.ssh/a", "~/.ssh/b"}));
    // ASSERT rather than EXPECT, because the next lines index the list and would read past its end
    // if it were empty.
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
    // The profiles are not normalized first: both methods trim for themselves, so a blank name
    // falls back to the destination and a blank user leaves no "@".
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
    // The date form affects how lastConnectedAt is written, so the same coding has to be used for
    // writing and reading.
    for (const auto form : {JsonDateForm::referenceSeconds, JsonDateForm::iso8601}) {
        const JsonCoding coding{form};
        EXPECT_EQ(SSHConnectionProfile::fromJson(p.toJson(coding), coding), p);
    }
    // One entry per data member of the profile. A new stored member changes this count, and a
    // member left out of toJson shows up here.
    EXPECT_EQ(p.toJson().size(), 26u);

    const auto production = SSHConnectionProfile::fromJson(Json{{"host", "h"}, {"environment", "production"}});
    EXPECT_EQ(production.port, 22);
    EXPECT_TRUE(production.keepAliveEnabled);
    // The default policy depends on the environment: production without a policy reads as
    // forceConfirm, although the member's own initializer is inherit.
    EXPECT_EQ(production.safetyPolicy, SSHSafetyConfirmationPolicy::forceConfirm);
    EXPECT_EQ(SSHConnectionProfile::fromJson(Json::object()).environment, TerminalEnvironmentKind::development);

    // No conversion and no fallback: a port given as text fails, and an unknown environment fails
    // instead of becoming development.
    EXPECT_THROW((void)SSHConnectionProfile::fromJson(Json{{"port", "22"}}), JsonDecodeError);
    EXPECT_THROW((void)SSHConnectionProfile::fromJson(Json{{"environment", "moon"}}), JsonDecodeError);
}

// Unlike the profile itself, which fills in defaults, a nested hop or forward is refused when a
// member is missing.
TEST(SSHConnectionProfile, hopsAndForwardsNeedAllTheirMembers)
{
    const Json hop{{"id", Uuid::random().toString()}, {"name", ""}, {"host", "b"}, {"user", ""}, {"port", 22},
                   {"identityFiles", Json::array()}};
    EXPECT_EQ(SSHConnectionProfile::fromJson(Json{{"jumpHosts", Json::array({hop})}}).jumpHosts.size(), 1u);
    for (const char* key : {"id", "name", "host", "user", "port", "identityFiles"}) {
        auto missing = hop;
        missing.erase(key);
        EXPECT_THROW((void)SSHConnectionProfile::fromJson(Json{{"jumpHosts", Json::array({missing})}}), JsonDecodeError)
            << key;
        // An explicit null is refused just like an absent member.
        missing[key] = nullptr;
        EXPECT_THROW((void)SSHConnectionProfile::fromJson(Json{{"jumpHosts", Json::array({missing})}}), JsonDecodeError)
            << key;
    }
    // Complete except for destinationPort, so that member alone causes the failure.
    const Json forward{{"id", Uuid::random().toString()},
                       {"kind", "local"},
                       {"bindHost", ""},
                       {"bindPort", 1},
                       {"destinationHost", "d"}};
    EXPECT_THROW((void)SSHConnectionProfile::fromJson(Json{{"portForwards", Json::array({forward})}}), JsonDecodeError);
    EXPECT_THROW((void)SSHConnectionProfile::fromJson(Json{{"environment", "Production"}}), JsonDecodeError);
    // An explicit policy wins over the production default, which only fills in for a missing one.
    EXPECT_EQ(
        SSHConnectionProfile::fromJson(Json{{"environment", "production"}, {"safetyPolicy", "inherit"}}).safetyPolicy,
        SSHSafetyConfirmationPolicy::inherit);
    // A missing id is replaced by a new random one on each read, so two reads of the same JSON are
    // not the same profile.
    EXPECT_NE(SSHConnectionProfile::fromJson(Json::object()).id, SSHConnectionProfile::fromJson(Json::object()).id);
}

// A line break in any text bound for the generated configuration would add an option line of
// its own (a ProxyCommand runs a program), so such texts are refused when read and dropped when
// normalized.
TEST(SSHConnectionProfile, controlCharactersInTextsAreRefused)
{
    const std::string injected = "web\n  ProxyCommand touch /tmp/owned";
    for (const char* key : {"name", "host", "user", "groupName"}) {
        EXPECT_THROW((void)SSHConnectionProfile::fromJson(Json{{key, injected}}), JsonDecodeError) << key;
        // The explicit length 3 keeps the NUL inside the string; built from the bare literal it
        // would end after "a" and hold no control character.
        EXPECT_THROW((void)SSHConnectionProfile::fromJson(Json{{key, std::string("a\0b", 3)}}), JsonDecodeError) << key;
        // The bytes C2 85 are UTF-8 for U+0085, a control character that a test for single bytes
        // below 0x20 would miss.
        EXPECT_THROW((void)SSHConnectionProfile::fromJson(Json{{key, "a\xc2\x85z"}}), JsonDecodeError) << key;
    }
    // One bad entry fails the whole read; the good "ok" beside it does not save the list.
    for (const char* key : {"identityFiles", "extraOptions", "startupCommands", "tags"})
        EXPECT_THROW((void)SSHConnectionProfile::fromJson(Json{{key, Json::array({"ok", "a\rb"})}}), JsonDecodeError)
            << key;
    const Json hop{{"id", Uuid::random().toString()}, {"name", ""}, {"host", injected}, {"user", ""}, {"port", 22},
                   {"identityFiles", Json::array()}};
    EXPECT_THROW((void)SSHConnectionProfile::fromJson(Json{{"jumpHosts", Json::array({hop})}}), JsonDecodeError);
    // Surrounding line breaks are trimmed as before; a tab separates words in an option line.
    EXPECT_EQ(SSHConnectionProfile::fromJson(Json{{"host", " web\n"}, {"extraOptions", Json::array({"Port\t22"})}})
                  .normalized()
                  .host,
              "web");

    // Members set directly bypass the check in fromJson, so normalized() has to catch the same
    // texts by itself.
    SSHConnectionProfile p;
    p.host = injected;
    p.user = "u\x1b[31m";
    p.identityFiles = {"~/.ssh/id\nProxyCommand x", "~/.ssh/id_ok"};
    p.extraOptions = {"Compression\tyes", "A yes\nProxyCommand x"};
    // The first hop loses its host and is dropped with it; the second only has its user emptied.
    p.jumpHosts = {SSHJumpHost{.host = "hop\x7f"}, SSHJumpHost{.host = "ok", .user = "a\nb"}};
    // Usability has to be judged before the hosts are emptied. Otherwise the dynamic forward,
    // which needs no destination, would survive with an empty bind host in place of the one given.
    p.portForwards = {SSHPortForward{.kind = SSHPortForwardKind::dynamic, .bindHost = "x\ny", .bindPort = 1080},
                      SSHPortForward{.kind = SSHPortForwardKind::local, .bindPort = 1, .destinationHost = "d\nx"}};
    const auto n = p.normalized();
    EXPECT_EQ(n.host, "");
    EXPECT_EQ(n.user, "");
    EXPECT_EQ(n.identityFiles, std::vector<std::string>{"~/.ssh/id_ok"});
    EXPECT_EQ(n.extraOptions, std::vector<std::string>{"Compression\tyes"});
    ASSERT_EQ(n.jumpHosts.size(), 1u);
    EXPECT_EQ(n.jumpHosts[0].host, "ok");
    EXPECT_EQ(n.jumpHosts[0].user, "");
    EXPECT_TRUE(n.portForwards.empty());
}

TEST(SSHConnectionProfile, editorForwardLines)
{
    // The kind is matched ignoring case and surrounding spaces, and fields after the last needed
    // one are ignored. An endpoint splits at its last colon, so "fe80::1:22" is host fe80::1 and
    // port 22. Port 70000 is kept, as clamping is left to normalized(). A needed port that reads
    // as 0 or is negative refuses the line. In refused rows the remaining columns are not
    // compared.
    struct Case {
        const char* line;
        bool reads;
        SSHPortForwardKind kind;
        const char* bindHost;
        std::int64_t bindPort;
        const char* destinationHost;
        std::int64_t destinationPort;
    } cases[] = {
        {"LOCAL|8080|db:5432", true, SSHPortForwardKind::local, "", 8080, "db", 5432},
        {"dynamic|1080", true, SSHPortForwardKind::dynamic, "", 1080, "", 0},
        {"remote|[::1]:9000|localhost:3000", true, SSHPortForwardKind::remote, "::1", 9000, "localhost", 3000},
        {"local|8080|fe80::1:22", true, SSHPortForwardKind::local, "", 8080, "fe80::1", 22},
        {" local |127.0.0.1:70000|h:1|extra", true, SSHPortForwardKind::local, "127.0.0.1", 70000, "h", 1},
        {"dynamic|0", false, SSHPortForwardKind::local, "", 0, "", 0},
        {"local|8080", false, SSHPortForwardKind::local, "", 0, "", 0},
        {"local|8080|db", false, SSHPortForwardKind::local, "", 0, "", 0},
        {"local|8080|db:", false, SSHPortForwardKind::local, "", 0, "", 0},
        {"tunnel|1|h:2", false, SSHPortForwardKind::local, "", 0, "", 0},
        {"local|[::1]|h:1", false, SSHPortForwardKind::local, "", 0, "", 0},
        {"local|+80|h:-1", false, SSHPortForwardKind::local, "", 0, "", 0},
        {"", false, SSHPortForwardKind::local, "", 0, "", 0},
    };
    for (const auto& c : cases) {
        const auto f = SSHPortForward::fromEditorLine(c.line);
        ASSERT_EQ(f.has_value(), c.reads) << c.line;
        if (!f)
            continue;
        EXPECT_EQ(f->kind, c.kind) << c.line;
        EXPECT_EQ(f->bindHost, c.bindHost) << c.line;
        EXPECT_EQ(f->bindPort, c.bindPort) << c.line;
        EXPECT_EQ(f->destinationHost, c.destinationHost) << c.line;
        EXPECT_EQ(f->destinationPort, c.destinationPort) << c.line;
    }
    EXPECT_NE(SSHPortForward::fromEditorLine("dynamic|1")->id, SSHPortForward::fromEditorLine("dynamic|1")->id);
    // After a closing bracket only a colon and port may follow; anything else loses the host too,
    // whereas a bad port after a plain host keeps the host.
    EXPECT_EQ(SSHPortForward::parseEndpoint("[::1]x"), (SSHPortForward::Endpoint{"", 0}));
    EXPECT_EQ(SSHPortForward::parseEndpoint("host:abc"), (SSHPortForward::Endpoint{"host", 0}));
}

TEST(SSHConnectionProfile, routeSummaryConfigFileAndConfirmation)
{
    SSHConnectionProfile p;
    p.user = "deploy";
    p.host = "db";
    // The hops show both label forms, a name and user@host; the one with a blank host leaves no
    // gap in the route.
    p.jumpHosts = {SSHJumpHost{.name = "bastion", .host = "b1"}, SSHJumpHost{.host = "10.0.0.5", .user = "ops"},
                   SSHJumpHost{.host = " "}};
    const auto local = L10n::string("ssh.route.local");
    // A missing key comes back as itself, so a different text shows that the table has an entry.
    EXPECT_NE(local, "ssh.route.local");
    EXPECT_EQ(p.routeSummary(), local + " -> bastion -> ops@10.0.0.5 -> deploy@db");
    // Without a host the destination is empty, but its separator is still written.
    EXPECT_EQ(SSHConnectionProfile{}.routeSummary(), local + " -> ");

    p.id = *Uuid::parse("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    EXPECT_EQ(p.configURL(), sshConfigDirectoryPath() + "/0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D.conf");

    for (const bool inherited : {false, true}) {
        EXPECT_EQ(effectiveConfirmation(SSHSafetyConfirmationPolicy::inherit, inherited), inherited);
        // Both overriding policies are tried with either inherited value, to show that it has no
        // influence.
        EXPECT_TRUE(effectiveConfirmation(SSHSafetyConfirmationPolicy::forceConfirm, inherited));
        EXPECT_FALSE(effectiveConfirmation(SSHSafetyConfirmationPolicy::disableConfirmations, inherited));
    }
    EXPECT_NE(displayName(SSHPortForwardKind::dynamic), "ssh.port_forward.kind.dynamic");
    EXPECT_NE(summary(SSHSafetyConfirmationPolicy::forceConfirm), "ssh.safety_policy.forceConfirm.summary");
}
