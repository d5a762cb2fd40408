#include "app/features/ssh/SSHConfigMaterializer.h"
#include "app/features/ssh/SSHProfilesSectionModel.h"
#include "app/features/ssh/tests/SSHTestSupport.h"
#include "app/model/L10n.h"
#include "runtime-core/text/UnicodeText.h"

#include <sys/stat.h>

using namespace corvane;

namespace {

SSHConnectionProfile savedHost(std::string name, std::string address, std::vector<std::string> tags = {})
{
    SSHConnectionProfile p;
    p.name = std::move(name);
    p.host = std::move(address);
    p.tags = std::move(tags);
    return p;
}

std::vector<std::string> displayNamesOf(const std::vector<SSHConnectionProfile>& profiles)
{
    std::vector<std::string> out;
    for (const auto& p : profiles)
        out.push_back(p.displayName());
    return out;
}

} // namespace

class SSHProfilesSectionModelTest : public corvane::testing::SSHTestHome {
protected:
    SSHProfilesSectionModelTest()
        : defaults_(home.defaultsFile().string()), store_(defaults_),
          model_(store_, {.openSSHTab = [this](const SSHConnectionProfile& p) { opened_.push_back(p); },
                          .writePasteboard = [this](const std::string& t) { pasteboard_.push_back(t); },
                          .openURL = [this](const std::string& url) { return url == openable_; },
                          .beep = [this] { ++beeps_; },
                          .now = [] { return Date::fromReferenceSeconds(800'000'000); }})
    {}

    SSHConnectionProfile add(SSHConnectionProfile p)
    {
        store_.upsert(p);
        return p;
    }

    UserDefaults defaults_;
    SSHConnectionStore store_;
    SSHProfilesSectionModel model_;
    std::vector<SSHConnectionProfile> opened_;
    std::vector<std::string> pasteboard_;
    std::string openable_ = "http://localhost:8080";
    int beeps_ = 0;
};

TEST_F(SSHProfilesSectionModelTest, theSearchAndTheTagFilterTheStoredHostsInStoreOrder)
{
    auto web = savedHost("web", "web1.example.com", {"ops"});
    web.environment = TerminalEnvironmentKind::production;
    add(web);
    auto db = savedHost("db", "db.internal", {"Ops", "db"});
    db.isFavorite = true;
    add(db);
    auto cache = savedHost("cache", "cache.internal");
    cache.lastConnectedAt = Date::fromReferenceSeconds(1000);
    add(cache);

    using V = std::vector<std::string>;
    const std::string production = L10n::string("environment.production.name");
    const struct {
        std::string search;
        std::optional<std::string> tag;
        V expected;
    } cases[] = {
        {"   ", std::nullopt, V{"cache", "db", "web"}},
        {"WEB1", std::nullopt, V{"web"}},
        {"web1 " + text::lowercased(production).substr(0, 4), std::nullopt, V{"web"}},
        {"internal", std::nullopt, V{"cache", "db"}},
        {"star", std::nullopt, V{"db"}},
        {"favorite", std::nullopt, V{"db"}},
        {"recent", std::nullopt, V{"cache"}},
        {"", "OPS", V{"db", "web"}},
        {"internal", "ops", V{"db"}},
        {"nothing-matches", std::nullopt, V{}},
    };
    for (const auto& c : cases) {
        model_.setSearchText(c.search);
        model_.selectTag(c.tag);
        EXPECT_EQ(displayNamesOf(model_.filteredProfiles()), c.expected)
            << "'" << c.search << "' " << c.tag.value_or("-");
    }
}

TEST_F(SSHProfilesSectionModelTest, tagChipsComeFromEveryStoredHostOneSpellingEach)
{
    EXPECT_EQ(model_.tagChips().size(), 1u) << "only the all-tags chip without tags";
    add(savedHost("a", "a", {"web", "Prod"}));
    add(savedHost("b", "b", {"prod", "DB"}));
    add(savedHost("c", "c", {"db", "api"}));
    EXPECT_EQ(model_.availableTags(), (std::vector<std::string>{"api", "DB", "Prod", "web"}));
    const auto chips = model_.tagChips();
    ASSERT_EQ(chips.size(), 5u);
    EXPECT_EQ(chips[0], (SSHProfileTagChip{std::nullopt, L10n::string("ssh.tags.all")}));
    EXPECT_EQ(chips[2].title, "#DB");

    // Hidden hosts still give their chips; a tag of other letter case filters but is not selected.
    model_.setSearchText("a");
    model_.selectTag("prod");
    EXPECT_EQ(model_.tagChips().size(), 5u);
    EXPECT_EQ(displayNamesOf(model_.filteredProfiles()), (std::vector<std::string>{"a"}));
    EXPECT_FALSE(model_.isSelected(chips[3])) << chips[3].title;
    model_.selectTag(chips[3].tag);
    EXPECT_TRUE(model_.isSelected(chips[3]));
    model_.selectTag(chips[3].tag);
    EXPECT_TRUE(model_.isSelected(chips[3])) << "choosing the selected chip keeps it";
    model_.selectTag(chips[0].tag);
    EXPECT_TRUE(model_.isSelected(chips[0]));
}

TEST_F(SSHProfilesSectionModelTest, collapsingRemembersTheGroupsShownAtThatMoment)
{
    auto a = savedHost("a", "a");
    a.groupName = "Alpha";
    auto b = savedHost("b", "b");
    b.groupName = "Beta";
    add(a);
    add(b);
    model_.setSearchText("alpha");
    ASSERT_EQ(model_.profileGroups().size(), 1u);
    model_.collapseAllGroups();
    EXPECT_EQ(model_.collapsedProfileGroups(), (std::set<std::string>{"group:Alpha"}));
    // A group shown later starts expanded; the collapsed one stays collapsed.
    model_.clearSearch();
    EXPECT_TRUE(model_.isCollapsed("group:Alpha"));
    EXPECT_FALSE(model_.isCollapsed("group:Beta"));
    model_.toggleGroup("group:Beta");
    model_.toggleGroup("group:Alpha");
    EXPECT_EQ(model_.collapsedProfileGroups(), (std::set<std::string>{"group:Beta"}));
    model_.expandAllGroups();
    EXPECT_TRUE(model_.collapsedProfileGroups().empty());
}

TEST_F(SSHProfilesSectionModelTest, connectRecordsTheConnectionAndOpensATabWithTheRecordedHost)
{
    const auto a = add(savedHost("a", "a"));
    auto b = savedHost("b", "b");
    b.groupName = "Team";
    add(b);
    model_.connect(b);
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0].connectionOpenCount, 1);
    EXPECT_EQ(opened_[0].lastConnectedAt, Date::fromReferenceSeconds(800'000'000));
    const auto groups = model_.profileGroups();
    ASSERT_FALSE(groups.empty());
    EXPECT_EQ(groups[0].id, SSHProfileListGroup::recentID);
    EXPECT_EQ(displayNamesOf(groups[0].profiles), (std::vector<std::string>{"b"}));
    EXPECT_TRUE(model_.importMessage().empty()) << "connecting writes no status";

    // A host no longer stored still opens, normalized.
    auto gone = savedHost(" gone ", " g ");
    model_.connect(gone);
    ASSERT_EQ(opened_.size(), 2u);
    EXPECT_EQ(opened_[1].host, "g");
    EXPECT_EQ(store_.profiles().size(), 2u);
}

TEST_F(SSHProfilesSectionModelTest, copyActionsWriteOneTextAndTheirStatus)
{
    auto p = savedHost("web", "web1");
    p.portForwards = {SSHPortForward{
        .kind = SSHPortForwardKind::local, .bindPort = 8080, .destinationHost = "db", .destinationPort = 5432}};
    add(p);
    model_.copyConfiguration(p);
    ASSERT_EQ(pasteboard_.size(), 1u);
    EXPECT_EQ(pasteboard_.back(), SSHConfigMaterializer::copyableConfigText(p));
    EXPECT_EQ(model_.importMessage(), L10n::format("ssh.copy_config.copied", {std::string("web")}));

    model_.copySSHCommand(p);
    ASSERT_EQ(pasteboard_.size(), 2u);
    EXPECT_NE(pasteboard_.back().find("-F " + p.normalized().configURL() + " "), std::string::npos)
        << pasteboard_.back();
    EXPECT_EQ(model_.importMessage(), L10n::format("ssh.copy_command.copied", {std::string("web")}));
    EXPECT_TRUE(std::filesystem::exists(p.normalized().configURL())) << "the command's configuration is written";

    model_.copyPortForwards(p);
    EXPECT_EQ(pasteboard_.back(), portForwardCopyText(p));
    model_.copyPortForwardEntry("socks5://localhost:1080");
    EXPECT_EQ(pasteboard_.back(), "socks5://localhost:1080");
    EXPECT_EQ(model_.importMessage(),
              L10n::format("ssh.copy_port_forward_entry.copied", {std::string("socks5://localhost:1080")}));

    // Without forwards nothing happens at all.
    const auto count = pasteboard_.size();
    const auto message = model_.importMessage();
    model_.copyPortForwards(savedHost("plain", "plain"));
    EXPECT_EQ(pasteboard_.size(), count);
    EXPECT_EQ(model_.importMessage(), message);
}

TEST_F(SSHProfilesSectionModelTest, aCommandWhoseConfigurationCannotBeWrittenCopiesNothing)
{
    const auto p = add(savedHost("web", "web1"));
    // The folder of the generated configurations cannot be made: a file stands in its place.
    const std::filesystem::path folder = sshConfigDirectoryPath();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder.parent_path());
    writeFile(folder, "not a folder");
    model_.copySSHCommand(p);
    EXPECT_TRUE(pasteboard_.empty());
    const std::string prefix = L10n::format("ssh.copy_command.failed", {std::string()});
    EXPECT_EQ(model_.importMessage().rfind(prefix, 0), 0u) << model_.importMessage();
    EXPECT_GT(model_.importMessage().size(), prefix.size()) << "the error is named";
}

TEST_F(SSHProfilesSectionModelTest, openingAForwardAddressReportsWhatThePlatformDid)
{
    const struct {
        std::string address;
        const char* key;
        int beeps;
    } cases[] = {
        {"http://localhost:8080", "ssh.open_port_forward_entry.opened", 0},
        {"http://localhost:9", "ssh.open_port_forward_entry.failed", 1},
    };
    for (const auto& c : cases) {
        beeps_ = 0;
        model_.openPortForwardEntry(c.address);
        EXPECT_EQ(model_.importMessage(), L10n::format(c.key, {c.address}));
        EXPECT_EQ(beeps_, c.beeps) << c.address;
    }
}

TEST_F(SSHProfilesSectionModelTest, theImportReportsItsCountOrItsError)
{
    model_.importOpenSSHConfig();
    const std::string failed = L10n::format("ssh.import.failed", {std::string()});
    EXPECT_EQ(model_.importMessage().rfind(failed, 0), 0u) << model_.importMessage();
    EXPECT_TRUE(store_.profiles().empty());

    writeFile(home.root() / ".ssh" / "config", "Host one\n  HostName 10.0.0.1\nHost two\n  HostName 10.0.0.2\n"
                                               "Host three\n  HostName 10.0.0.3\n");
    model_.importOpenSSHConfig();
    EXPECT_EQ(model_.importMessage(), L10n::format("ssh.import.success", {std::int64_t{3}}));
    EXPECT_EQ(store_.profiles().size(), 3u);
    writeFile(home.root() / ".ssh" / "config", "Host *\n  ServerAliveInterval 10\n");
    model_.importOpenSSHConfig();
    EXPECT_EQ(model_.importMessage(), L10n::string("ssh.import.none"));
    EXPECT_EQ(store_.profiles().size(), 3u);
}

TEST_F(SSHProfilesSectionModelTest, theSheetsOpenOnTheirStateAndSavingKeepsTheHistory)
{
    int changes = 0;
    auto connection = model_.changed.connect([&] { ++changes; });
    model_.addProfile();
    ASSERT_TRUE(model_.editingProfile());
    EXPECT_TRUE(model_.editingProfile()->host.empty());
    model_.cancelEditing();
    EXPECT_FALSE(model_.editingProfile());
    EXPECT_TRUE(store_.profiles().empty()) << "cancelling stores nothing";

    auto p = savedHost("web", "web1");
    p.isFavorite = true;
    p.lastConnectedAt = Date::fromReferenceSeconds(5000);
    p.connectionOpenCount = 4;
    add(p);
    model_.edit(store_.profiles()[0]);
    auto edited = *model_.editingProfile();
    edited.name = "web renamed";
    model_.saveEditing(edited);
    EXPECT_FALSE(model_.editingProfile());
    ASSERT_EQ(store_.profiles().size(), 1u);
    EXPECT_EQ(store_.profiles()[0].name, "web renamed");
    EXPECT_TRUE(store_.profiles()[0].isFavorite);
    EXPECT_EQ(store_.profiles()[0].connectionOpenCount, 4);

    model_.openConfigPreview(p);
    model_.openDiagnosticPlan(p);
    EXPECT_EQ(model_.configPreviewProfile()->id, p.id);
    EXPECT_EQ(model_.diagnosticProfile()->id, p.id);
    model_.closeConfigPreview();
    model_.closeDiagnosticPlan();
    EXPECT_FALSE(model_.configPreviewProfile());
    EXPECT_FALSE(model_.diagnosticProfile());
    EXPECT_EQ(changes, 8);
}

TEST_F(SSHProfilesSectionModelTest, theTooltipListsItsLinesInOrderAndSkipsTheMissingOnes)
{
    auto plain = savedHost("plain", "h1");
    plain.keepAliveEnabled = false;
    plain.connectionReuseEnabled = false;
    plain.automaticReconnectEnabled = false;
    EXPECT_EQ(SSHProfilesSectionModel::routeSymbol(plain), "network");
    const auto capabilities = capabilitySummary(plain);
    std::string expected = "plain\nh1";
    if (!capabilities.empty())
        expected += "\n" + capabilities;
    EXPECT_EQ(SSHProfilesSectionModel::hostRowTooltip(plain, healthSummary(plain)), expected);
    EXPECT_EQ(SSHProfilesSectionModel::tagLine(plain), "");

    auto routed = savedHost("routed", "target", {"ops", "db"});
    routed.jumpHosts = {SSHJumpHost{.host = "gw"}};
    routed.identityFiles = {(home.root() / "missing_key").string()};
    routed.lastConnectedAt = Date::fromReferenceSeconds(9000);
    routed.connectionOpenCount = 2;
    routed.portForwards = {SSHPortForward{.kind = SSHPortForwardKind::dynamic, .bindPort = 1080}};
    EXPECT_EQ(SSHProfilesSectionModel::routeSymbol(routed), "point.3.connected.trianglepath.dotted");
    EXPECT_EQ(SSHProfilesSectionModel::tagLine(routed), "#db #ops");
    const auto health = healthSummary(routed);
    ASSERT_TRUE(health.hasFindings());
    const auto tooltip = SSHProfilesSectionModel::hostRowTooltip(routed, health);
    std::vector<std::string> lines{"routed",
                                   L10n::format("ssh.tooltip_route", {routed.routeSummary()}),
                                   *recentSummary(routed),
                                   capabilitySummary(routed),
                                   health.summaryText(),
                                   portForwardCopyText(routed)};
    std::string joined;
    for (const auto& line : lines)
        joined += (joined.empty() ? "" : "\n") + line;
    EXPECT_EQ(tooltip, joined);
}
