/*
 * These tests drive the saved SSH host list through its whole life: loading from a UserDefaults
 * file, changing hosts one at a time, and merging imported ones. They compare the profiles held in
 * memory with the JSON in the defaults, because a change has to reach both. Steps within a test
 * build on each other, so moving one alters the counts and positions expected later. Helpers
 * supply short profiles and the displayed names in list order.
 */
#include "app/features/ssh/OpenSSHConfigImporter.h"
#include "app/features/ssh/SSHConfigMaterializer.h"
#include "app/features/ssh/SSHConnectionStore.h"
#include "app/features/ssh/tests/SSHTestSupport.h"

using namespace corvane;

namespace {

// Each call gives a profile with an id of its own, so a test that wants to update a host later has
// to keep the returned object.
SSHConnectionProfile host(std::string name, std::string address, std::string user = "")
{
    SSHConnectionProfile p;
    p.name = std::move(name);
    p.host = std::move(address);
    p.user = std::move(user);
    return p;
}

// Goes by displayName(), so a host without a name shows up as user and address, such as "root@z".
std::vector<std::string> names(const SSHConnectionStore& store)
{
    std::vector<std::string> out;
    for (const auto& p : store.profiles())
        out.push_back(p.displayName());
    return out;
}

} // namespace

class SSHConnectionStoreTest : public corvane::testing::SSHTestHome {
protected:
    // Every call opens a new object on the same file, which lets a test write through one and load
    // through another.
    [[nodiscard]] std::unique_ptr<UserDefaults> defaults() const
    {
        return std::make_unique<UserDefaults>(home.defaultsFile().string());
    }
};

TEST_F(SSHConnectionStoreTest, loadsNormalizedSortedHostsAndKeepsWhatItCannotRead)
{
    using V = std::vector<std::string>;
    {
        auto d = defaults();
        SSHConnectionStore empty(*d);
        EXPECT_TRUE(empty.profiles().empty());
        EXPECT_FALSE(d->contains(SSHConnectionStore::defaultsKey)) << "nothing written before a change";
        Json list = Json::array();
        // Five readable elements with two unreadable ones after them make seven stored; the host
        // whose address is only spaces decodes but is dropped on loading.
        for (auto p : {host("beta", "b"), host("alpha", " a "), host("Alpha", "a2"), host("", "z", "root"),
                       host("blank", "   ")})
            list.push_back(p.toJson());
        // The port is text instead of a number, which makes the whole element undecodable.
        list.push_back(Json{{"host", "bad"}, {"port", "22"}});
        // A line break inside the address is refused as well; written to a config file, the rest
        // would stand there as an option line.
        list.push_back(Json{{"host", "evil\n  ProxyCommand touch /tmp/x"}});
        d->set(SSHConnectionStore::defaultsKey, list);
    }
    auto d = defaults();
    SSHConnectionStore store(*d);
    // Sorting ignores case. By plain byte order "Alpha" would come before "alpha".
    EXPECT_EQ(names(store), (V{"alpha", "Alpha", "beta", "root@z"}));
    EXPECT_EQ(store.profiles()[0].host, "a");
    ASSERT_EQ(store.undecodableElements().size(), 2u);

    // The next save keeps the unreadable elements and copies the old value aside first.
    store.upsert(host("gamma", "g"));
    const auto& saved = *d->object(SSHConnectionStore::defaultsKey);
    // Four loaded hosts plus gamma come first, then the two unreadable elements, so index 5 is the
    // first of those.
    ASSERT_EQ(saved.size(), 7u);
    EXPECT_EQ(saved[5], (Json{{"host", "bad"}, {"port", "22"}}));
    std::size_t backups = 0;
    for (const auto& entry : std::filesystem::directory_iterator(SSHConfigMaterializer::configDirectory()))
        if (entry.path().filename().string().starts_with("connectionProfiles.backup-")) {
            ++backups;
            // The copy also has seven elements, but they are the old ones: five hosts including
            // the blank one, and the two unreadable.
            EXPECT_EQ(Json::parse(readFile(entry.path())).size(), 7u);
        }
    EXPECT_EQ(backups, 1u);
    SSHConnectionStore again(*d);
    EXPECT_EQ(again.profiles().size(), 5u);
    EXPECT_EQ(again.undecodableElements().size(), 2u);
}

TEST_F(SSHConnectionStoreTest, changesAreSavedAtOnceAndKeepTheirPlaces)
{
    auto d = defaults();
    SSHConnectionStore store(*d);
    int notified = 0;
    auto connection = store.changed().connect([&] { ++notified; });

    // A blank address is turned away before anything is stored, so there is neither a write nor a
    // notification.
    store.upsert(host("blank", "  "));
    EXPECT_TRUE(store.profiles().empty());
    EXPECT_FALSE(d->contains(SSHConnectionStore::defaultsKey));
    EXPECT_EQ(notified, 0);

    auto web = host("web", "web1");
    store.upsert(web);
    store.upsert(host("db", "db1"));
    EXPECT_EQ(names(store), (std::vector<std::string>{"db", "web"}));
    // The id is unchanged, so this replaces the entry, and sorting then moves it ahead of "db".
    web.name = "a-web";
    store.upsert(web);
    EXPECT_EQ(names(store), (std::vector<std::string>{"a-web", "db"}));
    EXPECT_EQ(store.profiles()[0].id, web.id);

    const auto when = Date::fromUnixSeconds(1'700'000'000);
    const auto recorded = store.recordConnection(web, when);
    EXPECT_EQ(recorded.lastConnectedAt, when);
    EXPECT_EQ(recorded.connectionOpenCount, 1);
    // A host that is not in the list comes back normalised (" x " becomes "x") but is not added to
    // it.
    auto stranger = host(" x ", "elsewhere");
    EXPECT_EQ(store.recordConnection(stranger, when).name, "x");
    EXPECT_EQ(store.profiles().size(), 2u);

    auto stale = store.profiles()[1];
    stale.isFavorite = true; // a copy already flipped
    // The new value is the opposite of the flag in the copy passed in: that says true, so false is
    // stored. Flipping the stored false would have given true.
    store.toggleFavorite(stale);
    EXPECT_FALSE(store.profiles()[1].isFavorite);
    store.setFavorite(stale, true);
    EXPECT_TRUE(store.profiles()[1].isFavorite);
    store.clearRecent(web);
    EXPECT_EQ(store.profiles()[0].connectionOpenCount, 0);
    EXPECT_FALSE(store.profiles()[0].lastConnectedAt);

    // Removing a host also removes its generated configuration.
    (void)SSHConfigMaterializer::launchDescriptor(web);
    // launchDescriptor() writes the configuration file, so remove() has something to delete here.
    ASSERT_TRUE(std::filesystem::exists(web.configURL()));
    store.remove(web);
    EXPECT_FALSE(std::filesystem::exists(web.configURL()));
    EXPECT_EQ(names(store), std::vector<std::string>{"db"});
    EXPECT_EQ(SSHConnectionStore(*d).profiles().size(), 1u);
    // Three upserts, one recorded connection, a favourite set, a cleared history and a removal
    // make seven changes; the bound leaves the exact number open.
    EXPECT_GT(notified, 6);

    // The fixture option shows its one built-in host although these defaults still hold "db".
    SSHConnectionStore fixture(*d, {.uiTestingFixture = true});
    ASSERT_EQ(fixture.profiles().size(), 1u);
    EXPECT_EQ(fixture.profiles()[0].name, "UI Test Host");
    EXPECT_EQ(fixture.profiles()[0].tags, std::vector<std::string>{"ui-test"});
}

// Importing again updates where a saved host connects, never what the user made of it.
TEST_F(SSHConnectionStoreTest, reImportMergesConnectionFieldsAndKeepsTheUsersOwn)
{
    auto d = defaults();
    SSHConnectionStore store(*d);
    auto saved = host("Web", "old.example.com", "deploy");
    saved.isFavorite = true;
    saved.environment = TerminalEnvironmentKind::production;
    saved.safetyPolicy = SSHSafetyConfirmationPolicy::forceConfirm;
    saved.tags = {"prod"};
    saved.startupCommands = {"cd /srv"};
    store.upsert(saved);
    (void)store.recordConnection(saved, Date::fromUnixSeconds(1'700'000'000));
    store.upsert(host("", "db1", "root"));
    store.upsert(host("other", "shared", "u"));

    // Matches the saved "Web" by name without regard to case, even though address and user both
    // differ.
    auto imported = host("web", "new.example.com", "ops");
    imported.port = 2222;
    imported.extraOptions = {"ForwardAgent no"};
    // Finds the saved host without a name, whose address and user differ from these only in case.
    auto unnamedMatch = host("db1", "DB1", "ROOT");
    // Same address and user as "other", but both carry names and the names differ, so it becomes a
    // separate entry.
    auto namedDifferent = host("different", "shared", "u");
    // Counts merged and added hosts alike: two merges and one addition, with the blank address
    // left out.
    EXPECT_EQ(store.importProfiles({imported, unnamedMatch, namedDifferent, host("blank", " ")}), 3u);

    ASSERT_EQ(store.profiles().size(), 4u);
    // Looked up by id, which the merge must keep, and copied so that later imports do not change
    // it.
    const auto web = *std::find_if(store.profiles().begin(), store.profiles().end(),
                                   [&](const auto& p) { return p.id == saved.id; });
    EXPECT_EQ(web.host, "new.example.com");
    EXPECT_EQ(web.user, "ops");
    EXPECT_EQ(web.port, 2222);
    EXPECT_EQ(web.extraOptions, std::vector<std::string>{"ForwardAgent no"});
    EXPECT_EQ(web.name, "Web");
    EXPECT_TRUE(web.isFavorite);
    EXPECT_EQ(web.connectionOpenCount, 1);
    EXPECT_EQ(web.environment, TerminalEnvironmentKind::production);
    EXPECT_EQ(web.safetyPolicy, SSHSafetyConfirmationPolicy::forceConfirm);
    EXPECT_EQ(web.tags, std::vector<std::string>{"prod"});
    EXPECT_EQ(web.startupCommands, std::vector<std::string>{"cd /srv"});
    EXPECT_EQ(std::count_if(store.profiles().begin(), store.profiles().end(),
                            [](const auto& p) { return p.host == "shared"; }),
              2);

    // A copy, not a reference, so the comparison below would notice a rewrite of the stored list.
    const auto before = *d->object(SSHConnectionStore::defaultsKey);
    EXPECT_EQ(store.importProfiles({host("none", "")}), 0u);
    EXPECT_EQ(*d->object(SSHConnectionStore::defaultsKey), before);

    // The test home has no .ssh/config yet, and that is an error rather than an import of zero
    // hosts.
    EXPECT_THROW((void)store.importUserSSHConfig(), SSHConfigImportError);
    writeFile(home.root() / ".ssh/config", "Host web\n  HostName newer.example.com\n");
    EXPECT_EQ(store.importUserSSHConfig(), 1u);
    EXPECT_EQ(
        std::find_if(store.profiles().begin(), store.profiles().end(), [&](const auto& p) { return p.id == saved.id; })
            ->host,
        "newer.example.com");
}
