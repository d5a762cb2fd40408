/*
 * Tests how learned records and the blacklist are kept as JSON files in a private folder. Saves of
 * the record list are queued and written in order, so tests call waitForPendingWrites before they
 * look at the file, while blacklist changes are on disk when the call returns. Failures do not
 * reach the caller: loading gives an empty result and saving leaves a log line. The fixture
 * therefore captures the system log and reads files and their modes directly.
 */
#include "app/features/learned/LearnedCommandStore.h"
#include "app/features/learned/tests/LearnedTestSupport.h"
#include "common/Log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sys/stat.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;

class LearnedCommandStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = fs::temp_directory_path() / ("learned-store-" + Uuid::random().toString());
        fs::create_directories(root_);
        // Queued writes may log from another thread, so the captured lines are guarded by a lock.
        // The earlier sink is kept for TearDown.
        previousSink_ = setSystemLogSink([this](std::string_view line) {
            std::lock_guard lock(logLock_);
            log_.emplace_back(line);
        });
    }
    void TearDown() override
    {
        // The sink holds a pointer to this fixture and must be replaced before the fixture is
        // destroyed.
        setSystemLogSink(previousSink_);
        fs::remove_all(root_);
    }

    std::vector<std::string> logLines()
    {
        // Returns a copy made under the lock, so callers can read the lines while others are
        // added.
        std::lock_guard lock(logLock_);
        return log_;
    }
    static unsigned mode(const fs::path& path)
    {
        // Zeroed first, so a path that cannot be read gives mode 0 and fails the comparison
        // instead of yielding stray bits.
        struct stat st {};
        ::stat(path.c_str(), &st);
        return st.st_mode & 0777;
    }
    static std::string read(const fs::path& path)
    {
        std::ifstream in(path);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The number goes into the command and so into the id, which makes records with different
    // numbers distinct.
    static LearnedCommandRecord record(int n, double seenAt)
    {
        LearnedCommandRecord r;
        r.command = "make target" + std::to_string(n);
        r.context = learnedtest::localContext();
        r.id = LearnedCommandRecord::makeID(r.command, r.context);
        r.observationCount = r.successCount = 3;
        r.firstSeenAt = Date::fromUnixSeconds(1'600'000'000);
        r.lastSeenAt = Date::fromUnixSeconds(seenAt);
        return r;
    }

    fs::path root_;
    SystemLogSink previousSink_;
    std::mutex logLock_;
    std::vector<std::string> log_;
};

TEST_F(LearnedCommandStoreTest, withoutFolderLoadsNothingSilentlyAndTheFirstSaveMakesPrivateFiles)
{
    const auto folder = root_ / "data" / "Corvane" / "LearnedCommands";
    LearnedCommandStore store(folder.string());
    EXPECT_TRUE(store.load().empty());
    EXPECT_TRUE(store.loadBlacklist().empty());
    // Files that do not exist yet are a normal first start and must not be logged as failures.
    EXPECT_TRUE(logLines().empty());

    const std::vector<LearnedCommandRecord> records{record(1, 1'700'000'000)};
    store.scheduleSave(records);
    store.waitForPendingWrites();
    EXPECT_EQ(mode(folder), 0700u);
    EXPECT_EQ(mode(root_ / "data" / "Corvane"), 0700u);
    EXPECT_EQ(mode(folder / "learned-commands.json"), 0600u);
    EXPECT_EQ(store.load(), records);
    const auto text = read(folder / "learned-commands.json");
    // The text itself is checked too: two blanks of indentation, keys in alphabetical order and
    // dates in whole UTC seconds.
    EXPECT_NE(text.find("\n  {\n    \"category\": \"custom\",\n    \"command\": \"make target1\""), std::string::npos)
        << text;
    EXPECT_NE(text.find("\"lastSeenAt\": \"2023-11-14T22:13:20Z\""), std::string::npos);
}

TEST_F(LearnedCommandStoreTest, keepsThe240MostRecentlySeenLatestFirstPinnedOrNot)
{
    LearnedCommandStore store((root_ / "LearnedCommands").string());
    std::vector<LearnedCommandRecord> records;
    for (int i = 0; i < 300; ++i)
        records.push_back(record(i, 1'700'000'000 + i * 10));
    // Pinning gives no protection from the limit. Of 300 records seen 10 seconds apart the newest
    // 240 stay, numbers 60 to 299, so this pinned number 0 is dropped.
    records[0].isPinned = true; // seen longest ago
    store.scheduleSave(records);
    store.waitForPendingWrites();
    const auto loaded = store.load();
    ASSERT_EQ(loaded.size(), 240u);
    // The list was handed over oldest first, so the latest record in front shows that saving
    // orders it.
    EXPECT_EQ(loaded.front().command, "make target299");
    EXPECT_EQ(loaded.back().command, "make target60");
    EXPECT_TRUE(std::none_of(loaded.begin(), loaded.end(), [](const auto& r) { return r.isPinned; }));
}

TEST_F(LearnedCommandStoreTest, unreadableFilesLoadEmptyWithOneLogLineAndStayUntouched)
{
    const auto folder = root_ / "LearnedCommands";
    LearnedCommandStore store(folder.string());
    store.scheduleSave({record(1, 1'700'000'000)});
    store.waitForPendingWrites();
    auto json = Json::parse(read(folder / "learned-commands.json"));
    // Taking one required key from a file the store wrote itself leaves valid JSON, so the failure
    // comes from decoding the record. Overwriting the file in place also keeps its mode.
    json[0].erase("isPinned");
    const std::string broken = json.dump(2);
    {
        std::ofstream(folder / "learned-commands.json") << broken;
    }
    EXPECT_TRUE(store.load().empty());
    ASSERT_EQ(logLines().size(), 1u);
    EXPECT_EQ(logLines()[0].rfind("Corvane learned command load failed: ", 0), 0u) << logLines()[0];
    EXPECT_NE(logLines()[0].find("isPinned"), std::string::npos);
    // A failed load must not rewrite or delete the file, so its content can still be recovered.
    EXPECT_EQ(read(folder / "learned-commands.json"), broken);

    // A file others may write is not trusted.
    store.scheduleSave({record(1, 1'700'000'000)});
    store.waitForPendingWrites();
    // The content is valid again at this point. Mode 0644 gives group and others read access
    // beyond the 0600 the store sets, and that alone makes the load return nothing and log
    // wrong_mode.
    fs::permissions(folder / "learned-commands.json", fs::perms(0644));
    EXPECT_TRUE(store.load().empty());
    EXPECT_NE(logLines().back().find("wrong_mode"), std::string::npos) << logLines().back();

    {
        std::ofstream(folder / "blacklisted-commands.json") << "{\"not\": \"a list\"}";
    }
    // A file created by the test gets its mode from the umask. Setting 0600 rules out the mode as
    // the cause, leaving the object in place of a list.
    fs::permissions(folder / "blacklisted-commands.json", fs::perms(0600));
    EXPECT_TRUE(store.loadBlacklist().empty());
    EXPECT_EQ(logLines().back().rfind("Corvane learned command blacklist load failed: ", 0), 0u);
}

TEST_F(LearnedCommandStoreTest, aLinkInPlaceOfTheFolderStopsTheSave)
{
    fs::create_directories(root_ / "elsewhere");
    // The link leads to an existing directory, so a save that followed it would succeed and put
    // the file in "elsewhere".
    fs::create_directory_symlink(root_ / "elsewhere", root_ / "LearnedCommands");
    LearnedCommandStore store((root_ / "LearnedCommands").string());
    store.scheduleSave({record(1, 1'700'000'000)});
    store.waitForPendingWrites();
    EXPECT_FALSE(fs::exists(root_ / "elsewhere" / "learned-commands.json"));
    ASSERT_FALSE(logLines().empty());
    EXPECT_EQ(logLines().back().rfind("Corvane learned command save failed: ", 0), 0u);
}

TEST_F(LearnedCommandStoreTest, blacklistIsSortedByCodePointAndEveryWindowsEntrySurvives)
{
    const auto folder = root_ / "LearnedCommands";
    LearnedCommandStore store(folder.string());
    store.saveBlacklist({"make", "ls", "Make"});
    // Capitals come before small letters by code point, so "Make" stands ahead of "ls".
    EXPECT_EQ(Json::parse(read(folder / "blacklisted-commands.json")), Json({"Make", "ls", "make"}));
    EXPECT_EQ(mode(folder / "blacklisted-commands.json"), 0600u);

    // Two windows, each with the set it loaded at start, blacklist in turn.
    const auto firstWindow = store.insertBlacklisted("cargo run");
    const auto secondWindow = store.insertBlacklisted("npm start");
    EXPECT_TRUE(firstWindow.contains("cargo run"));
    EXPECT_TRUE(secondWindow.contains("cargo run"));
    EXPECT_EQ(store.loadBlacklist(), (std::set<std::string>{"Make", "cargo run", "ls", "make", "npm start"}));
    EXPECT_EQ(store.removeBlacklisted("ls"), (std::set<std::string>{"Make", "cargo run", "make", "npm start"}));
    EXPECT_EQ(store.loadBlacklist().size(), 4u);
}

TEST_F(LearnedCommandStoreTest, writesLandInTheOrderTheyWereAskedFor)
{
    LearnedCommandStore store((root_ / "LearnedCommands").string());
    // Save number i holds i records, so any write landing out of turn at the end would leave fewer
    // than 50.
    for (int i = 1; i <= 50; ++i) {
        std::vector<LearnedCommandRecord> records;
        for (int n = 0; n < i; ++n)
            records.push_back(record(n, 1'700'000'000 + n));
        store.scheduleSave(records);
    }
    store.insertBlacklisted("make"); // waits behind every queued list
    EXPECT_EQ(store.load().size(), 50u);
}

TEST_F(LearnedCommandStoreTest, theFormerProductsFolderServesWhileItIsTheOnlyOne)
{
    const char* previous = std::getenv("XDG_DATA_HOME");
    // Copied at once, because the text behind the pointer from getenv may change with the setenv
    // below. Afterwards the pointer only tells whether the variable was set.
    const std::string saved = previous ? previous : "";
    ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
    fs::create_directories(root_ / "Brevik" / "LearnedCommands");
    fs::permissions(root_ / "Brevik" / "LearnedCommands", fs::perms(0700));
    // Built without a path, the store chooses its folder under XDG_DATA_HOME, so the variable must
    // be set and the existing folder made before this line.
    LearnedCommandStore store;
    EXPECT_EQ(store.directory(), (root_ / "Brevik" / "LearnedCommands").string());
    store.insertBlacklisted("make");
    EXPECT_TRUE(fs::exists(root_ / "Brevik" / "LearnedCommands" / "blacklisted-commands.json"));
    // Writing must not create the other folder as a side effect, or the data would be spread over
    // two places.
    EXPECT_FALSE(fs::exists(root_ / "Corvane"));
    // The environment belongs to the whole process, so later tests would otherwise look for their
    // data in a folder that TearDown deletes.
    if (previous)
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

} // namespace
} // namespace corvane
