#include "app/features/learned/TerminalQuickPathFiles.h"
#include "app/platform/XdgPaths.h"
#include "common/Log.h"
#include "common/Uuid.h"
#include "runtime-core/codec/JsonCodec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sys/stat.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace TerminalQuickPathStore;

const Date t0 = Date::fromUnixSeconds(1'700'000'000);

class QuickPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = fs::temp_directory_path() / ("quick-paths-" + Uuid::random().toString());
        fs::create_directories(root_ / "dirs");
        previousSink_ = setSystemLogSink([this](std::string_view line) {
            std::lock_guard lock(logLock_);
            log_.emplace_back(line);
        });
    }
    void TearDown() override
    {
        setSystemLogSink(previousSink_);
        fs::remove_all(root_);
    }
    std::string dir(const std::string& name)
    {
        fs::create_directories(root_ / "dirs" / name);
        return (root_ / "dirs" / name).string();
    }
    std::vector<std::string> logLines()
    {
        std::lock_guard lock(logLock_);
        return log_;
    }
    static std::string read(const fs::path& path)
    {
        std::ifstream in(path);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static unsigned mode(const fs::path& path)
    {
        struct stat st {};
        ::stat(path.c_str(), &st);
        return st.st_mode & 0777;
    }

    fs::path root_;
    SystemLogSink previousSink_;
    std::mutex logLock_;
    std::vector<std::string> log_;
};

TEST(QuickPathNormalization, oneRecordPerPathMostRecentFirstInBrowserOrderOnTies)
{
    const auto home = xdg::homeDirectory();
    const auto list = normalized({{"~/src", t0, 3},
                                  {home + "/src", t0.addingSeconds(50), 9},
                                  {"  \n ", t0, 1},
                                  {"/w/dir10", t0.addingSeconds(10), 0},
                                  {"/w/dir2", t0.addingSeconds(10), -4},
                                  {" /w/Apple ", t0.addingSeconds(10), 2}},
                                 false);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], (TerminalQuickPathRecord{"/w/Apple", t0.addingSeconds(10), 2}));
    EXPECT_EQ(list[1].path, "/w/dir2");
    EXPECT_EQ(list[1].visitCount, 1);
    EXPECT_EQ(list[2].path, "/w/dir10");
    EXPECT_EQ(list[3], (TerminalQuickPathRecord{home + "/src", t0, 3}));
    EXPECT_EQ(normalized(list, false), list);

    std::vector<TerminalQuickPathRecord> many;
    for (int i = 0; i < 81; ++i)
        many.push_back({"/p/" + std::to_string(i), t0.addingSeconds(i), 1});
    const auto kept = normalized(many, false);
    ASSERT_EQ(kept.size(), 80u);
    EXPECT_EQ(kept.back().path, "/p/1");
}

TEST(QuickPathSelections, recentAndFrequentFollowTheirRules)
{
    const std::vector<TerminalQuickPathRecord> list{
        {"/a", t0.addingSeconds(5), 4}, {"/b", t0.addingSeconds(4), 5}, {"/c", t0.addingSeconds(3), 9},
        {"/d", t0.addingSeconds(6), 5}, {"/e", t0.addingSeconds(1), 7},
    };
    EXPECT_TRUE(recentRecords(list, 0).empty());
    EXPECT_TRUE(recentRecords(list, -1).empty());
    const auto recent = recentRecords(list, 2);
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent[0].path, "/d");
    EXPECT_EQ(recent[1].path, "/a");
    EXPECT_TRUE(frequentRecords(list, 0, {}).empty());
    const auto frequent = frequentRecords(list, 10, {"/e"});
    ASSERT_EQ(frequent.size(), 3u);
    EXPECT_EQ(frequent[0].path, "/c");
    EXPECT_EQ(frequent[1].path, "/d"); // equal counts: most recent first
    EXPECT_EQ(frequent[2].path, "/b");
}

TEST(QuickPathDisplayName, showsTheFolderOrItsParentForWellKnownFolders)
{
    const auto home = xdg::homeDirectory();
    const struct {
        std::string path, name;
    } cases[] = {
        {"/", "/"},
        {"/Users/dev/Desktop", "dev / Desktop"},
        {"/Users/dev/desktop/", "dev / desktop"},
        {"/Library", "Library"},
        {"/Users/dev/Library/Caches", "Caches"},
        {"/Users/dev/src/api", "api"},
        {"/srv/./x/../y//Downloads", "y / Downloads"},
        {"~", fs::path(home).filename().string()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(displayName({c.path, t0, 1}), c.name) << c.path;
}

TEST_F(QuickPathTest, loadDropsGoneDirectoriesAndRefusesBrokenFiles)
{
    TerminalQuickPathFiles files((root_ / "QuickPaths").string());
    EXPECT_TRUE(files.load().empty());
    EXPECT_TRUE(files.loadBlacklist().empty());
    EXPECT_TRUE(logLines().empty());

    const auto kept = dir("kept");
    const auto gone = dir("gone");
    files.saveNow({{kept, t0, 2}, {gone, t0.addingSeconds(1), 0}});
    EXPECT_EQ(mode(root_ / "QuickPaths"), 0700u);
    EXPECT_EQ(mode(root_ / "QuickPaths" / "local-paths.json"), 0600u);
    const auto text = read(root_ / "QuickPaths" / "local-paths.json");
    EXPECT_NE(text.find("\"lastVisitedAt\": \"2023-11-14T22:13:21Z\",\n    \"path\": \"\\/"), std::string::npos)
        << text;
    fs::remove(gone);
    const auto loaded = files.load();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0], (TerminalQuickPathRecord{kept, t0, 2}));

    const auto write = [&](const std::string& content) {
        std::ofstream(root_ / "QuickPaths" / "local-paths.json") << content;
    };
    write("[]");
    EXPECT_TRUE(files.load().empty());
    EXPECT_TRUE(logLines().empty());
    write("[{\"path\": \"" + kept + "\", \"lastVisitedAt\": \"2023-11-14T22:13:20Z\"}]");
    EXPECT_TRUE(files.load().empty());
    ASSERT_EQ(logLines().size(), 1u);
    EXPECT_EQ(logLines()[0].rfind("Corvane quick path load failed: ", 0), 0u);
    write("[{\"path\": \"" + kept + "\", \"lastVisitedAt\": \"2023-11-14T22:13:20.5Z\", \"visitCount\": 1}]");
    EXPECT_TRUE(files.load().empty());
    EXPECT_EQ(logLines().size(), 2u);
    fs::permissions(root_ / "QuickPaths" / "local-paths.json", fs::perms(0666));
    write("[]");
    EXPECT_TRUE(files.load().empty());
    EXPECT_NE(logLines().back().find("wrong_mode"), std::string::npos);
}

TEST_F(QuickPathTest, anImmediateSaveLandsAfterEveryQueuedOne)
{
    TerminalQuickPathFiles files((root_ / "QuickPaths").string());
    const auto a = dir("a");
    for (int i = 1; i <= 40; ++i)
        files.save({{a, t0, i}});
    files.saveNow({{a, t0, 1000}});
    files.waitForPendingWrites();
    const auto loaded = files.load();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].visitCount, 1000);
}

TEST_F(QuickPathTest, blacklistExpandsTildesAndKeepsEveryWindowsEntries)
{
    TerminalQuickPathFiles files((root_ / "QuickPaths").string());
    files.saveBlacklist({});
    EXPECT_EQ(Json::parse(read(root_ / "QuickPaths" / "blacklisted-paths.json")), Json::array());
    std::ofstream(root_ / "QuickPaths" / "blacklisted-paths.json") << "[\"~/tmp\"]";
    EXPECT_EQ(files.loadBlacklist(), std::set<std::string>{xdg::homeDirectory() + "/tmp"});
    files.insertBlacklisted("/srv/one");
    const auto both = files.insertBlacklisted("/srv/two");
    EXPECT_EQ(both.size(), 3u);
    EXPECT_EQ(files.removeBlacklisted("/srv/one").size(), 2u);
    EXPECT_EQ(files.loadBlacklist().size(), 2u);
}

} // namespace
} // namespace corvane
