#pragma once

#include "app/model/session/TerminalCommandBlock.h"
#include "common/Date.h"
#include "common/Signal.h"
#include "runtime-core/codec/JsonCodec.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvane {

// The totals of one calendar day.
struct PersistentCommandStatsSnapshot {
    std::string dateKey{};
    std::int64_t commandCount = 0;
    std::int64_t failureCount = 0;
    std::optional<std::int64_t> longestDurationMilliseconds{};
    // The counted blocks' ids, upper-case UUID text.
    std::set<std::string> countedCommandIDs{};

    [[nodiscard]] static PersistentCommandStatsSnapshot empty(std::string dateKey);
    bool operator==(const PersistentCommandStatsSnapshot&) const = default;
    // Keys sorted; "longestDurationMilliseconds" only when present.
    [[nodiscard]] Json toJson() const;
    // Every key but "longestDurationMilliseconds" required; throws on anything else.
    [[nodiscard]] static PersistentCommandStatsSnapshot fromJson(const Json& json);
};

// "yyyy-MM-dd" of the date in the current time zone (the TZ rules as they stand now).
[[nodiscard]] std::string commandStatsDayKey(Date date);

// Today's command count, failures and longest duration, counted once per block per day and
// kept in one JSON file. The day rolls over lazily, at the first record of a new day.
// Main thread only.
class PersistentCommandStatsStore {
public:
    // "<data home>/Corvane/Stats/daily-command-stats.json".
    [[nodiscard]] static std::string defaultFilePath();

    explicit PersistentCommandStatsStore(
        std::string filePath = defaultFilePath(), std::function<Date()> now = [] { return Date::now(); });

    [[nodiscard]] const PersistentCommandStatsSnapshot& today() const { return today_; }
    [[nodiscard]] const std::string& filePath() const { return filePath_; }
    // Counts the finished blocks not yet counted today; saves when one was; publishes a change.
    void record(const std::vector<TerminalCommandBlock>& blocks);

    // Notified whenever `today` is assigned.
    Signal<> changed;

private:
    [[nodiscard]] PersistentCommandStatsSnapshot loadToday() const;
    void save(const PersistentCommandStatsSnapshot& snapshot) const;

    std::string filePath_;
    std::function<Date()> now_;
    PersistentCommandStatsSnapshot today_;
};

} // namespace corvane
