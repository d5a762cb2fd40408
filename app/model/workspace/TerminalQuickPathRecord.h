#pragma once

#include "common/Date.h"

#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

// One visited directory.
struct TerminalQuickPathRecord {
    std::string path{};
    Date lastVisitedAt{};
    std::int64_t visitCount = 1;

    bool operator==(const TerminalQuickPathRecord&) const = default;
};

namespace TerminalQuickPathStore {

inline constexpr std::size_t maximumRecords = 80;

// The list after one visit of `path`: its record, new or found, marked visited now; one
// record per path, most recent visit first, at most 80 kept.
[[nodiscard]] std::vector<TerminalQuickPathRecord> recordVisit(const std::string& path,
                                                               std::vector<TerminalQuickPathRecord> records, Date now);

} // namespace TerminalQuickPathStore

} // namespace corvane
