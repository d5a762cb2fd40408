/*
 * Drives the daily stats store through a fake clock, a chosen time zone and a real file in a
 * temporary folder, then checks the achievement badges separately. A test builds blocks, passes
 * them to record, and compares the totals in memory, the number of notifications and the JSON on
 * disk. Clock and zone are changed while a store is alive, because the day is worked out anew on
 * each record. A second store on the same path stands for a restart or another window.
 */
#include "app/features/stats/CommandAchievements.h"
#include "app/features/stats/PersistentCommandStatsStore.h"
#include "app/model/L10n.h"
#include "common/Uuid.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace corvane {
namespace {

namespace fs = std::filesystem;

// 2026-12-18T23:59:58Z.
constexpr double lateEvening = 1797638398.0;

// Without a duration the block has no end and counts as still running. A negative duration ends it
// before it started. Each call gives a new random id, so only passing the same object again makes
// a duplicate.
TerminalCommandBlock block(std::optional<double> durationSeconds, std::optional<std::int32_t> exitCode = 0)
{
    TerminalCommandBlock b;
    b.id = Uuid::random();
    b.command = "make";
    b.startedAt = Date::fromUnixSeconds(lateEvening - 100);
    if (durationSeconds)
        b.endedAt = b.startedAt.addingSeconds(*durationSeconds);
    b.exitCode = exitCode;
    return b;
}

// The time zone belongs to the whole process, so the old TZ is saved and restored around each
// test.
class DailyStatsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* tz = std::getenv("TZ"))
            savedTZ_ = tz;
        // A fixed zone keeps the expected day keys the same on every machine.
        setZone("UTC0");
        root_ = fs::temp_directory_path() / ("daily-stats-" + Uuid::random().toString());
        // Only the path is made here, not its folders, so the store has to create them on its
        // first save.
        path_ = (root_ / "Corvane" / "Stats" / "daily-command-stats.json").string();
    }
    void TearDown() override
    {
        if (savedTZ_)
            ::setenv("TZ", savedTZ_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
        fs::remove_all(root_);
    }
    static void setZone(const char* zone)
    {
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    std::unique_ptr<PersistentCommandStatsStore> store()
    {
        // The lambda reads now_ through the fixture on every call, so changing now_ moves the
        // clock of stores already made. A store must not outlive the fixture.
        return std::make_unique<PersistentCommandStatsStore>(path_, [this] { return Date::fromUnixSeconds(now_); });
    }
    Json file() const
    {
        std::ifstream in(path_);
        std::stringstream text;
        text << in.rdbuf();
        return Json::parse(text.str());
    }
    void writeFile(const std::string& text) const
    {
        fs::create_directories(fs::path(path_).parent_path());
        std::ofstream(path_) << text;
    }

    fs::path root_;
    std::string path_;
    double now_ = lateEvening;
    std::optional<std::string> savedTZ_;
};

TEST_F(DailyStatsTest, CountsEachFinishedBlockOnceAcrossCallsAndRestarts)
{
    auto stats = store();
    EXPECT_EQ(stats->today(), PersistentCommandStatsSnapshot::empty("2026-12-18"));
    int published = 0;
    auto connection = stats->changed.connect([&] { ++published; });

    // Six entries give four commands: the running block is skipped and ok counts once. Exit codes
    // -1 and 2 are the two failures, while a missing code is none. The longest duration is 2.5 s,
    // or 2500 ms.
    auto running = block(std::nullopt);
    const auto ok = block(2.5, 0);
    const auto noStatus = block(1, std::nullopt);
    const auto negative = block(0.25, -1);
    auto backwards = block(-5, 2);
    stats->record({running, ok, ok, noStatus, negative, backwards});
    EXPECT_EQ(stats->today().commandCount, 4);
    EXPECT_EQ(stats->today().failureCount, 2);
    EXPECT_EQ(stats->today().longestDurationMilliseconds, 2500);
    // The whole batch is published once, not once per block.
    EXPECT_EQ(published, 1);

    stats->record({ok, noStatus});
    EXPECT_EQ(published, 1); // nothing new, nothing published

    // The running block was not remembered when it was skipped, so it counts now that it has an
    // end: 90 s becomes the longest duration and its exit code the third failure.
    running.endedAt = running.startedAt.addingSeconds(90);
    running.exitCode = 1;
    stats->record({running});
    EXPECT_EQ(stats->today().commandCount, 5);
    EXPECT_EQ(stats->today().failureCount, 3);
    EXPECT_EQ(stats->today().longestDurationMilliseconds, 90000);

    const auto json = file();
    EXPECT_EQ(json.at("dateKey"), "2026-12-18");
    EXPECT_EQ(json.at("countedCommandIDs").size(), 5u);
    // The ids are written in the set's sorted order, so the first in the file is also the first in
    // memory.
    EXPECT_EQ(json.at("countedCommandIDs").front().get<std::string>(), *stats->today().countedCommandIDs.begin());

    // A new store gets both totals and ids from the file, so blocks counted before the restart are
    // not counted again.
    auto again = store();
    EXPECT_EQ(again->today(), stats->today());
    again->record({ok, running});
    EXPECT_EQ(again->today().commandCount, 5);
}

TEST_F(DailyStatsTest, ZeroLengthBlockMakesTheLongestDurationPresent)
{
    auto stats = store();
    // An end before the start is taken as 0 ms, which still has to appear as a value and not as a
    // missing one.
    stats->record({block(-3, 0)});
    EXPECT_EQ(stats->today().longestDurationMilliseconds, 0);
    stats->record({});
    const auto json = file();
    EXPECT_EQ(json.at("longestDurationMilliseconds"), 0);
}

TEST_F(DailyStatsTest, MidnightStartsTheNewDayLazily)
{
    auto stats = store();
    const auto yesterday = block(1, 1);
    stats->record({yesterday});
    ASSERT_EQ(stats->today().commandCount, 1);

    now_ = lateEvening + 5; // 00:00:03 the next day
    int published = 0;
    auto connection = stats->changed.connect([&] { ++published; });
    // An empty call is enough to notice the new day. It publishes the empty totals but saves
    // nothing.
    stats->record({});
    EXPECT_EQ(published, 1);
    EXPECT_EQ(stats->today(), PersistentCommandStatsSnapshot::empty("2026-12-19"));
    EXPECT_EQ(file().at("dateKey"), "2026-12-18"); // not written without a counted block

    // Blocks still held from yesterday count into the new day once.
    stats->record({yesterday, yesterday});
    // Yesterday's ids were dropped with yesterday's snapshot, so the block is new again, and its
    // second mention is the duplicate.
    EXPECT_EQ(stats->today().dateKey, "2026-12-19");
    EXPECT_EQ(stats->today().commandCount, 1);
    EXPECT_EQ(stats->today().failureCount, 1);
    EXPECT_EQ(file().at("dateKey"), "2026-12-19");

    // Another window's store that saved the new day first is taken over at the rollover.
    now_ = lateEvening;
    // With the clock set back to the 18th, the file already belongs to the 19th, so this store
    // starts empty. Once the clock moves on, an empty record loads the totals that the first store
    // saved.
    auto other = store();
    EXPECT_EQ(other->today().dateKey, "2026-12-18");
    EXPECT_EQ(other->today().commandCount, 0); // the file is the next day's: not today's here
    now_ = lateEvening + 5;
    other->record({});
    EXPECT_EQ(other->today(), stats->today());
}

TEST_F(DailyStatsTest, TimeZoneChangesMoveTheDay)
{
    // 23:59:58 UTC is already the next day 14 hours east, and still the same day 10 hours west.
    const std::vector<std::pair<const char*, std::string>> zones{
        {"UTC0", "2026-12-18"}, {"EAST-14", "2026-12-19"}, {"WEST10", "2026-12-18"}, {"EAST-0:00:03", "2026-12-19"}};
    // POSIX zones count west as positive, so EAST-14 is 14 hours ahead of UTC. EAST-0:00:03 is
    // three seconds ahead, which turns 23:59:58 into 00:00:01 of the next day.
    for (const auto& [zone, key] : zones) {
        setZone(zone);
        EXPECT_EQ(commandStatsDayKey(Date::fromUnixSeconds(lateEvening)), key) << zone;
    }

    setZone("UTC0");
    auto stats = store();
    const auto a = block(1);
    stats->record({a});
    // The clock stands still and only the zone moves, yet the day key changes. The file holds the
    // 18th, so the 19th starts empty and the same block counts again.
    setZone("EAST-14");
    stats->record({a});
    EXPECT_EQ(stats->today().dateKey, "2026-12-19");
    EXPECT_EQ(stats->today().commandCount, 1);
    setZone("UTC0"); // back west: the store rolls to the day of the clock again
    stats->record({});
    // The file holds a single day. Saving the 19th replaced the 18th, so going back finds no
    // totals to restore.
    EXPECT_EQ(stats->today(), PersistentCommandStatsSnapshot::empty("2026-12-18"));
}

TEST_F(DailyStatsTest, StoredFiles)
{
    const std::vector<std::tuple<std::string, std::int64_t, std::optional<std::int64_t>>> cases{
        {R"({"commandCount":3,"countedCommandIDs":["A"],"dateKey":"2026-12-18","failureCount":1})", 3, std::nullopt},
        {R"({"commandCount":3,"countedCommandIDs":[],"dateKey":"2026-12-18","failureCount":1,"longestDurationMilliseconds":7})",
         3, 7},
        {R"({"commandCount":3,"countedCommandIDs":[],"dateKey":"2026-12-17","failureCount":1})", 0, std::nullopt},
        {R"({"commandCount":3,"dateKey":"2026-12-18","failureCount":1})", 0, std::nullopt},
        {R"({"commandCount":"3","countedCommandIDs":[],"dateKey":"2026-12-18","failureCount":1})", 0, std::nullopt},
        {"not json", 0, std::nullopt},
    };
    // The first two files load, without and with a longest duration. The others give an empty day:
    // another date, no id list, a count stored as text, and text that isn't JSON.
    for (const auto& [text, count, longest] : cases) {
        writeFile(text);
        // Taken before the store is made, so that a write during loading would show as a newer
        // time.
        const auto before = fs::last_write_time(path_);
        auto stats = store();
        EXPECT_EQ(stats->today().commandCount, count) << text;
        EXPECT_EQ(stats->today().longestDurationMilliseconds, longest) << text;
        EXPECT_EQ(stats->today().dateKey, "2026-12-18");
        EXPECT_EQ(fs::last_write_time(path_), before); // creating a store never writes
    }
    // The file still holds the last case, "not json". A running block changes nothing; the first
    // finished one replaces the file with valid totals.
    auto stats = store();
    stats->record({block(std::nullopt)});
    EXPECT_EQ(stats->today().commandCount, 0);
    stats->record({block(1)});
    const auto json = file();
    EXPECT_EQ(json.at("commandCount"), 1);
    EXPECT_FALSE(json.at("countedCommandIDs").empty());
    EXPECT_EQ(json.at("longestDurationMilliseconds"), 1000);
}

TEST(CommandAchievements, EarnedInTheirOrder)
{
    const auto key = [](std::string_view k) { return L10n::string(k); };
    struct Case {
        SessionCommandStats stats;
        std::vector<std::string> badges;
    };
    // The cases sit on the thresholds: 60000 ms earns the long run and 59999 does not. Open ports
    // without any command earn no clean run, and a single failure takes that badge away.
    const std::vector<Case> cases{
        {{}, {}},
        {{.portCount = 2}, {key("stats.achievement.service_online")}},
        {{.commandCount = 10}, {key("stats.achievement.ten_commands"), key("stats.achievement.clean_run")}},
        {{.commandCount = 1, .failureCount = 1, .longestDurationMilliseconds = 60000},
         {key("stats.achievement.long_runner")}},
        {{.commandCount = 1, .longestDurationMilliseconds = 59999}, {key("stats.achievement.clean_run")}},
        {{.commandCount = 12, .portCount = 1, .longestDurationMilliseconds = 61000},
         {key("stats.achievement.ten_commands"), key("stats.achievement.clean_run"),
          key("stats.achievement.service_online"), key("stats.achievement.long_runner")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(commandAchievements(c.stats), c.badges);
    EXPECT_EQ(formatCommandDuration(60000), "1 min 0 s");
    // Durations are cut down to whole seconds, not rounded: 59999 ms is 59 s, and minutes begin at
    // exactly 60000.
    EXPECT_EQ(formatCommandDuration(59999), "59 s");
    EXPECT_EQ(formatCommandDuration(999), "999 ms");
}

} // namespace
} // namespace corvane
