#include "app/features/ssh/SSHProfileTexts.h"

#include "app/model/L10n.h"

#include <gtest/gtest.h>

using namespace corvane;
using K = SSHPortForwardKind;

namespace {

SSHPortForward forward(K kind, std::string bindHost, std::int64_t bindPort, std::string destination = "",
                       std::int64_t destinationPort = 0)
{
    return SSHPortForward{Uuid::random(), kind, std::move(bindHost), bindPort, std::move(destination), destinationPort};
}

} // namespace

TEST(SSHPortForwardTexts, endpointsAddressesAndEditorLines)
{
    const auto localhost = L10n::string("ssh.port_forward.localhost");
    struct Case {
        SSHPortForward forward;
        const char* bind;
        std::optional<std::string> access;
        const char* editor;
    } cases[] = {
        {forward(K::local, "", 8080, "db", 5432), ":8080", "http://localhost:8080", "local|8080|db:5432"},
        {forward(K::local, "", 8443, "web", 443), ":8443", "https://localhost:8443", "local|8443|web:443"},
        {forward(K::local, "", 8443, "web", 8443), ":8443", "http://localhost:8443", "local|8443|web:8443"},
        {forward(K::local, "0.0.0.0", 8080, "h", 1), "0.0.0.0:8080", "http://localhost:8080", "local|0.0.0.0:8080|h:1"},
        {forward(K::local, "::", 8080, "h", 1), "[::]:8080", "http://localhost:8080", "local|[::]:8080|h:1"},
        {forward(K::local, "::1", 8080, "fe80::1", 80), "[::1]:8080", "http://[::1]:8080",
         "local|[::1]:8080|[fe80::1]:80"},
        {forward(K::local, "[::1]", 70000, "h", -5), "[::1]:65535", "http://[::1]:65535", "local|[::1]:65535|h:1"},
        {forward(K::remote, "0.0.0.0", 9000, "localhost", 3000), "0.0.0.0:9000", std::nullopt,
         "remote|0.0.0.0:9000|localhost:3000"},
        {forward(K::dynamic, "", 1080), ":1080", "socks5://localhost:1080", "dynamic|1080"},
    };
    for (const auto& c : cases) {
        const auto& f = c.forward;
        const std::string bind = c.bind;
        EXPECT_EQ(bindEndpointText(f), bind.starts_with(":") ? localhost + bind : bind) << c.editor;
        EXPECT_EQ(accessURLString(f), c.access) << c.editor;
        EXPECT_EQ(editorLine(f), c.editor);
        const auto back = SSHPortForward::fromEditorLine(editorLine(f));
        ASSERT_TRUE(back) << c.editor;
        EXPECT_EQ(editorLine(*back), c.editor) << "the editor reads its own lines back";
    }
    const auto dynamic = forward(K::dynamic, "", 1080);
    EXPECT_EQ(destinationEndpointText(dynamic), std::nullopt);
    EXPECT_EQ(previewDestinationText(dynamic), L10n::string("ssh.port_forward.preview.socks"));
    EXPECT_EQ(summaryText(dynamic), L10n::format("ssh.port_forward.summary.dynamic", {localhost + ":1080"}));
    const auto remote = forward(K::remote, "", 9000, "localhost", 3000);
    EXPECT_EQ(previewAccessText(remote), L10n::string("ssh.port_forward.preview.no_local_entry"));
    EXPECT_EQ(summaryText(remote),
              L10n::format("ssh.port_forward.summary.remote", {localhost + ":9000", "localhost:3000"}));
}

TEST(SSHPortForwardTexts, profileListsAndCopyText)
{
    SSHConnectionProfile p;
    p.host = "h";
    EXPECT_EQ(portForwardCopyText(p), "");
    p.portForwards = {forward(K::local, "", 8080, "db", 5432), forward(K::local, "localhost", 8080, "web", 80),
                      forward(K::local, "", 1, " ", 2), forward(K::dynamic, "", 8080),
                      forward(K::remote, "", 9000, "x", 1)};
    EXPECT_EQ(effectivePortForwards(p).size(), 4u);
    const auto entries = portForwardAccessEntries(p);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id(), "local|http://localhost:8080");
    EXPECT_TRUE(entries[0].canOpenInBrowser());
    EXPECT_EQ(entries[1].id(), "dynamic|socks5://localhost:8080");
    EXPECT_FALSE(entries[1].canOpenInBrowser());
    const auto summaries = portForwardSummaries(p);
    ASSERT_EQ(summaries.size(), 4u);
    EXPECT_EQ(portForwardCopyText(p), summaries[0] + "\n" + summaries[1] + "\n" + summaries[2] + "\n" + summaries[3]
                                          + "\n\n" + L10n::string("ssh.port_forward.access") + "\n" + entries[0].label()
                                          + "\n" + entries[1].label());
    p.portForwards = {forward(K::remote, "", 9000, "x", 1)};
    EXPECT_EQ(portForwardCopyText(p), portForwardSummaries(p)[0]);
}

TEST(SSHProfileTexts, searchMatchesEveryWordInSomeTerm)
{
    SSHConnectionProfile p;
    p.name = "Billing API";
    p.host = "api.internal";
    p.user = "deploy";
    p.groupName = "payments";
    p.tags = {"#Prod", "eu"};
    p.jumpHosts = {SSHJumpHost{Uuid::random(), "gate", " ", "", 22, {}}};
    struct Case {
        const char* search;
        std::optional<std::string> tag;
        bool matches;
    } cases[] = {
        {"", std::nullopt, true},
        {" \n\t", std::nullopt, true},
        {"PAYMENTS api.int", std::nullopt, true},
        {"payments nowhere", std::nullopt, false},
        {"gate", std::nullopt, true},
        {"deploy@api", std::nullopt, true},
        {"", std::string("prod"), true},
        {"", std::string("#prod"), false},
        {"billing", std::string("staging"), false},
        {"favorite", std::nullopt, false},
        {"recent", std::nullopt, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matches(p, c.search, c.tag), c.matches) << c.search << " / " << c.tag.value_or("-");
    p.isFavorite = true;
    p.lastConnectedAt = Date::fromUnixSeconds(1'700'000'000);
    EXPECT_TRUE(matches(p, "star recent", std::nullopt));
    EXPECT_FALSE(matches(SSHConnectionProfile{}, "", std::string("prod")));

    EXPECT_EQ(groupTitle(p), "payments");
    p.groupName = "  ";
    EXPECT_EQ(groupTitle(p), L10n::string("ssh.group.ungrouped"));
    EXPECT_EQ(recentSummary(SSHConnectionProfile{}), std::nullopt);
    p.connectionOpenCount = 1;
    const auto recent = recentSummary(p);
    ASSERT_TRUE(recent);
    EXPECT_NE(recent->find('1'), std::string::npos) << *recent;
}

TEST(SSHProfileTexts, capabilityLinesFollowTheSwitchesAndTheUsersOwnOptions)
{
    SSHConnectionProfile p;
    p.host = "h";
    auto lines = capabilityLines(p);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], L10n::format("ssh.capability.keep_alive.enabled", {std::int64_t{30}, std::int64_t{6}}));
    EXPECT_EQ(lines[1], L10n::format("ssh.capability.reuse.enabled", {std::int64_t{10}}));
    EXPECT_EQ(lines[2], L10n::format("ssh.capability.reconnect.enabled", {std::int64_t{3}, std::int64_t{3}}));

    p.keepAliveEnabled = false;
    p.extraOptions = {"ServerAliveInterval=15", "# ControlMaster no"};
    p.automaticReconnectAttempts = 0;
    p.portForwards = {forward(K::local, "", 1, "", 2)};
    lines = capabilityLines(p);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], L10n::string("ssh.capability.keep_alive.manual"));
    EXPECT_EQ(lines[1], L10n::format("ssh.capability.reuse.enabled", {std::int64_t{10}}));
    EXPECT_EQ(lines[2], L10n::string("ssh.capability.reconnect.disabled"));

    p.extraOptions = {"ControlPath none", "ExitOnForwardFailure no"};
    p.portForwards.push_back(forward(K::dynamic, "", 1080));
    lines = capabilityLines(p);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], L10n::string("ssh.capability.reuse.manual"));
    EXPECT_EQ(lines[3], L10n::string("ssh.capability.forward_failure.manual"));
    EXPECT_EQ(capabilitySummary(p), L10n::string("ssh.capability.summary") + "\n" + lines[0] + "\n" + lines[1] + "\n"
                                        + lines[2] + "\n" + lines[3]);
}
