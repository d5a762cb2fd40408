/*
 * Keeps one day's command totals in memory and in a JSON file. record works on a copy of today's
 * snapshot, or on one loaded from the file when the day has changed. It adds finished blocks whose
 * ids are new, saves if it counted one, then assigns and notifies if anything differs. A file that
 * is unreadable, malformed or from another day counts as an empty day.
 */
#include "app/features/stats/PersistentCommandStatsStore.h"

#include "app/platform/XdgPaths.h"
#include "common/PrivateFiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>

namespace corvane {

namespace {

// The most that is read from the stats file, 16 MiB; a failed bounded read starts an empty day.
constexpr std::size_t fileLimit = 16 * 1024 * 1024;

} // namespace

PersistentCommandStatsSnapshot PersistentCommandStatsSnapshot::empty(std::string dateKey)
{
    return {.dateKey = std::move(dateKey)};
}

Json PersistentCommandStatsSnapshot::toJson() const
{
    Json json = Json::object();
    json["commandCount"] = commandCount;
    json["countedCommandIDs"] = Json(countedCommandIDs);
    json["dateKey"] = dateKey;
    json["failureCount"] = failureCount;
    if (longestDurationMilliseconds)
        json["longestDurationMilliseconds"] = *longestDurationMilliseconds;
    return json;
}

PersistentCommandStatsSnapshot PersistentCommandStatsSnapshot::fromJson(const Json& json)
{
    if (!json.is_object())
        throw std::invalid_argument("not an object");
    // A missing key throws from at(), and fractions or numbers in quotes are refused instead of
    // converted.
    const auto integer = [&](const char* key) {
        const auto& value = json.at(key);
        if (!value.is_number_integer())
            throw std::invalid_argument(std::string(key) + " is not an integer");
        return value.get<std::int64_t>();
    };
    PersistentCommandStatsSnapshot snapshot;
    snapshot.commandCount = integer("commandCount");
    snapshot.failureCount = integer("failureCount");
    if (!json.at("dateKey").is_string() || !json.at("countedCommandIDs").is_array())
        throw std::invalid_argument("wrong types");
    snapshot.dateKey = json.at("dateKey").get<std::string>();
    for (const auto& id : json.at("countedCommandIDs")) {
        if (!id.is_string())
            throw std::invalid_argument("id is not text");
        snapshot.countedCommandIDs.insert(id.get<std::string>());
    }
    // An explicit null is treated like a missing key.
    if (const auto found = json.find("longestDurationMilliseconds"); found != json.end() && !found->is_null())
        snapshot.longestDurationMilliseconds = integer("longestDurationMilliseconds");
    return snapshot;
}

std::string commandStatsDayKey(Date date)
{
    ::tzset(); // the zone may have changed since the last call
    // Rounds down before the epoch too: -0.5 becomes -1, the last second of the previous day,
    // where a plain cast would give 0.
    const auto seconds = static_cast<std::time_t>(std::floor(date.unixSeconds()));
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return text;
}

std::string PersistentCommandStatsStore::defaultFilePath()
{
    return xdg::dataHome() + "/Corvane/Stats/daily-command-stats.json";
}

// The first snapshot needs now_, which is declared and so initialized before today_. The body then
// replaces it with the stored day, if there is one.
PersistentCommandStatsStore::PersistentCommandStatsStore(std::string filePath, std::function<Date()> now)
    : filePath_(std::move(filePath)), now_(std::move(now)),
      today_(PersistentCommandStatsSnapshot::empty(commandStatsDayKey(now_())))
{
    today_ = loadToday();
}

PersistentCommandStatsSnapshot PersistentCommandStatsStore::loadToday() const
{
    const std::string key = commandStatsDayKey(now_());
    std::string bytes;
    if (!readFileBounded(filePath_, fileLimit, bytes))
        return PersistentCommandStatsSnapshot::empty(key);
    // Parse errors and wrong fields both arrive here as exceptions and end in the empty snapshot
    // below.
    try {
        auto snapshot = PersistentCommandStatsSnapshot::fromJson(Json::parse(bytes));
        if (snapshot.dateKey == key)
            return snapshot;
    } catch (const std::exception&) {
    }
    return PersistentCommandStatsSnapshot::empty(key);
}

void PersistentCommandStatsStore::save(const PersistentCommandStatsSnapshot& snapshot) const
{
    // Failures are left silent: `today` stays right and the next counted block writes again.
    const std::filesystem::path path(filePath_);
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error)
        return;
    (void)writePrivateFileAtomically(filePath_, snapshot.toJson().dump(2) + "\n");
}

void PersistentCommandStatsStore::record(const std::vector<TerminalCommandBlock>& blocks)
{
    // On a new day the file is read again, since another store may already have saved totals for
    // it.
    auto snapshot = today_.dateKey == commandStatsDayKey(now_()) ? today_ : loadToday();
    bool counted = false;
    for (const auto& block : blocks) {
        if (!block.endedAt)
            continue;
        // The insert is also the duplicate test: a block listed twice, or passed again in a later
        // call, stops here.
        if (!snapshot.countedCommandIDs.insert(block.id.toString()).second)
            continue;
        ++snapshot.commandCount;
        // A block without an exit code is counted, but not as a failure.
        if (block.exitCode && *block.exitCode != 0)
            ++snapshot.failureCount;
        counted = true;
        // value_or(0) lets a duration of 0 ms set the field, so it is present after the first
        // timed block.
        if (const auto duration = block.durationMilliseconds())
            snapshot.longestDurationMilliseconds = std::max(*duration,
                                                            snapshot.longestDurationMilliseconds.value_or(0));
    }
    if (counted)
        save(snapshot);
    // A rollover with nothing counted still differs, so it is published without being saved. The
    // assignment comes first so that listeners read the new totals.
    if (snapshot != today_) {
        today_ = std::move(snapshot);
        changed.notify();
    }
}

} // namespace corvane
