#pragma once

#include "app/features/learned/LearnedCommandRecord.h"
#include "app/model/session/TerminalCommandBlock.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane {

// The learned commands by id: counts finished blocks into them, carries out pin, dismiss,
// forget and run, and ranks them. Main thread.
class LearnedCommandIndex {
public:
    static constexpr double failureRepeatWindowSeconds = 60;

    LearnedCommandIndex() = default;
    // A list that holds an id twice keeps the record seen last (a hand-edited file).
    explicit LearnedCommandIndex(const std::vector<LearnedCommandRecord>& records);

    // Pinned first, then by ranking score at `now`, then by the later lastSeenAt.
    [[nodiscard]] std::vector<LearnedCommandRecord> sortedRecords(Date now = Date::now()) const;
    // Counts one finished block run in `context`; the record as updated, or none when the
    // block was not counted (context not observed, not eligible, neither succeeded nor
    // failed, or a failure within a minute of the last counted one).
    std::optional<LearnedCommandRecord> observe(const TerminalCommandBlock& block,
                                                const TerminalExecutionContext& context, Date now = Date::now());
    void setPinned(bool isPinned, const std::string& id);
    void dismiss(const std::string& id);
    void remove(const std::string& id);
    void markExecuted(const std::string& id, Date date);

    [[nodiscard]] const std::unordered_map<std::string, LearnedCommandRecord>& recordsByID() const
    {
        return recordsByID_;
    }

private:
    std::unordered_map<std::string, LearnedCommandRecord> recordsByID_{};
};

} // namespace corvane
