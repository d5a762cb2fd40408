/*
 * Turns a session's totals into localized badges, testing each threshold independently, so one
 * session can earn several.
 */
#include "app/features/stats/CommandAchievements.h"

#include "app/model/L10n.h"

namespace corvane {

std::vector<std::string> commandAchievements(const SessionCommandStats& stats)
{
    std::vector<std::string> out;
    if (stats.commandCount >= 10)
        out.push_back(L10n::string("stats.achievement.ten_commands"));
    // Zero commands also have zero failures, so at least one is required.
    if (stats.commandCount >= 1 && stats.failureCount == 0)
        out.push_back(L10n::string("stats.achievement.clean_run"));
    if (stats.portCount >= 1)
        out.push_back(L10n::string("stats.achievement.service_online"));
    if (stats.longestDurationMilliseconds && *stats.longestDurationMilliseconds >= 60000)
        out.push_back(L10n::string("stats.achievement.long_runner"));
    return out;
}

} // namespace corvane
