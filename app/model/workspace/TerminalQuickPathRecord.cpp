/*
 * Rebuilds the visited-directory list around one visit: the other paths are kept once each, the
 * visited one is appended with a raised count, and the result is sorted and cut.
 */
#include "app/model/workspace/TerminalQuickPathRecord.h"

#include <algorithm>

namespace corvane::TerminalQuickPathStore {

std::vector<TerminalQuickPathRecord> recordVisit(const std::string& path, std::vector<TerminalQuickPathRecord> records,
                                                 Date now)
{
    std::vector<TerminalQuickPathRecord> out;
    std::int64_t count = 0;
    bool found = false;
    for (auto& record : records) {
        if (record.path == path) {
            count = std::max(count, record.visitCount);
            found = true;
        } else if (std::none_of(out.begin(), out.end(), [&](const auto& r) { return r.path == record.path; })) {
            out.push_back(std::move(record));
        }
    }
    // The highest count among duplicates wins and a stored 0 counts as 1: 3 becomes 4, 0 becomes
    // 2, an unknown path starts at 1.
    out.push_back({path, now, found ? std::max<std::int64_t>(count, 1) + 1 : 1});
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        if (a.lastVisitedAt.unixSeconds() != b.lastVisitedAt.unixSeconds())
            return a.lastVisitedAt.unixSeconds() > b.lastVisitedAt.unixSeconds();
        return a.path < b.path;
    });
    if (out.size() > maximumRecords)
        out.resize(maximumRecords);
    return out;
}

} // namespace corvane::TerminalQuickPathStore
