// Grouping and ordering of the SSH host list: favorites, at most five recent hosts, the named
// groups by title with the ungrouped hosts last.

#include "app/features/ssh/SSHProfileListGroup.h"
#include "app/model/L10n.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

SSHConnectionProfile host(std::string name, std::string group = {}, bool favorite = false,
                          std::optional<double> connected = std::nullopt, std::int64_t opened = 0)
{
    SSHConnectionProfile p;
    p.name = std::move(name);
    p.host = "h.example";
    p.groupName = std::move(group);
    p.isFavorite = favorite;
    if (connected)
        p.lastConnectedAt = Date::fromUnixSeconds(*connected);
    p.connectionOpenCount = opened;
    return p;
}

// Each group as "id: name name ...".
std::vector<std::string> layout(const std::vector<SSHConnectionProfile>& profiles)
{
    std::vector<std::string> lines;
    for (const auto& g : SSHProfileListGroup::groups(profiles)) {
        std::string line = g.id + ":";
        for (const auto& p : g.profiles)
            line += " " + p.name;
        lines.push_back(line);
    }
    return lines;
}

TEST(SSHProfileListGroup, groupsAndOrdersTheHosts)
{
    const auto ungrouped = "group:" + L10n::string("ssh.group.ungrouped");
    struct Case {
        const char* what;
        std::vector<SSHConnectionProfile> profiles;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"nothing", {}, {}},
        {"only favorites", {host("b", "", true), host("A", "", true)}, {"__favorites: A b"}},
        {"six recent: the oldest goes to its group",
         {host("r1", "", false, 1), host("r2", "", false, 2), host("r3", "", false, 3), host("r4", "", false, 4),
          host("r5", "", false, 5), host("r6", "x", false, 6)},
         {"__recent: r6 r5 r4 r3 r2", ungrouped + ": r1"}},
        {"a favorite with a connection time is a favorite only",
         {host("f", "", true, 9), host("r", "", false, 1)},
         {"__favorites: f", "__recent: r"}},
        {"same time: more opens first, then the name",
         {host("b", "", false, 5, 1), host("c", "", false, 5, 2), host("a", "", false, 5, 1)},
         {"__recent: c a b"}},
        {"titles trimmed, letter case kept apart, ungrouped last",
         {host("1", " Prod "), host("2", "Prod"), host("3", "prod"), host("4", ""), host("5", "Alpha"),
          host("6", L10n::string("ssh.group.ungrouped"))},
         {"group:Alpha: 5", "group:Prod: 1 2", "group:prod: 3", ungrouped + ": 4 6"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(layout(c.profiles), c.expected) << c.what;
}

TEST(SSHProfileListGroup, namesThatDifferInCaseAreOrderedByDestinationThenId)
{
    auto a = host("web", "", true);
    auto b = host("WEB", "", true);
    a.user = "zed";
    b.user = "amy";
    auto groups = SSHProfileListGroup::groups({a, b});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].profiles[0].user, "amy");

    b.user = a.user;
    const bool aFirst = a.id.toString() < b.id.toString();
    groups = SSHProfileListGroup::groups({a, b});
    EXPECT_EQ(groups[0].profiles[0].id, aFirst ? a.id : b.id);
    groups = SSHProfileListGroup::groups({b, a});
    EXPECT_EQ(groups[0].profiles[0].id, aFirst ? a.id : b.id);
    EXPECT_EQ(groups[0].name, L10n::string("ssh.group.favorites"));
}

TEST(SSHProfileListGroup, theRecentGroupHoldsTheNewestOfTheHostsItIsGiven)
{
    std::vector<SSHConnectionProfile> all;
    for (int i = 1; i <= 8; ++i)
        all.push_back(host("h" + std::to_string(i), "", false, i));
    // A search that matched only the three oldest.
    const std::vector<SSHConnectionProfile> matched(all.begin(), all.begin() + 3);
    EXPECT_EQ(layout(matched), std::vector<std::string>{"__recent: h3 h2 h1"});
    EXPECT_EQ(layout(all).front(), "__recent: h8 h7 h6 h5 h4");
}

} // namespace
