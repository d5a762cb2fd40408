/*
 * Reads process ids from the stat files under /proc and counts the distinct process groups in a
 * shell's session. It keeps no state, so each call gives a snapshot that may already be outdated.
 */
#include "app/model/session/ProcessJobs.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace corvane {

namespace {

std::optional<ProcessStatIds> readStat(const std::filesystem::path& stat)
{
    std::ifstream in(stat, std::ios::binary);
    std::string line;
    if (!std::getline(in, line))
        return std::nullopt;
    // The name in parentheses may hold spaces and parentheses itself.
    const auto end = line.rfind(')');
    if (end == std::string::npos)
        return std::nullopt;
    // Starting behind the last ')' makes the state the first field: "7 (a) b) S 1 7 5 0 7" gives
    // parent 1, group 7 and session 5.
    std::istringstream fields(line.substr(end + 1));
    std::string state;
    long long tty = 0;
    ProcessStatIds ids;
    if (!(fields >> state >> ids.parent >> ids.group >> ids.session >> tty >> ids.foregroundGroup))
        return std::nullopt;
    return ids;
}

} // namespace

std::optional<ProcessStatIds> processStatIds(std::int32_t pid)
{
    return readStat("/proc/" + std::to_string(pid) + "/stat");
}

std::size_t jobCountInSession(std::int32_t sessionLeader)
{
    if (sessionLeader < 1)
        return 0;
    // A set, because the processes of one pipeline share a group and count as one job.
    std::set<long long> groups;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const auto name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const auto process = readStat(entry.path() / "stat");
        // A process may end between the listing and the read; it then has no ids and is skipped.
        if (process && process->session == sessionLeader && process->group != sessionLeader)
            groups.insert(process->group);
    }
    return groups.size();
}

} // namespace corvane
