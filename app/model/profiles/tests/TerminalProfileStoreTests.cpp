/*
 * Checks the profile value (normalization, display names, JSON form) and the store that keeps the
 * profile list in a defaults file. Tests that need existing data seed the file before building the
 * store, then act on the store and compare its list in memory with the JSON on disk. The two are
 * checked separately because they can differ: loading a list does not rewrite it, and a refused
 * write leaves the change in memory only. The recurring rules are that one profile is the default,
 * that it cannot be deleted, and that changes sort the list.
 */
#include "app/model/L10n.h"
#include "app/model/profiles/TerminalProfileStore.h"
#include "common/Log.h"
#include "common/tests/TemporaryHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <fstream>
#include <sstream>

using namespace corvane;
using Json = UserDefaults::Json;

namespace {

// Gives each test a fresh temporary home, a defaults object made on demand and direct access to
// the stored JSON. A reference from defaults() ends with the next seed(), so call seed() first and
// build the store under test after it.
class ProfileStoreTest : public ::testing::Test {
protected:
    UserDefaults& defaults()
    {
        // Made on first use, so that a test can put data into the file before anything opens it.
        if (!defaults_)
            defaults_ = std::make_unique<UserDefaults>(home.defaultsFile());
        return *defaults_;
    }
    void seed(const Json& value)
    {
        // Writes through a separate short-lived object, so the file is laid out just as
        // UserDefaults lays it out.
        UserDefaults(home.defaultsFile()).set(TerminalProfileStore::storageKey, value);
        // Drops the shared object, so that the next defaults() call opens the seeded file instead
        // of handing out one made before it.
        defaults_.reset();
    }
    // Reads the file itself rather than asking UserDefaults, so it shows what really reached the
    // disk. A missing file and a missing key both give a null value; text that is not JSON makes
    // the parse throw.
    [[nodiscard]] Json stored() const
    {
        std::ifstream in(home.defaultsFile());
        if (!in)
            return Json();
        std::stringstream text;
        text << in.rdbuf();
        return Json::parse(text.str()).value(std::string(TerminalProfileStore::storageKey), Json());
    }
    // Each call makes a new id, so two profiles with the same name are still different ones; copy
    // a profile to get a duplicate id.
    static TerminalProfile named(const std::string& name)
    {
        TerminalProfile p;
        p.id = Uuid::random();
        p.name = name;
        return p;
    }
    // Keeps the order of the store, which the sorting tests rely on.
    static std::vector<std::string> names(const TerminalProfileStore& store)
    {
        std::vector<std::string> out;
        for (const auto& p : store.profiles())
            out.push_back(p.name);
        return out;
    }

    // Declared before defaults_ and therefore destroyed after it, so the file's directory outlives
    // the object that uses it.
    corvane::testing::TemporaryHome home;

private:
    std::unique_ptr<UserDefaults> defaults_;
};

// One id in both letter cases: the lower case form is fed in, the upper case form is what must
// come out.
const char* const lowerId = "0f8fad5b-d9cb-469f-a165-70867728950e";
const char* const upperId = "0F8FAD5B-D9CB-469F-A165-70867728950E";

} // namespace

// Names are matched with their letter case, so "Fish" gives no value although "fish" does.
TEST(TerminalProfile, enumerationsAndTitles)
{
    EXPECT_EQ(fromString<ProfileShellKind>("fish"), ProfileShellKind::fish);
    EXPECT_FALSE(fromString<ProfileShellKind>("Fish"));
    EXPECT_EQ(fromString<PromptStyle>("twoLine"), PromptStyle::twoLine);
    EXPECT_EQ(titleKey(ProfileShellKind::login), "profile.shell.login");
    EXPECT_EQ(titleKey(PromptStyle::twoLine), "profile.prompt.twoLine");
}

// Trimming differs by field. Name, shell path and directory lose newlines too, while environment
// keys and commands lose only spaces and tabs, so "NL\n" and "echo a\n" keep theirs. Environment
// values are left alone. A key that is blank or contains '=' is dropped with its value, and so is
// a blank command.
TEST(TerminalProfile, normalizationTrimsNamesCommandsAndTexts)
{
    TerminalProfile p;
    p.name = "  Work \n";
    p.customShellPath = " /bin/zsh\t";
    p.environment = {{" PATH ", "/a = b "}, {"\tX", "1"}, {"A=B", "2"}, {"  ", "3"}, {"NL\n", "4"}};
    p.startupCommands = {"  ls  ", "", "   ", "echo a\n"};
    p.workingDirectory = " ~/src ";
    const auto n = p.normalized();
    EXPECT_EQ(n.name, "Work");
    EXPECT_EQ(n.customShellPath, "/bin/zsh");
    EXPECT_EQ(n.workingDirectory, "~/src");
    EXPECT_EQ(n.environment, (std::map<std::string, std::string>{{"PATH", "/a = b "}, {"X", "1"}, {"NL\n", "4"}}));
    EXPECT_EQ(n.startupCommands, (std::vector<std::string>{"ls", "echo a\n"}));
}

TEST(TerminalProfile, defaultShellSettingsAndDisplayNames)
{
    TerminalProfile p;
    // A blank key would be dropped by normalization and so does not count as a setting. Neither
    // does the custom path below while the shell is still the login shell.
    p.environment = {{"  ", "x"}};
    p.customShellPath = "/opt/bin/nu";
    p.name = " \t";
    EXPECT_TRUE(p.usesDefaultShellSettings());
    EXPECT_EQ(p.displayName(), L10n::string("profile.untitled"));
    // Makes sure the title is a real text and not just its key, which the comparison above could
    // not tell.
    EXPECT_NE(p.displayName(), "profile.untitled");
    p.startupCommands = {"ls"};
    EXPECT_FALSE(p.usesDefaultShellSettings());
    const auto d = TerminalProfile::builtInDefault();
    EXPECT_TRUE(d.isDefault);
    EXPECT_EQ(d.name, L10n::string("profile.default.name"));
    // Each call makes a profile with a new id, so the id of a store's default must be taken from
    // the store and not from a second call.
    EXPECT_NE(d.id, TerminalProfile::builtInDefault().id);
}

TEST(TerminalProfile, jsonFormWritesEveryKeyAndReadsLeniently)
{
    TerminalProfile p;
    p.id = *Uuid::parse(lowerId);
    p.name = "Work";
    p.shell = ProfileShellKind::custom;
    p.environment = {{"TOKEN", "x=y"}};
    p.sortIndex = 7;
    const Json json = p.toJson();
    EXPECT_EQ(json["id"], upperId);
    EXPECT_EQ(json.size(), 12u);
    EXPECT_EQ(json["shell"], "custom");
    EXPECT_EQ(json["environment"], Json({{"TOKEN", "x=y"}}));
    EXPECT_EQ(json["startupCommands"], Json::array());
    EXPECT_EQ(TerminalProfile::fromJson(json), p);

    // Absent and null fields take their defaults and the unknown key "future" is ignored.
    const auto sparse = TerminalProfile::fromJson({{"id", lowerId}, {"name", nullptr}, {"future", 1}});
    EXPECT_EQ(sparse.id.toString(), upperId);
    EXPECT_EQ(sparse.name, "");
    EXPECT_EQ(sparse.shell, ProfileShellKind::login);
    // Without an id each read makes up another one, so the same JSON does not give equal profiles
    // twice.
    EXPECT_NE(TerminalProfile::fromJson(Json::object()).id, TerminalProfile::fromJson(Json::object()).id);

    // A field that is present with the wrong type or an unknown name is an error, unlike an absent
    // one. Nothing is converted: "3" is not taken as a number, nor 1 as a boolean.
    for (const Json& bad : {Json{{"shell", "Zsh"}}, Json{{"sortIndex", "3"}}, Json{{"environment", {{"A", 1}}}},
                            Json{{"startupCommands", "ls"}}, Json{{"isDefault", 1}}, Json{{"id", "nope"}}})
        EXPECT_THROW(TerminalProfile::fromJson(bad), JsonDecodeError) << bad.dump();
}

TEST_F(ProfileStoreTest, anEmptyStoreHoldsOneBuiltInDefaultInMemoryOnly)
{
    TerminalProfileStore store(defaults());
    ASSERT_EQ(store.profiles().size(), 1u);
    EXPECT_TRUE(store.profiles()[0].isDefault);
    EXPECT_EQ(store.profiles()[0].name, L10n::string("profile.default.name"));
    // Building the store must not create the file; only a change writes.
    EXPECT_FALSE(std::filesystem::exists(home.defaultsFile()));

    seed(Json::array());
    TerminalProfileStore fromEmptyArray(defaults());
    EXPECT_EQ(fromEmptyArray.profiles().size(), 1u);
    EXPECT_EQ(stored(), Json::array()) << "the stored empty array is left alone";
}

TEST_F(ProfileStoreTest, storedIdsAreReadInEitherCaseAndWrittenUpperCase)
{
    seed(Json::array({{{"id", lowerId}, {"name", "Work"}, {"isDefault", true}}}));
    TerminalProfileStore store(defaults());
    ASSERT_EQ(store.profiles().size(), 1u);
    EXPECT_EQ(store.profiles()[0].id.toString(), upperId);
    // Any change rewrites the whole list. That is what turns the stored id into upper case and
    // fills in the keys the seeded object lacked.
    store.upsert(named("Other"));
    const Json s = stored();
    ASSERT_TRUE(s.is_array());
    EXPECT_EQ(s[0]["id"], upperId);
    EXPECT_EQ(s[0].size(), 12u) << "every key is written";
    // The seeded profile had no index and counts as 0, so the new one gets 0 + 1 = 1.
    EXPECT_EQ(s[1]["sortIndex"], 1);
}

TEST_F(ProfileStoreTest, anObjectWithoutIdGetsANewIdAtEveryStart)
{
    // The made-up id is not written back on loading, so the second store finds the same object
    // without an id and makes another.
    seed(Json::array({{{"name", "Anon"}}}));
    const auto first = TerminalProfileStore(defaults()).profiles()[0].id;
    const auto second = TerminalProfileStore(defaults()).profiles()[0].id;
    EXPECT_NE(first, second);
}

TEST_F(ProfileStoreTest, oneUnreadableObjectDiscardsTheListUntilTheNextWrite)
{
    // The first object is fine and only the second has an unknown shell, yet the good one is not
    // kept either.
    const Json bad = Json::array({{{"id", lowerId}, {"name", "Good"}}, {{"name", "Bad"}, {"shell", "tcsh"}}});
    seed(bad);
    TerminalProfileStore store(defaults());
    ASSERT_EQ(store.profiles().size(), 1u);
    EXPECT_EQ(store.profiles()[0].name, L10n::string("profile.default.name"));
    EXPECT_EQ(stored(), bad);
    // The write replaces the unreadable list with what is in memory: the built-in default and
    // "New". The profile "Good" is gone from the file after this.
    store.upsert(named("New"));
    EXPECT_EQ(stored().size(), 2u);
}

TEST_F(ProfileStoreTest, theDefaultProfileCannotBeDeleted)
{
    TerminalProfileStore store(defaults());
    const auto builtIn = store.defaultProfile();
    int published = 0;
    // Subscribing calls the function at once, so the count starts at 1 and later checks compare
    // against that.
    auto c = store.subscribe([&](const auto&) { ++published; });
    EXPECT_EQ(published, 1) << "the current list on subscription";
    store.deleteProfile(builtIn.id);
    EXPECT_EQ(published, 1) << "no change, no publication";
    EXPECT_FALSE(std::filesystem::exists(home.defaultsFile())) << "no write";
    EXPECT_EQ(store.profiles().size(), 1u);

    // Only the default's own id is turned away early. An unknown id takes the normal path, which
    // removes nothing but still publishes and saves.
    store.deleteProfile(Uuid::random());
    EXPECT_GT(published, 1) << "an unknown id still publishes";
    EXPECT_EQ(stored().size(), 1u) << "and rewrites the stored value";
}

TEST_F(ProfileStoreTest, upsertAppendsReplacesAndKeepsExactlyOneDefault)
{
    TerminalProfileStore store(defaults());
    auto work = named("Work");
    work.isFavorite = true;
    // The index given by the caller is ignored for a new profile: the built-in default has 0, so
    // this one gets 1 and not 99.
    work.sortIndex = 99;
    store.upsert(work);
    EXPECT_EQ(store.profileWithID(work.id)->sortIndex, 1) << "a new profile gets the largest index plus one";
    auto server = named("Server");
    server.isDefault = true;
    store.upsert(server);
    EXPECT_EQ(store.profiles()[0].id, server.id) << "the new default moves to the front";
    // The index is not the position in the list. The profile is first because it is the default,
    // and keeps the 2 it got as the largest index plus one.
    EXPECT_EQ(store.profiles()[0].sortIndex, 2);
    EXPECT_EQ(std::count_if(store.profiles().begin(), store.profiles().end(), [](auto& p) { return p.isDefault; }), 1);

    // Replacing takes the whole profile, index and flags included.
    auto edited = *store.profileWithID(work.id);
    edited.name = "  Work 2 ";
    edited.sortIndex = 0;
    edited.isFavorite = false;
    store.upsert(edited);
    EXPECT_EQ(store.profileWithID(work.id)->name, "Work 2");
    EXPECT_EQ(store.profileWithID(work.id)->sortIndex, 0);

    // Upserting the only default unmarked keeps it the default (it is first in order).
    auto unmarked = *store.profileWithID(server.id);
    unmarked.isDefault = false;
    // To move the default, mark another profile or call setDefault(); clearing the mark is not
    // enough.
    store.upsert(unmarked);
    EXPECT_TRUE(store.profileWithID(server.id)->isDefault);
}

TEST_F(ProfileStoreTest, orderIsDefaultThenFavouritesThenIndexThenName)
{
    auto profile = [](std::string name, bool isDefault, bool favourite, std::int64_t index) {
        Json j = TerminalProfile().toJson();
        j["id"] = Uuid::random().toString();
        j["name"] = name;
        j["isDefault"] = isDefault;
        j["isFavorite"] = favourite;
        j["sortIndex"] = index;
        return j;
    };
    // The stored order is deliberately wrong. Sorted, "def" leads despite index 50 and "fav"
    // follows despite index 9; then the unnamed one comes with index 1, and the three that share
    // index 2 are ordered by name.
    seed(Json::array({profile("zeta", false, false, 2), profile("beta", false, false, 2),
                      profile("Alpha", false, false, 2), profile("fav", false, true, 9),
                      profile("def", true, false, 50), profile("", false, false, 1)}));
    TerminalProfileStore store(defaults());
    EXPECT_EQ(names(store)[0], "zeta") << "creation keeps the stored order";
    // Naming the profile that is already the default changes no mark, but it still sorts the list.
    store.setDefault(store.defaultProfile().id);
    EXPECT_EQ(names(store), (std::vector<std::string>{"def", "fav", "", "Alpha", "beta", "zeta"}));
}

TEST_F(ProfileStoreTest, twoStoredDefaultsLastUntilTheNextChangeOfTheDefault)
{
    auto a = named("A"), b = named("B"), c = named("C");
    // The store does not make such a list itself; it can only come from stored data, and loading
    // does not repair it.
    a.isDefault = b.isDefault = true;
    a.sortIndex = 1;
    b.sortIndex = 2;
    c.sortIndex = 3;
    seed(Json::array({a.toJson(), b.toJson(), c.toJson()}));
    TerminalProfileStore store(defaults());
    // The first marked profile in list order is the one treated as the default.
    EXPECT_EQ(store.defaultProfile().id, a.id);
    store.deleteProfile(c.id);
    EXPECT_TRUE(store.profileWithID(b.id)->isDefault) << "delete leaves both marked";
    // Deletion is refused by comparing with the default profile, not by looking at the mark, so
    // this marked profile can go.
    store.deleteProfile(b.id);
    EXPECT_FALSE(store.profileWithID(b.id)) << "the second marked one is not the default profile";
    store.upsert(named("D"));
    EXPECT_TRUE(store.profileWithID(a.id)->isDefault);
}

TEST_F(ProfileStoreTest, duplicateIdsActOnTheFirstAndDeleteRemovesAll)
{
    auto a = named("A"), dup1 = named("Dup1");
    a.isDefault = true;
    auto dup2 = dup1;
    dup2.name = "Dup2";
    seed(Json::array({a.toJson(), dup1.toJson(), dup2.toJson()}));
    TerminalProfileStore store(defaults());
    EXPECT_EQ(store.profileWithID(dup1.id)->name, "Dup1");
    auto edited = dup1;
    edited.name = "Edited";
    // Only the first match is replaced, giving A, Edited, Dup2. Sorting then keeps the default A
    // in front and, as both others have index 0, puts Dup2 before Edited.
    store.upsert(edited);
    EXPECT_EQ(names(store), (std::vector<std::string>{"A", "Dup2", "Edited"}))
        << "the first was replaced, then sorted by name";
    store.deleteProfile(dup1.id);
    EXPECT_EQ(names(store), std::vector<std::string>{"A"});
}

TEST_F(ProfileStoreTest, deletedIndicesAreReusedAndSetDefaultIgnoresUnknownIds)
{
    TerminalProfileStore store(defaults());
    auto x = named("X");
    store.upsert(x);
    EXPECT_EQ(store.profileWithID(x.id)->sortIndex, 1);
    store.deleteProfile(x.id);
    // The new index comes from the profiles present now. With X gone the largest is 0 again, so Y
    // gets 1 as X did; an index therefore does not identify a profile over time.
    auto y = named("Y");
    store.upsert(y);
    EXPECT_EQ(store.profileWithID(y.id)->sortIndex, 1);

    int published = 0;
    auto c = store.subscribe([&](const auto&) { ++published; });
    // An unknown id neither publishes nor changes the default, in contrast to deleteProfile().
    store.setDefault(Uuid::random());
    EXPECT_EQ(published, 1);
    store.setDefault(y.id);
    EXPECT_EQ(store.profiles()[0].id, y.id);
    EXPECT_EQ(std::count_if(store.profiles().begin(), store.profiles().end(), [](auto& p) { return p.isDefault; }), 1);
}

TEST_F(ProfileStoreTest, environmentValuesNeverReachTheLog)
{
    std::vector<std::string> lines;
    setSystemLogSink([&](std::string_view line) { lines.emplace_back(line); });
    TerminalProfileStore store(defaults());
    auto p = named("Tokens");
    // The byte 0xff is not valid UTF-8 and JSON text cannot hold it, which makes the write fail
    // and produces the log lines to inspect.
    p.environment = {{"API_TOKEN", "tok-secret-123"}, {"BROKEN", std::string("\xff tok-secret-123")}};
    store.upsert(p);
    // Removed before the first ASSERT, which can leave the test early: the sink refers to the
    // local vector and must not outlive it.
    setSystemLogSink({});
    ASSERT_EQ(lines.size(), 2u) << "the refused write is logged";
    for (const auto& line : lines)
        EXPECT_EQ(line.find("tok-secret-123"), std::string::npos) << line;
    EXPECT_EQ(store.profileWithID(p.id)->environment.size(), 2u) << "memory keeps the change";

    // The whole list is written as one value, so the profile that cannot be written has to go
    // before another write can succeed.
    store.deleteProfile(p.id);
    auto fine = named("Fine");
    fine.environment = {{"API_TOKEN", "tok-secret-123"}};
    store.upsert(fine);
    EXPECT_EQ(stored()[1]["environment"]["API_TOKEN"], "tok-secret-123");
    // The file holds environment values in plain text, so only its owner may read or write it. The
    // mask leaves just the permission bits for the comparison.
    EXPECT_EQ(std::filesystem::status(home.defaultsFile()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(ProfileStoreTest, aNewProfileAtTheLargestIndexSharesItInsteadOfOverflowing)
{
    auto last = named("Last");
    last.isDefault = true;
    // One more than this does not fit into the index type, so the new profile gets the same index.
    // Indices therefore need not be unique.
    last.sortIndex = std::numeric_limits<std::int64_t>::max();
    seed(Json::array({last.toJson()}));
    TerminalProfileStore store(defaults());
    auto next = named("Next");
    store.upsert(next);
    EXPECT_EQ(store.profileWithID(next.id)->sortIndex, std::numeric_limits<std::int64_t>::max());
}
